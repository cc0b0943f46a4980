// Drives that come and go, and the pieces that let several drives be inspected off the window's
// thread: the device events' reading, the kernel's media polling, and the gauge's numbers
// without Qt, which must agree with the window's gauge.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "app/WatchMode.h"
#include "app/drives/DiscEvents.h"
#include "app/drives/DriveWatcher.h"
#include "app/drives/InspectionSlot.h"
#include "base/SysUtils.h"
#include "hotplug/DeviceMonitor.h"
#include "media/WindowModel.h"
#include "vcl/Gauge.h"

namespace {

// Every sequence of writes leaves the same numbers and percentage in both, and both refuse the
// same maximum with the same message, changing nothing.
TEST(WindowModelGauge, AgreesWithTheWindowsGauge) {
  struct Step {
    bool max;  // SetMaxValue, else SetProgress
    std::int32_t value;
  };
  const std::vector<std::vector<Step>> cases = {
      {{true, 359775}, {false, 102543}},
      {{true, 3}, {false, 2}},                      // 66%: the fraction dropped
      {{false, 150}},                               // progress above the maximum 100
      {{false, -5}},                                // below the minimum
      {{true, 0}, {false, 7}},                      // an empty range: 0%
      {{false, 80}, {true, 50}},                    // a maximum below the progress lowers it
      {{true, INT32_MAX}, {false, INT32_MAX - 1}},  // no overflow in the percentage
      {{true, 100}, {false, 40}, {true, -1}},       // refused: nothing changes
      {{true, -2147483647 - 1}},
  };
  for (const auto& steps : cases) {
    vcl::TGauge widget;
    GaugeModel model;
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << (s.max ? "max " : "progress ") << s.value);
      std::optional<std::string> widgetError, modelError;
      try {
        s.max ? widget.SetMaxValue(s.value) : widget.SetProgress(s.value);
      } catch (const base::EInvalidOperation& e) {
        widgetError = e.what();
      }
      try {
        s.max ? model.SetMaxValue(s.value) : model.SetProgress(s.value);
      } catch (const base::EInvalidOperation& e) {
        modelError = e.what();
      }
      EXPECT_EQ(modelError, widgetError);
      EXPECT_EQ(model.MaxValue(), widget.MaxValue());
      EXPECT_EQ(model.Progress(), widget.Progress());
      EXPECT_EQ(model.PercentDone(), widget.PercentDone());
    }
  }
}

TEST(DeviceEvents, KeepsBlockAndGenericDevicesOnly) {
  using Action = hotplug::DeviceEvent::Action;
  const auto e = hotplug::EventOf("change", "block", "sr0", true, false);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->action, Action::Change);
  EXPECT_EQ(e->name, "sr0");
  EXPECT_TRUE(e->mediaChange);
  EXPECT_EQ(hotplug::EventOf("add", "scsi_generic", "sg3", false, false)->action, Action::Add);
  EXPECT_EQ(hotplug::EventOf("remove", "block", "sr1", false, false)->action, Action::Remove);
  EXPECT_EQ(hotplug::EventOf("bind", "block", "sr1", false, false)->action, Action::Other);
  EXPECT_FALSE(hotplug::EventOf("add", "usb", "1-1", false, false));
  EXPECT_FALSE(hotplug::EventOf("add", "bsg", "0:0:0:0", false, false));
}

// The drive's own interval, or the kernel's default where the drive says -1; nothing where
// sysfs has no such drive.
TEST(DeviceEvents, ReadsTheKernelsMediaPolling) {
  const auto root =
      std::filesystem::temp_directory_path() / ("orv-poll-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  const auto write = [&](const std::filesystem::path& file, const char* text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  };
  write(root / "block/sr0/events_poll_msecs", "2000\n");
  write(root / "block/sr1/events_poll_msecs", "-1\n");
  write(root / "block/sr2/events_poll_msecs", "0\n");
  write(root / "module/block/parameters/events_dfl_poll_msecs", "0\n");
  EXPECT_EQ(hotplug::MediaPollMsecs("sr0", root), 2000);
  EXPECT_EQ(hotplug::MediaPollMsecs("sr1", root), 0);
  EXPECT_EQ(hotplug::MediaPollMsecs("sr2", root), 0);
  EXPECT_EQ(hotplug::MediaPollMsecs("sr9", root), std::nullopt);
  write(root / "module/block/parameters/events_dfl_poll_msecs", "2000\n");
  EXPECT_EQ(hotplug::MediaPollMsecs("sr1", root), 2000);
  std::filesystem::remove_all(root);
}

// The disc-event policy both watches follow: a media event starts an inspection only when none
// runs on the drive, none started or ended within the same-disc window, and a disc is there.
TEST(DiscEventPolicy, StartsOneInspectionPerDisc) {
  using Clock = DiscEvents::Clock;
  std::map<std::pair<std::uint32_t, std::uint32_t>, Readiness> drives = {
      {{0, 0}, Readiness::Ready}, {{0, 1}, Readiness::Empty}, {{1, 0}, Readiness::Changed}};
  int asked = 0;
  DiscEvents events([&](const DriveAddress& d) {
    ++asked;
    return drives.at({d.haId, d.targetId});
  });
  const DriveAddress d0{0, 0}, empty{0, 1}, other{1, 0};
  const Clock::time_point t0{};
  const auto at = [&](int ms) { return t0 + std::chrono::milliseconds(ms); };

  EXPECT_TRUE(events.MediaChanged(d0, at(0)));
  events.Started(d0, at(0));
  EXPECT_TRUE(events.Running(d0));
  EXPECT_FALSE(events.MediaChanged(d0, at(100)));    // while it runs
  EXPECT_FALSE(events.MediaChanged(d0, at(10000)));  // however long it runs
  events.Ended(d0, at(10000));
  EXPECT_FALSE(events.Running(d0));
  EXPECT_FALSE(events.MediaChanged(d0, at(12000)));  // the same disc told again after its end
  EXPECT_TRUE(events.MediaChanged(d0, at(13000)));   // the window has passed: a new disc
  // Other drives are their own; an empty drive starts nothing.
  EXPECT_TRUE(events.MediaChanged(other, at(100)));
  EXPECT_FALSE(events.MediaChanged(empty, at(100)));
  // The presence check is not sent while the drive is being inspected.
  events.Started(d0, at(20000));
  const int before = asked;
  EXPECT_FALSE(events.MediaChanged(d0, at(30000)));
  EXPECT_EQ(asked, before);
}

// Drives the kernel does not poll: the first poll only learns whether a disc is there; a later
// one starts an inspection when a disc went in, and never while one runs.
TEST(DiscEventPolicy, PollsDrivesTheKernelDoesNotPoll) {
  Readiness now = Readiness::Ready;
  DiscEvents events([&](const DriveAddress&) { return now; });
  const DriveAddress d{2, 3};
  struct Step {
    Readiness ready;
    bool first;
    bool starts;
  };
  const Step steps[] = {
      {Readiness::Ready, true, false},     // a disc at start: not new
      {Readiness::Ready, false, false},    // still the same disc
      {Readiness::Empty, false, false},    // taken out
      {Readiness::Ready, false, true},     // a disc went in
      {Readiness::Changed, false, false},  // an attention on the disc seen ready: not a swap
      {Readiness::Ready, false, false},
      {Readiness::Empty, false, false},
      {Readiness::Changed, false, true},  // a disc went in (its attention told with it)
      {Readiness::Ready, false, false},
      {Readiness::Unreached, false, false},  // another program inspects it: nothing learnt
      {Readiness::Ready, false, false},      // so the same disc is not new afterwards
      {Readiness::Empty, false, false},
      {Readiness::Unreached, false, false},
      {Readiness::Ready, false, true},  // a disc went in while the drive could not be asked
  };
  for (const Step& s : steps) {
    now = s.ready;
    EXPECT_EQ(events.Polled(d, s.first), s.starts) << static_cast<int>(s.ready);
  }
  now = Readiness::Empty;
  EXPECT_FALSE(events.Polled(d, false));
  now = Readiness::Ready;
  events.Started(d);
  EXPECT_FALSE(events.Polled(d, false));  // while it runs
  events.Ended(d);
  // A drive plugged in starts an inspection when a disc is in it.
  EXPECT_TRUE(events.DriveAdded({4, 0}));
  now = Readiness::Empty;
  EXPECT_FALSE(events.DriveAdded({4, 1}));
  now = Readiness::Unreached;
  EXPECT_FALSE(events.DriveAdded({4, 2}));
  EXPECT_FALSE(events.MediaChanged({4, 2}, DiscEvents::Clock::time_point{}));
  // A polled drive's media event (another program opened its node) is taken as a poll: the disc
  // the polls reported is not reported again, however late the event comes.
  now = Readiness::Ready;
  EXPECT_TRUE(events.Polled(d, false));
  EXPECT_FALSE(events.MediaChanged(d, DiscEvents::Clock::now() + std::chrono::hours(1)));
  now = Readiness::Empty;
  EXPECT_FALSE(events.MediaChanged(d, DiscEvents::Clock::now() + std::chrono::hours(1)));
  now = Readiness::Changed;
  EXPECT_TRUE(events.MediaChanged(d, DiscEvents::Clock::now() + std::chrono::hours(1)));
}

// One inspection per drive at a time: a second holder of the same drive's slot waits until the
// first lets go; other drives are free meanwhile.
TEST(InspectionSlots, OneInspectionPerDrive) {
  const DriveAddress d{7, 1};
  std::optional<InspectionSlot> first = InspectionSlot::Wait(d);
  EXPECT_TRUE(InspectionSlot::Busy(d));
  EXPECT_FALSE(InspectionSlot::Try(d));
  EXPECT_TRUE(InspectionSlot::Try({7, 2}));
  std::atomic<bool> held{false};
  std::thread second([&] {
    const InspectionSlot slot = InspectionSlot::Wait(d);
    held = true;
  });
  EXPECT_FALSE(held);  // may be checked before the thread tried: it must not hold yet anyway
  first.reset();
  second.join();
  EXPECT_TRUE(held);
  EXPECT_FALSE(InspectionSlot::Busy(d));
}

// The watcher reads the drives from the backend's hot-plug side and opens their block nodes in its
// device folder, reading the kernel's polling under its sysfs root: nothing hard-wired to /dev.
class FolderDrives : public aspi::HotPlug {
 public:
  explicit FolderDrives(std::filesystem::path root) : root_(std::move(root)) {}
  bool Rescan() override { return false; }
  std::optional<std::pair<std::uint8_t, std::uint8_t>> FindByNode(
      std::string_view node) const override {
    if (node == "sr0") return std::pair<std::uint8_t, std::uint8_t>{0, 0};
    if (node == "sr1") return std::pair<std::uint8_t, std::uint8_t>{0, 1};
    return std::nullopt;
  }
  std::string BlockNodeOf(std::uint8_t haId, std::uint8_t target) const override {
    return haId == 0 && target <= 1 ? "sr" + std::to_string(target) : "";
  }
  std::vector<std::string> BlockNodes() const override { return {"sr0", "sr1"}; }
  std::filesystem::path DeviceFolder() const override { return root_ / "dev"; }
  std::filesystem::path SysfsRoot() const override { return root_ / "sys"; }

 private:
  std::filesystem::path root_;
};

TEST(DriveWatcherOnABackend, UsesTheBackendsDeviceFolderAndSysfs) {
  const auto root =
      std::filesystem::temp_directory_path() / ("orv-watch-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  const auto write = [&](const std::filesystem::path& file, const char* text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  };
  write(root / "dev/sr0", "");
  write(root / "dev/sr1", "");
  write(root / "sys/block/sr0/events_poll_msecs", "0\n");
  write(root / "sys/block/sr1/events_poll_msecs", "2000\n");
  write(root / "sys/module/block/parameters/events_dfl_poll_msecs", "0\n");

  const DriveWatcher watcher(std::make_shared<FolderDrives>(root));
  EXPECT_EQ(watcher.UnpolledDrives(), std::vector<std::string>{"sr0"});
  EXPECT_EQ(watcher.BlockNodeOf({0, 1}), "sr1");
  EXPECT_EQ(watcher.BlockNodeOf({0, 2}), "");

  // Arming opens each block node once, in the backend's device folder.
  const int notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(notify, 0);
  ASSERT_GE(::inotify_add_watch(notify, (root / "dev").c_str(), IN_OPEN), 0);
  DriveWatcher(std::make_shared<FolderDrives>(root)).Arm();
  std::vector<std::string> opened;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(notify, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      if (e->len) opened.emplace_back(e->name);
      p += sizeof(inotify_event) + e->len;
    }
  }
  ::close(notify);
  EXPECT_EQ(opened, (std::vector<std::string>{"sr0", "sr1"}));
  // Without a backend's hot-plug side (an emulated bus) nothing is watched.
  EXPECT_FALSE(DriveWatcher(nullptr).Active());
  EXPECT_TRUE(DriveWatcher(nullptr).UnpolledDrives().empty());
  std::filesystem::remove_all(root);
}

// A disc's time: the text header's local date and time, and the JSON document's RFC 3339 form
// with the zone's offset at that moment, east and west of UTC and across a change of offset.
TEST(WatchDiscTime, TextAndRfc3339WithTheOffset) {
  struct Case {
    const char* zone;
    std::time_t when;
    const char* text;
    const char* iso;
  };
  const Case cases[] = {
      {"UTC0", 1797508800, "2026-12-17 12:00:00", "2026-12-17T12:00:00+00:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1797508800, "2026-12-17 13:00:00",
       "2026-12-17T13:00:00+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1783771200, "2026-07-11 14:00:00",
       "2026-07-11T14:00:00+02:00"},
      {"NST3:30", 1797508800, "2026-12-17 08:30:00", "2026-12-17T08:30:00-03:30"},
  };
  const char* saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  for (const Case& c : cases) {
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    const DiscTime time = DiscTimeAt(c.when);
    EXPECT_EQ(time.text, c.text) << c.zone;
    EXPECT_EQ(time.iso, c.iso) << c.zone;
  }
  if (saved) {
    ::setenv("TZ", before.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
