// SRB_BufPointer is a 32-bit field: on a 64-bit build it cannot hold an address. The request layer
// therefore registers each data buffer here for the life of its request and writes the returned
// 32-bit handle into SRB_BufPointer; the stand-in maps the handle back to the buffer. Handles are
// never 0 and are not reused while registered, so a stale or forged handle resolves to nothing
// and the request fails instead of touching foreign memory. A handle stands for its whole buffer,
// pointer and size together, so a buffer of any size is registered the same way: the stand-in
// uses the first SRB_BufLen bytes and refuses a request whose SRB_BufLen exceeds the registered
// buffer or SRB_ExecSCSICmd::kBufLenMax, so no request reads or writes past the memory it named.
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
