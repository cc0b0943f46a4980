#include "vdrive/Drive.h"

#include <algorithm>
#include <utility>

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
constexpr std::uint8_t kReadToc = 0x43;
constexpr std::uint8_t kGetConfiguration = 0x46;
constexpr std::uint8_t kGesn = 0x4A;
constexpr std::uint8_t kReadDiscInfo = 0x51;
constexpr std::uint8_t kReadTrackInfo = 0x52;
constexpr std::uint8_t kModeSense10 = 0x5A;
constexpr std::uint8_t kReportLuns = 0xA0;
constexpr std::uint8_t kMechanismStatus = 0xBD;

constexpr std::uint8_t kTocFormatAtip = 4;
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

void Put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t value) {
  v[at] = static_cast<std::uint8_t>(value >> 8);
  v[at + 1] = static_cast<std::uint8_t>(value);
}

void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t value) {
  Put16(v, at, value >> 16);
  Put16(v, at + 2, value & 0xFFFF);
}

std::uint32_t Get32(const std::vector<std::uint8_t>& v, std::size_t at) {
  if (v.size() < at + 4) return 0;
  return (std::uint32_t{v[at]} << 24) | (std::uint32_t{v[at + 1]} << 16) |
         (std::uint32_t{v[at + 2]} << 8) | v[at + 3];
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

}  // namespace

aspi::ExecOutcome AnswerCdb(aspi::EmulatedBackend& drive, const aspi::Request& request) {
  return drive.Execute(request);
}

std::optional<DriveAddress> FindDrive(const aspi::EmulatedBus& bus) {
  for (std::size_t ha = 0; ha < bus.adapters.size(); ++ha) {
    const auto& targets = bus.adapters[ha].targets;
    for (std::size_t t = 0; t < targets.size(); ++t) {
      if (!targets[t]) continue;
      const auto it = targets[t]->commands.find(kInquiry);
      if (it == targets[t]->commands.end() || it->second[0].data.empty()) continue;
      if ((it->second[0].data[0] & 0x1F) == 0x05)
        return DriveAddress{static_cast<std::uint8_t>(ha), static_cast<std::uint8_t>(t)};
    }
  }
  return std::nullopt;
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

VirtualDrive::VirtualDrive(aspi::EmulatedBus bus, std::string source, std::string serial)
    : serial_(std::move(serial)) {
  Load(std::move(bus), std::move(source));
  unitAttention_ = false;
  events_.clear();
}

void VirtualDrive::Load(std::optional<aspi::EmulatedBus> bus, std::string source) {
  if (bus) {
    const auto address = FindDrive(*bus);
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

bool VirtualDrive::Lists(std::uint8_t opcode) const {
  return First(opcode) != nullptr;
}

const aspi::EmulatedResponse* VirtualDrive::First(std::uint8_t opcode) const {
  const auto& device = bus_.adapters[address_.haId].targets[address_.target];
  const auto it = device->commands.find(opcode);
  return it == device->commands.end() ? nullptr : &it->second[0];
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

RingAnswer VirtualDrive::Execute(const RingCommand& command) {
  const std::uint8_t op = command.cdb.empty() ? 0 : command.cdb[0];
  const bool answersWithoutMedium = op == kInquiry || op == kRequestSense || op == kGesn ||
                                    op == kModeSense6 || op == kModeSense10 ||
                                    op == kGetConfiguration || op == kPreventAllow ||
                                    op == kStartStop || op == kMechanismStatus || op == kReportLuns;
  if (op == kGesn) return Gesn(command);
  if (trayOpen_ && !answersWithoutMedium) return Check(0x02, 0x3A, 0x00);
  if (unitAttention_ && op != kInquiry && op != kRequestSense && op != kReportLuns) {
    unitAttention_ = false;
    return Check(0x06, 0x28, 0x00);
  }
  if (trayOpen_ && op == kGetConfiguration) {
    std::vector<std::uint8_t> header(8, 0);  // current profile 0: no medium
    Put32(header, 0, 4);
    return Data(header);
  }
  const bool vpd = op == kInquiry && command.cdb.size() > 1 && (command.cdb[1] & 0x01) != 0;
  const bool tocNotAtip = op == kReadToc && TocFormat(command.cdb) != kTocFormatAtip;
  if (Lists(op) && !vpd && !tocNotAtip) return FromProfile(command);
  if (auto answer = DefaultAnswer(command)) return *answer;
  return FromProfile(command);  // the emulated bus refuses an operation code it does not know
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

std::optional<RingAnswer> VirtualDrive::DefaultAnswer(const RingCommand& command) const {
  const auto& cdb = command.cdb;
  const std::uint8_t op = cdb[0];
  const aspi::EmulatedResponse* inquiry = First(kInquiry);
  switch (op) {
    case kTestUnitReady: {
      if (auto none = NoMedium()) return none;
      return RingAnswer{};
    }
    case kRequestSense:
      return Data(Sense(0x00, 0x00, 0x00));
    case kPreventAllow:
    case kStartStop:
      return RingAnswer{};
    case kInquiry: {
      if ((cdb[1] & 0x01) == 0) return std::nullopt;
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
    case kModeSense6:
    case kModeSense10: {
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
      std::vector<std::uint8_t> header(op == kModeSense6 ? 4 : 8, 0);
      header.insert(header.end(), page.begin(), page.end());
      if (op == kModeSense6)
        header[0] = static_cast<std::uint8_t>(header.size() - 1);
      else
        Put16(header, 0, static_cast<std::uint32_t>(header.size() - 2));
      return Data(header);
    }
    case kReadToc:
    case kReadTrackInfo: {
      if (auto none = NoMedium()) return none;
      const aspi::EmulatedResponse* capacity = First(kReadCapacity);
      const aspi::EmulatedResponse* disc = First(kReadDiscInfo);
      if (capacity == nullptr || capacity->status != SS_COMP) return InvalidField();
      const std::uint32_t lastBlock = Get32(capacity->data, 0);
      const bool blank = disc != nullptr && disc->data.size() > 2 && (disc->data[2] & 0x03) == 0;
      if (op == kReadTrackInfo) {
        std::vector<std::uint8_t> info(36, 0);
        Put16(info, 0, 34);
        info[2] = 1;     // track 1
        info[3] = 1;     // session 1
        info[5] = 0x04;  // data track, recorded uninterrupted
        if (blank) {
          // The whole disc is free: up to the last possible lead-out of the disc information,
          // in minutes, seconds and frames on a CD, a block address on DVD and BD media.
          const auto& d = disc->data;
          const aspi::EmulatedResponse* config = First(kGetConfiguration);
          const bool cd = config == nullptr || config->data.size() < 8 ||
                          ((config->data[6] << 8) | config->data[7]) < 0x10;
          const std::uint32_t free = d.size() <= 23 ? 0
                                     : cd           ? MsfToBlock(d[21], d[22], d[23])
                                                    : Get32(d, 20);
          info[6] = 0x40 | 0x01;  // blank, data mode 1
          info[7] = 0x01;         // next writable address valid
          Put32(info, 16, free);
          Put32(info, 24, free);
        } else {
          info[6] = 0x01;
          Put32(info, 24, lastBlock + 1);
          Put32(info, 28, lastBlock);
        }
        return Data(info);
      }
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
          Put32(toc, 8, address(0));
          Put32(toc, 16, address(lastBlock + 1));
          return Data(toc);
        }
        case 1: {  // one session, its first track at block 0
          std::vector<std::uint8_t> info = {0x00, 0x0A, 1, 1, 0, 0x14, 1, 0, 0, 0, 0, 0};
          Put32(info, 8, address(0));
          return Data(info);
        }
        default:
          return InvalidField();
      }
    }
    default:
      return std::nullopt;
  }
}

}  // namespace vdrive
