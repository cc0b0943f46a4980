// The layout report against the time its drive takes to answer: a 99-track audio CD and a DVD+R
// of 150 sessions on the emulated bus, every answer delayed by the same time. The wall time of
// one ReadLayout is reported beside the sum of the delays of the commands it sent; the target is
// at most 1.2 times that sum (counter "wall_per_answer_time").
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "aspi/Aspi.h"
#include "aspi/Emulated.h"
#include "disc/Layout.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::chrono::milliseconds kDelay{2};

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

aspi::EmulatedResponse Answer(Bytes data) {
  aspi::EmulatedResponse r;
  r.data = std::move(data);
  r.delay = kDelay;
  return r;
}

aspi::CommandKey Key(Bytes prefix) {
  return aspi::CommandKey(std::move(prefix));
}

Bytes DiscInformation(std::uint8_t status, unsigned sessions, unsigned lastTrack) {
  Bytes d(34, 0);
  d[1] = 32;
  d[2] = status;
  d[3] = 1;
  d[4] = static_cast<std::uint8_t>(sessions);
  d[5] = d[6] = static_cast<std::uint8_t>(lastTrack);
  d[9] = static_cast<std::uint8_t>(sessions >> 8);
  d[10] = d[11] = static_cast<std::uint8_t>(lastTrack >> 8);
  return d;
}

Bytes TrackInformation(unsigned track, unsigned session, std::uint32_t start, std::uint32_t size,
                       std::uint8_t mode, bool blank = false) {
  Bytes d(48, 0);
  d[1] = 46;
  d[2] = static_cast<std::uint8_t>(track);
  d[3] = static_cast<std::uint8_t>(session);
  d[5] = mode;
  d[6] = static_cast<std::uint8_t>(blank ? 0x41 : 0x01);
  d[7] = blank ? 1 : 0;
  Put32(d, 8, start);
  if (blank) Put32(d, 12, start);
  if (blank) Put32(d, 16, size);
  Put32(d, 24, size);
  d[32] = static_cast<std::uint8_t>(track >> 8);
  d[33] = static_cast<std::uint8_t>(session >> 8);
  return d;
}

Bytes Configuration(std::uint16_t profile) {
  return {0, 0, 0, 4, 0, 0, static_cast<std::uint8_t>(profile >> 8),
          static_cast<std::uint8_t>(profile)};
}

aspi::EmulatedBus Bus(aspi::EmulatedDevice drive) {
  aspi::EmulatedAdapter adapter;
  adapter.identifier = "bench";
  adapter.targets[0] = std::move(drive);
  aspi::EmulatedBus bus;
  bus.adapters.push_back(adapter);
  return bus;
}

void Add(aspi::EmulatedDevice& d, Bytes key, Bytes data) {
  d.commands.emplace(Key(std::move(key)), aspi::EmulatedAnswers{Answer(std::move(data))});
}

// 99 audio tracks of 3000 blocks, a full TOC, the MCN and an ISRC per track; no CD-Text.
aspi::EmulatedBus AudioCd() {
  aspi::EmulatedDevice d;
  constexpr unsigned kTracks = 99, kSize = 3000;
  Add(d, {0x51}, DiscInformation(0x0E, 1, kTracks));
  Add(d, {0x25}, {0, 0x04, 0x88, 0x9F, 0, 0, 8, 0});
  Add(d, {0x46}, Configuration(0x0008));
  Bytes toc = {0, 0, 1, 1};
  auto msf = [](std::uint32_t lba) {
    const std::uint32_t f = lba + 150;
    return Bytes{static_cast<std::uint8_t>(f / 4500), static_cast<std::uint8_t>(f / 75 % 60),
                 static_cast<std::uint8_t>(f % 75)};
  };
  auto entry = [&](std::uint8_t point, Bytes p) {
    Bytes e = {1, 0x10, 0, point, 0, 0, 0, 0};
    e.insert(e.end(), p.begin(), p.end());
    toc.insert(toc.end(), e.begin(), e.end());
  };
  entry(0xA0, {1, 0, 0});
  entry(0xA1, {kTracks, 0, 0});
  entry(0xA2, msf(kTracks * kSize));
  for (unsigned t = 1; t <= kTracks; ++t) {
    entry(static_cast<std::uint8_t>(t), msf((t - 1) * kSize));
    Add(d, {0x52, 0x01, 0, 0, 0, static_cast<std::uint8_t>(t)},
        TrackInformation(t, 1, (t - 1) * kSize, kSize, 0));
    Bytes isrc = {0, 0x15, 0, 20, 3, 0, static_cast<std::uint8_t>(t), 0, 0x80};
    for (char c : std::string("DEA12340000") + static_cast<char>('0' + t % 10)) isrc.push_back(c);
    isrc.resize(24, 0);
    Add(d, {0x42, 0x00, 0x40, 0x03, 0, 0, static_cast<std::uint8_t>(t)}, isrc);
  }
  toc[0] = static_cast<std::uint8_t>((toc.size() - 2) >> 8);
  toc[1] = static_cast<std::uint8_t>(toc.size() - 2);
  Add(d, {0x43, 0x02, 0x02}, toc);
  Bytes mcn = {0, 0x15, 0, 20, 2, 0, 0, 0, 0x80};
  for (char c : std::string("4006381333931")) mcn.push_back(c);
  mcn.resize(24, 0);
  Add(d, {0x42, 0x00, 0x40, 0x02}, mcn);
  aspi::EmulatedResponse refused;
  refused.status = SS_ERR;
  refused.sense = {0x70, 0, 5, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0, 0, 0, 0, 0};
  refused.delay = kDelay;
  d.commands.emplace(Key({0x43, 0x00, 0x05}), aspi::EmulatedAnswers{refused});
  return Bus(std::move(d));
}

// 150 closed sessions of 1000 blocks, each with an ISO 9660 volume, then the invisible track.
aspi::EmulatedBus DvdPlusR() {
  aspi::EmulatedDevice d;
  constexpr unsigned kSessions = 150, kSize = 1000;
  Add(d, {0x51}, DiscInformation(0x05, kSessions + 1, kSessions + 1));
  Add(d, {0x25}, {0, 0x02, 0x49, 0xEF, 0, 0, 8, 0});
  Add(d, {0x46}, Configuration(0x001B));
  Bytes blocks(16 * 2048, 0);
  blocks[0] = 1;
  for (int i = 0; i < 5; ++i) blocks[1 + i] = static_cast<std::uint8_t>("CD001"[i]);
  blocks[6] = 1;
  for (unsigned t = 1; t <= kSessions + 1; ++t) {
    const std::uint32_t start = (t - 1) * kSize;
    const bool open = t == kSessions + 1;
    Add(d, {0x52, 0x01, 0, 0, static_cast<std::uint8_t>(t >> 8), static_cast<std::uint8_t>(t)},
        TrackInformation(t, t, start, open ? 2295104 - start : kSize, 7, open));
    if (!open) {
      const std::uint32_t lba = start + 16;
      Add(d, {0x28, 0, static_cast<std::uint8_t>(lba >> 24), static_cast<std::uint8_t>(lba >> 16),
              static_cast<std::uint8_t>(lba >> 8), static_cast<std::uint8_t>(lba)},
          blocks);
    }
  }
  return Bus(std::move(d));
}

void ReadOnce(benchmark::State& state, aspi::EmulatedBus (*make)()) {
  auto backend = std::make_shared<aspi::EmulatedBackend>(make());
  backend->KeepLog(false);
  aspi::InstallBackend(backend);
  std::size_t commands = 0;
  double wall = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const Layout l = ReadLayout(0, 0);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    commands = l.requests.size();
    benchmark::DoNotOptimize(l.sessions.size());
  }
  const double answers = static_cast<double>(commands) *
                         std::chrono::duration<double>(kDelay).count() *
                         static_cast<double>(state.iterations());
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["answer_time_ms"] = answers * 1000 / static_cast<double>(state.iterations());
  state.counters["wall_per_answer_time"] = wall / answers;
  aspi::InstallBackend(nullptr);
}
BENCHMARK_CAPTURE(ReadOnce, cd_99_audio_tracks, AudioCd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ReadOnce, dvd_plus_r_150_sessions, DvdPlusR)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
