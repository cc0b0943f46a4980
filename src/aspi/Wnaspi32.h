// The ASPI for Win32 interface as the system uses it: three request block layouts, the status
// and command constants, and the manager's two entry points.
//
// Each request block is a byte array of the exact 32-bit ASPI size. Fields are named offsets into
// it; multi-byte fields are little-endian and read or written with Le16/Le32. There is no native
// pointer field anywhere: SRB_BufPointer is a 32-bit handle (see aspi/BufferTable.h), so the
// layout is the same on 32- and 64-bit builds. Only the stand-in (aspi/Aspi.cpp) and the code that
// builds blocks (the request layer, the bus scan) read or write these offsets; backends see
// request and outcome values (aspi/Backend.h).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Request kinds (SRB_Cmd).
inline constexpr std::uint8_t SC_HA_INQUIRY = 0x00;
inline constexpr std::uint8_t SC_GET_DEV_TYPE = 0x01;
inline constexpr std::uint8_t SC_EXEC_SCSI_CMD = 0x02;

// Request status (SRB_Status, and the manager status of GetASPI32SupportInfo).
inline constexpr std::uint8_t SS_PENDING = 0x00;
inline constexpr std::uint8_t SS_COMP = 0x01;
inline constexpr std::uint8_t SS_ABORTED = 0x02;
inline constexpr std::uint8_t SS_ERR = 0x04;
inline constexpr std::uint8_t SS_INVALID_CMD = 0x80;
inline constexpr std::uint8_t SS_INVALID_HA = 0x81;
inline constexpr std::uint8_t SS_NO_DEVICE = 0x82;
inline constexpr std::uint8_t SS_INVALID_SRB = 0xE0;
inline constexpr std::uint8_t SS_NO_ASPI = 0xE8;

// Host adapter status (SRB_HaStat) of an execute request.
inline constexpr std::uint8_t HASTAT_OK = 0x00;
inline constexpr std::uint8_t HASTAT_TIMEOUT = 0x09;          // timed out while waiting to start
inline constexpr std::uint8_t HASTAT_COMMAND_TIMEOUT = 0x0B;  // the command ran out of time
inline constexpr std::uint8_t HASTAT_MESSAGE_REJECT = 0x0D;
inline constexpr std::uint8_t HASTAT_BUS_RESET = 0x0E;
inline constexpr std::uint8_t HASTAT_PARITY_ERROR = 0x0F;
inline constexpr std::uint8_t HASTAT_REQUEST_SENSE_FAILED = 0x10;
inline constexpr std::uint8_t HASTAT_SEL_TO = 0x11;  // selection timeout: no device answered
inline constexpr std::uint8_t HASTAT_DO_DU = 0x12;   // data overrun or underrun
inline constexpr std::uint8_t HASTAT_BUS_FREE = 0x13;
inline constexpr std::uint8_t HASTAT_PHASE_ERR = 0x14;

// Target status (SRB_TargStat): the SCSI status byte the device ended the command with.
inline constexpr std::uint8_t STATUS_GOOD = 0x00;
inline constexpr std::uint8_t STATUS_CHKCOND = 0x02;
inline constexpr std::uint8_t STATUS_BUSY = 0x08;
inline constexpr std::uint8_t STATUS_RESCONF = 0x18;

// SRB_Flags.
inline constexpr std::uint8_t SRB_DIR_IN = 0x08;
inline constexpr std::uint8_t SRB_DIR_OUT = 0x10;

namespace srb {

// A request block: N bytes, 4-aligned (all three sizes are multiples of 4) so the status byte can
// be read atomically from any thread.
// The header that every kind of block begins with is named here, once.
template <std::size_t N>
struct Block {
  static constexpr std::size_t kSize = N;
  static constexpr std::size_t SRB_Cmd = 0;
  static constexpr std::size_t SRB_Status = 1;
  static constexpr std::size_t SRB_HaId = 2;
  static constexpr std::size_t SRB_Flags = 3;
  static constexpr std::size_t SRB_Hdr_Rsvd = 4;  // 4 bytes
  alignas(4) std::array<std::uint8_t, N> bytes{};

  std::uint8_t& operator[](std::size_t i) { return bytes.at(i); }
  std::uint8_t operator[](std::size_t i) const { return bytes.at(i); }
  std::uint8_t* data() { return bytes.data(); }
  const std::uint8_t* data() const { return bytes.data(); }
};

inline std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (static_cast<std::uint16_t>(p[1]) << 8));
}
inline std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void SetLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The status byte sits at offset 1 of every block. The manager writes it from the drive's worker
// thread, so it is only ever read and written through these.
inline std::uint8_t LoadStatus(const std::uint8_t* block) {
  return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(block[1]))
      .load(std::memory_order_acquire);
}
// Publishes a final status: every byte written to the block or its buffer before this call is
// visible to the thread that sees the new status. The block may be freed by its owner as soon as
// the status is stored, so nothing touches it after this.
inline void StoreStatus(std::uint8_t* block, std::uint8_t status) {
  std::atomic_ref<std::uint8_t>(block[1]).store(status, std::memory_order_release);
}

}  // namespace srb

// Host adapter inquiry, 60 bytes.
struct SRB_HAInquiry : srb::Block<60> {
  static constexpr std::size_t HA_Count = 8;
  static constexpr std::size_t HA_SCSI_ID = 9;
  static constexpr std::size_t HA_ManagerId = 10;   // 16 bytes
  static constexpr std::size_t HA_Identifier = 26;  // 16 bytes
  static constexpr std::size_t HA_Unique = 42;      // 16 bytes
  // Within HA_Unique: the largest data area the adapter takes in one request, 4 bytes,
  // little-endian.
  static constexpr std::size_t HA_MaxTransfer = HA_Unique + 4;
  static constexpr std::size_t HA_Rsvd1 = 58;       // 2 bytes
  static constexpr std::size_t kIdentifierLen = 16;
};

// Get device type, 12 bytes.
struct SRB_GDEVBlock : srb::Block<12> {
  static constexpr std::size_t SRB_Target = 8;
  static constexpr std::size_t SRB_Lun = 9;
  static constexpr std::size_t SRB_DeviceType = 10;
  static constexpr std::size_t SRB_Rsvd1 = 11;
};

// Execute SCSI command, 80 bytes.
struct SRB_ExecSCSICmd : srb::Block<80> {
  static constexpr std::size_t SRB_Target = 8;
  static constexpr std::size_t SRB_Lun = 9;
  static constexpr std::size_t SRB_Rsvd1 = 10;       // 2 bytes
  static constexpr std::size_t SRB_BufLen = 12;      // 4 bytes, little-endian
  static constexpr std::size_t SRB_BufPointer = 16;  // 4 bytes: a buffer handle, not an address
  static constexpr std::size_t SRB_SenseLen = 20;
  static constexpr std::size_t SRB_CDBLen = 21;
  static constexpr std::size_t SRB_HaStat = 22;
  static constexpr std::size_t SRB_TargStat = 23;
  static constexpr std::size_t SRB_PostProc = 24;  // 4 bytes
  static constexpr std::size_t SRB_Rsvd2 = 28;     // 20 bytes
  static constexpr std::size_t CDBByte = 48;       // 16 bytes
  static constexpr std::size_t SenseArea = 64;     // 16 bytes
  static constexpr std::size_t kCdbMax = 16;
  static constexpr std::size_t kSenseMax = 16;
  // The largest data area (SRB_BufLen) the stand-in serves: 128 KiB, a read of 64 blocks of 2048
  // bytes (the kernel's read-ahead asks a drive for as much), and above every 16-bit allocation
  // length. The specified routines use 1001 bytes.
  static constexpr std::uint32_t kBufLenMax = 0x20000;
};

static_assert(sizeof(SRB_HAInquiry) == 60 && sizeof(SRB_GDEVBlock) == 12 &&
              sizeof(SRB_ExecSCSICmd) == 80);
static_assert(SRB_HAInquiry::HA_SCSI_ID == 9 && SRB_HAInquiry::HA_Identifier == 26 &&
              SRB_HAInquiry::HA_Unique == 42 && SRB_HAInquiry::HA_Rsvd1 + 2 == 60);
static_assert(SRB_GDEVBlock::SRB_Target == 8 && SRB_GDEVBlock::SRB_Lun == 9 &&
              SRB_GDEVBlock::SRB_Rsvd1 + 1 == 12);
static_assert(SRB_ExecSCSICmd::SRB_BufLen == 12 && SRB_ExecSCSICmd::SRB_BufPointer == 16 &&
              SRB_ExecSCSICmd::SRB_SenseLen == 20 && SRB_ExecSCSICmd::SRB_CDBLen == 21 &&
              SRB_ExecSCSICmd::SRB_PostProc == 24 && SRB_ExecSCSICmd::SRB_Rsvd2 == 28 &&
              SRB_ExecSCSICmd::CDBByte == 48 && SRB_ExecSCSICmd::SenseArea == 64 &&
              SRB_ExecSCSICmd::SenseArea + SRB_ExecSCSICmd::kSenseMax == 80);

// The manager's status (bits 8 to 15) and the number of host adapters (bits 0 to 7).
std::uint32_t GetASPI32SupportInfo();

// Hands a request block of any of the three kinds to the manager. A host adapter inquiry or get
// device type request has its final status when the call returns; an execute request gets it
// later, from the worker of its drive (aspi::AwaitStatus in aspi/Aspi.h waits for it). The result
// carries nothing the system reads.
std::uint32_t SendASPI32Command(void* srb);
