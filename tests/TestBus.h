// Small helpers for tests that run on the emulated bus.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "aspi/Aspi.h"
#include "aspi/Emulated.h"
#include "scsi/BusScan.h"

namespace testbus {

// Parses `json` as a profile and installs it as the manager; returns the backend for inspection.
inline std::shared_ptr<aspi::EmulatedBackend> Install(const std::string& json) {
  auto backend = std::make_shared<aspi::EmulatedBackend>(aspi::ParseProfile(json, "test"));
  aspi::InstallBackend(backend);
  return backend;
}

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
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!hex.empty()) hex += ' ';
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

struct RecordingLog : LineSink {
  std::vector<std::string> lines;
  void Add(const std::string& line) override { lines.push_back(line); }
};

}  // namespace testbus
