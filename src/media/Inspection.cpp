#include "media/Inspection.h"

#include <limits>
#include <string>

#include "base/SysUtils.h"
#include "base/Text.h"
#include "media/Routines.h"
#include "scsi/RequestLayer.h"

namespace {

[[noreturn]] void NotAnInteger(std::string_view text) {
  throw base::EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

// A number of one or more decimal digits, no sign or blanks, that fits 32 bits unsigned.
std::uint32_t Digits(std::string_view piece) {
  const auto value = base::ParseDecimal(piece, std::numeric_limits<std::uint32_t>::max());
  if (!value) NotAnInteger(piece);
  return static_cast<std::uint32_t>(*value);
}

}  // namespace

DriveAddress ParseDriveEntry(std::string_view entry) {
  // " [" <ha> ":" <target> "]" <name>. A piece that is no number is named in the error; an entry
  // without the brackets and the colon names itself.
  if (!entry.starts_with(" [")) NotAnInteger(entry);
  const std::string_view rest = entry.substr(2);
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos) NotAnInteger(entry);
  const std::size_t close = rest.find(']', colon + 1);
  if (close == std::string_view::npos) NotAnInteger(entry);
  DriveAddress address;
  address.haId = Digits(rest.substr(0, colon));
  address.targetId = Digits(rest.substr(colon + 1, close - colon - 1));
  return address;
}

bool RunInspection(InspectionView& view, std::uint32_t haId, std::uint32_t targetId,
                   bool opcTicked) {
  const DriveHold hold(haId, targetId);
  if (hold.inUseByAnother()) {
    view.AddReportLine(kDriveInUseLine);
    return false;
  }
  if (!ReadCapacity(view, haId, targetId)) return false;
  if (opcTicked) {
    if (!SetMaxSpeed(view, haId, targetId)) return false;
    if (!PerformOpc(view, haId, targetId)) return false;
  }
  if (!ReadDiscInfo(view, haId, targetId)) return false;
  ReadAtip(view, haId, targetId);
  return true;
}
