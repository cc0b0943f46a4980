#include "media/Decoders.h"

#include "base/SysUtils.h"
#include "media/ManufacturerTable.h"

namespace {

// Bits hi..lo of `byte`, shifted down.
constexpr unsigned Bits(std::uint8_t byte, unsigned hi, unsigned lo) {
  return (static_cast<unsigned>(byte) >> lo) & ((1u << (hi - lo + 1)) - 1u);
}

std::string Dec(std::int64_t value) {
  return base::IntToStr(value);
}

std::string DottedBytes(Answer answer, std::size_t first) {
  return Dec(AnswerByte(answer, first)) + "." + Dec(AnswerByte(answer, first + 1)) + "." +
         Dec(AnswerByte(answer, first + 2)) + "." + Dec(AnswerByte(answer, first + 3));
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

std::uint8_t AnswerByte(Answer answer, std::size_t index) {
  return index < answer.size() ? answer[index] : 0;
}

std::int32_t DecodeLastBlockAddress(Answer answer) {
  return static_cast<std::int32_t>(AnswerByte(answer, 1)) * 65536 +
         static_cast<std::int32_t>(AnswerByte(answer, 2)) * 256 + AnswerByte(answer, 3);
}

std::int32_t GaugeMaximum(std::uint8_t minute, std::uint8_t second) {
  return (static_cast<std::int32_t>(minute) * 60 + second) * 75 - 150;
}

unsigned WriteSpeedFactor(std::uint16_t kilobytesPerSecond) {
  // s / 176.4 = 5s / 882, rounded in exact integer arithmetic: up only when the remainder is
  // more than half of 882.
  const unsigned scaled = 5u * kilobytesPerSecond;
  const unsigned whole = scaled / 882u;
  const unsigned rest = scaled % 882u;
  return 2u * rest > 882u ? whole + 1u : whole;
}

std::string WriteSpeedLabel(unsigned factor) {
  return "Reporting Maximum Possible Write Speed - " + Dec(factor) + "X";
}

ViewWrites DecodeDiscInformation(Answer answer, std::int32_t lastBlockAddress) {
  const std::uint8_t b2 = AnswerByte(answer, 2);
  const unsigned discStatus = Bits(b2, 1, 0);
  ViewWrites w;
  w.push_back(ViewWrite::Line("Disc Information:"));
  w.push_back(ViewWrite::Line(Bits(b2, 4, 4) ? "Rewritable Disk" : "No Rewritable Disk"));
  w.push_back(ViewWrite::Line(DiscStatusLine(discStatus)));
  if (discStatus == 2)
    w.push_back(ViewWrite::Gauge(100, 100));
  else
    w.push_back(ViewWrite::Gauge(GaugeMaximum(AnswerByte(answer, 21), AnswerByte(answer, 22)),
                                 lastBlockAddress));
  w.push_back(ViewWrite::Line("Number of Sessions - " + Dec(AnswerByte(answer, 4))));
  w.push_back(ViewWrite::Line(LastSessionLine(Bits(b2, 3, 2))));
  w.push_back(ViewWrite::Line(DiscTypeLine(AnswerByte(answer, 8))));
  if (AnswerByte(answer, 33) != 0) {
    const auto speed =
        static_cast<std::uint16_t>(AnswerByte(answer, 34) << 8 | AnswerByte(answer, 35));
    w.push_back(ViewWrite::Label1Enabled(true));
    w.push_back(ViewWrite::Label1Caption(WriteSpeedLabel(WriteSpeedFactor(speed))));
    w.push_back(ViewWrite::CheckBox1Checked(false));
  }
  const std::uint8_t b7 = AnswerByte(answer, 7);
  if (Bits(b7, 7, 7))
    w.push_back(ViewWrite::Line("Disc Identification Code - " + DottedBytes(answer, 12)));
  if (Bits(b7, 6, 6)) w.push_back(ViewWrite::Line("Disc Bar Code - " + DottedBytes(answer, 24)));
  return w;
}

std::uint32_t ManufacturerCode(std::uint8_t minute, std::uint8_t second, std::uint8_t frame) {
  return static_cast<std::uint32_t>(minute) * 1000u + static_cast<std::uint32_t>(second) * 10u +
         static_cast<std::uint32_t>(frame) / 10u;
}

ViewWrites DecodeAtip(Answer answer) {
  ViewWrites w;
  w.push_back(ViewWrite::Line(""));
  const std::uint8_t minute = AnswerByte(answer, 8);
  if (minute < 95) return w;
  const std::uint8_t second = AnswerByte(answer, 9);
  const std::uint8_t frame = AnswerByte(answer, 10);
  const std::uint8_t b4 = AnswerByte(answer, 4);
  const std::uint8_t b6 = AnswerByte(answer, 6);

  w.push_back(ViewWrite::Line("ATIP Information:"));
  unsigned subType = 0;
  if (Bits(b6, 6, 6)) {
    subType = Bits(b6, 5, 3);
    const char* speed = subType == 1 ? "High Speed(10X) " : subType == 2 ? "Ultra Speed(24X) " : "";
    w.push_back(ViewWrite::Line(std::string("Media Type - ") + speed + "CD-RW"));
  } else {
    w.push_back(ViewWrite::Line("Media Type - CD-R"));
  }
  w.push_back(ViewWrite::Line(
      base::Format("Start time of Lead-in - %.2dm %.2ds %.2df  (Media Manufacturer Mark)",
                   {minute, second, frame})));
  w.push_back(
      ViewWrite::Line("Media Manufacturer - " +
                      std::string(ManufacturerName(ManufacturerCode(minute, second, frame)))));
  const unsigned typeCode = frame % 10u;
  w.push_back(ViewWrite::Line(
      "Media Type Code - " + Dec(typeCode) +
      (typeCode <= 4 ? " (Long Strategy I3 write pulse)" : " (Short Strategy I3 write pulse)")));
  w.push_back(ViewWrite::GroupBox1Caption(
      base::Format(" Space Used of %.2dm %.2ds %.2df",
                   {AnswerByte(answer, 12), AnswerByte(answer, 13), AnswerByte(answer, 14)})));
  w.push_back(ViewWrite::Line("Indicative Target Writing Power - " + Dec(Bits(b4, 6, 4))));
  if (Bits(b6, 2, 2)) {
    if (subType == 0)
      w.push_back(ViewWrite::Line("Highest Usable CLV Recording Speed - " +
                                  Dec(2 * std::int64_t{Bits(AnswerByte(answer, 16), 3, 0)}) + "X"));
    const std::uint8_t b17 = AnswerByte(answer, 17);
    w.push_back(ViewWrite::Line("Power Multiplication Factor - " + Dec(Bits(b17, 6, 4))));
    w.push_back(
        ViewWrite::Line("Target value of the Modulation/Power function - " + Dec(Bits(b17, 3, 1))));
    w.push_back(ViewWrite::Line("Recommended Erase/Write Power Ratio (Peo/Weo) - " +
                                Dec(Bits(AnswerByte(answer, 18), 6, 4))));
  }
  return w;
}
