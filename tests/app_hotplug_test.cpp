// Drives that come and go, and the pieces that let several drives be inspected off the window's
// thread: the device events' reading, the kernel's media polling, and the gauge's numbers
// without Qt, which must agree with the window's gauge.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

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

}  // namespace
