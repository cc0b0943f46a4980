#include "vdrive/Drive.h"

#include <algorithm>
#include <utility>

#include "base/BigEndian.h"
#include "base/MediaFamily.h"

namespace vdrive {
namespace {

constexpr std::uint8_t kGood = 0x00;
constexpr std::uint8_t kCheckCondition = 0x02;

constexpr std::uint8_t kTestUnitReady = 0x00;
constexpr std::uint8_t kRequestSense = 0x03;
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kModeSense6 = 0x1A;
constexpr std::uint8_t kStartStop = 0x1B;
constexpr std::uint8_t kPreventAllow = 0x1E;
constexpr std::uint8_t kReadCapacity = 0x25;
constexpr std::uint8_t kRead10 = 0x28;
constexpr std::uint8_t kReadSubChannel = 0x42;
constexpr std::uint8_t kReadToc = 0x43;
constexpr std::uint8_t kGetConfiguration = 0x46;
constexpr std::uint8_t kGesn = 0x4A;
constexpr std::uint8_t kReadDiscInfo = 0x51;
constexpr std::uint8_t kReadTrackInfo = 0x52;
constexpr std::uint8_t kModeSense10 = 0x5A;
constexpr std::uint8_t kReportLuns = 0xA0;
constexpr std::uint8_t kMechanismStatus = 0xBD;

constexpr std::uint8_t kTocFormatAtip = 4;
constexpr std::size_t kBlockSize = 2048;
constexpr std::size_t kBlockKeyLength = 6;  // "28 00 LL LL LL LL": one block's READ(10) key
constexpr std::uint8_t kCapabilitiesPage = 0x2A;
constexpr std::uint8_t kMediaClass = 0x10;  // GET EVENT STATUS NOTIFICATION class bit 4
constexpr std::uint8_t kEventNewMedia = 2;
constexpr std::uint8_t kEventMediaRemoval = 3;

std::vector<std::uint8_t> Sense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  return {0x70, 0, key, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, asc, ascq, 0, 0, 0, 0};
}

RingAnswer Check(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  RingAnswer a;
  a.scsiStatus = kCheckCondition;
  a.sense = Sense(key, asc, ascq);
  return a;
}

RingAnswer InvalidField() {
  return Check(0x05, 0x24, 0x00);
}

RingAnswer Data(std::vector<std::uint8_t> bytes) {
  RingAnswer a;
  a.dataIn = std::move(bytes);
  return a;
}

// An address in minutes, seconds and frames (at 75 frames a second, 150 before block 0).
std::uint32_t MsfToBlock(std::uint8_t m, std::uint8_t s, std::uint8_t f) {
  return (std::uint32_t{m} * 60 + s) * 75 + f - 150;
}

std::uint8_t TocFormat(std::span<const std::uint8_t> cdb) {
  if (cdb.size() < 10) return 0;
  const std::uint8_t format = cdb[2] & 0x0F;
  return format != 0 ? format : static_cast<std::uint8_t>(cdb[9] >> 6);  // older drives' place
}

// The table of READ TOC format 0 (`format` 0: 8-byte descriptors by track number) or 2 (11-byte
// descriptors by session number) from the track or session `first` on, its length field made to
// fit; none when no descriptor is left or, in format 0, `first` is neither the lead-out (AAh) nor
// a track up to the last one.
std::optional<std::vector<std::uint8_t>> TocFrom(const std::vector<std::uint8_t>& toc,
                                                 std::uint8_t format, std::uint8_t first) {
  if (toc.size() < 4) return toc;
  if (format == 0 && first != 0xAA && first > toc[3]) return std::nullopt;
  const std::size_t size = format == 0 ? 8 : 11;
  const std::size_t end = std::min(toc.size(), std::size_t{be::Read16(toc, 0)} + 2);
  std::vector<std::uint8_t> out(toc.begin(), toc.begin() + 4);
  for (std::size_t at = 4; at + size <= end; at += size) {
    const std::uint8_t number = format == 0 ? toc[at + 2] : toc[at];
    if (number >= first)
      out.insert(out.end(), toc.begin() + static_cast<std::ptrdiff_t>(at),
                 toc.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  if (out.size() == 4) return std::nullopt;
  be::Write16(out, 0, static_cast<std::uint16_t>(out.size() - 2));
  return out;
}

}  // namespace

aspi::ExecOutcome AnswerCdb(aspi::EmulatedBackend& drive, const aspi::Request& request) {
  return drive.Execute(request);
}

bool SendsData(std::uint8_t opcode) {
  switch (opcode) {
    case 0x04:  // FORMAT UNIT
    case 0x0A:  // WRITE(6)
    case 0x15:  // MODE SELECT(6)
    case 0x2A:  // WRITE(10)
    case 0x2E:  // WRITE AND VERIFY(10)
    case 0x3B:  // WRITE BUFFER
    case 0x54:  // SEND OPC INFORMATION
    case 0x55:  // MODE SELECT(10)
    case 0x5D:  // SEND CUE SHEET
    case 0xA2:  // SEND EVENT
    case 0xA3:  // SEND KEY
    case 0xAA:  // WRITE(12)
    case 0xB6:  // SET STREAMING
    case 0xBF:  // SEND DISC STRUCTURE
      return true;
    default:
      return false;
  }
}

const VirtualDrive::Row& VirtualDrive::RowOf(std::uint8_t opcode) {
  using V = VirtualDrive;
  struct Entry {
    std::uint8_t opcode;
    Row row;
  };
  // clang-format off
  static constexpr Entry kEntries[] = {
      {kTestUnitReady,    {&V::TestUnitReady,        kNeedsMedium}},
      {kRequestSense,     {&V::RequestSense,         kAllowedUnderUnitAttention}},
      {kInquiry,          {&V::Inquiry,              kAllowedUnderUnitAttention}},
      {kModeSense6,       {&V::ModeSense,            0}},
      {kStartStop,        {&V::GoodUnlessAnswered,   0}},
      {kPreventAllow,     {&V::GoodUnlessAnswered,   0}},
      {kRead10,           {&V::Read10,               kNeedsMedium}},
      {kReadSubChannel,   {&V::ReadSubChannel,       kNeedsMedium}},
      {kReadToc,          {&V::ReadToc,              kNeedsMedium}},
      {kGetConfiguration, {&V::GetConfiguration,     0}},
      {kGesn,             {&V::Gesn,                 kAllowedUnderUnitAttention}},
      {kReadTrackInfo,    {&V::ReadTrackInformation, kNeedsMedium}},
      {kModeSense10,      {&V::ModeSense,            0}},
      {kReportLuns,       {&V::FromProfile,          kAllowedUnderUnitAttention}},
      {kMechanismStatus,  {&V::FromProfile,          0}},
  };
  // clang-format on
  // Every other operation code: the profile's answer or the emulated bus's refusal, and a medium
  // needed.
  static constexpr std::array<Row, 256> kTable = [] {
    std::array<Row, 256> table{};
    table.fill(Row{&V::FromProfile, kNeedsMedium});
    for (const Entry& e : kEntries) table[e.opcode] = e.row;
    return table;
  }();
  return kTable[opcode];
}

VirtualDrive::VirtualDrive(aspi::EmulatedBus bus, std::string source, std::string serial)
    : serial_(std::move(serial)) {
  Load(std::move(bus), std::move(source));
  unitAttention_ = false;
  events_.clear();
}

void VirtualDrive::Load(std::optional<aspi::EmulatedBus> bus, std::string source) {
  if (bus) {
    const auto address = aspi::FirstCdRomDevice(*bus);
    if (!address)
      throw aspi::ProfileError(source + ": no CD/DVD device (INQUIRY type 5) in the profile");
    bus_ = std::move(*bus);
    source_ = std::move(source);
    address_ = *address;
  }
  Restart();
  trayOpen_ = false;
  unitAttention_ = true;
  events_.push_back(kEventNewMedia);
}

void VirtualDrive::Restart() {
  backend_ = std::make_unique<aspi::EmulatedBackend>(bus_);
  backend_->KeepLog(false);
}

void VirtualDrive::Eject() {
  if (trayOpen_) return;
  trayOpen_ = true;
  unitAttention_ = false;
  locked_ = false;
  events_.push_back(kEventMediaRemoval);
}

RingAnswer VirtualDrive::Execute(const RingCommand& command) {
  const Row& row = RowOf(command.cdb.empty() ? 0 : command.cdb[0]);
  if (trayOpen_ && (row.flags & kNeedsMedium) != 0) return Check(0x02, 0x3A, 0x00);
  if (unitAttention_ && (row.flags & kAllowedUnderUnitAttention) == 0) {
    unitAttention_ = false;
    return Check(0x06, 0x28, 0x00);
  }
  return (this->*row.handler)(command);
}

const aspi::EmulatedDevice& VirtualDrive::Device() const {
  return *bus_.adapters[address_.haId].targets[address_.target];
}

const std::pair<const aspi::CommandKey, aspi::EmulatedAnswers>* VirtualDrive::Answers(
    std::span<const std::uint8_t> cdb) const {
  return aspi::FindCommand(Device(), cdb);
}

const aspi::EmulatedResponse* VirtualDrive::First(std::uint8_t opcode) const {
  return aspi::FirstAnswer(Device(), opcode);
}

std::optional<RingAnswer> VirtualDrive::NoMedium() const {
  const aspi::EmulatedResponse* capacity = First(kReadCapacity);
  if (capacity == nullptr || capacity->status == SS_COMP || capacity->sense.size() < 3 ||
      (capacity->sense[2] & 0x0F) != 0x02)
    return std::nullopt;
  RingAnswer a;
  a.scsiStatus = capacity->targetStatus.value_or(capacity->DefaultTargetStatus());
  a.sense = capacity->sense;
  return a;
}

RingAnswer VirtualDrive::FromProfile(const RingCommand& command) {
  std::vector<std::uint8_t> buffer = command.dataOut;
  buffer.resize(command.dataLength);
  aspi::Request request;
  request.kind = SC_EXEC_SCSI_CMD;
  request.haId = address_.haId;
  request.target = address_.target;
  const std::size_t cdbLength = std::min(command.cdb.size(), request.cdbBytes.size());
  std::copy_n(command.cdb.begin(), cdbLength, request.cdbBytes.begin());
  request.cdbLength = static_cast<std::uint8_t>(cdbLength);
  const bool out = SendsData(request.opcode());
  request.direction = buffer.empty() ? aspi::Direction::kNone
                      : out          ? aspi::Direction::kOut
                                     : aspi::Direction::kIn;
  request.data = buffer;
  request.senseRoom = 16;
  const aspi::ExecOutcome outcome = AnswerCdb(*backend_, request);

  RingAnswer answer;
  answer.dataInCommand = !out;
  if (!out) answer.dataIn.assign(buffer.begin(), buffer.begin() + outcome.bytesMoved);
  if (outcome.status == SS_COMP) {
    answer.scsiStatus = outcome.targetStatus;
    return answer;
  }
  answer.sense = outcome.sense;
  answer.scsiStatus = outcome.targetStatus;
  // A failure that the target reports as GOOD is an adapter's failure (host status), which a
  // target cannot report: the nearest it can say is ABORTED COMMAND.
  if (answer.scsiStatus == kGood) {
    answer.scsiStatus = kCheckCondition;
    if (answer.sense.empty()) answer.sense = Sense(0x0B, 0x00, 0x00);
  }
  return answer;
}

RingAnswer VirtualDrive::TestUnitReady(const RingCommand& command) {
  if (Answers(command.cdb)) return FromProfile(command);
  if (auto none = NoMedium()) return *none;
  return RingAnswer{};
}

RingAnswer VirtualDrive::RequestSense(const RingCommand& command) {
  if (Answers(command.cdb)) return FromProfile(command);
  return Data(Sense(0x00, 0x00, 0x00));
}

RingAnswer VirtualDrive::GoodUnlessAnswered(const RingCommand& command) {
  if (Answers(command.cdb)) return FromProfile(command);
  return RingAnswer{};  // nothing is locked or moved
}

RingAnswer VirtualDrive::Inquiry(const RingCommand& command) {
  if (command.cdb.size() > 1 && (command.cdb[1] & 0x01) != 0) {
    // A page the profile holds (a key with the EVPD bit, longer than the operation code) is its
    // answer; every other page is made up.
    const auto* answers = Answers(command.cdb);
    if (answers != nullptr && answers->first.prefix.size() > 1) return FromProfile(command);
    return Vpd(command);
  }
  return FromProfile(command);
}

RingAnswer VirtualDrive::Vpd(const RingCommand& command) const {
  const auto& cdb = command.cdb;
  const aspi::EmulatedResponse* inquiry = First(kInquiry);
  const std::string vendor =
      inquiry && inquiry->data.size() >= 32
          ? std::string(inquiry->data.begin() + 8, inquiry->data.begin() + 32)
          : std::string(24, ' ');
  std::vector<std::uint8_t> page = {0x05, cdb[2], 0, 0};
  switch (cdb[2]) {
    case 0x00:
      page.insert(page.end(), {0x00, 0x80, 0x83});
      break;
    case 0x80:
      page.insert(page.end(), serial_.begin(), serial_.end());
      break;
    case 0x83: {
      const std::string id = vendor + serial_;  // T10 vendor ID: vendor, product, serial
      page.insert(page.end(), {0x02, 0x01, 0x00, static_cast<std::uint8_t>(id.size())});
      page.insert(page.end(), id.begin(), id.end());
      break;
    }
    default:
      return InvalidField();
  }
  page[3] = static_cast<std::uint8_t>(page.size() - 4);
  return Data(page);
}

RingAnswer VirtualDrive::ModeSense(const RingCommand& command) {
  if (Answers(command.cdb)) return FromProfile(command);
  if (auto other = OtherModeSense(command)) return *other;
  const auto& cdb = command.cdb;
  const std::uint8_t code = cdb[2] & 0x3F;
  if (code != kCapabilitiesPage && code != 0x3F) return InvalidField();
  // CD-R/RW and DVD-ROM/-R read and write, tray loading, eject, lock.
  std::vector<std::uint8_t> page = {kCapabilitiesPage,
                                    0x14,
                                    0x3B,
                                    0x17,
                                    0x71,
                                    0x03,
                                    static_cast<std::uint8_t>(0x29 | (locked_ ? 0x02 : 0)),
                                    0x00,
                                    0x1B,
                                    0x90,
                                    0x01,
                                    0x00,
                                    0x08,
                                    0x00,
                                    0x1B,
                                    0x90,
                                    0x00,
                                    0x00,
                                    0x1B,
                                    0x90,
                                    0x1B,
                                    0x90};
  if ((cdb[2] >> 6) == 1) std::fill(page.begin() + 2, page.end(), 0);  // changeable: none
  std::vector<std::uint8_t> header(cdb[0] == kModeSense6 ? 4 : 8, 0);
  header.insert(header.end(), page.begin(), page.end());
  if (cdb[0] == kModeSense6)
    header[0] = static_cast<std::uint8_t>(header.size() - 1);
  else
    be::Write16(header, 0, static_cast<std::uint16_t>(header.size() - 2));
  return Data(header);
}

std::optional<RingAnswer> VirtualDrive::OtherModeSense(const RingCommand& command) {
  const auto& cdb = command.cdb;
  const bool six = cdb[0] == kModeSense6;
  if (cdb.size() < (six ? 6u : 10u)) return std::nullopt;
  const std::vector<std::uint8_t> otherCdb =
      six ? std::vector<std::uint8_t>{kModeSense10, cdb[1], cdb[2], cdb[3], 0, 0, 0, 0xFF, 0xFF,
                                      cdb[5]}
          : std::vector<std::uint8_t>{kModeSense6, static_cast<std::uint8_t>(cdb[1] & 0x08),
                                      cdb[2], cdb[3], 0xFF, cdb[9]};
  RingCommand other;
  other.cdb = otherCdb;
  other.dataLength = six ? 0xFFFF : 0xFF;
  if (!Answers(other.cdb)) return std::nullopt;
  RingAnswer answer = FromProfile(other);
  if (answer.scsiStatus != kGood) {
    // INVALID COMMAND OPERATION CODE refuses that operation code only: it says nothing of this one.
    if (answer.sense.size() > 13 && answer.sense[12] == 0x20 && answer.sense[13] == 0x00)
      return std::nullopt;
    return answer;
  }
  const std::vector<std::uint8_t>& d = answer.dataIn;
  std::vector<std::uint8_t> out;
  if (six) {  // an 8-byte header becomes a 4-byte one
    if (d.size() < 8) return std::nullopt;
    out = {0, d[2], d[3], static_cast<std::uint8_t>(std::min<unsigned>(be::Read16(d, 6), 0xFF))};
    out.insert(out.end(), d.begin() + 8, d.end());
    if (out.size() > 256) out.resize(256);
    out[0] = static_cast<std::uint8_t>(out.size() - 1);
  } else {  // a 4-byte header becomes an 8-byte one
    if (d.size() < 4) return std::nullopt;
    out = {0, 0, d[1], d[2], 0, 0, 0, d[3]};
    out.insert(out.end(), d.begin() + 4, d.end());
    be::Write16(out, 0, static_cast<std::uint16_t>(out.size() - 2));
  }
  if (out.size() > command.dataLength) out.resize(command.dataLength);
  return Data(std::move(out));
}

RingAnswer VirtualDrive::GetConfiguration(const RingCommand& command) {
  if (trayOpen_) {
    std::vector<std::uint8_t> header(8, 0);  // current profile 0: no medium
    be::Write32(header, 0, 4);
    return Data(header);
  }
  const auto& cdb = command.cdb;
  const bool one = cdb.size() > 3 && (cdb[1] & 0x03) == 2;
  const auto* answers = Answers(cdb);
  if (!one || answers == nullptr || answers->first.prefix.size() > 1) return FromProfile(command);
  // One feature (type 2) from a profile whose answer to the operation code alone is the drive's
  // whole list: that feature's descriptor under the list's header, or the header alone. The
  // whole list would put the profile list where the asker looks for its feature.
  const std::uint16_t code = be::Read16(cdb, 2);
  const std::vector<std::uint8_t> wholeCdb = {kGetConfiguration, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0};
  RingCommand whole;
  whole.cdb = wholeCdb;
  whole.dataLength = 0xFFFF;
  RingAnswer answer = FromProfile(whole);
  std::vector<std::uint8_t>& d = answer.dataIn;
  if (answer.scsiStatus == kGood && d.size() >= 8) {
    const std::size_t end = std::min<std::size_t>(d.size(), 4 + std::size_t{be::Read32(d, 0)});
    std::vector<std::uint8_t> out(d.begin(), d.begin() + 8);
    for (std::size_t at = 8; at + 4 <= end && at + 4 + d[at + 3] <= end; at += 4 + d[at + 3]) {
      if (be::Read16(d, at) != code) continue;
      out.insert(out.end(), d.begin() + static_cast<long>(at),
                 d.begin() + static_cast<long>(at + 4 + d[at + 3]));
      break;
    }
    be::Write32(out, 0, static_cast<std::uint32_t>(out.size() - 4));
    d = std::move(out);
  }
  if (d.size() > command.dataLength) d.resize(command.dataLength);
  return answer;
}

bool VirtualDrive::MediumHasTracks() const {
  return Device().medium && !Device().medium->tracks.empty();
}

RingAnswer VirtualDrive::ReadToc(const RingCommand& command) {
  if (MediumHasTracks() && TocFormat(command.cdb) <= 1) return FromProfile(command);
  const std::uint8_t format = TocFormat(command.cdb);
  // Keys name the format in byte 2; a request that gives it in byte 9, the older drives' place
  // (as the kernel asks for the multi-session information), is looked up as if from byte 2.
  std::vector<std::uint8_t> cdb(command.cdb.begin(), command.cdb.end());
  if (cdb.size() >= 10 && (cdb[2] & 0x0F) == 0 && format != 0) {
    cdb[2] = static_cast<std::uint8_t>(cdb[2] | format);
    cdb[9] &= 0x3F;
  }
  // The operation code alone is the profile's ATIP; a longer key tells the formats apart.
  const auto* answers = Answers(cdb);
  if (answers == nullptr || (answers->first.prefix.size() == 1 && format != kTocFormatAtip))
    return SynthesisedToc(command);
  RingCommand asked = command;
  asked.cdb = cdb;
  if ((format != 0 && format != 2) || cdb.size() < 10 || cdb[6] <= 1) return FromProfile(asked);
  // Formats 0 and 2 start at the track (session) in byte 6, as the kernel asks for one track at
  // a time: the profile's table, whole, less the descriptors before it.
  std::vector<std::uint8_t> whole = cdb;
  whole[7] = 0xFF;
  whole[8] = 0xFF;
  asked.cdb = whole;
  asked.dataOut.clear();
  asked.dataLength = 0xFFFF;
  RingAnswer answer = FromProfile(asked);
  if (answer.scsiStatus != kGood) return answer;
  std::optional<std::vector<std::uint8_t>> from = TocFrom(answer.dataIn, format, cdb[6]);
  if (!from) return InvalidField();
  if (from->size() > command.dataLength) from->resize(command.dataLength);
  answer.dataIn = std::move(*from);
  return answer;
}

RingAnswer VirtualDrive::ReadSubChannel(const RingCommand& command) {
  // The MSF bit means nothing to the media catalog number (format 02h) and the ISRC (03h), nor
  // the track number to the catalog number: keys name them without.
  std::vector<std::uint8_t> cdb(command.cdb.begin(), command.cdb.end());
  if (cdb.size() >= 7 && (cdb[3] == 0x02 || cdb[3] == 0x03)) {
    cdb[1] &= static_cast<std::uint8_t>(~0x02u);
    if (cdb[3] == 0x02) cdb[6] = 0;
  }
  RingCommand asked = command;
  asked.cdb = cdb;
  return FromProfile(asked);
}

bool VirtualDrive::HasBlocks() const {
  for (const auto& [key, answers] : Device().commands)
    if (key.prefix.size() == kBlockKeyLength && key.prefix[0] == kRead10) return true;
  return false;
}

RingAnswer VirtualDrive::Read10(const RingCommand& command) {
  const auto& cdb = command.cdb;
  // A key longer than one block's (a whole request), or a profile without blocks of its own:
  // the profile's answer, or its refusal.
  const auto* answers = Answers(cdb);
  if (cdb.size() < 10 || !HasBlocks() ||
      (answers != nullptr && answers->first.prefix.size() > kBlockKeyLength))
    return FromProfile(command);
  if (auto none = NoMedium()) return *none;
  const std::uint32_t first = be::Read32(cdb, 2);
  const std::uint32_t count = be::Read16(cdb, 7);
  const aspi::EmulatedResponse* capacity = First(kReadCapacity);
  if (capacity != nullptr && capacity->status == SS_COMP && capacity->data.size() >= 4 &&
      std::uint64_t{first} + count > std::uint64_t{be::Read32(capacity->data, 0)} + 1)
    return Check(0x05, 0x21, 0x00);  // LOGICAL BLOCK ADDRESS OUT OF RANGE
  // Block by block: the profile's block, a refused one (an unreadable block) ends the read,
  // every other block reads as zeros.
  RingAnswer answer;
  for (std::uint32_t i = 0; i < count && answer.dataIn.size() < command.dataLength; ++i) {
    std::vector<std::uint8_t> key(kBlockKeyLength, 0);
    key[0] = kRead10;
    be::Write32(key, 2, first + i);
    const auto* block = aspi::FindCommand(Device(), key);
    const std::size_t at = answer.dataIn.size();
    answer.dataIn.resize(at + kBlockSize, 0);
    if (block == nullptr || block->first.prefix.size() != kBlockKeyLength ||
        block->second.empty())
      continue;
    const aspi::EmulatedResponse& r = block->second.front();
    if (r.status != SS_COMP) {
      answer.dataIn.resize(at);
      answer.scsiStatus = r.targetStatus.value_or(r.DefaultTargetStatus());
      answer.sense = r.sense;
      if (answer.scsiStatus == kGood) answer.scsiStatus = kCheckCondition;
      return answer;
    }
    std::copy_n(r.data.begin(), std::min(r.data.size(), kBlockSize),
                answer.dataIn.begin() + static_cast<std::ptrdiff_t>(at));
  }
  if (answer.dataIn.size() > command.dataLength) answer.dataIn.resize(command.dataLength);
  return answer;
}

RingAnswer VirtualDrive::ReadTrackInformation(const RingCommand& command) {
  if (Answers(command.cdb) || MediumHasTracks()) return FromProfile(command);
  return SynthesisedTrack();
}

RingAnswer VirtualDrive::Gesn(const RingCommand& command) {
  const auto& cdb = command.cdb;
  if (cdb.size() < 10 || (cdb[1] & 0x01) == 0) return InvalidField();  // polled only
  if ((cdb[4] & kMediaClass) == 0) {
    // No event class that this drive reports was asked for: NEA with the supported classes.
    return Data({0x00, 0x02, 0x80, kMediaClass});
  }
  std::uint8_t event = 0;
  if (!events_.empty()) {
    event = events_.front();
    events_.pop_front();
  }
  const bool present = !trayOpen_ && !NoMedium();
  const std::uint8_t status = (trayOpen_ ? 0x01 : 0x00) | (present ? 0x02 : 0x00);
  return Data({0x00, 0x06, 0x04, kMediaClass, event, status, 0x00, 0x00});
}

RingAnswer VirtualDrive::SynthesisedTrack() const {
  if (auto none = NoMedium()) return *none;
  const aspi::EmulatedResponse* capacity = First(kReadCapacity);
  const aspi::EmulatedResponse* disc = First(kReadDiscInfo);
  if (capacity == nullptr || capacity->status != SS_COMP) return InvalidField();
  const std::uint32_t lastBlock = be::Read32(capacity->data, 0);
  const bool blank = disc != nullptr && disc->data.size() > 2 && (disc->data[2] & 0x03) == 0;
  std::vector<std::uint8_t> info(36, 0);
  be::Write16(info, 0, 34);
  info[2] = 1;     // track 1
  info[3] = 1;     // session 1
  info[5] = 0x04;  // data track, recorded uninterrupted
  if (blank) {
    // The whole disc is free: up to the last possible lead-out of the disc information, in
    // minutes, seconds and frames on a CD (or a medium of no known family), a block address on
    // DVD, BD and HD DVD media.
    const auto& d = disc->data;
    const aspi::EmulatedResponse* config = First(kGetConfiguration);
    const std::uint16_t profile =
        config != nullptr && config->data.size() >= 8 ? be::Read16(config->data, 6) : 0;
    const std::uint32_t free = d.size() <= 23 ? 0
                               : !IsNonCd(FamilyOfProfile(profile))
                                   ? MsfToBlock(d[21], d[22], d[23])
                                   : be::Read32(d, 20);
    info[6] = 0x40 | 0x01;  // blank, data mode 1
    info[7] = 0x01;         // next writable address valid
    be::Write32(info, 16, free);
    be::Write32(info, 24, free);
  } else {
    info[6] = 0x01;
    be::Write32(info, 24, lastBlock + 1);
    be::Write32(info, 28, lastBlock);
  }
  return Data(info);
}

RingAnswer VirtualDrive::SynthesisedToc(const RingCommand& command) const {
  if (auto none = NoMedium()) return *none;
  const auto& cdb = command.cdb;
  const aspi::EmulatedResponse* capacity = First(kReadCapacity);
  const aspi::EmulatedResponse* disc = First(kReadDiscInfo);
  if (capacity == nullptr || capacity->status != SS_COMP) return InvalidField();
  const std::uint32_t lastBlock = be::Read32(capacity->data, 0);
  const bool blank = disc != nullptr && disc->data.size() > 2 && (disc->data[2] & 0x03) == 0;
  if (blank) return InvalidField();  // a blank disc has no table of contents
  const bool msf = (cdb[1] & 0x02) != 0;
  auto address = [msf](std::uint32_t block) -> std::uint32_t {
    if (!msf) return block;
    const std::uint32_t frames = block + 150;
    return ((frames / 75 / 60) << 16) | (((frames / 75) % 60) << 8) | (frames % 75);
  };
  switch (TocFormat(cdb)) {
    case 0: {  // track 1 and the lead-out
      std::vector<std::uint8_t> toc = {0x00, 0x12, 1, 1,    0,    0x14, 1, 0, 0, 0,
                                       0,    0,    0, 0x14, 0xAA, 0,    0, 0, 0, 0};
      be::Write32(toc, 8, address(0));
      be::Write32(toc, 16, address(lastBlock + 1));
      return Data(toc);
    }
    case 1: {  // one session, its first track at block 0
      std::vector<std::uint8_t> info = {0x00, 0x0A, 1, 1, 0, 0x14, 1, 0, 0, 0, 0, 0};
      be::Write32(info, 8, address(0));
      return Data(info);
    }
    default:
      return InvalidField();
  }
}

}  // namespace vdrive
