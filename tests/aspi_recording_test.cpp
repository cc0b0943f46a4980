// Recording: a run recorded over the emulated bus replays from the written profile with the same
// scan log and the same answers, byte for byte; writing the profile never overwrites a file
// unless forced and never leaves a partial file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "TestBus.h"
#include "aspi/Recording.h"
#include "scsi/RequestLayer.h"
#include "scsi/WholeAnswer.h"

namespace {

using testbus::InquiryHex;

// Two drives and a disk on three adapters (one invalid), with sense, a command the drive does
// not know, a get-device-type failure and an answer that comes later from another thread.
const std::string kSource = R"({
  "adapters": [
    {"identifier": "ata_piix", "targets": {
      "0": {"commands": {
        "12": {"data": ")" + InquiryHex(0x05, "QEMU", "QEMU DVD-ROM", "2.5+") +
                            R"("},
        "25": {"data": "00 00 03 2D 00 00 08 00"},
        "BB": {},
        "54": {"status": 4, "sense": "F0 00 05 00 00 00 00 0A 00 00 00 00 20 00 00 00 00 00"},
        "51": {"data": "00 20 0E 01 01 01 01 20", "delay_ms": 20, "complete": "later"},
        "43": {"data": "00 12 01 01 00 14 01 00 00 00 00 00 00 16 AA 00 00 00 03 2E"}}},
      "1": {"commands": {"12": {"data": ")" +
                            InquiryHex(0x00, "QEMU", "QEMU HARDDISK", "2.5+") + R"("}}},
      "3": {"gdt_status": 4}}},
    {"status": 129},
    {"identifier": "virtio_scsi", "scsi_id": 15, "targets": {
      "0": {"commands": {
        "12": {"data": ")" + InquiryHex(0x05, "QEMU", "QEMU CD-ROM", "2.5+") +
                            R"("},
        "25": {"status": 4, "sense": "70 00 02 00 00 00 00 0A 00 00 00 00 3A 00 00 00 00 00"}}}}}
  ]})";

struct Answer {
  std::uint8_t status, senseKey;
  std::vector<std::uint8_t> data;
  bool operator==(const Answer&) const = default;
};
struct RunResult {
  std::vector<std::string> log;
  std::vector<Answer> answers;
};

// The scan, then every command of the table to every drive found, then one to a target with no
// device, as the program could send them.
RunResult RunOn(std::shared_ptr<aspi::Backend> backend) {
  testbus::ScopedBus bus(std::move(backend));
  RunResult run;
  testbus::LineLog log;
  ScanBus(log);
  run.log = log.lines;
  auto send = [&](std::uint32_t ha, std::uint32_t target, const ScsiCommand& command) {
    const ScsiResult r = ExecScsiCommand(ha, target, command);
    run.answers.push_back({r.status, r.senseKey, {r.data->begin(), r.data->end()}});
  };
  for (const auto& d : DeviceList)
    for (const ScsiCommand* c :
         {&commands::Inquiry, &commands::ReadCapacity, &commands::SetCdSpeed,
          &commands::SendOpcInformation, &commands::ReadDiscInformation, &commands::ReadTocPmaAtip})
      send(d->HaId, d->TargetId, *c);
  send(0, 5, commands::Inquiry);
  return run;
}

std::shared_ptr<aspi::EmulatedBackend> Emulated(const std::string& json) {
  return std::make_shared<aspi::EmulatedBackend>(aspi::ParseProfile(json, "test"));
}

TEST(Recording, ReplayOfTheRecordedProfileGivesTheSameRun) {
  const RunResult direct = RunOn(Emulated(kSource));
  ASSERT_EQ(direct.answers.size(), 13u);  // the two drives, then target 5

  auto recorder = std::make_shared<aspi::Recorder>(Emulated(kSource));
  const RunResult recorded = RunOn(recorder);
  const std::string profile = aspi::ToProfileJson(recorder->Recorded());

  auto replayRecorder = std::make_shared<aspi::Recorder>(Emulated(profile));
  const RunResult replayed = RunOn(replayRecorder);

  // Recording changes nothing the program sees, and the replay matches the recorded run.
  EXPECT_EQ(recorded.log, direct.log);
  EXPECT_EQ(recorded.answers, direct.answers);
  EXPECT_EQ(replayed.log, recorded.log);
  EXPECT_EQ(replayed.answers, recorded.answers);
  // Recording the replay gives the same profile again.
  EXPECT_EQ(aspi::ToProfileJson(replayRecorder->Recorded()), profile);
}

// An adapter that takes less than the stand-in's data area keeps its limit in the recording, so
// a replay sizes its reads as the recorded drive took them; one that takes it all writes no key.
TEST(Recording, KeepsAnAdaptersSmallerLargestTransfer) {
  auto recorder = std::make_shared<aspi::Recorder>(
      Emulated(R"({"adapters":[{"max_transfer":122880},{}]})"));
  {
    testbus::ScopedBus bus(recorder);
    testbus::LineLog log;
    ScanBus(log);
  }
  const aspi::EmulatedBus recorded = recorder->Recorded();
  ASSERT_EQ(recorded.adapters.size(), 2u);
  const std::string profile = aspi::ToProfileJson(recorded);
  EXPECT_NE(profile.find(R"("max_transfer": 122880)"), std::string::npos) << profile;
  EXPECT_EQ(profile.find("max_transfer"), profile.rfind("max_transfer")) << profile;
  testbus::ScopedBus replay(Emulated(profile));
  EXPECT_EQ(AdapterMaxTransfer(0), 122880u);
  EXPECT_EQ(AdapterMaxTransfer(1), kMaxLongTransfer);
}

TEST(Recording, RecordsAManagerThatIsNotReady) {
  auto recorder = std::make_shared<aspi::Recorder>(nullptr);
  const RunResult recorded = RunOn(recorder);
  EXPECT_EQ(recorded.log,
            std::vector<std::string>{"SCSI-Manager not available (perhaps not installed?)"});
  const RunResult replayed = RunOn(Emulated(aspi::ToProfileJson(recorder->Recorded())));
  EXPECT_EQ(replayed.log, recorded.log);
}

TEST(Recording, KeepsWhatTheBusAnswered) {
  auto recorder = std::make_shared<aspi::Recorder>(Emulated(kSource));
  RunOn(recorder);
  const aspi::EmulatedBus bus = recorder->Recorded();
  EXPECT_EQ(bus.manager, SS_COMP);
  ASSERT_EQ(bus.adapters.size(), 3u);
  EXPECT_EQ(bus.adapters[0].identifier, "ata_piix");
  EXPECT_EQ(bus.adapters[1].status, SS_INVALID_HA);
  EXPECT_EQ(bus.adapters[2].scsiId, 15);

  const auto& targets = bus.adapters[0].targets;
  EXPECT_FALSE(targets[2]);  // no device, no command
  ASSERT_TRUE(targets[3]);
  EXPECT_EQ(targets[3]->gdtStatus, 4);
  ASSERT_TRUE(targets[5]);  // no device, but a command was sent there
  EXPECT_EQ(targets[5]->gdtStatus, SS_NO_DEVICE);

  const aspi::EmulatedDevice& drive = *targets[0];
  // The whole buffer as received: READ DISC INFORMATION's 8 bytes, zero-filled to 66.
  const aspi::EmulatedResponse& discInfo = drive.commands.at(0x51).at(0);
  EXPECT_EQ(discInfo.status, SS_COMP);
  ASSERT_EQ(discInfo.data.size(), 66u);
  EXPECT_EQ(discInfo.data[7], 0x20);
  EXPECT_FALSE(discInfo.completeLater);
  // Sense as the sense area holds it: SRB_SenseLen (14) bytes.
  const aspi::EmulatedResponse& opc = drive.commands.at(0x54).at(0);
  EXPECT_EQ(opc.status, SS_ERR);
  EXPECT_EQ(opc.sense,
            (std::vector<std::uint8_t>{0xF0, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x20, 0}));
  EXPECT_TRUE(drive.commands.at(0x25).at(0).sense.empty());
}

// A drive whose READ CAPACITY answers change: the recorded list gives every request the answer it
// got when replayed, with a run at the end written once.
TEST(Recording, KeepsEveryAnswerInOrderAndCollapsesTheLastRun) {
  const std::string unitAttention =
      R"({"status":4,"sense":"70 00 06 00 00 00 00 0A 00 00 00 00 28 00"})";
  const std::string a = R"({"data":"00 00 0A 00 00 00 08 00"})";
  const std::string b = R"({"data":"00 00 0B 00 00 00 08 00"})";
  const std::string source = R"({"adapters":[{"targets":{"0":{"commands":{"25":[)" + unitAttention +
                             "," + a + "," + a + "," + b + "]}}}}]}";
  auto recorder = std::make_shared<aspi::Recorder>(Emulated(source));
  std::vector<std::uint8_t> seen;
  {
    testbus::ScopedBus bus(recorder);
    for (int i = 0; i < 6; ++i) {
      const ScsiResult r = ExecScsiCommand(0, 0, commands::ReadCapacity);
      seen.push_back(r.ok() ? (*r.data)[2] : r.senseKey);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{6, 0x0A, 0x0A, 0x0B, 0x0B, 0x0B}));
  const aspi::EmulatedBus recorded = recorder->Recorded();
  const aspi::EmulatedAnswers& answers = recorded.adapters[0].targets[0]->commands.at(0x25);
  ASSERT_EQ(answers.size(), 4u);  // UNIT ATTENTION, A, A, B: the three B's are one
  EXPECT_EQ(answers[0].status, SS_ERR);
  EXPECT_EQ(answers[1], answers[2]);
  EXPECT_EQ(answers[3].data[2], 0x0B);

  auto replay = Emulated(aspi::ToProfileJson(recorder->Recorded()));
  testbus::ScopedBus bus(replay);
  std::vector<std::uint8_t> replayed;
  for (int i = 0; i < 6; ++i) {
    const ScsiResult r = ExecScsiCommand(0, 0, commands::ReadCapacity);
    replayed.push_back(r.ok() ? (*r.data)[2] : r.senseKey);
  }
  EXPECT_EQ(replayed, seen);
}

// A DVD drive that gets several READ DISC STRUCTURE formats and the same GET CONFIGURATION twice:
// the recording keys READ DISC STRUCTURE by each CDB, GET CONFIGURATION by its operation code.
TEST(Recording, KeysByTheWholeCdbOnlyWhereOneOperationCodeCameWithDifferentCdbs) {
  const std::string source = R"({"adapters":[{"targets":{"0":{"commands":{
      "46":[{"data":"00 00 00 0C 00 00 00 1B"},{"data":"00 00 00 0C 00 00 00 1A"}],
      "AD":[{"data":"01 02"},{"data":"03 04"}],
      "AD 00 00 00 00 00 00 11":{"status":4,"sense":"70 00 05 00 00 00 00 0A 00 00 00 00 24 00"},
      "25":{"data":"00 00 08 00 00 00 08 00"}}}}}]})";
  const ScsiCommand adip = commands::ReadDvdAdip;
  const ScsiCommand physical{"READ DISC STRUCTURE", 12, {0xAD, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}, 16};
  const ScsiCommand* const sequence[] = {&commands::GetConfiguration, &adip,     &physical,
                                         &commands::ReadCapacity,     &physical, &adip,
                                         &commands::GetConfiguration, &physical};
  auto run = [&](std::shared_ptr<aspi::Backend> backend) {
    testbus::ScopedBus bus(std::move(backend));
    std::vector<Answer> answers;
    for (const ScsiCommand* c : sequence) {
      const ScsiResult r = ExecScsiCommand(0, 0, *c);
      answers.push_back({r.status, r.senseKey, {r.data->begin(), r.data->end()}});
    }
    return answers;
  };
  auto recorder = std::make_shared<aspi::Recorder>(Emulated(source));
  const std::vector<Answer> direct = run(recorder);
  const aspi::EmulatedBus recorded = recorder->Recorded();
  std::vector<std::string> keys;
  for (const auto& [key, answers] : recorded.adapters[0].targets[0]->commands)
    keys.push_back(key.Text());
  EXPECT_EQ(keys, (std::vector<std::string>{"25", "46", "AD 00 00 00 00 00 00 00 00 10 00 00",
                                            "AD 00 00 00 00 00 00 11 01 04 00 00"}));
  const auto& commandsOf = recorded.adapters[0].targets[0]->commands;
  EXPECT_EQ(commandsOf.at(0x46).size(), 2u);  // 1B, then 1A repeating
  EXPECT_EQ(commandsOf.at(aspi::CommandKey({0xAD, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0})).size(),
            2u);  // 01 02, then 03 04 twice: the last run once

  const std::string profile = aspi::ToProfileJson(recorded);
  auto replayRecorder = std::make_shared<aspi::Recorder>(Emulated(profile));
  EXPECT_EQ(run(replayRecorder), direct);
  EXPECT_EQ(aspi::ToProfileJson(replayRecorder->Recorded()), profile);
}

// Long answers on the recorded drive: a 64 KiB read, and a feature list read in two steps (its
// header, then the whole list), which the recording keys by each step's CDB. The replay of the
// written profile gives every byte back, and the same requests.
TEST(Recording, CarriesLongAnswersThroughTheWrittenProfile) {
  const std::vector<std::uint8_t> read = testbus::Pattern(65536);
  std::vector<std::uint8_t> features = testbus::Pattern(3000);
  features[0] = features[1] = 0;
  features[2] = 0x0B;
  features[3] = 0xB4;  // 2996 bytes follow the length
  const std::string source = R"({"adapters":[{"targets":{"0":{"commands":{
      "BE":{"data":")" + base::HexText(read) +
                             R"("},
      "46":{"data":")" + base::HexText(features) +
                             R"("}}}}}]})";
  const ScsiCommand readCd{"READ CD", 12, {0xBE, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x10}, 65536};
  const ScsiCommand allFeatures{"GET CONFIGURATION", 10, {0x46, 0x02}, 0};
  struct Run {
    std::vector<std::uint8_t> read, features;
    std::vector<std::vector<std::uint8_t>> cdbs;
  };
  auto run = [&](std::shared_ptr<aspi::Backend> backend) {
    testbus::ScopedBus bus(std::move(backend));
    Run r;
    r.read = ExecLongScsiCommand(0, 0, readCd).data;
    const WholeAnswer whole = ReadWholeAnswer(0, 0, allFeatures, lengths::GetConfiguration);
    r.features = whole.result.data;
    for (const RequestRecord& step : whole.requests) r.cdbs.push_back(step.cdb);
    return r;
  };
  auto recorder = std::make_shared<aspi::Recorder>(Emulated(source));
  const Run direct = run(recorder);
  EXPECT_EQ(direct.read, read);
  EXPECT_EQ(direct.features, features);
  ASSERT_EQ(direct.cdbs.size(), 2u);

  const Run replayed = run(Emulated(aspi::ToProfileJson(recorder->Recorded())));
  EXPECT_EQ(replayed.read, read);
  EXPECT_EQ(replayed.features, features);
  EXPECT_EQ(replayed.cdbs, direct.cdbs);
}

class RecordingFile : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/orv-record-XXXXXX";
    folder_ = ::mkdtemp(name);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::filesystem::path folder_;
};

TEST_F(RecordingFile, WritesOnlyANewFileUnlessForced) {
  const aspi::EmulatedBus first = aspi::ParseProfile(kSource, "test");
  const aspi::EmulatedBus second = aspi::ParseProfile(R"({"adapters":[]})", "test");
  const std::string path = Path("drive.json");

  aspi::WriteProfile(path, first, false);
  EXPECT_EQ(Read(path), aspi::ToProfileJson(first));

  try {
    aspi::WriteProfile(path, second, false);
    ADD_FAILURE() << "an existing file was overwritten";
  } catch (const aspi::ProfileWriteError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("exists"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Read(path), aspi::ToProfileJson(first));

  aspi::WriteProfile(path, second, true);
  EXPECT_EQ(Read(path), aspi::ToProfileJson(second));
  EXPECT_EQ(Files(), std::vector<std::string>{"drive.json"});  // no temporary file left
}

TEST_F(RecordingFile, FailsClearlyWhereItCannotWrite) {
  const aspi::EmulatedBus bus = aspi::ParseProfile(R"({"adapters":[]})", "test");
  for (const std::string& path : {Path("missing/drive.json"), std::string()}) {
    EXPECT_THROW(aspi::WriteProfile(path, bus, false), aspi::ProfileWriteError) << path;
    EXPECT_THROW(aspi::WriteProfile(path, bus, true), aspi::ProfileWriteError) << path;
  }
  // A folder in the way is not replaced, forced or not.
  std::filesystem::create_directory(Path("taken"));
  EXPECT_THROW(aspi::WriteProfile(Path("taken"), bus, false), aspi::ProfileWriteError);
  EXPECT_THROW(aspi::WriteProfile(Path("taken"), bus, true), aspi::ProfileWriteError);
  EXPECT_TRUE(std::filesystem::is_directory(Path("taken")));
  EXPECT_EQ(Files(), std::vector<std::string>{"taken"});
}

// --force writes over what is there by its kind: a regular file gets new contents in place (its
// inode, mode and hard links stay), a symbolic link is written through to its target (a dangling
// one makes the target), and a folder, device, FIFO or socket is refused, before the run
// (CheckProfileTarget) and when writing, and left as it was.
TEST_F(RecordingFile, ForceWritesOverRegularFilesOnlyAndThroughLinks) {
  const aspi::EmulatedBus bus = aspi::ParseProfile(R"({"adapters":[]})", "test");
  const std::string profile = aspi::ToProfileJson(bus);
  const auto write = [](const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
  };
  const auto inode = [](const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return std::pair{st.st_ino, st.st_mode};
  };

  // A private file longer than the profile, with a second name.
  const std::string file = Path("private.json");
  write(file, std::string(4 * profile.size(), 'x'));
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_EQ(::link(file.c_str(), Path("second-name.json").c_str()), 0);
  const auto before = inode(file);
  EXPECT_NO_THROW(aspi::CheckProfileTarget(file, true));
  aspi::WriteProfile(file, bus, true);
  EXPECT_EQ(Read(file), profile);
  EXPECT_EQ(Read(Path("second-name.json")), profile);
  EXPECT_EQ(inode(file), before);  // the same file, mode 0600 still
  EXPECT_EQ(before.second & 07777, 0600u);

  // Links: the link stays a link, its target gets the profile; a dangling one makes its target.
  write(Path("target.json"), "old");
  ASSERT_EQ(::symlink("target.json", Path("link.json").c_str()), 0);
  ASSERT_EQ(::symlink("made.json", Path("dangling.json").c_str()), 0);
  for (const char* link : {"link.json", "dangling.json"}) {
    SCOPED_TRACE(link);
    EXPECT_NO_THROW(aspi::CheckProfileTarget(Path(link), true));
    EXPECT_THROW(aspi::CheckProfileTarget(Path(link), false), aspi::ProfileWriteError);
    aspi::WriteProfile(Path(link), bus, true);
    EXPECT_TRUE(std::filesystem::is_symlink(Path(link)));
    EXPECT_EQ(Read(Path(link)), profile);
  }
  EXPECT_EQ(Read(Path("target.json")), profile);
  EXPECT_EQ(Read(Path("made.json")), profile);

  // Kinds that are refused, with one line that names the file and what it is.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  std::filesystem::create_directory(Path("folder"));
  ASSERT_EQ(::symlink("fifo", Path("link-to-fifo").c_str()), 0);
  struct Refused {
    std::string name, kind;
  };
  std::vector<Refused> refused = {{"fifo", "a FIFO"},
                                  {"socket", "a socket"},
                                  {"folder", "a folder"},
                                  {"link-to-fifo", "a FIFO"}};
  // The null device's node, made here (only where this may make nodes): nothing a write to it
  // could harm, and it is refused before any write.
  if (::mknod(Path("null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
    refused.push_back({"null", "a character device"});
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    const auto was = inode(Path(r.name));
    for (const bool check : {true, false}) {
      try {
        if (check)
          aspi::CheckProfileTarget(Path(r.name), true);
        else
          aspi::WriteProfile(Path(r.name), bus, true);
        ADD_FAILURE() << "not refused";
      } catch (const aspi::ProfileWriteError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.find(Path(r.name) + ": is " + r.kind + ", not a regular file"), 0u) << what;
        EXPECT_EQ(what.find('\n'), std::string::npos);
      }
    }
    EXPECT_EQ(inode(Path(r.name)), was);
  }
  ::close(sock);
}

}  // namespace
