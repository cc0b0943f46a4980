#include "app/WatchMode.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/ReportMode.h"
#include "app/drives/DiscEvents.h"
#include "app/drives/DriveRuns.h"
#include "app/report/Output.h"
#include "app/report/TextSections.h"
#include "media/DriveEntry.h"

namespace {

// The write end of the pipe that a signal wakes the loop through.
std::atomic<int> g_signalPipe{-1};

extern "C" void OnStopSignal(int /*signal*/) {
  const int fd = g_signalPipe.load();
  if (fd >= 0) {
    const char byte = 's';
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
}

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  void Drain() const {
    char buffer[64];
    while (::read(read, buffer, sizeof buffer) > 0) {
    }
  }
};


using Key = std::pair<std::uint32_t, std::uint32_t>;

// One drive's running inspection.
struct Running {
  ListedDrive drive;
  DiscTime time;
  std::stop_source stop;
  std::atomic<bool> done{false};
  DriveRun run;
  std::jthread thread;
};

class Watcher {
 public:
  Watcher(TForm1& form, DriveWatcher& watcher, const Options& options, std::ostream& out,
          std::ostream& err)
      : form_(form), watcher_(watcher), options_(options), out_(out), err_(err) {}

  int Run();

 private:
  // The place of `drive` in the drive list, or -1.
  int IndexOf(const DriveAddress& drive) const {
    const std::vector<ListedDrive>& list = form_.ListedDrives();
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].drive.haId == drive.haId && list[i].drive.targetId == drive.targetId)
        return static_cast<int>(i);
    return -1;
  }
  void Start(const DriveAddress& drive);
  void Collect();
  void Print(Running& r);
  // Prints the scan lines not printed yet and the drive list, unless the output is JSON.
  void PrintScan();
  void DrivesChanged();
  void PollUnpolled(bool first);
  void NoteUnpolled();

  TForm1& form_;
  DriveWatcher& watcher_;
  const Options& options_;
  std::ostream& out_;
  std::ostream& err_;
  Pipe finished_;
  std::map<Key, std::unique_ptr<Running>> running_;
  DiscEvents discEvents_;
  std::vector<std::string> unpolled_;
  bool notedUnpolled_ = false;
  std::size_t scanLinesPrinted_ = 0;
};

void Watcher::Start(const DriveAddress& drive) {
  const Key key{drive.haId, drive.targetId};
  if (running_.count(key)) return;
  const int index = IndexOf(drive);
  if (index < 0) return;
  discEvents_.Started(drive);
  auto r = std::make_unique<Running>();
  r->drive = form_.ListedDrives()[static_cast<std::size_t>(index)];
  r->time = DiscTimeAt(std::time(nullptr));
  Running& ref = *r;
  const int wake = finished_.write;
  const bool opc = options_.opc, speeds = options_.json;
  ref.thread = std::jthread([&ref, wake, opc, speeds, index] {
    ref.run = InspectDrive(index, ref.drive, opc, speeds, ref.stop.get_token());
    ref.done = true;
    const char byte = 'f';
    [[maybe_unused]] const ssize_t n = ::write(wake, &byte, 1);
  });
  running_[key] = std::move(r);
}

void Watcher::Print(Running& r) {
  PrintDisc(out_, ScanOf(form_), r.run, r.time, options_.json);
  out_.flush();
}

void Watcher::Collect() {
  finished_.Drain();
  for (auto it = running_.begin(); it != running_.end();) {
    Running& r = *it->second;
    if (!r.done) {
      ++it;
      continue;
    }
    r.thread.join();
    Print(r);
    const bool gone = r.run.inspection && r.run.inspection->end == InspectionEnd::DriveGone;
    discEvents_.Ended(r.drive.drive);
    it = running_.erase(it);
    if (gone && watcher_.Rescan()) DrivesChanged();
  }
}

void Watcher::PrintScan() {
  const ScanValue scan = ScanOf(form_);
  if (!options_.json) {
    PrintScanSections(out_, scan, scanLinesPrinted_);
    out_.flush();
  }
  scanLinesPrinted_ = scan.log.size();
}

void Watcher::DrivesChanged() {
  const std::vector<ListedDrive> before = form_.ListedDrives();
  if (!form_.RefreshDrives()) return;
  PrintScan();
  watcher_.Arm();
  NoteUnpolled();
  // A drive plugged in with a disc in it: that disc is new too.
  for (const ListedDrive& now : form_.ListedDrives()) {
    const bool known = std::any_of(before.begin(), before.end(),
                                   [&](const ListedDrive& b) { return b.entry == now.entry; });
    if (!known && discEvents_.DriveAdded(now.drive)) Start(now.drive);
  }
}

void Watcher::NoteUnpolled() {
  unpolled_ = watcher_.UnpolledDrives();
  if (unpolled_.empty() || notedUnpolled_) return;
  notedUnpolled_ = true;
  err_ << "orvanta: the kernel does not poll the drives for discs (events_poll_msecs 0, no udev);"
          " asking them with TEST UNIT READY every 2 s\n";
  err_.flush();
}

void Watcher::PollUnpolled(bool first) {
  for (const std::string& node : unpolled_) {
    for (const ListedDrive& listed : form_.ListedDrives()) {
      if (watcher_.BlockNodeOf(listed.drive) != node) continue;
      if (discEvents_.Polled(listed.drive, first)) Start(listed.drive);
    }
  }
}

int Watcher::Run() {
  Pipe stopPipe;
  g_signalPipe = stopPipe.write;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  struct sigaction oldInt {
  }, oldTerm{};
  ::sigaction(SIGINT, &action, &oldInt);
  ::sigaction(SIGTERM, &action, &oldTerm);

  PrintScan();
  // An emulated bus never changes: say so, or the watch looks hung (unless the output already
  // failed, which ends the watch at once).
  if (options_.emulateProfile && out_.good()) {
    err_ << "orvanta: an emulated bus has no disc events: nothing more is reported until the "
            "watch is stopped (Ctrl+C)\n";
    err_.flush();
  }
  watcher_.Arm();
  NoteUnpolled();
  PollUnpolled(true);

  auto nextPoll =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyPollMilliseconds);
  bool stopping = false;
  // Output that can no longer be written ends the watch as a signal does (main says why).
  while (!stopping && out_.good()) {
    pollfd fds[3] = {
        {stopPipe.read, POLLIN, 0}, {finished_.read, POLLIN, 0}, {watcher_.Fd(), POLLIN, 0}};
    const nfds_t count = watcher_.Fd() >= 0 ? 3 : 2;
    int timeout = -1;
    if (!unpolled_.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          nextPoll - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
    const int n = ::poll(fds, count, timeout);
    if (n < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      stopping = true;
      break;
    }
    if (fds[1].revents & POLLIN) Collect();
    if (count == 3 && (fds[2].revents & POLLIN)) {
      const DriveWatcher::Changes changes = watcher_.Read();
      if (changes.devices) DrivesChanged();
      for (const DriveAddress& drive : changes.discs)
        if (discEvents_.MediaChanged(drive)) Start(drive);
    }
    if (!unpolled_.empty() && std::chrono::steady_clock::now() >= nextPoll) {
      PollUnpolled(false);
      nextPoll =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyPollMilliseconds);
    }
  }

  // Stop: each running inspection ends before its next command and lets its drive go.
  bool abandoned = false;
  for (auto& [key, r] : running_) r->stop.request_stop();
  for (auto& [key, r] : running_) {
    r->thread.join();
    if (r->run.inspection && r->run.inspection->end == InspectionEnd::Stopped) {
      abandoned = true;
      std::string entry = r->drive.entry;
      entry.erase(0, entry.find_first_not_of(' '));
      err_ << "orvanta: stopped; the inspection of " << Printable(entry)
           << " was abandoned and the drive released\n";
    } else {
      Print(*r);
    }
  }
  running_.clear();
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGTERM, &oldTerm, nullptr);
  g_signalPipe = -1;
  return abandoned ? kWatchAbandoned : kWatchStopped;
}

}  // namespace

DiscTime DiscTimeAt(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[40], offset[8];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::strftime(offset, sizeof offset, "%z", &local);  // +hhmm
  std::string iso = text;
  iso[10] = 'T';
  iso += std::string(offset, 3) + ':' + std::string(offset + 3);
  return {text, iso};
}

int RunWatch(TForm1& form, DriveWatcher& watcher, const Options& options, std::ostream& out,
             std::ostream& err) {
  return Watcher(form, watcher, options, out, err).Run();
}
