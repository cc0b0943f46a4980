#include "app/Watch.h"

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

#include "app/DriveRuns.h"
#include "app/ReportJson.h"
#include "app/TextSections.h"
#include "media/DriveEntry.h"
#include "scsi/Commands.h"
#include "scsi/RequestLayer.h"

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

std::string LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

using Key = std::pair<std::uint32_t, std::uint32_t>;

// One drive's running inspection.
struct Running {
  std::string entryText;
  std::string time;
  std::stop_source stop;
  std::atomic<bool> done{false};
  DriveRun run;
  std::jthread thread;
};

// Whether a disc is in the drive and ready: TEST UNIT READY, once more after a unit attention
// (the disc changed).
enum class Readiness { Ready, Empty, Changed };
Readiness AskReady(const DriveAddress& drive) {
  try {
    ScsiResult first = ExecScsiCommand(drive.haId, drive.targetId, commands::TestUnitReady);
    if (first.ok()) return Readiness::Ready;
    if (first.senseKey != kSenseUnitAttention) return Readiness::Empty;
    const ScsiResult again = ExecScsiCommand(drive.haId, drive.targetId, commands::TestUnitReady);
    return again.ok() ? Readiness::Changed : Readiness::Empty;
  } catch (const std::exception&) {
    return Readiness::Empty;
  }
}

class Watcher {
 public:
  Watcher(TForm1& form, DriveWatcher& watcher, const Options& options, std::ostream& out,
          std::ostream& err)
      : form_(form), watcher_(watcher), options_(options), out_(out), err_(err) {}

  int Run();

 private:
  std::vector<std::string> Entries() const {
    std::vector<std::string> list;
    for (int i = 0; i < form_.ComboBox1->Items.Count(); ++i)
      list.push_back(form_.ComboBox1->Items[i]);
    return list;
  }
  std::optional<std::string> EntryOf(const DriveAddress& drive) const {
    for (const std::string& e : Entries()) {
      try {
        const DriveAddress a = ParseDriveEntry(e);
        if (a.haId == drive.haId && a.targetId == drive.targetId) return e;
      } catch (const std::exception&) {
      }
    }
    return std::nullopt;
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
  // When each drive's last inspection started: a media event that follows soon after is the
  // same disc told twice.
  std::map<Key, std::chrono::steady_clock::time_point> lastStart_;
  std::map<Key, bool> ready_;  // drives asked with TEST UNIT READY: was a disc there
  std::vector<std::string> unpolled_;
  bool notedUnpolled_ = false;
  int scanLinesPrinted_ = 0;
};

void Watcher::Start(const DriveAddress& drive) {
  const Key key{drive.haId, drive.targetId};
  if (running_.count(key)) return;
  const std::optional<std::string> entry = EntryOf(drive);
  if (!entry) return;
  const auto now = std::chrono::steady_clock::now();
  lastStart_[key] = now;
  auto r = std::make_unique<Running>();
  r->entryText = *entry;
  r->time = LocalTime();
  Running& ref = *r;
  const int wake = finished_.write;
  const bool opc = options_.opc, speeds = options_.json;
  const int index = [&] {
    const auto list = Entries();
    return static_cast<int>(std::find(list.begin(), list.end(), *entry) - list.begin());
  }();
  ref.thread = std::jthread([&ref, wake, opc, speeds, index] {
    ref.run = InspectEntry(index, ref.entryText, opc, speeds, ref.stop.get_token());
    ref.done = true;
    const char byte = 'f';
    [[maybe_unused]] const ssize_t n = ::write(wake, &byte, 1);
  });
  running_[key] = std::move(r);
}

void Watcher::Print(Running& r) {
  if (options_.json) {
    PrintJsonDisc(form_, r.run, r.time, out_);
  } else {
    std::string entry = r.entryText;
    entry.erase(0, entry.find_first_not_of(' '));
    out_ << "[disc] " << r.time << ' ' << Printable(entry) << '\n';
    PrintRunSections(out_, r.run);
  }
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
    lastStart_[it->first] = std::chrono::steady_clock::now();
    it = running_.erase(it);
    if (gone && watcher_.Rescan()) DrivesChanged();
  }
}

void Watcher::PrintScan() {
  if (!options_.json) {
    PrintScanSections(out_, form_.Memo->Lines, scanLinesPrinted_, form_.ComboBox1->Items);
    out_.flush();
  }
  scanLinesPrinted_ = form_.Memo->Lines.Count();
}

void Watcher::DrivesChanged() {
  const std::vector<std::string> before = Entries();
  if (!form_.RefreshDrives()) return;
  PrintScan();
  watcher_.Arm();
  NoteUnpolled();
  // A drive plugged in with a disc in it: that disc is new too.
  for (const std::string& e : Entries()) {
    if (std::find(before.begin(), before.end(), e) != before.end()) continue;
    try {
      const DriveAddress drive = ParseDriveEntry(e);
      const Readiness r = AskReady(drive);
      ready_[{drive.haId, drive.targetId}] = r != Readiness::Empty;
      if (r != Readiness::Empty) Start(drive);
    } catch (const std::exception&) {
    }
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
    for (const std::string& e : Entries()) {
      DriveAddress drive;
      try {
        drive = ParseDriveEntry(e);
      } catch (const std::exception&) {
        continue;
      }
      if (watcher_.BlockNodeOf(drive) != node) continue;
      const Key key{drive.haId, drive.targetId};
      if (running_.count(key)) continue;
      const Readiness r = AskReady(drive);
      const bool was = ready_.count(key) ? ready_[key] : true;
      ready_[key] = r != Readiness::Empty;
      if (!first && r != Readiness::Empty && (!was || r == Readiness::Changed)) Start(drive);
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
  watcher_.Arm();
  NoteUnpolled();
  PollUnpolled(true);

  auto nextPoll =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyPollMilliseconds);
  bool stopping = false;
  while (!stopping) {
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
      for (const DriveAddress& drive : changes.discs) {
        const Key key{drive.haId, drive.targetId};
        if (running_.count(key)) continue;
        const auto last = lastStart_.find(key);
        if (last != lastStart_.end() &&
            std::chrono::steady_clock::now() - last->second < std::chrono::seconds(3))
          continue;  // the same disc told again
        if (AskReady(drive) != Readiness::Empty) Start(drive);
      }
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
      std::string entry = r->entryText;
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

int RunWatch(TForm1& form, DriveWatcher& watcher, const Options& options, std::ostream& out,
             std::ostream& err) {
  return Watcher(form, watcher, options, out, err).Run();
}
