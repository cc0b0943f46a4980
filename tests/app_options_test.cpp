// The command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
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
      {{"-V"}, Mode::Version, nullptr, false, 0, false},
      {{"--record", "./-"}, Mode::Window, nullptr, false, 0, false},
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
      {{"-V", "--bogus"}, nullptr},
      {{"--record", "-"}, "--record - is refused: standard output holds the report"},
      {{"--report", "--record=-"}, "--record - is refused"},
      {{"-v"}, "unknown option -v"},
      {{"--capabilities", "--opc"}, "--opc does not go with --capabilities"},
      {{"--capabilities", "--watch"}, "--watch does not go with --capabilities"},
      {{"--capabilities", "--json", "--drive", "all"}, nullptr},
      {{"--layout", "--opc"}, "--opc does not go with --layout"},
      {{"--layout", "--watch"}, "--watch does not go with --layout"},
      {{"--layout", "--json", "--drive", "all", "--trace"}, nullptr},
      {{"--layout=1"}, "--layout takes no value"},
      {{"--scan", "--watch"}, "--watch never starts a scan"},
      {{"--watch", "--scan", "--json"}, "--watch never starts a scan"},
      {{"--scan", "--drive", "all"}, "--scan reads one drive"},
      {{"--scan", "--opc"}, "--opc does not go with --scan"},
      {{"--scan", "--record", "f.json", "--force"}, nullptr},
      {{"--scan", "--image"}, "--image needs an image file"},
      {{"--scan", "--image="}, "--image needs an image file"},
      {{"--scan", "--image", "disc.iso", "--sha256", "--json"}, nullptr},
      {{"--layout", "--image", "disc.iso"}, "--image needs --scan"},
      {{"--report", "--sha256"}, "--sha256 needs --scan"},
      {{"--scan", "--sha256=yes"}, "--sha256 takes no value"},
      {{"--scan", "--speed"}, "--speed needs a speed in x"},
      {{"--scan", "--speed", "0"}, "from 0.1 to 100, not '0'"},
      {{"--scan", "--speed", "8x"}, "not '8x'"},
      {{"--scan", "--speed", "nan"}, "not 'nan'"},
      {{"--scan", "--csv"}, "--csv needs a file name"},
      {{"--scan", "--csv", "-"}, "--csv - is refused"},
      {{"--report", "--csv", "c.csv"}, "--csv needs --scan"},
      {{"--speed", "8"}, "--speed needs --scan"},
      {{"--scan", "--json", "--drive", "1", "--csv=c.csv", "--speed=2.4", "--trace"}, nullptr},
      {{"--report", "--no-history"}, "--no-history needs --scan"},
      {{"--scan", "--no-history"}, nullptr},
      {{"--no-history"}, nullptr},  // the window's scans
      {{"--watch", "--no-history"}, nullptr},
      {{"--capabilities", "--no-history"}, "--no-history needs --scan"},
      {{"--scan", "--plot"}, "--plot needs a file name"},
      {{"--scan", "--plot", ""}, "--plot needs a file name"},
      {{"--scan", "--plot", "p.jpg"}, "must end in .png or .svg, not 'p.jpg'"},
      {{"--scan", "--plot", "png"}, "must end in .png or .svg"},
      {{"--scan", "--plot", "p.svg.gz"}, "must end in .png or .svg"},
      {{"--scan", "--plot=P.SVG"}, nullptr},
      {{"--scan", "--plot", "./.png"}, nullptr},
      {{"--report", "--plot", "p.png"}, "--plot needs --scan"},
      {{"--plot", "p.png"}, "--plot needs --scan"},
      {{"--history", "--json"}, nullptr},
      {{"--history", "--drive", "1"}, "--history lists the kept scans: it takes --json alone"},
      {{"--history", "--emulate", "p.json"}, "it takes --json alone"},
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

TEST(AppOptions, TheScanTakesItsOwnOptions) {
  const ParsedOptions parsed =
      ParseOptions({"--scan", "--drive", "1", "--csv", "c.csv", "--speed", "2.4", "--json"});
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  EXPECT_EQ(parsed.options.mode, Options::Mode::Scan);
  EXPECT_EQ(parsed.options.drive, 1);
  EXPECT_EQ(parsed.options.csvFile, "c.csv");
  EXPECT_EQ(parsed.options.speedX, 2.4);
  EXPECT_TRUE(parsed.options.json);
  EXPECT_NE(UsageText().find("--scan [--json] [--csv FILE] [--speed X]"), std::string::npos);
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
  for (const char* option :
       {"--emulate", "--report", "--json", "--opc", "--drive", "--drive all", "--watch", "--trace",
        "-h, --help", "-V, --version", "--record FILE", "--force"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  // The media it tells, the installed schema, and every exit status.
  for (const char* says :
       {"CD-R or CD-RW", "DVD, BD and HD DVD", " /usr/share/orvanta/report.schema.json",
        "with 0 when", "1 when", "2 for", "3\nwhen", "4 when", "with 5 when its output"})
    EXPECT_NE(usage.find(says), std::string::npos) << says;
  EXPECT_EQ(usage.find("docs/report.schema.json"), std::string::npos);
  EXPECT_EQ(usage.find("recordable CDs (CD-R, CD-RW)"), std::string::npos);
  // It fits a terminal of 80 columns.
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(AppOptions, AUsageErrorSaysWhatAndWhereToReadMore) {
  const std::string text = UsageErrorText("unknown option --bogus");
  EXPECT_EQ(text, "orvanta: unknown option --bogus\n" +
                      UsageText().substr(0, UsageText().find('\n') + 1) +
                      "Try 'orvanta --help' for more information.\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

}  // namespace
