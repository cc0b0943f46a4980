#include "aspi/SgPassThrough.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace aspi {

namespace {
// Room for the longest sense the kernel passes on (SCSI_SENSE_BUFFERSIZE).
constexpr std::size_t kSenseRoom = 96;
}  // namespace

int LinuxPassThrough::Open(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd >= 0 ? fd : -errno;
}

void LinuxPassThrough::Close(int fd) {
  ::close(fd);
}

PassThroughResult LinuxPassThrough::Execute(int fd, const PassThroughRequest& request) {
  std::uint8_t cdb[16] = {};
  std::uint8_t sense[kSenseRoom] = {};
  PassThroughResult result;
  if (request.cdb.empty() || request.cdb.size() > sizeof cdb) {
    result.sysError = EINVAL;
    return result;
  }
  std::copy(request.cdb.begin(), request.cdb.end(), cdb);

  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.cmdp = cdb;
  io.cmd_len = static_cast<unsigned char>(request.cdb.size());
  io.sbp = sense;
  io.mx_sb_len = sizeof sense;
  io.timeout = request.timeoutSeconds * 1000u;  // milliseconds
  io.dxfer_direction = SG_DXFER_NONE;
  if (!request.data.empty() && request.direction != DataDirection::kNone) {
    io.dxferp = request.data.data();
    io.dxfer_len = static_cast<unsigned>(request.data.size());
    io.dxfer_direction =
        request.direction == DataDirection::kToDevice ? SG_DXFER_TO_DEV : SG_DXFER_FROM_DEV;
  }

  // The ioctl returns when the command has ended, failed or timed out. It is not sent again after
  // an interruption (EINTR): the command may be running on the drive already.
  if (::ioctl(fd, SG_IO, &io) < 0) {
    result.sysError = errno;
    return result;
  }
  result.scsiStatus = io.status;
  result.hostStatus = io.host_status;
  result.driverStatus = io.driver_status;
  result.residual = io.resid;
  const std::size_t senseLen = std::min<std::size_t>(io.sb_len_wr, sizeof sense);
  result.sense.assign(sense, sense + senseLen);
  return result;
}

}  // namespace aspi
