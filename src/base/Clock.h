// A monotonic clock that can be replaced. The emulated bus waits an answer's time on it and the
// scan times each command on it: on the steady clock both are real; on a virtual clock a wait
// only moves the clock on, at once, so a test gets exact times without waiting for them.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace base {

class Clock {
 public:
  using Duration = std::chrono::microseconds;
  virtual ~Clock() = default;
  // The time since some fixed start; never goes back.
  virtual Duration Now() = 0;
  // Returns after `d` has passed on this clock.
  virtual void Wait(Duration d) = 0;
};

// The machine's monotonic clock: waits sleep.
class SteadyClock final : public Clock {
 public:
  Duration Now() override {
    return std::chrono::duration_cast<Duration>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
  void Wait(Duration d) override {
    if (d.count() > 0) std::this_thread::sleep_for(d);
  }
};

// Virtual time: starts at 0 and moves only when someone waits (or Advance is called).
class VirtualClock final : public Clock {
 public:
  Duration Now() override { return Duration(now_.load()); }
  void Wait(Duration d) override {
    if (d.count() > 0) now_ += d.count();
  }
  void Advance(Duration d) { Wait(d); }

 private:
  std::atomic<Duration::rep> now_{0};
};

// One steady clock for everyone who is given none.
inline std::shared_ptr<Clock> MachineClock() {
  static const auto clock = std::make_shared<SteadyClock>();
  return clock;
}

}  // namespace base
