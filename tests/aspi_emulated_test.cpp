// The emulated bus: profile checking, the profile writer, and the manager's answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "TestBus.h"

namespace {

const std::string kBadKey =
    "a command key is an operation code or a CDB prefix: 1 to 16 bytes of two hexadecimal "
    "digits, separated by one blank";

// One byte more than a CDB holds.
const std::string kSeventeenBytes = "AD 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

struct BadProfile {
  const char* name;
  std::string text;
  std::string message;  // the whole message after "test: "
  friend void PrintTo(const BadProfile& c, std::ostream* os) { *os << c.name; }
};

std::vector<BadProfile> BadProfiles() {
  return {
      {"InvalidJson", "{\"adapters\": [",
       "invalid JSON: parse error at line 1, column 15: "
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
       "literal"},
      {"NotAnObject", "[]", "the profile: must be an object"},
      {"NumberTooLarge", "2E777", "invalid JSON: number overflow parsing '2E777'"},
      {"UnknownTopKey", R"({"adapter":[]})", "unknown key \"adapter\""},
      {"ManagerWrongType", R"({"manager":"1"})", "manager: must be an integer"},
      {"ManagerPending", R"({"manager":0})", "manager: must be 1 to 255"},
      {"AdaptersNotArray", R"({"adapters":{}})", "adapters: must be an array"},
      {"StatusAbove255", R"({"adapters":[{"status":256}]})",
       "adapters[0].status: must be 1 to 255"},
      {"StatusFloat", R"({"adapters":[{"status":1.5}]})", "adapters[0].status: must be an integer"},
      {"IdentifierTooLong", R"({"adapters":[{"identifier":"ABCDEFGHIJKLMNOPQ"}]})",
       "adapters[0].identifier: is 17 characters long, at most 16 allowed"},
      {"IdentifierNotLatin1", "{\"adapters\":[{\"identifier\":\"\xE2\x82\xAC\"}]}",
       "adapters[0].identifier: has a character outside ISO-8859-1"},
      {"TargetOutOfRange", R"({"adapters":[{"targets":{"8":{}}}]})",
       "adapters[0].targets.\"8\": target outside 0 to 7"},
      {"TargetNotANumber", R"({"adapters":[{"targets":{"01":{}}}]})",
       "adapters[0].targets.\"01\": target outside 0 to 7"},
      {"UnknownDeviceKey", R"({"adapters":[{"targets":{"1":{"comands":{}}}}]})",
       "adapters[0].targets.\"1\": unknown key \"comands\""},
      {"BadOpcode", R"({"adapters":[{"targets":{"1":{"commands":{"1G":{}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"1G\": " + kBadKey},
      {"DuplicateOpcode", R"({"adapters":[{"targets":{"1":{"commands":{"4a":{},"4A":{}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"4a\": command key given twice"},
      {"DuplicatePrefix",
       R"({"adapters":[{"targets":{"1":{"commands":{"AD 00 0e":{},"ad 00 0E":{}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"ad 00 0E\": command key given twice"},
      {"PrefixTwoBlanks", R"({"adapters":[{"targets":{"1":{"commands":{"AD  00":{}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"AD  00\": " + kBadKey},
      {"PrefixWithoutBlanks", R"({"adapters":[{"targets":{"1":{"commands":{"AD00":{}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"AD00\": " + kBadKey},
      {"PrefixTrailingBlank", R"({"adapters":[{"targets":{"1":{"commands":{"AD 00 ":{}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"AD 00 \": " + kBadKey},
      {"PrefixOneDigit", R"({"adapters":[{"targets":{"1":{"commands":{"AD 0":{}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"AD 0\": " + kBadKey},
      {"EmptyKey", R"({"adapters":[{"targets":{"1":{"commands":{"":{}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"\": " + kBadKey},
      {"PrefixOf17Bytes",
       R"({"adapters":[{"targets":{"1":{"commands":{")" + kSeventeenBytes + R"(":{}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"" + kSeventeenBytes + "\": " + kBadKey},
      {"BadHex", R"({"adapters":[{"targets":{"1":{"commands":{"12":{"data":"05 8G"}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"12\".data: bad hexadecimal \"8G\""},
      {"OddHex", R"({"adapters":[{"targets":{"1":{"commands":{"12":{"sense":"70 0"}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"12\".sense: bad hexadecimal \"0\" (odd digit count)"},
      {"CommandStatusPending",
       R"({"adapters":[{"targets":{"1":{"commands":{"25":{"status":0}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"25\".status: must be 1 to 255"},
      {"GdtStatusPending", R"({"adapters":[{"targets":{"1":{"gdt_status":0}}}]})",
       "adapters[0].targets.\"1\".gdt_status: must be 1 to 255"},
      {"BadComplete", R"({"adapters":[{"targets":{"1":{"commands":{"25":{"complete":"soon"}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"25\".complete: must be \"now\" or \"later\""},
      {"NegativeDelay", R"({"adapters":[{"targets":{"1":{"commands":{"25":{"delay_ms":-1}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"25\".delay_ms: must be 0 to 86400000"},
      {"UnknownResponseKey", R"({"adapters":[{"targets":{"1":{"commands":{"25":{"sens":""}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"25\": unknown key \"sens\""},
      {"EmptyAnswerList", R"({"adapters":[{"targets":{"1":{"commands":{"25":[]}}}}]})",
       "adapters[0].targets.\"1\".commands.\"25\": a list of answers must hold at least one"},
      {"BadAnswerInList",
       R"({"adapters":[{"targets":{"1":{"commands":{"25":[{},{"status":0}]}}}}]})",
       "adapters[0].targets.\"1\".commands.\"25\"[1].status: must be 1 to 255"},
      {"DataAbove128KiB",
       R"({"adapters":[{"targets":{"1":{"commands":{"BE":{"data":")" +
           base::HexText(testbus::Pattern(131073)) + R"("}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"BE\".data: is 131073 bytes long, at most 131072 "
       "allowed"},
      {"MaxTransferBelowOneBlock", R"({"adapters":[{"max_transfer":2047}]})",
       "adapters[0].max_transfer: must be 2048 to 131072"},
      // Bytes of the profile that could steer a terminal are written as \xNN.
      {"ControlBytesInAKey", R"({"adapter\u001b[2J\u009b":[]})",
       "unknown key \"adapter\\x1B[2J\\xC2\\x9B\""},
      {"RawCsiByte", "{\"manager\": 1\x9B}",
       "invalid JSON: parse error at line 1, column 14: syntax error while parsing object - "
       "invalid literal; last read: '1\\x9B'; expected '}'"},
      {"HostStatusAbove255",
       R"({"adapters":[{"targets":{"1":{"commands":{"25":{"host_status":256}}}}}]})",
       "adapters[0].targets.\"1\".commands.\"25\".host_status: must be 0 to 255"},
  };
}

class BadProfileTest : public ::testing::TestWithParam<BadProfile> {};

TEST_P(BadProfileTest, IsRefusedWithOneMessageNamingTheSourceAndTheProblem) {
  try {
    aspi::ParseProfile(GetParam().text, "test");
    FAIL() << "accepted";
  } catch (const aspi::ProfileError& e) {
    EXPECT_EQ(std::string(e.what()), std::string("test: ") + GetParam().message);
    EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, BadProfileTest, ::testing::ValuesIn(BadProfiles()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileLimits, AtMost255Adapters) {
  std::string many = R"({"adapters":[{})";
  for (int i = 1; i < 255; ++i) many += ",{}";
  EXPECT_EQ(aspi::ParseProfile(many + "]}", "t").adapters.size(), 255u);
  EXPECT_THROW(aspi::ParseProfile(many + ",{}]}", "t"), aspi::ProfileError);
}

TEST(ProfileLimits, AnAnswerOf64KiBIsTheLargest) {
  const auto bus =
      aspi::ParseProfile(R"({"adapters":[{"targets":{"1":{"commands":{"BE":{"data":")" +
                             base::HexText(testbus::Pattern(65536), 16) + R"("}}}}}]})",
                         "t");
  EXPECT_EQ(bus.adapters[0].targets[1]->commands.at(0xBE).at(0).data, testbus::Pattern(65536));
}

TEST(ProfileFile, UnreadableFileIsNamed) {
  try {
    aspi::LoadProfile("/nonexistent/bus.json");
    FAIL();
  } catch (const aspi::ProfileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "/nonexistent/bus.json: cannot read the file (No such file or directory)");
  }
}

// Paths that hold no readable profile are named with what is wrong, never as invalid JSON.
TEST(ProfileFile, FolderOrUnreadablePathSaysWhatItIs) {
  const std::string folder = std::string(ORV_PROFILES_DIR);
  const std::string unreadable = ::testing::TempDir() + "orvanta-unreadable.json";
  std::FILE* file = std::fopen(unreadable.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("{}", file);
  std::fclose(file);
  ::chmod(unreadable.c_str(), 0);
  struct PathCase {
    std::string path;
    std::string message;
  };
  std::vector<PathCase> cases = {
      {folder, folder + ": is a folder, not a profile file"},
      {folder + "/", folder + "/: is a folder, not a profile file"},
      {folder + "/cdr-blank.json/x",
       folder + "/cdr-blank.json/x: cannot read the file (Not a directory)"},
  };
  // Root reads a file whatever its mode.
  if (::geteuid() != 0)
    cases.push_back({unreadable, unreadable + ": cannot read the file (Permission denied)"});
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      aspi::LoadProfile(c.path);
      ADD_FAILURE() << "loaded";
    } catch (const aspi::ProfileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  std::remove(unreadable.c_str());
}

// Files that are no profile are refused before they are parsed, reading no more than needed: a
// binary start at its first binary byte, more than kMaxProfileBytes without reading on.
TEST(ProfileFile, BinaryOrHugeFilesAreRefusedWithoutReadingThemWhole) {
  const std::string folder = ::testing::TempDir() + "orvanta-profile-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const auto make = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    return folder + "/" + name;
  };
  const std::string atCap = folder + "/at-cap.json";
  {
    std::ofstream out(atCap, std::ios::binary);
    out << "{}" << std::string(aspi::kMaxProfileBytes - 2, ' ');
  }
  const std::string aboveCap = folder + "/above-cap.json";
  std::filesystem::copy_file(atCap, aboveCap);
  std::filesystem::resize_file(aboveCap, aspi::kMaxProfileBytes + 1);
  struct Case {
    std::string path;
    std::string message;  // empty: loads
  };
  const Case cases[] = {
      {make("iso", std::string(32768, '\0') + "\x01"
                                              "CD001"),
       ": not a profile: binary data at byte 0"},
      {make("png", "\x89PNG\r\n\x1A\n"), ": not a profile: binary data at byte 6"},
      {make("nul-inside.json", std::string("{\"manager\": 1\0}", 15)),
       ": not a profile: binary data at byte 13"},
      {make("crlf-tab.json", "{\r\n\t\"manager\": 1\r\n}"), ""},
      {"/dev/zero", ": not a profile: binary data at byte 0"},
      {atCap, ""},
      {aboveCap, ": not a profile: larger than 64 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      aspi::LoadProfile(c.path);
      EXPECT_EQ(c.message, "");
    } catch (const aspi::ProfileError& e) {
      EXPECT_EQ(std::string(e.what()), c.path + c.message);
    }
  }

  // A FIFO that gives more than the cap: refused once the cap is passed, however much follows.
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    // The write after the reader has gone raises SIGPIPE at this thread, where it stays blocked.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    const std::string spaces(65536, ' ');
    std::size_t sent = 0;
    while (fd >= 0 && sent <= aspi::kMaxProfileBytes * 2) {
      const ssize_t n = ::write(fd, spaces.data(), spaces.size());
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    if (fd >= 0) ::close(fd);
  });
  try {
    aspi::LoadProfile(fifo);
    ADD_FAILURE() << "loaded";
  } catch (const aspi::ProfileError& e) {
    EXPECT_EQ(std::string(e.what()), fifo + ": not a profile: larger than 64 MiB");
  }
  writer.join();
  std::filesystem::remove_all(folder);
}

// A file name with control bytes is named harmlessly.
TEST(ProfileFile, FileNamesAreEscapedInMessages) {
  try {
    aspi::LoadProfile("/nonexistent/\x1B]0;title\x07.json");
    FAIL();
  } catch (const aspi::ProfileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "/nonexistent/\\x1B]0;title\\x07.json: cannot read the file (No such file or "
              "directory)");
  }
}

TEST(ProfileWriter, WritesAProfileThatReadsBackAsTheSameBus) {
  const std::string text = R"({"manager":1,"adapters":[
      {"identifier":"R\u00e9seau","scsi_id":6,"status":4,"targets":{
        "2":{"gdt_status":1,"commands":{
          "25":{"data":"00 05 7E 3F 00 00 08 00"},
          "43":{"status":4,"sense":"70 00 05 00 00 00 00 0A 00 00 00 00 24 00"},
          "54":{"delay_ms":1500,"complete":"later"}}},
        "7":{"gdt_status":130}}},
      {"status":129}]})";
  const aspi::EmulatedBus bus = aspi::ParseProfile(text, "t");
  const std::string written = aspi::ToProfileJson(bus);
  EXPECT_EQ(aspi::ToProfileJson(aspi::ParseProfile(written, "t")), written);
  const aspi::EmulatedBus back = aspi::ParseProfile(written, "t");
  EXPECT_EQ(back.adapters[0].identifier, "R\xE9seau");
  EXPECT_EQ(back.adapters[0].targets[2]->commands.at(0x54)[0].delay.count(), 1500);
  EXPECT_TRUE(back.adapters[0].targets[2]->commands.at(0x54)[0].completeLater);
  EXPECT_EQ(back.adapters[0].targets[2]->commands.at(0x43)[0].sense.size(), 14u);
  EXPECT_EQ(back.adapters[0].targets[7]->gdtStatus, 130);
  EXPECT_EQ(back.adapters[1].status, 129);
}

TEST(ProfileWriter, WritesOneAnswerAsAnObjectAndSeveralAsAList) {
  const std::string text = R"({"adapters":[{"targets":{"0":{"commands":{
      "25":[{"status":4,"sense":"70 00 06 00 00 00 00 0A 00 00 00 00 28 00"},
            {"data":"00 01 90 7F 00 00 08 00","host_status":18,"target_status":0}],
      "51":{"data":"00 20"}}}}}]})";
  const std::string written = aspi::ToProfileJson(aspi::ParseProfile(text, "t"));
  const auto json = nlohmann::json::parse(written);
  const auto& commands = json["adapters"][0]["targets"]["0"]["commands"];
  ASSERT_TRUE(commands["25"].is_array());
  EXPECT_EQ(commands["25"].size(), 2u);
  EXPECT_EQ(commands["25"][1]["host_status"], 18);
  EXPECT_EQ(commands["25"][1]["target_status"], 0);
  EXPECT_FALSE(commands["25"][0].contains("host_status"));
  EXPECT_TRUE(commands["51"].is_object());
  EXPECT_EQ(aspi::ToProfileJson(aspi::ParseProfile(written, "t")), written);
}

TEST(EmulatedManager, AnswersAdapterInquiriesAndDeviceTypesThroughTheManager) {
  testbus::ScopedBus bus(
      R"({"adapters":[{"identifier":"virtio_scsi","scsi_id":3,"targets":{"1":{
          "commands":{"12":{"data":"05 80"}}}}}]})");
  EXPECT_EQ(GetASPI32SupportInfo(), 0x0101u);
  SRB_HAInquiry inquiry;
  inquiry[SRB_HAInquiry::SRB_Cmd] = SC_HA_INQUIRY;
  inquiry[SRB_HAInquiry::HA_Identifier + 15] = 0xEE;  // stale bytes are overwritten
  EXPECT_EQ(SendASPI32Command(inquiry.data()), SS_COMP);
  EXPECT_EQ(inquiry[SRB_HAInquiry::SRB_Status], SS_COMP);
  EXPECT_EQ(inquiry[SRB_HAInquiry::HA_Count], 1);
  EXPECT_EQ(inquiry[SRB_HAInquiry::HA_SCSI_ID], 3);
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(inquiry.data() + SRB_HAInquiry::HA_Identifier)),
      "virtio_scsi");
  inquiry[SRB_HAInquiry::SRB_HaId] = 1;
  SendASPI32Command(inquiry.data());
  EXPECT_EQ(inquiry[SRB_HAInquiry::SRB_Status], SS_INVALID_HA);

  SRB_GDEVBlock devType;
  devType[SRB_GDEVBlock::SRB_Cmd] = SC_GET_DEV_TYPE;
  devType[SRB_GDEVBlock::SRB_Target] = 1;
  SendASPI32Command(devType.data());
  EXPECT_EQ(devType[SRB_GDEVBlock::SRB_Status], SS_COMP);
  EXPECT_EQ(devType[SRB_GDEVBlock::SRB_DeviceType], 5);
  devType[SRB_GDEVBlock::SRB_Lun] = 1;
  SendASPI32Command(devType.data());
  EXPECT_EQ(devType[SRB_GDEVBlock::SRB_Status], SS_NO_DEVICE);
  devType[SRB_GDEVBlock::SRB_Lun] = 0;
  devType[SRB_GDEVBlock::SRB_Target] = 2;
  SendASPI32Command(devType.data());
  EXPECT_EQ(devType[SRB_GDEVBlock::SRB_Status], SS_NO_DEVICE);
}

// Runs one request with the CDB `cdb` (its length stated) straight on a backend and returns its
// outcome and the data it moved.
std::pair<aspi::ExecOutcome, std::vector<std::uint8_t>> RunCdb(aspi::Backend& backend,
                                                               std::uint8_t target,
                                                               std::vector<std::uint8_t> cdb) {
  std::vector<std::uint8_t> data(8, 0);
  aspi::Request request;
  request.target = target;
  std::copy(cdb.begin(), cdb.end(), request.cdbBytes.begin());
  request.cdbLength = static_cast<std::uint8_t>(cdb.size());
  request.data = data;
  request.direction = aspi::Direction::kIn;
  request.senseRoom = 14;
  return {backend.Execute(request), data};
}

// A 10-byte CDB of `opcode`.
std::pair<aspi::ExecOutcome, std::vector<std::uint8_t>> RunOne(aspi::Backend& backend,
                                                               std::uint8_t target,
                                                               std::uint8_t opcode) {
  std::vector<std::uint8_t> cdb(10, 0);
  cdb[0] = opcode;
  return RunCdb(backend, target, cdb);
}

// READ DISC STRUCTURE (12 bytes) of media type `media` and format `format`.
std::vector<std::uint8_t> Structure(std::uint8_t media, std::uint8_t format) {
  return {0xAD, media, 0, 0, 0, 0, 0, format, 0, 0x10, 0, 0};
}

// A device that answers READ DISC STRUCTURE by the operation code, by format 11h and by media
// type BD, plus a key longer than any CDB it gets.
const char* const kPrefixProfile = R"({"adapters":[{"targets":{
    "0":{"commands":{
      "AD":[{"data":"A1"},{"data":"A2"}],
      "AD 00 00 00 00 00 00 11":[{"data":"B1"},{"data":"B2"}],
      "ad 01":{"data":"C1"},
      "AD 00 00 00 00 00 00 0E 00 10 00 00 00":{"data":"D1"}}},
    "1":{"commands":{"AD":[{"data":"E1"},{"data":"E2"}]}}}}]})";

TEST(EmulatedManager, TheLongestKeyACdbStartsWithAnswersAndEachKeyKeepsItsOwnPlace) {
  aspi::EmulatedBackend backend(aspi::ParseProfile(kPrefixProfile, "t"));
  auto first = [&](std::uint8_t target, std::vector<std::uint8_t> cdb) {
    return RunCdb(backend, target, std::move(cdb)).second[0];
  };
  EXPECT_EQ(first(0, Structure(0, 0x11)), 0xB1);  // the 8-byte key beats "AD"
  EXPECT_EQ(first(0, Structure(0, 0x0E)), 0xA1);  // the 13-byte key is longer than the CDB
  EXPECT_EQ(first(0, Structure(0, 0x11)), 0xB2);  // its own place, not moved by "AD"
  EXPECT_EQ(first(0, Structure(1, 0x00)), 0xC1);  // a key in lower case
  EXPECT_EQ(first(1, Structure(0, 0x11)), 0xE1);  // another device keeps its own places
  EXPECT_EQ(first(0, Structure(0, 0x00)), 0xA2);
  EXPECT_EQ(first(0, Structure(0, 0x11)), 0xB2);  // the last answer repeats
  EXPECT_EQ(first(0, Structure(0, 0x0E)), 0xA2);
  EXPECT_EQ(first(1, Structure(0, 0x0E)), 0xE2);
  // A key matches the CDB's stated bytes only: a 7-byte CDB does not reach byte 7.
  EXPECT_EQ(first(0, {0xAD, 0, 0, 0, 0, 0, 0}), 0xA2);
  // A CDB that starts with no key is an unknown command.
  EXPECT_EQ(RunCdb(backend, 0, {0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x03, 0}).first.sense.at(12),
            0x20);
}

TEST(ProfileWriter, WritesCdbPrefixKeysInCanonicalFormAndReadsThemBack) {
  const std::string written = aspi::ToProfileJson(aspi::ParseProfile(kPrefixProfile, "t"));
  const auto json = nlohmann::json::parse(written);
  const auto& commands = json["adapters"][0]["targets"]["0"]["commands"];
  std::vector<std::string> keys;
  for (const auto& item : commands.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"AD", "AD 00 00 00 00 00 00 0E 00 10 00 00 00",
                                            "AD 00 00 00 00 00 00 11", "AD 01"}));
  EXPECT_EQ(aspi::ToProfileJson(aspi::ParseProfile(written, "t")), written);
  EXPECT_EQ(aspi::ParseProfile(written, "t").adapters[0].targets[0]->commands,
            aspi::ParseProfile(kPrefixProfile, "t").adapters[0].targets[0]->commands);
}

// Every sample profile is written back with the keys it was read with.
TEST(ProfileWriter, KeepsTheKeysOfEverySampleProfile) {
  for (const auto& entry : std::filesystem::directory_iterator(ORV_PROFILES_DIR)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    const auto original = nlohmann::json::parse(in);
    const auto written =
        nlohmann::json::parse(aspi::ToProfileJson(aspi::LoadProfile(entry.path())));
    for (std::size_t a = 0; a < original["adapters"].size(); ++a) {
      const auto& targets = original["adapters"][a].value("targets", nlohmann::json::object());
      for (const auto& [target, device] : targets.items()) {
        std::set<std::string> keys, back;
        const nlohmann::json commands = device.value("commands", nlohmann::json::object());
        for (const auto& item : commands.items()) {
          std::string key = item.key();
          for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          keys.insert(key);
        }
        for (const auto& item : written["adapters"][a]["targets"][target]["commands"].items())
          back.insert(item.key());
        EXPECT_EQ(back, keys) << entry.path() << " adapter " << a << " target " << target;
      }
    }
  }
}

TEST(EmulatedManager, AListOfAnswersIsUsedInOrderPerDeviceAndTheLastRepeats) {
  aspi::EmulatedBackend backend(aspi::ParseProfile(R"({"adapters":[{"targets":{
      "0":{"commands":{"25":[{"status":4,"sense":"70 00 06 00 00 00 00 0A 00 00 00 00 28 00"},
                             {"data":"01"},{"data":"02"}]}},
      "1":{"commands":{"25":[{"data":"11"},{"data":"12"}]}}}}]})",
                                                   "t"));
  auto first = RunOne(backend, 0, 0x25);
  EXPECT_EQ(first.first.status, SS_ERR);
  EXPECT_EQ(first.first.targetStatus, STATUS_CHKCOND);
  EXPECT_EQ(first.first.sense.at(2), 0x06);
  EXPECT_EQ(RunOne(backend, 1, 0x25).second[0], 0x11);  // each device keeps its own place
  EXPECT_EQ(RunOne(backend, 0, 0x25).second[0], 0x01);
  EXPECT_EQ(RunOne(backend, 0, 0x25).second[0], 0x02);
  EXPECT_EQ(RunOne(backend, 0, 0x25).second[0], 0x02);
  EXPECT_EQ(RunOne(backend, 1, 0x25).second[0], 0x12);
  const auto good = RunOne(backend, 0, 0x25).first;
  EXPECT_EQ(good.status, SS_COMP);
  EXPECT_EQ(good.targetStatus, STATUS_GOOD);
  EXPECT_EQ(good.bytesMoved, 1u);
}

TEST(EmulatedManager, AbsentDevicesAndUnknownCommandsHaveTheirStatuses) {
  aspi::EmulatedBackend backend(aspi::ParseProfile(
      R"({"adapters":[{"targets":{"0":{"commands":{"25":{"status":4,"host_status":11}}}}}]})",
      "t"));
  const auto timeout = RunOne(backend, 0, 0x25).first;
  EXPECT_EQ(timeout.hostStatus, HASTAT_COMMAND_TIMEOUT);
  EXPECT_EQ(timeout.targetStatus, STATUS_GOOD);  // no sense: no CHECK CONDITION
  const auto absent = RunOne(backend, 3, 0x25).first;
  EXPECT_EQ(absent.status, SS_ERR);
  EXPECT_EQ(absent.hostStatus, HASTAT_SEL_TO);
  const auto unknown = RunOne(backend, 0, 0xBB).first;
  EXPECT_EQ(unknown.targetStatus, STATUS_CHKCOND);
  EXPECT_EQ(unknown.sense.at(2), 0x05);
  EXPECT_EQ(unknown.sense.at(12), 0x20);
}

// The drive a run on the bus lists first is the one FirstCdRomDevice names (orvanta-vdrive stands
// for it): checked against the bus scan itself.
TEST(EmulatedBus, TheFirstCdRomDeviceIsTheScansFirstDrive) {
  const std::string cd = R"({"commands":{"12":{"data":"05 80"}}})";
  const std::string disk = R"({"commands":{"12":{"data":"00"}}})";
  struct Case {
    const char* name;
    std::string profile;
    std::optional<aspi::DeviceAddress> drive;
  };
  const Case cases[] = {
      {"the first of two",
       R"({"adapters":[{"targets":{"1":)" + disk + R"(,"4":)" + cd + R"(}},{"targets":{"0":)" + cd +
           "}}]}",
       aspi::DeviceAddress{0, 4}},
      {"not on an invalid adapter",
       R"({"adapters":[{"status":129,"targets":{"0":)" + cd + R"(}},{"targets":{"2":)" + cd +
           "}}]}",
       aspi::DeviceAddress{1, 2}},
      {"not where the device type request fails",
       R"({"adapters":[{"targets":{"0":{"gdt_status":4,"commands":{"12":{"data":"05"}}},"3":)" +
           cd + "}}]}",
       aspi::DeviceAddress{0, 3}},
      {"not where the first INQUIRY fails",
       R"({"adapters":[{"targets":{"0":{"commands":{"12":[{"status":4,"data":"05"},{"data":"05"}]}},"6":)" +
           cd + "}}]}",
       aspi::DeviceAddress{0, 6}},
      {"by the longest key the scan's INQUIRY starts with",
       R"({"adapters":[{"targets":{"0":{"commands":{"12":{"data":"00"},"12 00 00 00 24":{"data":"05"}}},
          "1":{"commands":{"12 01":{"data":"05"}}}}}]})",
       aspi::DeviceAddress{0, 0}},
      {"none without a ready manager",
       R"({"manager":232,"adapters":[{"targets":{"0":)" + cd + "}}]}", std::nullopt},
      {"none",
       R"({"adapters":[{"targets":{"0":)" + disk +
           R"(,"1":{"commands":{"12 01":{"data":"05"}}}}}]})",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const aspi::EmulatedBus bus = aspi::ParseProfile(c.profile, "t");
    EXPECT_EQ(aspi::FirstCdRomDevice(bus), c.drive);
    testbus::ScopedBus scoped(c.profile);
    testbus::LineLog log;
    ScanBus(log);
    if (c.drive) {
      ASSERT_FALSE(DeviceList.empty());
      EXPECT_EQ(DeviceList[0]->HaId, c.drive->haId);
      EXPECT_EQ(DeviceList[0]->TargetId, c.drive->target);
    } else {
      EXPECT_TRUE(DeviceList.empty());
    }
  }
  const auto sample = aspi::FirstCdRomDevice(
      aspi::LoadProfile(std::string(ORV_PROFILES_DIR) + "/multi-adapter.json"));
  EXPECT_EQ(sample, (aspi::DeviceAddress{0, 0}));
}

// A device's first answer to an operation code: its own key's, else the first longer key's.
TEST(EmulatedBus, FirstAnswerPrefersTheOperationCodesOwnKey) {
  const aspi::EmulatedBus bus = aspi::ParseProfile(R"({"adapters":[{"targets":{"0":{"commands":{
      "AD 01":{"data":"B1"},"AD 00 00":{"data":"A1"},"46":[{"data":"C1"},{"data":"C2"}],
      "46 02":{"data":"D1"}}}}}]})",
                                                   "t");
  const aspi::EmulatedDevice& d = *bus.adapters[0].targets[0];
  ASSERT_TRUE(aspi::FirstAnswer(d, 0x46));
  EXPECT_EQ(aspi::FirstAnswer(d, 0x46)->data, std::vector<std::uint8_t>{0xC1});
  ASSERT_TRUE(aspi::FirstAnswer(d, 0xAD));
  EXPECT_EQ(aspi::FirstAnswer(d, 0xAD)->data, std::vector<std::uint8_t>{0xA1});
  EXPECT_EQ(aspi::FirstAnswer(d, 0x12), nullptr);
  EXPECT_EQ(aspi::DeviceTypeOf(d), 0);
}

}  // namespace

// READ(10) on a profile that lists blocks one by one: put together block by block, as
// orvanta-vdrive serves it, so that --emulate and the kernel's drive read the same disc.
TEST(EmulatedBlocks, AReadIsPutTogetherBlockByBlockAsTheVirtualDriveServesIt) {
  std::string whole = "DD";
  for (int i = 1; i < 3 * 2048; ++i) whole += " 00";
  const std::string profile =
      R"({"adapters":[{"targets":{"0":{"commands":{
          "25":{"data":"00 00 00 28 00 00 08 00"},
          "28 00 00 00 00 10":{"data":"AA"},
          "28 00 00 00 00 12":{"status":4,"sense":"70 00 03 00 00 00 00 0A 00 00 00 00 11 05"},
          "28 00 00 00 00 14":{"data":")" + whole + R"("},
          "28 00 00 00 00 1E 00 00 02":{"data":"CC"}}}}}]})";
  aspi::EmulatedBackend backend(aspi::ParseProfile(profile, "t"));
  struct Case {
    const char* name;
    std::uint32_t block;
    std::uint16_t count;
    std::uint8_t status;
    std::uint32_t moved;
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // (offset, value) read
    std::uint8_t senseKey, asc;
  };
  const std::vector<Case> cases = {
      {"a listed block, then an unlisted one as zeros", 16, 2, SS_COMP, 4096,
       {{0, 0xAA}, {2048, 0x00}}, 0, 0},
      {"an unlisted block alone reads as zeros", 25, 1, SS_COMP, 2048, {{0, 0x00}}, 0, 0},
      {"a refused block ends the read with its sense", 15, 4, SS_ERR, 0, {}, 0x03, 0x11},
      {"past READ CAPACITY's last block", 40, 2, SS_ERR, 0, {}, 0x05, 0x21},
      {"a block key with more than a block answers whole", 20, 3, SS_COMP, 3 * 2048,
       {{0, 0xDD}}, 0, 0},
      {"a longer key answers as any command", 30, 2, SS_COMP, 1, {{0, 0xCC}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> data(4 * 2048, 0x5A);
    aspi::Request request;
    const std::uint8_t cdb[10] = {0x28, 0, static_cast<std::uint8_t>(c.block >> 24),
                                  static_cast<std::uint8_t>(c.block >> 16),
                                  static_cast<std::uint8_t>(c.block >> 8),
                                  static_cast<std::uint8_t>(c.block), 0,
                                  static_cast<std::uint8_t>(c.count >> 8),
                                  static_cast<std::uint8_t>(c.count), 0};
    std::copy(std::begin(cdb), std::end(cdb), request.cdbBytes.begin());
    request.cdbLength = 10;
    request.data = std::span<std::uint8_t>(data.data(), std::size_t{c.count} * 2048);
    request.direction = aspi::Direction::kIn;
    request.senseRoom = 14;
    const aspi::ExecOutcome o = backend.Execute(request);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.bytesMoved, c.moved);
    for (const auto& [at, value] : c.bytes) EXPECT_EQ(data.at(at), value) << "at " << at;
    if (c.status != SS_COMP) {
      ASSERT_GE(o.sense.size(), 13u);
      EXPECT_EQ(o.sense[2] & 0x0F, c.senseKey);
      EXPECT_EQ(o.sense[12], c.asc);
    }
  }
}
