#include "app/drives/InspectionSlot.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

namespace {

std::mutex g_mutex;
std::condition_variable g_freed;
std::set<std::pair<std::uint32_t, std::uint32_t>> g_busy;  // guarded by g_mutex

std::pair<std::uint32_t, std::uint32_t> KeyOf(const DriveAddress& drive) {
  return {drive.haId, drive.targetId};
}

}  // namespace

InspectionSlot InspectionSlot::Wait(const DriveAddress& drive) {
  std::unique_lock lock(g_mutex);
  g_freed.wait(lock, [&] { return !g_busy.count(KeyOf(drive)); });
  g_busy.insert(KeyOf(drive));
  return InspectionSlot(drive);
}

std::optional<InspectionSlot> InspectionSlot::Try(const DriveAddress& drive) {
  const std::lock_guard lock(g_mutex);
  if (!g_busy.insert(KeyOf(drive)).second) return std::nullopt;
  return InspectionSlot(drive);
}

bool InspectionSlot::Busy(const DriveAddress& drive) {
  const std::lock_guard lock(g_mutex);
  return g_busy.count(KeyOf(drive)) > 0;
}

InspectionSlot::~InspectionSlot() {
  if (!held_) return;
  {
    const std::lock_guard lock(g_mutex);
    g_busy.erase(KeyOf(drive_));
  }
  g_freed.notify_all();
}
