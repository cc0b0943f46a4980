#include "vdrive/Kernel.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vdrive {
namespace fs = std::filesystem;
namespace {

std::string ReadFirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Writes `text` to a configfs attribute in one write, as the kernel wants it.
void WriteAttribute(const fs::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
  const ssize_t n = ::write(fd, text.data(), text.size());
  const int error = errno;
  ::close(fd);
  if (n != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("the kernel refused \"" + text + "\" in " + path.string() + ": " +
                             std::strerror(error));
}

void MakeDir(const fs::path& path) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
    throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
}

bool RunQuietly(const char* program, const char* argument) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execlp(program, program, argument, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Mounted(const std::string& type, const fs::path& where) {
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, fstype;
  while (mounts >> device >> point >> fstype) {
    if (fstype == type && point == where.string()) return true;
    mounts.ignore(4096, '\n');
  }
  return false;
}

}  // namespace

DriveNames::DriveNames(unsigned n)
    : number(n),
      hba("user_" + std::to_string(n)),
      device("orvanta" + std::to_string(n)),
      wwn([n] {
        char b[32];
        std::snprintf(b, sizeof b, "naa.50014050a%07x", n);
        return std::string(b);
      }()),
      nexus([n] {
        char b[32];
        std::snprintf(b, sizeof b, "naa.50014050b%07x", n);
        return std::string(b);
      }()) {}

std::string Kernel::Ready(bool prepare) const {
  const fs::path sysModule = roots_.sysfs / "module";
  const bool rootFs = roots_.configfs == "/sys/kernel/config";
  if (prepare && rootFs && !Mounted("configfs", roots_.configfs) &&
      fs::is_directory(roots_.configfs))
    ::mount("configfs", roots_.configfs.c_str(), "configfs", 0, nullptr);
  if (!fs::is_directory(roots_.configfs) || (rootFs && !Mounted("configfs", roots_.configfs)))
    return "configfs is not mounted at " + roots_.configfs.string() +
           " (a kernel without CONFIG_CONFIGFS_FS?)";
  for (const char* module : {"target_core_user", "tcm_loop"}) {
    if (fs::exists(sysModule / module)) continue;
    if (prepare) RunQuietly("modprobe", module);
    if (!fs::exists(sysModule / module))
      return std::string("the kernel module ") + module +
             " is not loaded and modprobe could not load it";
  }
  if (!fs::is_directory(Target() / "core"))
    return "no target subsystem in configfs (" + (Target() / "core").string() + ")";
  return {};
}

bool Kernel::Exists(const DriveNames& names) const {
  return fs::exists(Target() / "core" / names.hba) || fs::exists(Target() / "loopback" / names.wwn);
}

std::string Kernel::FindUio(const DriveNames& names) const {
  const std::string suffix = "/" + names.device + "/orvanta/" + std::to_string(names.number);
  const fs::path dir = roots_.sysfs / "class" / "uio";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = ReadFirstLine(entry.path() / "name");
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      return entry.path().filename().string();
  }
  return {};
}

std::uint64_t Kernel::MapSize(const std::string& uio) const {
  const std::string text =
      ReadFirstLine(roots_.sysfs / "class" / "uio" / uio / "maps" / "map0" / "size");
  return text.empty() ? 0 : std::stoull(text, nullptr, 0);
}

std::string Kernel::CreateBackstore(const DriveNames& names, unsigned timeoutSeconds) const {
  const fs::path hba = Target() / "core" / names.hba;
  const fs::path dev = hba / names.device;
  MakeDir(hba);
  MakeDir(dev);
  WriteAttribute(dev / "control", "dev_config=orvanta/" + std::to_string(names.number));
  WriteAttribute(dev / "control", "dev_size=1048576");
  WriteAttribute(dev / "enable", "1");
  // How long the kernel waits for an answer before it fails the command: a handler that died
  // holds the kernel's commands no longer than this.
  WriteAttribute(dev / "attrib" / "cmd_time_out", std::to_string(timeoutSeconds));
  for (int i = 0; i < 100; ++i) {
    if (std::string uio = FindUio(names); !uio.empty()) return uio;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("the kernel made no uio device for " + dev.string());
}

std::string Kernel::LinkLun(const DriveNames& names) const {
  const fs::path wwn = Target() / "loopback" / names.wwn;
  const fs::path tpg = wwn / "tpgt_1";
  const fs::path lun = tpg / "lun" / "lun_0";
  MakeDir(Target() / "loopback");
  MakeDir(wwn);
  MakeDir(tpg);
  MakeDir(lun);
  WriteAttribute(tpg / "nexus", names.nexus);
  const fs::path dev = Target() / "core" / names.hba / names.device;
  if (::symlink(dev.c_str(), (lun / names.device).c_str()) != 0)
    throw std::runtime_error("cannot link " + dev.string() +
                             " as the LUN: " + std::strerror(errno));
  // "H:0:T" of the loopback host and target.
  const std::string address = ReadFirstLine(tpg / "address");
  if (address.empty()) throw std::runtime_error("no SCSI address in " + (tpg / "address").string());
  return address + ":0";
}

std::optional<std::pair<std::string, std::string>> Kernel::Nodes(
    const std::string& address, std::chrono::milliseconds wait) const {
  const fs::path device = roots_.sysfs / "bus" / "scsi" / "devices" / address;
  const auto end = std::chrono::steady_clock::now() + wait;
  while (true) {
    std::string sr, sg;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(device / "block", ec)) sr = e.path().filename();
    for (const auto& e : fs::directory_iterator(device / "scsi_generic", ec))
      sg = e.path().filename();
    if (!sr.empty() && !sg.empty() && fs::exists(roots_.dev / sr) && fs::exists(roots_.dev / sg))
      return std::make_pair((roots_.dev / sr).string(), (roots_.dev / sg).string());
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void Kernel::UnlinkLun(const DriveNames& names) const {
  const fs::path wwn = Target() / "loopback" / names.wwn;
  const fs::path tpg = wwn / "tpgt_1";
  const fs::path lun = tpg / "lun" / "lun_0";
  ::unlink((lun / names.device).c_str());
  ::rmdir(lun.c_str());
  if (fs::exists(tpg / "nexus")) {
    // Writing NULL drops the nexus, and with it the SCSI host.
    const int fd = ::open((tpg / "nexus").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      (void)!::write(fd, "NULL", 4);
      ::close(fd);
    }
  }
  ::rmdir(tpg.c_str());
  ::rmdir(wwn.c_str());
  // The fabric's folder holds the tcm_loop module; it goes with its last target (a folder with
  // targets in it stays).
  ::rmdir((Target() / "loopback").c_str());
}

void Kernel::RemoveBackstore(const DriveNames& names) const {
  const fs::path hba = Target() / "core" / names.hba;
  ::rmdir((hba / names.device).c_str());
  ::rmdir(hba.c_str());
}

}  // namespace vdrive
