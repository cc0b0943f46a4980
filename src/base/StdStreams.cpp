#include "base/StdStreams.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace base {

FdOutBuf::FdOutBuf(int fd) : fd_(fd) {
  setp(buffer_, buffer_ + kSize);
}

FdOutBuf::~FdOutBuf() {
  Drain();
}

bool FdOutBuf::Drain() {
  const char* p = pbase();
  std::size_t left = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_, buffer_ + kSize);
  if (error_ != 0) return false;
  while (left > 0) {
    wrote_ = true;
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    if (n == 0) {  // no progress: a device that takes nothing more
      error_ = ENOSPC;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

FdOutBuf::int_type FdOutBuf::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize FdOutBuf::xsputn(const char* s, std::streamsize n) {
  if (error_ != 0) return 0;
  std::streamsize done = 0;
  while (done < n) {
    if (pptr() == epptr() && !Drain()) return done;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize part = std::min(room, n - done);
    std::memcpy(pptr(), s + done, static_cast<std::size_t>(part));
    pbump(static_cast<int>(part));
    done += part;
  }
  return done;
}

int FdOutBuf::sync() {
  return Drain() ? 0 : -1;
}

CheckedStdStreams::CheckedStdStreams()
    : out_(STDOUT_FILENO),
      err_(STDERR_FILENO),
      oldOut_(std::cout.rdbuf(&out_)),
      oldErr_(std::cerr.rdbuf(&err_)) {}

CheckedStdStreams::~CheckedStdStreams() {
  std::cout.rdbuf(oldOut_);
  std::cerr.rdbuf(oldErr_);
}

int CheckedStdStreams::Finish(int status, std::string_view program) {
  std::cout.flush();
  std::fflush(stdout);  // nothing should be there; whatever is, goes out before the close
  int outError = out_.error();
  if (outError == 0 && std::ferror(stdout)) outError = EIO;
  // The close reports what a file system kept back until then (NFS, for one).
  if (::close(STDOUT_FILENO) != 0 && outError == 0 && (errno != EBADF || out_.wrote()))
    outError = errno;
  if (outError != 0) {
    std::cerr << program << ": write error: " << std::strerror(outError) << '\n';
    status = kWriteErrorStatus;
  }
  std::cerr.flush();
  std::fflush(stderr);
  if (err_.error() != 0 || std::ferror(stderr)) status = kWriteErrorStatus;
  return status;
}

}  // namespace base
