// SHA-256 (FIPS 180-4), streamed: bytes go in as they come and the state stays a few hundred
// bytes, so a whole disc is hashed without keeping it. Nettle's (Debian's nettle-dev; libnettle
// is on every Debian system with GnuTLS): it uses the CPU's SHA extensions where there are some,
// about 1.3 us for a 2048-byte block against 8.8 us for a plain C++ one on this machine
// (bench/bench_core.cpp), which keeps the scan's own pace at a BD drive's top speed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace base {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  void Update(std::span<const std::uint8_t> bytes);
  // The digest of everything given; the object then starts over.
  std::array<std::uint8_t, 32> Final();
  // The digest as 64 lower-case hexadecimal digits; the object then starts over.
  std::string FinalHex();

 private:
  struct State;  // nettle's context, kept out of this header
  std::unique_ptr<State> state_;
};

}  // namespace base
