// SRB_BufPointer is a 32-bit field: on a 64-bit build it cannot hold an address. The request layer
// therefore registers each data buffer here for the life of its request and writes the returned
// 32-bit handle into SRB_BufPointer; the stand-in maps the handle back to the buffer. Handles are
// never 0 and are not reused while registered, so a stale or forged handle resolves to nothing
// and the request fails instead of touching foreign memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace aspi {

class BufferRegistration {
 public:
  explicit BufferRegistration(std::span<std::uint8_t> buffer);
  ~BufferRegistration();
  BufferRegistration(const BufferRegistration&) = delete;
  BufferRegistration& operator=(const BufferRegistration&) = delete;

  std::uint32_t handle() const { return handle_; }

 private:
  std::uint32_t handle_;
};

// The registered buffer of `handle`, or nothing.
std::optional<std::span<std::uint8_t>> ResolveBuffer(std::uint32_t handle);

}  // namespace aspi
