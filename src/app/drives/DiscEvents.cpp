#include "app/drives/DiscEvents.h"

#include <exception>

#include "scsi/Commands.h"
#include "scsi/RequestLayer.h"

Readiness AskReady(const DriveAddress& drive) {
  try {
    const ScsiResult first = ExecScsiCommand(drive.haId, drive.targetId, commands::TestUnitReady);
    if (first.ok()) return Readiness::Ready;
    // No sense: the drive did not answer, as when another program's inspection holds its node
    // exclusively (the open fails with EBUSY). That tells nothing about its disc.
    if (first.senseKey == 0) return Readiness::Unreached;
    if (first.senseKey != kSenseUnitAttention) return Readiness::Empty;
    const ScsiResult again = ExecScsiCommand(drive.haId, drive.targetId, commands::TestUnitReady);
    if (again.ok()) return Readiness::Changed;
    return again.senseKey == 0 ? Readiness::Unreached : Readiness::Empty;
  } catch (const std::exception&) {
    return Readiness::Empty;
  }
}

bool DiscEvents::MediaChanged(const DriveAddress& drive, Clock::time_point now) {
  const Key key = KeyOf(drive);
  if (running_.count(key)) return false;
  // A drive that is polled has its disc followed by the polls: the kernel tells its changes only
  // when some program opens its node, late and perhaps for a disc the polls already reported.
  if (polled_.count(key)) return Polled(drive, false);
  const auto last = last_.find(key);
  if (last != last_.end() && now - last->second < kSameDiscWindow) return false;
  const Readiness r = probe_(drive);
  return r == Readiness::Ready || r == Readiness::Changed;
}

bool DiscEvents::DriveAdded(const DriveAddress& drive) {
  const Readiness r = probe_(drive);
  const bool disc = r == Readiness::Ready || r == Readiness::Changed;
  ready_[KeyOf(drive)] = disc;
  return disc;
}

bool DiscEvents::Polled(const DriveAddress& drive, bool first) {
  const Key key = KeyOf(drive);
  if (running_.count(key)) return false;
  polled_.insert(key);
  const Readiness r = probe_(drive);
  // A poll that did not reach the drive (another program inspecting it) leaves what is known:
  // taking it for an empty drive would report the same disc again at the next poll.
  if (r == Readiness::Unreached) return false;
  const auto known = ready_.find(key);
  const bool was = known == ready_.end() || known->second;
  ready_[key] = r != Readiness::Empty;
  // Only a disc where the last poll found none is new. A unit attention on a drive already seen
  // ready is not taken for a swap: taking one disc out and putting another in keeps the drive not
  // ready for seconds (tray, spin-up), which a poll sees. The attention comes from elsewhere: a
  // reset, or a change already reported whose attention another program's commands raised late.
  return !first && r != Readiness::Empty && !was;
}

void DiscEvents::Started(const DriveAddress& drive, Clock::time_point now) {
  running_.insert(KeyOf(drive));
  last_[KeyOf(drive)] = now;
}

void DiscEvents::Ended(const DriveAddress& drive, Clock::time_point now) {
  running_.erase(KeyOf(drive));
  last_[KeyOf(drive)] = now;
}
