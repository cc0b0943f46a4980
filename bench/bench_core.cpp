// Host-side costs of the system's own work on the emulated bus, where a drive answers at once:
// one whole inspection (CD-R vs CD-RW with the A1 lines), the bus scan as the bus grows, and the
// readability scan's SHA-256 of a block (--sha256: the host's work per block read), and the
// readability scan's cost per READ against the inspection's per command.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "aspi/Aspi.h"
#include "aspi/Emulated.h"
#include "base/Sha256.h"
#include "base/Clock.h"
#include "media/DriveEntry.h"
#include "media/Routines.h"
#include "media/ViewWrite.h"
#include "scan/ScanRun.h"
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
  std::size_t commands = 0;
  for (auto _ : state) {
    const Inspection inspection = RunInspection(view, drive.haId, drive.targetId, options);
    commands = inspection.requests.size();
    benchmark::DoNotOptimize(inspection);
  }
  // The time a command: what per_command shows against the scan's.
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["per_command"] = benchmark::Counter(
      static_cast<double>(commands),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  aspi::InstallBackend(nullptr);
}
BENCHMARK_CAPTURE(Inspect, cdr_closed, "cdr-closed.json", false);
BENCHMARK_CAPTURE(Inspect, cdrw_with_a1, "cdrw-high-speed.json", false);
BENCHMARK_CAPTURE(Inspect, cdrw_with_a1_and_opc, "cdrw-high-speed.json", true);

// A whole readability scan of a sample medium model on virtual time: the drive's times cost
// nothing, so what is left is the scan's own work a command (building the READ, the request
// layer, timing, C2 counting, the curve) and the emulated medium's filling of the blocks.
void ReadabilityScan(benchmark::State& state, const char* profile) {
  auto clock = std::make_shared<base::VirtualClock>();
  auto backend = std::make_shared<aspi::EmulatedBackend>(
      aspi::LoadProfile(std::string(ORV_PROFILES_DIR) + "/" + profile), clock);
  backend->KeepLog(false);
  aspi::InstallBackend(backend);
  NullLog log;
  ScanBus(log);
  scan::ScanRequest request;
  request.haId = static_cast<std::uint8_t>(DeviceList.at(0)->HaId);
  request.targetId = static_cast<std::uint8_t>(DeviceList.at(0)->TargetId);
  request.clock = clock;
  std::uint64_t commands = 0;
  for (auto _ : state) {
    const scan::Scan result = scan::RunScan(request);
    commands = result.commands;
    benchmark::DoNotOptimize(result.verdict);
  }
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["per_command"] = benchmark::Counter(
      static_cast<double>(commands),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  aspi::InstallBackend(nullptr);
}
// A CD-R read with 294-byte C2 pointers in 27-block READ CDs, and a DVD-R in 16-block READ(12)s.
BENCHMARK_CAPTURE(ReadabilityScan, cd_with_c2, "scan-clean-tao-cdr.json")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadabilityScan, dvd, "scan-degrading-dvd.json")->Unit(benchmark::kMillisecond);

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

// One 2048-byte block into a running SHA-256, as the scan feeds each block it reads.
void Sha256Block(benchmark::State& state) {
  std::vector<std::uint8_t> block(2048);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
  base::Sha256 hash;
  for (auto _ : state) {
    hash.Update(block);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2048);
  benchmark::DoNotOptimize(hash.FinalHex());
}
BENCHMARK(Sha256Block);

}  // namespace

BENCHMARK_MAIN();
