// One request the manager served, as values, taken when it ended: what the block asked for and
// what the manager wrote back. The trace (--trace), the inspection's list of commands and the
// tests read requests this way rather than through block offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aspi {

struct RequestRecord {
  enum class Kind { AdapterInquiry, DeviceType, Execute, Other };
  Kind kind = Kind::Execute;
  std::uint8_t command = 0;  // SRB_Cmd as handed over
  std::uint8_t haId = 0;
  std::uint8_t targetId = 0;  // DeviceType and Execute
  std::uint8_t lun = 0;       // DeviceType and Execute
  std::uint8_t status = 0;    // the final status
  // AdapterInquiry: HA_Identifier (16 bytes, as the manager wrote them) and HA_SCSI_ID.
  std::string adapterIdentifier;
  std::uint8_t adapterScsiId = 0;
  // DeviceType: the peripheral device type.
  std::uint8_t deviceType = 0;
  // Execute: the CDB (its stated length, at most 16 bytes), SRB_BufLen, the host adapter and
  // target statuses, the sense area (SRB_SenseLen bytes, at most 16) on failure and empty on
  // success, on success the first transferLength bytes of the data area (bytes the drive did not
  // send read as they were, zero in the request layer's buffers), and how many bytes the drive
  // actually sent.
  std::vector<std::uint8_t> cdb;
  std::uint32_t transferLength = 0;
  std::uint8_t hostStatus = 0;
  std::uint8_t targetStatus = 0;
  std::vector<std::uint8_t> sense;
  std::vector<std::uint8_t> data;
  std::uint32_t bytesTransferred = 0;

  std::uint8_t opcode() const { return cdb.empty() ? 0 : cdb[0]; }
  // The sense key (low four bits of sense byte 2), or 0 without sense.
  std::uint8_t senseKey() const { return sense.size() > 2 ? sense[2] & 0x0F : 0; }
  // The part of the data area the drive filled: the first bytesTransferred bytes of `data`.
  std::vector<std::uint8_t> Received() const {
    return {data.begin(), data.begin() + static_cast<std::ptrdiff_t>(bytesTransferred < data.size()
                                                                         ? bytesTransferred
                                                                         : data.size())};
  }
};

}  // namespace aspi
