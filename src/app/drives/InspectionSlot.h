// One inspection per drive at a time, in the whole program: whoever inspects a drive (the window's
// INFO, a --drive all or --watch thread) holds the drive's slot for the inspection's time.
#pragma once

#include <optional>

#include "media/DriveEntry.h"

class InspectionSlot {
 public:
  // Waits until no inspection of `drive` runs, then holds its slot.
  static InspectionSlot Wait(const DriveAddress& drive);
  // Holds the slot of `drive` when no inspection of it runs; nothing otherwise.
  static std::optional<InspectionSlot> Try(const DriveAddress& drive);
  // Whether an inspection of `drive` runs now.
  static bool Busy(const DriveAddress& drive);

  InspectionSlot(InspectionSlot&& other) noexcept : drive_(other.drive_), held_(other.held_) {
    other.held_ = false;
  }
  InspectionSlot& operator=(InspectionSlot&&) = delete;
  InspectionSlot(const InspectionSlot&) = delete;
  ~InspectionSlot();

 private:
  explicit InspectionSlot(const DriveAddress& drive) : drive_(drive), held_(true) {}
  DriveAddress drive_;
  bool held_;
};
