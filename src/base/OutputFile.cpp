#include "base/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace base {
namespace {

std::string KindName(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

int CloseWith(int fd, int error) {
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

std::string NotARegularFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};  // nothing there (or a dangling link)
  return S_ISREG(st.st_mode) ? std::string() : KindName(st.st_mode);
}

int OverwriteFile(const std::string& path, std::string_view text) {
  // O_NONBLOCK: a FIFO without a reader must not hang the open (it is refused below anyway).
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return CloseWith(fd, errno);
  if (!S_ISREG(st.st_mode)) return CloseWith(fd, EINVAL);
  const auto size = static_cast<off_t>(text.size());
  if (size > st.st_size && ::fallocate(fd, 0, 0, size) != 0) {
    const int error = errno;
    if (error != EOPNOTSUPP && error != ENOSYS && error != EINVAL) {
      // Whatever the failed call took beyond the old end is given back; the contents are whole.
      (void)::ftruncate(fd, st.st_size);
      return CloseWith(fd, error);
    }
  }
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n =
        ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return CloseWith(fd, errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::ftruncate(fd, size) != 0) return CloseWith(fd, errno);
  if (::fsync(fd) != 0) return CloseWith(fd, errno);
  return CloseWith(fd, 0);
}

}  // namespace base
