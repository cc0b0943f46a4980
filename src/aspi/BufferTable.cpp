#include "aspi/BufferTable.h"

#include <mutex>
#include <unordered_map>

namespace aspi {
namespace {

struct Table {
  std::mutex mutex;
  std::unordered_map<std::uint32_t, std::span<std::uint8_t>> buffers;
  std::uint32_t next = 1;
};

Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

BufferRegistration::BufferRegistration(std::span<std::uint8_t> buffer) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  do {
    handle_ = t.next++;
  } while (handle_ == 0 || t.buffers.contains(handle_));
  t.buffers.emplace(handle_, buffer);
}

BufferRegistration::~BufferRegistration() {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  t.buffers.erase(handle_);
}

std::optional<std::span<std::uint8_t>> ResolveBuffer(std::uint32_t handle) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  auto it = t.buffers.find(handle);
  if (it == t.buffers.end()) return std::nullopt;
  return it->second;
}

}  // namespace aspi
