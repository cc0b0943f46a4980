// The command line: the window on the drives of this machine by default, an emulated bus with
// --emulate, the report mode without a window, request tracing.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct Options {
  enum class Mode { Window, Report, Help, Version };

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
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line is good

  bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name. Options take their value as the next argument or
// after "=" (--drive=2). --help and --version answer at once, whatever follows them. --opc,
// --drive and --json belong to --report; --watch goes with the window or --report, but not with
// --drive (it watches every drive).
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// The usage text, for --help on stdout and after an error on stderr.
std::string UsageText();
// "orvanta <version>".
std::string VersionText();
