#include "app/Options.h"

#include <limits>

#include "base/Text.h"

namespace {

bool ParseDriveNumber(const std::string& text, int& number) {
  const auto value = base::ParseDecimal(text, std::numeric_limits<int>::max());
  if (value) number = static_cast<int>(*value);
  return value.has_value();
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  bool driveGiven = false;
  const auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (name.starts_with("--")) {
      if (const auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.erase(eq);
      }
    }
    const auto takeValue = [&]() -> std::optional<std::string> {
      if (value) return value;
      // A missing value is no reason to swallow the next option.
      if (i + 1 < args.size() && !args[i + 1].starts_with("--")) return args[++i];
      return std::nullopt;
    };
    const bool takesValue = name == "--emulate" || name == "--drive" || name == "--record";
    if (value && !takesValue) return fail("option " + name + " takes no value");

    if (name == "--help" || name == "-h") {
      o.mode = Options::Mode::Help;
      return parsed;
    }
    if (name == "--version") {
      o.mode = Options::Mode::Version;
      return parsed;
    }
    if (name == "--report") {
      o.mode = Options::Mode::Report;
    } else if (name == "--opc") {
      o.opc = true;
    } else if (name == "--json") {
      o.json = true;
    } else if (name == "--watch") {
      o.watch = true;
    } else if (name == "--trace") {
      o.trace = true;
    } else if (name == "--emulate") {
      const auto profile = takeValue();
      if (!profile || profile->empty()) return fail("option --emulate needs a profile file");
      o.emulateProfile = *profile;
    } else if (name == "--record") {
      const auto file = takeValue();
      if (!file || file->empty()) return fail("option --record needs a file name");
      o.recordProfile = *file;
    } else if (name == "--force") {
      o.force = true;
    } else if (name == "--drive") {
      const auto number = takeValue();
      if (!number) return fail("option --drive needs a number");
      o.allDrives = *number == "all";
      if (!o.allDrives && !ParseDriveNumber(*number, o.drive))
        return fail("option --drive needs a number from 0 up, not '" + *number + "'");
      driveGiven = true;
    } else if (name.starts_with("-")) {
      return fail("unknown option " + name);
    } else {
      return fail("unexpected argument '" + name + "'");
    }
  }
  if (o.force && !o.recordProfile) return fail("--force needs --record");
  if (o.mode != Options::Mode::Report && (o.opc || driveGiven || o.json))
    return fail(std::string(o.opc        ? "--opc"
                            : driveGiven ? "--drive"
                                         : "--json") +
                " needs --report");
  if (o.watch && driveGiven) return fail("--watch watches every drive; it takes no --drive");
  return parsed;
}

std::string UsageText() {
  return "Usage: orvanta [--watch] [--emulate PROFILE] [--record FILE [--force]] [--trace]\n"
         "       orvanta --report [--json] [--opc] [--drive N|all | --watch] [--emulate PROFILE]\n"
         "               [--record FILE [--force]] [--trace]\n"
         "       orvanta --help | --version\n"
         "\n"
         "Inspects recordable CDs (CD-R, CD-RW) in an optical drive.\n"
         "\n"
         "  --emulate PROFILE  run on the emulated bus of a profile (JSON) instead of the drives\n"
         "                     of this machine\n"
         "  --report           no window: scan, inspect drive list entry N as INFO does, and\n"
         "                     print the scan log, the drive list, the report and the state of\n"
         "                     the window on stdout\n"
         "  --json             (with --report) print one JSON document instead: the scan, the\n"
         "                     commands sent with their bytes, every decoded value, the drive's\n"
         "                     write speeds, the report and the window (docs/report.schema.json)\n"
         "  --opc              (with --report) tick \"OPC Enable\" before the inspection\n"
         "  --drive N          (with --report) inspect drive list entry N, from 0 (default 0)\n"
         "  --drive all        (with --report) inspect every listed drive at once; the reports\n"
         "                     follow in drive list order (with --json: one list)\n"
         "  --watch            inspect each disc as it goes into a drive, drives plugged in\n"
         "                     later included; with --report one report per disc (with --json\n"
         "                     one document per line) until SIGINT or SIGTERM; in the window, a\n"
         "                     disc going into the selected drive runs INFO\n"
         "  --record FILE      when the run ends, write every answer of the bus to FILE, as a\n"
         "                     profile that --emulate replays\n"
         "  --force            (with --record) overwrite FILE if it exists\n"
         "  --trace            write one line per request to stderr\n"
         "  --help             show this text\n"
         "  --version          show the version\n"
         "\n"
         "Report mode exits with 0 when the inspection ran to the ATIP report, 1 when it stopped\n"
         "earlier or ended in an error, 2 for a bad command line or profile, 3 when there is no\n"
         "drive list entry N; with --drive all the worst of the drives' statuses. --watch exits\n"
         "with 0 when stopped between inspections, 4 when it abandoned a running one (its drive\n"
         "released). Either mode exits with 2 when the --record file can't be written.\n";
}

std::string VersionText() {
  return std::string("orvanta ") + ORV_VERSION;
}
