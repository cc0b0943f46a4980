#include "media/DriveEntry.h"

#include <limits>
#include <string>

#include "base/SysUtils.h"
#include "base/Text.h"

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

std::string DriveListEntry(const DiskDevices& device) {
  return " [" + base::IntToStr(device.HaId) + ":" + base::IntToStr(device.TargetId) + "]  " +
         device.DeviceName;
}
