// orvanta-vdrive: a virtual recorder in the kernel. Attaches an Orvanta profile as a SCSI drive
// that the kernel's sr and sg drivers bind to (TCMU backstore on the tcm_loop fabric), answers
// its commands from the profile, and opens and closes its tray.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "aspi/Emulated.h"
#include "vdrive/Drive.h"
#include "vdrive/Kernel.h"
#include "vdrive/Ring.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr unsigned kDefaultTimeout = 3;  // seconds the kernel waits for an answer
constexpr unsigned kMaxDrives = 64;

const char kUsage[] =
    "usage: orvanta-vdrive attach PROFILE [--timeout SECONDS]\n"
    "       orvanta-vdrive eject [--drive N]\n"
    "       orvanta-vdrive load [PROFILE] [--drive N]\n"
    "       orvanta-vdrive detach [--drive N]\n"
    "       orvanta-vdrive list\n"
    "       orvanta-vdrive --help | --version\n";

const char kHelp[] =
    "\n"
    "Turns an Orvanta profile (a recorded drive, or a sample) into a CD/DVD/BD\n"
    "drive in the Linux kernel that answers every command from the profile: the\n"
    "sr and sg drivers bind to it, so any program sees it as /dev/srN and /dev/sgN.\n"
    "\n"
    "  attach PROFILE     add a drive with PROFILE's disc; prints \"drive N: SR SG\"\n"
    "    --timeout S      how long the kernel waits for an answer (default 3 seconds)\n"
    "  eject              open the tray (no medium until load)\n"
    "  load [PROFILE]     close the tray on PROFILE's disc (or the same one again)\n"
    "  detach             remove the drive, leaving nothing behind in the kernel\n"
    "  list               one line per attached drive: number, nodes, tray, profile\n"
    "  --drive N          the drive to act on; without it, the only one attached\n"
    "                     (detach: every drive)\n"
    "\n"
    "attach, eject, load and detach need root. attach needs the kernel modules\n"
    "target_core_user (the TCMU backstore) and tcm_loop (the loopback SCSI fabric),\n"
    "which it loads with modprobe, and configfs at /sys/kernel/config, which it\n"
    "mounts.\n"
    "Each drive's state (pid, control socket, profile, nodes, log) is kept in\n"
    "/run/orvanta-vdrive/N/.\n"
    "\n"
    "Exit status: 0 done; 1 refused (no root, no module, no such drive, a kernel\n"
    "error); 2 a usage or profile error. See orvanta-vdrive(8).\n";

// A usage error: the synopsis on stderr, exit status 2.
int Usage(const std::string& why = {}) {
  if (!why.empty()) std::cerr << "orvanta-vdrive: " << why << "\n";
  std::cerr << kUsage << "Try 'orvanta-vdrive --help' for more information.\n";
  return 2;
}

// The usage error for the first of `args` past the `allowed` ones a command takes.
int Unexpected(const std::vector<std::string>& args, std::size_t allowed) {
  const std::string& extra = args.at(allowed);
  return Usage((extra.rfind('-', 0) == 0 ? "unknown option " : "unexpected argument ") + extra);
}

fs::path StateRoot() {
  if (const char* dir = std::getenv("ORVANTA_VDRIVE_RUN")) return dir;
  return "/run/orvanta-vdrive";
}
fs::path StateDir(unsigned n) {
  return StateRoot() / std::to_string(n);
}

int Refuse(const std::string& line) {
  std::cerr << "orvanta-vdrive: " << line << "\n";
  return 1;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text << "\n";
}

std::vector<unsigned> Attached() {
  std::vector<unsigned> drives;
  for (unsigned n = 0; n < kMaxDrives; ++n)
    if (fs::exists(StateDir(n))) drives.push_back(n);
  return drives;
}

// ---- the handler ----------------------------------------------------------------------------

volatile sig_atomic_t stopping = 0;
void OnStop(int) {
  stopping = 1;
}

class Handler {
 public:
  Handler(vdrive::VirtualDrive drive, std::span<std::uint8_t> map, int uio, int control)
      : drive_(std::move(drive)), map_(map), uio_(uio), control_(control) {}

  void Run() {
    Service();  // a kick that came before the open is not delivered
    while (!stopping) {
      pollfd fds[2] = {{uio_, POLLIN, 0}, {control_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[0].revents & POLLIN) {
        std::uint32_t count;
        if (::read(uio_, &count, sizeof count) != sizeof count && errno != EINTR) break;
        Service();
      }
      if (fds[1].revents & POLLIN) Control();
    }
  }

 private:
  void Service() {
    const auto pass = vdrive::ServiceRing(
        map_, [this](const vdrive::RingCommand& c) { return drive_.Execute(c); });
    if (pass.commands + pass.skipped > 0) {
      lastCommand_ = std::chrono::steady_clock::now();
      const std::uint32_t kick = 0;
      (void)!::write(uio_, &kick, sizeof kick);
    }
  }

  void Control() {
    const int client = ::accept4(control_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    timeval tv{2, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string request;
    char c;
    while (request.size() < 4096 && ::read(client, &c, 1) == 1 && c != '\n') request += c;
    std::string reply = "ok";
    try {
      if (request == "eject") {
        drive_.Eject();
      } else if (request == "load") {
        drive_.Load(std::nullopt);
      } else if (request.rfind("load ", 0) == 0) {
        const std::string path = request.substr(5);
        drive_.Load(aspi::LoadProfile(path), path);
      } else if (request == "idle") {
        reply = "ok " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - lastCommand_)
                                           .count());
      } else if (request == "restart") {
        drive_.Restart();
      } else if (request == "state") {
        reply = std::string("ok ") + (drive_.TrayOpen() ? "open " : "closed ") + drive_.Source();
      } else {
        reply = "error: unknown request \"" + request + "\"";
      }
    } catch (const std::exception& e) {
      reply = std::string("error: ") + e.what();
    }
    reply += "\n";
    (void)!::write(client, reply.data(), reply.size());
    ::close(client);
  }

  vdrive::VirtualDrive drive_;
  std::span<std::uint8_t> map_;
  int uio_;
  int control_;
  std::chrono::steady_clock::time_point lastCommand_ = std::chrono::steady_clock::now();
};

int Listen(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, 4) != 0)
    throw std::runtime_error("cannot listen on " + path.string() + ": " + std::strerror(errno));
  return fd;
}

// Sends one request to drive n's handler; the reply's line, or "error: ..." when none came.
std::string Ask(unsigned n, const std::string& request) {
  const fs::path path = StateDir(n) / "control";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (fd >= 0) ::close(fd);
    return "error: drive " + std::to_string(n) + " does not answer (its handler is gone)";
  }
  const std::string line = request + "\n";
  (void)!::write(fd, line.data(), line.size());
  std::string reply;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') reply += c;
  ::close(fd);
  return reply.empty() ? "error: drive " + std::to_string(n) + " gave no answer" : reply;
}

// ---- detach ---------------------------------------------------------------------------------

// Whether the handler has ended: no such process, or one that has exited and waits to be reaped
// (its parent, attach, is gone; an init that reaps late leaves it a zombie meanwhile).
bool Gone(pid_t pid) {
  if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

void Remove(unsigned n) {
  const vdrive::Kernel kernel;
  const vdrive::DriveNames names(n);
  // The SCSI device goes first, while the handler still answers what the kernel sends it then.
  kernel.UnlinkLun(names);
  const pid_t pid = static_cast<pid_t>(std::atol(ReadFile(StateDir(n) / "pid").c_str()));
  if (pid > 0 && !Gone(pid)) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100 && !Gone(pid); ++i) std::this_thread::sleep_for(20ms);
    if (!Gone(pid)) ::kill(pid, SIGKILL);
    for (int i = 0; i < 100 && !Gone(pid); ++i) std::this_thread::sleep_for(20ms);
  }
  kernel.RemoveBackstore(names);
  std::error_code ec;
  fs::remove_all(StateDir(n), ec);
}

constexpr const char* kDriveNeedsANumber = "--drive needs a number";

std::optional<unsigned> DriveOption(std::vector<std::string>& args, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--drive") continue;
    if (i + 1 >= args.size()) {
      error = kDriveNeedsANumber;
      return std::nullopt;
    }
    const std::string v = args[i + 1];
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 3) {
      error = kDriveNeedsANumber;
      return std::nullopt;
    }
    return static_cast<unsigned>(std::stoul(v));
  }
  return std::nullopt;
}

// The drive a command acts on: --drive N, or the only one attached.
std::optional<unsigned> OneDrive(std::vector<std::string>& args, std::string& error) {
  auto n = DriveOption(args, error);
  if (!error.empty()) return std::nullopt;
  if (n) {
    if (!fs::exists(StateDir(*n))) error = "no virtual drive " + std::to_string(*n) + " attached";
    return n;
  }
  const auto drives = Attached();
  if (drives.empty()) error = "no virtual drive attached";
  if (drives.size() > 1) error = "several virtual drives attached: name one with --drive N";
  return drives.size() == 1 ? std::optional<unsigned>(drives[0]) : std::nullopt;
}

// ---- attach ---------------------------------------------------------------------------------

int Attach(std::vector<std::string> args) {
  unsigned timeout = kDefaultTimeout;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--timeout") continue;
    if (i + 1 >= args.size() || args[i + 1].find_first_not_of("0123456789") != std::string::npos ||
        args[i + 1].empty() || args[i + 1].size() > 4 || std::stoul(args[i + 1]) == 0) {
      return Usage("--timeout needs a number of seconds, 1 or more");
    }
    timeout = static_cast<unsigned>(std::stoul(args[i + 1]));
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    break;
  }
  if (args.empty()) return Usage("attach needs a profile");
  if (args.size() > 1) return Unexpected(args, 1);
  const std::string profile = fs::absolute(args[0]).string();
  try {
    vdrive::VirtualDrive check(aspi::LoadProfile(profile), profile, "");
  } catch (const aspi::ProfileError& e) {
    std::cerr << "orvanta-vdrive: " << e.what() << "\n";
    return 2;
  }
  if (::geteuid() != 0) return Refuse("attaching a drive needs root");
  const vdrive::Kernel kernel;
  if (const std::string why = kernel.Ready(true); !why.empty()) return Refuse(why);

  unsigned n = 0;
  while (n < kMaxDrives && (fs::exists(StateDir(n)) || kernel.Exists(vdrive::DriveNames(n)))) ++n;
  if (n == kMaxDrives) return Refuse("no free drive number");
  const vdrive::DriveNames names(n);
  std::error_code ec;
  fs::create_directories(StateDir(n), ec);
  if (ec) return Refuse("cannot create " + StateDir(n).string() + ": " + ec.message());
  WriteFile(StateDir(n) / "profile", profile);

  int ready[2];
  try {
    const std::string uio = kernel.CreateBackstore(names, timeout);
    const std::uint64_t size = kernel.MapSize(uio);
    const int uioFd = ::open((kernel.roots().dev / uio).c_str(), O_RDWR | O_CLOEXEC);
    if (uioFd < 0)
      throw std::runtime_error("cannot open /dev/" + uio + ": " + std::strerror(errno));
    void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, uioFd, 0);
    if (size == 0 || map == MAP_FAILED)
      throw std::runtime_error("cannot map /dev/" + uio + ": " + std::strerror(errno));
    const int control = Listen(StateDir(n) / "control");
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot fork");
    if (pid == 0) {
      ::setsid();
      ::close(ready[0]);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      const int log = ::open((StateDir(n) / "log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(log >= 0 ? log : null, 2);
      struct sigaction sa {};
      sa.sa_handler = OnStop;
      ::sigaction(SIGTERM, &sa, nullptr);
      ::sigaction(SIGINT, &sa, nullptr);
      ::signal(SIGHUP, SIG_IGN);
      ::signal(SIGPIPE, SIG_IGN);
      try {
        vdrive::VirtualDrive own(aspi::LoadProfile(profile), profile,
                                 "ORVANTA" + std::to_string(n));
        Handler handler(std::move(own), {static_cast<std::uint8_t*>(map), size}, uioFd, control);
        (void)!::write(ready[1], "r", 1);
        ::close(ready[1]);
        handler.Run();
      } catch (const std::exception& e) {
        std::cerr << "orvanta-vdrive: " << e.what() << "\n";
        ::_exit(1);
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(control);
    ::munmap(map, size);
    ::close(uioFd);
    WriteFile(StateDir(n) / "pid", std::to_string(pid));
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1) throw std::runtime_error("the handler did not start");
    ::close(ready[0]);

    const std::string address = kernel.LinkLun(names);
    const auto nodes = kernel.Nodes(address, 30s);
    if (!nodes) throw std::runtime_error("the kernel made no sr and sg nodes for " + address);
    // The kernel's own commands while attaching have used up answers: once it is quiet, the
    // profile's answer lists start from the beginning for the programs that use the drive.
    for (int i = 0; i < 100; ++i) {
      const std::string idle = Ask(n, "idle");
      if (idle.rfind("ok ", 0) != 0 || std::stol(idle.substr(3)) >= 300) break;
      std::this_thread::sleep_for(100ms);
    }
    Ask(n, "restart");
    WriteFile(StateDir(n) / "sr", nodes->first);
    WriteFile(StateDir(n) / "sg", nodes->second);
    std::cout << "drive " << n << ": " << nodes->first << " " << nodes->second << "\n";
    return 0;
  } catch (const std::exception& e) {
    Remove(n);
    return Refuse(e.what());
  }
}

int Detach(std::vector<std::string> args) {
  std::string error;
  const auto n = DriveOption(args, error);
  if (!error.empty()) return Usage(error);
  if (!args.empty()) return Unexpected(args, 0);
  if (::geteuid() != 0) return Refuse("detaching a drive needs root");
  if (n && !fs::exists(StateDir(*n)))
    return Refuse("no virtual drive " + std::to_string(*n) + " attached");
  for (const unsigned d : n ? std::vector<unsigned>{*n} : Attached()) Remove(d);
  return 0;
}

int Tray(const std::string& verb, std::vector<std::string> args) {
  std::string error;
  const auto n = OneDrive(args, error);
  if (error == kDriveNeedsANumber) return Usage(error);
  if (const std::size_t allowed = verb == "load" ? 1 : 0; args.size() > allowed)
    return Unexpected(args, allowed);
  if (!error.empty()) return Refuse(error);
  std::string request = verb;
  if (verb == "load" && args.size() == 1) request += " " + fs::absolute(args[0]).string();
  const std::string reply = Ask(*n, request);
  if (reply.rfind("ok", 0) != 0) return Refuse(reply.substr(reply.find(' ') + 1));
  if (verb == "load" && args.size() == 1) WriteFile(StateDir(*n) / "profile", request.substr(5));
  return 0;
}

int List(const std::vector<std::string>& args) {
  if (!args.empty()) return Unexpected(args, 0);
  for (const unsigned n : Attached()) {
    const std::string state = Ask(n, "state");
    std::cout << "drive " << n << ": " << ReadFile(StateDir(n) / "sr") << " "
              << ReadFile(StateDir(n) / "sg") << " "
              << (state.rfind("ok ", 0) == 0 ? state.substr(3) : state) << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage << kHelp;
    return 0;
  }
  if (args[0] == "--version" || args[0] == "-V") {
    std::cout << "orvanta-vdrive " ORV_VERSION "\n";
    return 0;
  }
  const std::string verb = args[0];
  args.erase(args.begin());
  if (verb == "attach") return Attach(args);
  if (verb == "detach") return Detach(args);
  if (verb == "eject" || verb == "load") return Tray(verb, args);
  if (verb == "list") return List(args);
  return Usage(verb.rfind('-', 0) == 0 ? "unknown option " + verb : "unknown command " + verb);
}
