// Host-side costs of the system's own work on the emulated bus, where a drive answers at once:
// one whole inspection (CD-R vs CD-RW with the A1 lines), and the bus scan as the bus grows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "aspi/Aspi.h"
#include "aspi/Emulated.h"
#include "media/DriveEntry.h"
#include "media/Routines.h"
#include "media/ViewWrite.h"
#include "scsi/BusScan.h"

namespace {

// Counts what the window would receive, without keeping it.
class NullView : public InspectionView {
 public:
  void AddReportLine(const std::string& line) override { benchmark::DoNotOptimize(line.data()); }
  void SetGauge(std::int32_t, std::int32_t) override {}
  void SetLabel1Enabled(bool) override {}
  void SetLabel1Caption(const std::string&) override {}
  void SetCheckBox1Checked(bool) override {}
  void SetGroupBox1Caption(const std::string&) override {}
};

class NullLog : public LineSink {
 public:
  void Add(const std::string& line) override { benchmark::DoNotOptimize(line.data()); }
};

void Inspect(benchmark::State& state, const char* profile, bool opc) {
  auto backend = std::make_shared<aspi::EmulatedBackend>(
      aspi::LoadProfile(std::string(ORV_PROFILES_DIR) + "/" + profile));
  backend->KeepLog(false);
  aspi::InstallBackend(backend);
  NullLog log;
  ScanBus(log);
  const DriveAddress drive{DeviceList.at(0)->HaId, DeviceList.at(0)->TargetId};
  NullView view;
  InspectionOptions options;
  options.opc = opc;
  for (auto _ : state)
    benchmark::DoNotOptimize(RunInspection(view, drive.haId, drive.targetId, options));
  aspi::InstallBackend(nullptr);
}
BENCHMARK_CAPTURE(Inspect, cdr_closed, "cdr-closed.json", false);
BENCHMARK_CAPTURE(Inspect, cdrw_with_a1, "cdrw-high-speed.json", false);
BENCHMARK_CAPTURE(Inspect, cdrw_with_a1_and_opc, "cdrw-high-speed.json", true);

// `adapters` adapters with a CD-ROM drive on each of targets 0 to 7.
aspi::EmulatedBus LargeBus(std::size_t adapters) {
  aspi::EmulatedDevice drive;
  aspi::EmulatedResponse inquiry;
  inquiry.data = {0x05, 0x80, 0x05, 0x32, 0x1F, 0, 0, 0, 'V', 'E', 'N', 'D', 'O', 'R', ' ', ' '};
  inquiry.data.resize(36, ' ');
  drive.commands.emplace(0x12, aspi::EmulatedAnswers{inquiry});
  aspi::EmulatedAdapter adapter;
  adapter.identifier = "virtual";
  for (auto& target : adapter.targets) target = drive;
  aspi::EmulatedBus bus;
  bus.adapters.assign(adapters, adapter);
  return bus;
}

void Scan(benchmark::State& state) {
  const auto adapters = static_cast<std::size_t>(state.range(0));
  auto backend = std::make_shared<aspi::EmulatedBackend>(LargeBus(adapters));
  backend->KeepLog(false);
  aspi::InstallBackend(backend);
  NullLog log;
  for (auto _ : state) {
    ScanBus(log);
    benchmark::DoNotOptimize(DeviceList.size());
  }
  state.SetComplexityN(static_cast<std::int64_t>(adapters * 8));
  state.counters["devices"] = static_cast<double>(adapters * 8);
  aspi::InstallBackend(nullptr);
}
BENCHMARK(Scan)
    ->RangeMultiplier(4)
    ->Range(1, 255)
    ->Arg(255)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
