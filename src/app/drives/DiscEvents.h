// When a disc "went in", in one place for the window's --watch and the report mode's: which media
// events start an inspection, the TEST UNIT READY presence check, and the polling of drives that
// the kernel does not poll for media events. No Qt, no threads: each loop asks it and starts the
// inspections itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "media/DriveEntry.h"

// Whether a disc is in a drive and ready.
enum class Readiness {
  Ready,      // TEST UNIT READY succeeded
  Empty,      // it failed: no disc, or not ready
  Changed,    // it failed with UNIT ATTENTION (the disc changed), then succeeded
  Unreached,  // it never reached the drive (another program holds it exclusively, the adapter
              // failed): nothing is known of the disc
};

// TEST UNIT READY, once more after a unit attention. Never throws: a drive's refusal is Empty, a
// request that did not reach the drive (no sense came back) is Unreached.
Readiness AskReady(const DriveAddress& drive);

// How often drives that the kernel does not poll for media events are asked TEST UNIT READY.
inline constexpr int kReadyPollMilliseconds = 2000;
// A media event this soon after an inspection of the drive started or ended tells the same disc
// again (the kernel's event and the one its next poll raises after the inspection's open).
inline constexpr std::chrono::seconds kSameDiscWindow{3};

class DiscEvents {
 public:
  using Clock = std::chrono::steady_clock;
  using Probe = std::function<Readiness(const DriveAddress&)>;

  explicit DiscEvents(Probe probe = AskReady) : probe_(std::move(probe)) {}

  // A media event for `drive`: true when an inspection is to start now. Not while one runs on
  // the drive or within kSameDiscWindow of its last start or end; then only when a disc is there.
  bool MediaChanged(const DriveAddress& drive, Clock::time_point now = Clock::now());
  // A drive that was plugged in: true when a disc is in it (that disc is new too).
  bool DriveAdded(const DriveAddress& drive);
  // The poll of a drive the kernel does not poll: true when a disc went in since the last poll.
  // The first poll of a drive only learns whether a disc is there. From then on the drive's media
  // events are taken as polls.
  bool Polled(const DriveAddress& drive, bool first);

  // An inspection of `drive` started, or ended.
  void Started(const DriveAddress& drive, Clock::time_point now = Clock::now());
  void Ended(const DriveAddress& drive, Clock::time_point now = Clock::now());
  bool Running(const DriveAddress& drive) const { return running_.count(KeyOf(drive)) > 0; }

 private:
  using Key = std::pair<std::uint32_t, std::uint32_t>;
  static Key KeyOf(const DriveAddress& d) { return {d.haId, d.targetId}; }

  Probe probe_;
  std::set<Key> running_;
  std::map<Key, Clock::time_point> last_;  // the last start or end of an inspection
  std::map<Key, bool> ready_;              // polled drives: was a disc there
  std::set<Key> polled_;                   // drives followed by polls
};
