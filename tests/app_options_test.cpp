// The command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Options.h"

namespace {

using Mode = Options::Mode;

struct GoodCase {
  std::vector<std::string> args;
  Mode mode;
  const char* profile;  // null: none
  bool opc;
  int drive;
  bool trace;
};

TEST(AppOptions, GoodCommandLines) {
  const GoodCase cases[] = {
      {{}, Mode::Window, nullptr, false, 0, false},
      {{"--emulate", "p.json"}, Mode::Window, "p.json", false, 0, false},
      {{"--emulate=p.json", "--trace"}, Mode::Window, "p.json", false, 0, true},
      {{"--report"}, Mode::Report, nullptr, false, 0, false},
      {{"--report", "--opc", "--drive", "2", "--emulate", "a b.json"},
       Mode::Report,
       "a b.json",
       true,
       2,
       false},
      {{"--drive=1", "--report", "--trace"}, Mode::Report, nullptr, false, 1, true},
      {{"--help"}, Mode::Help, nullptr, false, 0, false},
      {{"-h"}, Mode::Help, nullptr, false, 0, false},
      {{"--version"}, Mode::Version, nullptr, false, 0, false},
      // --help answers whatever follows it.
      {{"--report", "--help", "--bogus"}, Mode::Help, nullptr, false, 0, false},
  };
  for (const GoodCase& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const ParsedOptions parsed = ParseOptions(c.args);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const Options& o = parsed.options;
    EXPECT_EQ(o.mode, c.mode);
    EXPECT_EQ(o.emulateProfile.has_value(), c.profile != nullptr);
    if (c.profile) {
      EXPECT_EQ(*o.emulateProfile, c.profile);
    }
    EXPECT_EQ(o.opc, c.opc);
    EXPECT_EQ(o.drive, c.drive);
    EXPECT_EQ(o.trace, c.trace);
  }
}

struct BadCase {
  std::vector<std::string> args;
  const char* says;  // part of the error
};

TEST(AppOptions, BadCommandLines) {
  const BadCase cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"profile.json"}, "unexpected argument 'profile.json'"},
      {{"--emulate"}, "--emulate needs a profile"},
      {{"--emulate", "--report"}, "--emulate needs a profile"},
      {{"--emulate="}, "--emulate needs a profile"},
      {{"--report", "--drive"}, "--drive needs a number"},
      {{"--report", "--drive", "x"}, "not 'x'"},
      {{"--report", "--drive", "-1"}, "not '-1'"},
      {{"--report", "--drive", "1x"}, "not '1x'"},
      {{"--report", "--drive", "99999999999"}, "not '99999999999'"},
      {{"--opc"}, "--opc needs --report"},
      {{"--drive", "1"}, "--drive needs --report"},
      {{"--report=yes"}, "--report takes no value"},
      {{"--report", "--drive", "All"}, "not 'All'"},
      {{"--drive", "all"}, "--drive needs --report"},
      {{"--report", "--watch", "--drive", "all"}, "--watch watches every drive"},
      {{"--watch", "--drive", "0", "--report"}, "--watch watches every drive"},
      {{"--watch=1"}, "--watch takes no value"},
      {{"--version", "--report"}, nullptr},  // not bad: --version answers at once
  };
  for (const BadCase& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const ParsedOptions parsed = ParseOptions(c.args);
    if (!c.says) {
      EXPECT_TRUE(parsed.ok());
      continue;
    }
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error.find(c.says), std::string::npos) << parsed.error;
  }
}

TEST(AppOptions, JsonBelongsToTheReportMode) {
  for (const auto& args : {std::vector<std::string>{"--report", "--json"},
                           std::vector<std::string>{"--json", "--opc", "--report"}}) {
    const ParsedOptions parsed = ParseOptions(args);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_TRUE(parsed.options.json);
    EXPECT_EQ(parsed.options.mode, Mode::Report);
  }
  EXPECT_FALSE(ParseOptions({"--report"}).options.json);
}

// --drive all and --watch: which mode, and which drive number stays.
TEST(AppOptions, AllDrivesAndWatching) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
    bool all, watch;
  };
  const Case cases[] = {
      {{"--report", "--drive", "all"}, Mode::Report, true, false},
      {{"--drive=all", "--report", "--json", "--opc"}, Mode::Report, true, false},
      {{"--report", "--watch"}, Mode::Report, false, true},
      {{"--watch", "--report", "--json"}, Mode::Report, false, true},
      {{"--watch"}, Mode::Window, false, true},
      {{"--watch", "--emulate", "p.json"}, Mode::Window, false, true},
      {{"--report", "--drive", "3"}, Mode::Report, false, false},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const ParsedOptions parsed = ParseOptions(c.args);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.options.mode, c.mode);
    EXPECT_EQ(parsed.options.allDrives, c.all);
    EXPECT_EQ(parsed.options.watch, c.watch);
    EXPECT_EQ(parsed.options.drive, c.all ? 0 : (c.args.back() == "3" ? 3 : 0));
  }
}

TEST(AppOptions, VersionAndUsage) {
  EXPECT_EQ(VersionText(), "orvanta 1.45");
  const std::string usage = UsageText();
  for (const char* option : {"--emulate", "--report", "--json", "--opc", "--drive", "--drive all",
                             "--watch", "--trace", "--help", "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

}  // namespace
