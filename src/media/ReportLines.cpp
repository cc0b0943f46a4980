#include "media/ReportLines.h"

#include <algorithm>

#include "base/SysUtils.h"

namespace {

std::string Dec(std::int64_t value) {
  return base::IntToStr(value);
}

// The first four bytes in decimal, with dots between them.
template <std::size_t N>
std::string Dotted(const std::array<std::uint8_t, N>& bytes) {
  static_assert(N >= 4);
  return Dec(bytes[0]) + "." + Dec(bytes[1]) + "." + Dec(bytes[2]) + "." + Dec(bytes[3]);
}

const char* DiscStatusLine(unsigned status) {
  switch (status) {
    case 0:
      return "Disk Empty";
    case 1:
      return "Disk Incomplete (Appendable)";
    case 2:
      return "Disk Complete (Last session is closed)";
    default:
      return "";
  }
}

const char* LastSessionLine(unsigned state) {
  switch (state) {
    case 0:
      return "Last Session Empty";
    case 1:
      return "Last Session Incomplete";
    case 3:
      return "Last Session Complete";
    default:
      return "";
  }
}

const char* DiscTypeLine(std::uint8_t type) {
  switch (type) {
    case 0x00:
      return "CD-DA or CD-ROM Disc";
    case 0x10:
      return "CD-I Disc";
    case 0x20:
      return "CD-ROM XA Disc";
    case 0xFF:
      return "Undefined Disk Type";
    default:
      return "";
  }
}

}  // namespace

std::int32_t GaugeMaximum(std::uint8_t minute, std::uint8_t second) {
  return (static_cast<std::int32_t>(minute) * 60 + second) * 75 - 150;
}

unsigned WriteSpeedFactor(std::uint16_t kilobytesPerSecond) {
  return WriteSpeedFactor(std::uint32_t{kilobytesPerSecond}, 1764u);
}

unsigned WriteSpeedFactor(std::uint32_t kilobytesPerSecond, std::uint32_t baseTenths) {
  // s / (b / 10) = 10s / b, rounded in exact integer arithmetic: up only when the remainder is
  // more than half of b.
  const std::uint64_t scaled = 10u * std::uint64_t{kilobytesPerSecond};
  const std::uint64_t whole = scaled / baseTenths;
  const std::uint64_t rest = scaled % baseTenths;
  return static_cast<unsigned>(2u * rest > baseTenths ? whole + 1u : whole);
}

std::string WriteSpeedLabel(unsigned factor) {
  return "Reporting Maximum Possible Write Speed - " + Dec(factor) + "X";
}

ViewWrites DiscInformationWrites(const DiscInformation& values, std::int32_t lastBlockAddress,
                                 bool discType) {
  const DiscInformation::Indexed& v = values.indexed;
  ViewWrites w;
  w.reserve(16);
  w.push_back(ViewWrite::Line("Disc Information:"));
  w.push_back(ViewWrite::Line(v.rewritable ? "Rewritable Disk" : "No Rewritable Disk"));
  w.push_back(ViewWrite::Line(DiscStatusLine(v.status)));
  if (v.status == 2)
    w.push_back(ViewWrite::Gauge(100, 100));
  else
    w.push_back(ViewWrite::Gauge(
        GaugeMaximum(v.lastPossibleLeadOutMsf.minute, v.lastPossibleLeadOutMsf.second),
        lastBlockAddress));
  w.push_back(ViewWrite::Line("Number of Sessions - " + Dec(v.sessions)));
  w.push_back(ViewWrite::Line(LastSessionLine(v.lastSessionState)));
  if (discType) w.push_back(ViewWrite::Line(DiscTypeLine(v.discType)));
  if (v.opcWriteSpeed) {
    w.push_back(ViewWrite::Label1Enabled(true));
    w.push_back(ViewWrite::Label1Caption(WriteSpeedLabel(WriteSpeedFactor(*v.opcWriteSpeed))));
    w.push_back(ViewWrite::CheckBox1Checked(false));
  }
  if (v.discId) w.push_back(ViewWrite::Line("Disc Identification Code - " + Dotted(*v.discId)));
  if (v.barCode) w.push_back(ViewWrite::Line("Disc Bar Code - " + Dotted(*v.barCode)));
  return w;
}

ViewWrites BlockDiscInformationWrites(const DiscInformation& v, const BlockSpace& space,
                                      MediaFamily family) {
  ViewWrites w;
  w.reserve(16);
  w.push_back(ViewWrite::Line("Disc Information:"));
  // Byte 2 holds all three flags: they come together or not at all.
  if (v.erasable && v.discStatus) {
    w.push_back(ViewWrite::Line(*v.erasable ? "Rewritable Disk" : "No Rewritable Disk"));
    w.push_back(ViewWrite::Line(DiscStatusLine(*v.discStatus)));
    const auto clamp = [](std::uint32_t blocks) {
      return static_cast<std::int32_t>(std::min<std::uint32_t>(blocks, 0x7FFFFFFFu));
    };
    if (*v.discStatus == 2)
      w.push_back(ViewWrite::Gauge(100, 100));
    else if (space.totalBlocks)
      w.push_back(ViewWrite::Gauge(clamp(*space.totalBlocks), clamp(space.usedBlocks)));
  }
  if (v.sessions) w.push_back(ViewWrite::Line("Number of Sessions - " + Dec(*v.sessions)));
  if (v.lastSessionState) w.push_back(ViewWrite::Line(LastSessionLine(*v.lastSessionState)));
  if (v.opcWriteSpeed) {
    w.push_back(ViewWrite::Label1Enabled(true));
    w.push_back(ViewWrite::Label1Caption(
        WriteSpeedLabel(WriteSpeedFactor(*v.opcWriteSpeed, BaseSpeedTenths(family)))));
    w.push_back(ViewWrite::CheckBox1Checked(false));
  }
  if (v.discIdentification)
    w.push_back(ViewWrite::Line("Disc Identification Code - " + Dotted(*v.discIdentification)));
  if (v.barCode) w.push_back(ViewWrite::Line("Disc Bar Code - " + Dotted(*v.barCode)));
  return w;
}

ViewWrites SpaceLines(const BlockSpace& space, std::optional<std::uint32_t> formattedBlocks) {
  const auto text = [](const char* name, std::uint32_t blocks) {
    const std::uint64_t tenths = BlocksToTenthsOfMegabytes(blocks);
    return ViewWrite::Line(std::string(name) + " - " + Dec(static_cast<std::int64_t>(tenths / 10)) +
                           "." + Dec(static_cast<std::int64_t>(tenths % 10)) + " MB (" +
                           Dec(blocks) + " blocks)");
  };
  ViewWrites w;
  if (space.totalBlocks) w.push_back(text("Capacity", *space.totalBlocks));
  if (space.freeBlocks) w.push_back(text("Free Space", *space.freeBlocks));
  if (formattedBlocks) w.push_back(text("Formatted Capacity", *formattedBlocks));
  return w;
}

ViewWrites AtipWrites(const Atip& values) {
  const Atip::Indexed& v = values.indexed;
  ViewWrites w;
  w.reserve(16);
  w.push_back(ViewWrite::Line(""));
  if (!v.valid) return w;

  w.push_back(ViewWrite::Line("ATIP Information:"));
  if (v.rewritable) {
    w.push_back(ViewWrite::Line(std::string("Media Type - ") +
                                AtipSubTypeOf(true, v.subType).reportPrefix + "CD-RW"));
  } else {
    w.push_back(ViewWrite::Line("Media Type - CD-R"));
  }
  w.push_back(ViewWrite::Line(
      base::Format("Start time of Lead-in - %.2dm %.2ds %.2df  (Media Manufacturer Mark)",
                   {v.leadIn.minute, v.leadIn.second, v.leadIn.frame})));
  w.push_back(ViewWrite::Line("Media Manufacturer - " + v.manufacturer));
  w.push_back(ViewWrite::Line(
      "Media Type Code - " + Dec(v.mediaTypeCode) +
      (v.longStrategy ? " (Long Strategy I3 write pulse)" : " (Short Strategy I3 write pulse)")));
  w.push_back(ViewWrite::GroupBox1Caption(base::Format(
      " Space Used of %.2dm %.2ds %.2df",
      {v.lastPossibleLeadOut.minute, v.lastPossibleLeadOut.second, v.lastPossibleLeadOut.frame})));
  w.push_back(ViewWrite::Line("Indicative Target Writing Power - " + Dec(v.targetWritingPower)));
  if (v.a1Valid) {
    if (v.subType == 0)
      w.push_back(ViewWrite::Line("Highest Usable CLV Recording Speed - " +
                                  Dec(2 * std::int64_t{v.clvSpeedCode}) + "X"));
    w.push_back(ViewWrite::Line("Power Multiplication Factor - " + Dec(v.powerMultiplication)));
    w.push_back(ViewWrite::Line("Target value of the Modulation/Power function - " +
                                Dec(v.modulationTarget)));
    w.push_back(ViewWrite::Line("Recommended Erase/Write Power Ratio (Peo/Weo) - " +
                                Dec(v.erasePowerRatio)));
  }
  return w;
}
