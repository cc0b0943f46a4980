// Small helpers for tests that run on the emulated bus.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "aspi/Aspi.h"
#include "aspi/Emulated.h"
#include "base/Text.h"
#include "scsi/BusScan.h"

namespace testbus {

// Installs a backend as the manager for the life of this object and removes it again at the end
// of the scope, so no test leaves one behind for the next. Keeps every block handed to the
// manager, as it was handed over.
class ScopedBus {
 public:
  explicit ScopedBus(std::shared_ptr<aspi::Backend> backend)
      : tap_([this](std::span<const std::uint8_t> block) {
          std::lock_guard lock(mutex_);
          blocks_.emplace_back(block.begin(), block.end());
        }) {
    aspi::InstallBackend(std::move(backend));
  }
  // A backend the test owns and keeps alive for longer than this object.
  explicit ScopedBus(aspi::Backend& borrowed)
      : ScopedBus(std::shared_ptr<aspi::Backend>(&borrowed, [](aspi::Backend*) {})) {}
  // An emulated bus parsed from `json`.
  explicit ScopedBus(const std::string& json)
      : ScopedBus(std::make_shared<aspi::EmulatedBackend>(aspi::ParseProfile(json, "test"))) {}
  ~ScopedBus() { aspi::InstallBackend(nullptr); }
  ScopedBus(const ScopedBus&) = delete;
  ScopedBus& operator=(const ScopedBus&) = delete;

  // Every block submitted so far (60, 12 or 80 bytes; the kind is byte 0).
  std::vector<std::vector<std::uint8_t>> Blocks() const {
    std::lock_guard lock(mutex_);
    return blocks_;
  }
  // The execute blocks alone.
  std::vector<std::vector<std::uint8_t>> ExecuteBlocks() const {
    std::vector<std::vector<std::uint8_t>> out;
    for (auto& b : Blocks())
      if (b[0] == SC_EXEC_SCSI_CMD) out.push_back(b);
    return out;
  }
  // The operation codes of the execute blocks, in order.
  std::vector<std::uint8_t> Opcodes() const {
    std::vector<std::uint8_t> out;
    for (auto& b : ExecuteBlocks()) out.push_back(b[SRB_ExecSCSICmd::CDBByte]);
    return out;
  }
  void ClearBlocks() {
    std::lock_guard lock(mutex_);
    blocks_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> blocks_;
  aspi::BlockTapScope tap_;
};

// The hex text of a 36-byte INQUIRY answer: peripheral byte, then vendor (8), product (16) and
// revision (4), each padded with `pad` (a blank, as drives do, or 0).
inline std::string InquiryHex(unsigned peripheral, const std::string& vendor,
                              const std::string& product, const std::string& revision,
                              char pad = ' ') {
  std::string bytes(36, '\0');
  bytes[0] = static_cast<char>(peripheral);
  bytes[2] = 0x05;
  bytes[3] = 0x32;
  bytes[4] = 31;
  auto put = [&](std::size_t at, std::size_t width, const std::string& s) {
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = i < s.size() ? s[i] : pad;
  };
  put(8, 8, vendor);
  put(16, 16, product);
  put(32, 4, revision);
  return base::HexText(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// `n` bytes of a pattern in which no 256-byte block repeats another: an answer moved whole, cut
// or shifted shows it.
inline std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i + (i >> 8) * 31);
  return bytes;
}

// A scan log kept as lines.
struct LineLog : LineSink {
  std::vector<std::string> lines;
  void Add(const std::string& line) override { lines.push_back(line); }
};

}  // namespace testbus
