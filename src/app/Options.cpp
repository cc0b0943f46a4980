#include "app/Options.h"

#include <cstdlib>
#include <limits>
#include <string_view>

#include "base/Text.h"

namespace {

bool ParseDriveNumber(const std::string& text, int& number) {
  const auto value = base::ParseDecimal(text, std::numeric_limits<int>::max());
  if (value) number = static_cast<int>(*value);
  return value.has_value();
}

// Whether `text` ends in `suffix` (lower case ASCII), in any case.
bool EndsWithNoCase(const std::string& text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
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
    const bool takesValue = name == "--emulate" || name == "--drive" || name == "--record" ||
                            name == "--csv" || name == "--speed" || name == "--plot" ||
                            name == "--image";
    if (value && !takesValue) return fail("option " + name + " takes no value");

    if (name == "--help" || name == "-h") {
      o.mode = Options::Mode::Help;
      return parsed;
    }
    if (name == "--version" || name == "-V") {
      o.mode = Options::Mode::Version;
      return parsed;
    }
    if (name == "--report") {
      o.mode = Options::Mode::Report;
    } else if (name == "--capabilities") {
      o.mode = Options::Mode::Capabilities;
    } else if (name == "--layout") {
      o.mode = Options::Mode::Layout;
    } else if (name == "--scan") {
      o.mode = Options::Mode::Scan;
    } else if (name == "--history") {
      o.mode = Options::Mode::History;
    } else if (name == "--no-history") {
      o.noHistory = true;
    } else if (name == "--csv") {
      const auto file = takeValue();
      if (!file || file->empty()) return fail("option --csv needs a file name");
      if (*file == "-")
        return fail("--csv - is refused: standard output holds the report; name a file");
      o.csvFile = *file;
    } else if (name == "--plot") {
      const auto file = takeValue();
      if (!file || file->empty()) return fail("option --plot needs a file name");
      if (!EndsWithNoCase(*file, ".png") && !EndsWithNoCase(*file, ".svg"))
        return fail("--plot writes PNG or SVG: its file name must end in .png or .svg, not '" +
                    *file + "'");
      o.plotFile = *file;
    } else if (name == "--image") {
      const auto file = takeValue();
      if (!file || file->empty()) return fail("option --image needs an image file");
      o.imageFile = *file;
    } else if (name == "--sha256") {
      o.sha256 = true;
    } else if (name == "--speed") {
      const auto text = takeValue();
      if (!text) return fail("option --speed needs a speed in x, as 8 or 2.4");
      char* end = nullptr;
      const double x = std::strtod(text->c_str(), &end);
      if (text->empty() || end != text->c_str() + text->size() || !(x >= 0.1 && x <= 100))
        return fail("option --speed needs a speed in x from 0.1 to 100, not '" + *text + "'");
      o.speedX = x;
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
      // Standard output holds the report; a file called "-" is named ./-.
      if (*file == "-")
        return fail(
            "--record - is refused: standard output holds the report; name a file "
            "(./- for one called -)");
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
  if (o.mode == Options::Mode::Scan) {
    if (o.watch) return fail("--watch never starts a scan: it does not go with --scan");
    if (o.opc) return fail("--opc does not go with --scan");
    if (o.allDrives) return fail("--scan reads one drive: give --drive N");
    return parsed;
  }
  if (o.csvFile || o.plotFile || o.speedX || o.imageFile || o.sha256)
    return fail(std::string(o.csvFile     ? "--csv"
                            : o.plotFile  ? "--plot"
                            : o.speedX    ? "--speed"
                            : o.imageFile ? "--image"
                                          : "--sha256") +
                " needs --scan");
  // The window's scans are kept as the command line's are, unless --no-history.
  if (o.noHistory && o.mode != Options::Mode::Window) return fail("--no-history needs --scan");
  if (o.mode == Options::Mode::History) {
    if (o.opc || driveGiven || o.watch || o.emulateProfile || o.recordProfile || o.trace)
      return fail("--history lists the kept scans: it takes --json alone");
    return parsed;
  }
  if (o.mode == Options::Mode::Capabilities && (o.opc || o.watch))
    return fail(std::string(o.opc ? "--opc" : "--watch") + " does not go with --capabilities");
  if (o.mode == Options::Mode::Layout && (o.opc || o.watch))
    return fail(std::string(o.opc ? "--opc" : "--watch") + " does not go with --layout");
  if (o.mode != Options::Mode::Report && o.mode != Options::Mode::Capabilities &&
      o.mode != Options::Mode::Layout &&
      (o.opc || driveGiven || o.json))
    return fail(std::string(o.opc        ? "--opc"
                            : driveGiven ? "--drive"
                                         : "--json") +
                " needs --report");
  if (o.watch && driveGiven) return fail("--watch watches every drive; it takes no --drive");
  return parsed;
}

namespace {

constexpr const char* kUsageLine =
    "Usage: orvanta [--watch] [--emulate PROFILE] [--record FILE [--force]] [--trace]\n";

}  // namespace

std::string UsageText() {
  return std::string(kUsageLine) +
         "       orvanta --report [--json] [--opc] [--drive N|all | --watch]\n"
         "               [--emulate PROFILE] [--record FILE [--force]] [--trace]\n"
         "       orvanta --capabilities [--json] [--drive N|all] [--emulate PROFILE]\n"
         "               [--record FILE [--force]] [--trace]\n"
         "       orvanta --layout [--json] [--drive N|all] [--emulate PROFILE]\n"
         "               [--record FILE [--force]] [--trace]\n"
         "       orvanta --scan [--json] [--csv FILE] [--speed X] [--image FILE]\n"
         "               [--sha256] [--no-history] [--plot FILE.png|FILE.svg]\n"
         "               [--drive N] [--emulate PROFILE] [--record FILE [--force]]\n"
         "               [--trace]\n"
         "       orvanta --history [--json]\n"
         "       orvanta -h | --help | -V | --version\n"
         "\n"
         "Inspects the disc in an optical drive: for a CD-R or CD-RW the disc information\n"
         "and the ATIP data (speed class, media manufacturer, write strategy, powers);\n"
         "for DVD, BD and HD DVD media the kind of medium and, where its maker recorded\n"
         "them, its media IDs; and for every disc the highest write speed and space used.\n"
         "\n"
         "  --emulate PROFILE  run on the emulated bus of a profile (JSON) instead of the\n"
         "                     drives of this machine\n"
         "  --report           no window: scan, inspect drive list entry N as INFO does,\n"
         "                     and print the scan log, the drive list, the report and\n"
         "                     the state of the window on stdout\n"
         "  --capabilities     no window: what drive list entry N can do (INQUIRY, the\n"
         "                     feature list, page 2Ah, speeds, region), with or without a\n"
         "                     disc; nothing on the drive is changed. --json and --drive\n"
         "                     (below) apply too; the JSON's schema is\n"
         "                     /usr/share/orvanta/capabilities.schema.json\n"
         "  --layout           no window: what is on the disc in drive list entry N:\n"
         "                     sessions and tracks (state, how written, free space),\n"
         "                     the PMA of an open CD-R session, CD-Text, ISRCs and\n"
         "                     the MCN, volume names, disc IDs; nothing is written.\n"
         "                     --json and --drive apply too; the JSON's schema is\n"
         "                     /usr/share/orvanta/layout.schema.json\n"
         "  --scan             no window: read every block of the disc in drive list entry\n"
         "                     N and say whether it still reads: the speed curve against\n"
         "                     the drive's nominal one, unreadable, C2 and slow ranges,\n"
         "                     ranges unreadable by design, and a verdict (\"good\",\n"
         "                     \"degrading, copy it now\", \"data lost\"). SIGINT or\n"
         "                     SIGTERM stop it after the current command. --json: one\n"
         "                     document, schema /usr/share/orvanta/scan.schema.json\n"
         "  --csv FILE         (with --scan) write the measured and nominal curve to FILE\n"
         "  --plot FILE        (with --scan) draw the curves, the error map and verdict\n"
         "                     in FILE, a PNG or an SVG picture by its name's ending\n"
         "  --speed X          (with --scan) read at X (SET CD SPEED or SET STREAMING;\n"
         "                     needs write access to the device)\n"
         "  --image FILE       (with --scan) compare the blocks read with FILE, the disc's\n"
         "                     user data from block 0 (2048 bytes a block), per session\n"
         "  --sha256           (with --scan) SHA-256 of each session's blocks as read\n"
         "  --no-history       (with --scan, or in the window) keep no record of the scan;\n"
         "                     by default each scan is kept in\n"
         "                     $XDG_DATA_HOME/orvanta/history.sqlite and compared with\n"
         "                     the last scan of the same disc\n"
         "  --history          list the kept scans (with --json: one document)\n"
         "  --json             (with --report) print one JSON document instead: the scan,\n"
         "                     the commands sent with their bytes, every decoded value,\n"
         "                     the drive's write speeds, the report and the window; its\n"
         "                     schema is /usr/share/orvanta/report.schema.json\n"
         "  --opc              (with --report) tick \"OPC Enable\" before the inspection\n"
         "  --drive N          (with --report) inspect drive list entry N, from 0\n"
         "                     (default 0)\n"
         "  --drive all        (with --report) inspect every listed drive at once; the\n"
         "                     reports follow in drive list order (with --json: one list)\n"
         "  --watch            inspect each disc as it goes into a drive, drives plugged\n"
         "                     in later included; with --report one report per disc (with\n"
         "                     --json one document per line) until SIGINT or SIGTERM; in\n"
         "                     the window, a disc going into the selected drive runs INFO\n"
         "  --record FILE      when the run ends, write every answer of the bus to FILE,\n"
         "                     as a profile that --emulate replays (not \"-\": stdout holds\n"
         "                     the report; ./- is a file called -); with --scan the reads\n"
         "                     are kept as a medium model: its ranges, speed and tracks\n"
         "  --force            (with --record) overwrite FILE if it exists: a regular file\n"
         "                     keeps its mode, a link is written through; a device, FIFO\n"
         "                     or socket is refused\n"
         "  --trace            write one line per request to stderr\n"
         "  -h, --help         show this text\n"
         "  -V, --version      show the version\n"
         "\n"
         "Report mode exits with 0 when the inspection ran to the ATIP report, 1 when it\n"
         "stopped earlier or ended in an error, 2 for a bad command line or profile, 3\n"
         "when there is no drive list entry N; with --drive all the worst of the drives'\n"
         "statuses. --watch exits with 0 when stopped between inspections, 4 when it\n"
         "abandoned a running one (its drive released). Either mode exits with 2 when\n"
         "the --record file can't be written, and every mode with 5 when its output\n"
         "can't be written (a full disk): one line on stderr says why. --scan exits with\n"
         "0 for \"good\", 1 for any other verdict, 3 without entry N, 4 when cancelled\n"
         "(the drive released), 5 when the --csv or --plot file can't be written; a\n"
         "--plot name that ends in neither .png nor .svg is refused with 2.\n";
}

std::string UsageErrorText(const std::string& error) {
  return "orvanta: " + error + "\n" + kUsageLine + "Try 'orvanta --help' for more information.\n";
}

std::string VersionText() {
  return std::string("orvanta ") + ORV_VERSION;
}
