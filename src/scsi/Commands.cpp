#include "scsi/Commands.h"

#include "base/SysUtils.h"

const char* CommandName(std::uint8_t opcode) {
  for (const ScsiCommand* c : commands::kAll)
    if (c->cdb[0] == opcode) return c->name;
  return "?";
}

namespace commands {
ScsiCommand InquiryForLun(std::uint32_t lun) {
  base::RangeCheck(lun, 0u, 255u / 32u);
  ScsiCommand c = Inquiry;
  c.cdb[1] = static_cast<std::uint8_t>(lun * 32);
  return c;
}

ScsiCommand ReadTrackInformationOf(std::uint16_t track) {
  ScsiCommand c = ReadTrackInformation;
  c.cdb[4] = static_cast<std::uint8_t>(track >> 8);
  c.cdb[5] = static_cast<std::uint8_t>(track);
  return c;
}
}  // namespace commands
