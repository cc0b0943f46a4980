// The command line: the window on the drives of this machine by default, an emulated bus with
// --emulate, the report mode without a window, request tracing.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct Options {
  enum class Mode { Window, Report, Capabilities, Layout, Scan, History, Help, Version };

  Mode mode = Mode::Window;
  std::optional<std::string> emulateProfile;  // --emulate PROFILE
  bool opc = false;                           // --opc (report mode): tick "OPC Enable"
  int drive = 0;                              // --drive N (report mode): drive list entry N
  bool allDrives = false;                     // --drive all (report mode): every entry at once
  bool watch = false;                         // --watch: inspect each disc as it goes in
  bool json = false;                          // --json (report mode): one JSON document
  bool trace = false;                         // --trace: each request on stderr
  std::optional<std::string> recordProfile;   // --record FILE: write the bus's answers there
  bool force = false;                         // --force: --record may overwrite FILE
  std::optional<std::string> csvFile;         // --csv FILE (scan): the curve as CSV
  std::optional<double> speedX;               // --speed X (scan): read at X times 1x
  std::optional<std::string> plotFile;        // --plot FILE.png|FILE.svg (scan): the plot
  bool noHistory = false;                     // --no-history (scan, window): keep no record
  std::optional<std::string> imageFile;       // --image FILE (scan): compare the blocks read
  bool sha256 = false;                        // --sha256 (scan): hash each session
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line is good

  bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name. Options take their value as the next argument or
// after "=" (--drive=2). --help (-h) and --version (-V) answer at once, whatever follows them.
// --opc belongs to --report; --drive and --json to --report, --capabilities and --layout; --watch
// goes with the window or --report, but not with --drive (it watches every drive). --record - is
// refused (standard output holds the report).
// --scan takes --json, --drive N (not all), --csv FILE, --plot FILE (a name ending in .png or
// .svg), --speed X, --image FILE, --sha256 and --record FILE; never --watch (a disc going in
// never starts a scan); and --no-history, which the window takes too (for its scan window).
// --history takes --json alone.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// The usage text, for --help on stdout. At most 80 columns.
std::string UsageText();
// What a bad command line prints on stderr: "orvanta: <error>", the first usage line and where
// to read more.
std::string UsageErrorText(const std::string& error);
// "orvanta <version>".
std::string VersionText();
