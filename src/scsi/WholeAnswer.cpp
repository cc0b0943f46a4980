#include "scsi/WholeAnswer.h"

#include <algorithm>
#include <span>

#include "base/BigEndian.h"
#include "base/SysUtils.h"

namespace {

// `command` asking for `length` bytes: its allocation length and its transfer length.
ScsiCommand Asking(ScsiCommand command, const LengthFields& fields, std::uint32_t length) {
  be::Write(command.cdb, fields.allocationAt, fields.allocationBytes, length);
  command.transferLength = length;
  return command;
}

}  // namespace

WholeAnswer ReadWholeAnswer(std::uint32_t haId, std::uint32_t targetId, const ScsiCommand& command,
                            const LengthFields& fields, std::uint32_t cap) {
  base::RangeCheck(haId, 0u, 255u);
  base::RangeCheck(targetId, 0u, 255u);
  base::RangeCheck<unsigned, unsigned>(fields.allocationBytes, 1, 4);
  base::RangeCheck<unsigned, unsigned>(fields.lengthBytes, 1, 4);
  base::RangeCheck<unsigned, unsigned>(fields.allocationAt + fields.allocationBytes, 1,
                                       std::min<unsigned>(command.cdbLength, command.cdb.size()));
  const std::uint32_t header = fields.HeaderLength();
  base::RangeCheck(cap, header, kMaxLongTransfer);
  // What the allocation field can ask for.
  const std::uint64_t fieldMax = (std::uint64_t{1} << (8 * fields.allocationBytes)) - 1;
  const auto limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(cap, fieldMax));

  WholeAnswer whole;
  whole.result = ExecLongScsiCommand(haId, targetId, Asking(command, fields, header));
  whole.requests.push_back(whole.result.record);
  if (!whole.result.ok() || whole.result.Received().size() < header) return whole;

  whole.announced = be::Read(whole.result.data, fields.lengthAt, fields.lengthBytes) + header;
  if (whole.announced <= header || limit <= header) return whole;

  const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(whole.announced, limit));
  whole.result = ExecLongScsiCommand(haId, targetId, Asking(command, fields, length));
  whole.requests.push_back(whole.result.record);
  return whole;
}
