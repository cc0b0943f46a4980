// The program's standard output and error, checked: a write that failed (a full disk, /dev/full,
// a closed descriptor) must not let the run end as a success. Output that went missing ends the
// program with its own exit status and one line on standard error that says why.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string_view>

namespace base {

// The exit status of a run whose output could not be written (0 to 4 have their meanings).
inline constexpr int kWriteErrorStatus = 5;

// A stream buffer that writes to a file descriptor with write(2) and keeps the errno of the first
// write that failed. After a failure it accepts nothing more (the stream goes bad), so the rest of
// a report is not written with a hole in it. It gathers up to 8 KiB between writes.
class FdOutBuf : public std::streambuf {
 public:
  explicit FdOutBuf(int fd);
  ~FdOutBuf() override;
  FdOutBuf(const FdOutBuf&) = delete;
  FdOutBuf& operator=(const FdOutBuf&) = delete;

  // 0, or the errno of the first failed write.
  int error() const { return error_; }
  // Whether anything was handed to write(2).
  bool wrote() const { return wrote_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool Drain();

  int fd_;
  int error_ = 0;
  bool wrote_ = false;
  static constexpr std::size_t kSize = 8192;
  char buffer_[kSize];
};

// For its life, std::cout writes to descriptor 1 and std::cerr to descriptor 2 through FdOutBufs.
// std::cerr stays tied to std::cout, so what goes to standard error in between stays in order.
// Make one at the start of main and end main with Finish().
class CheckedStdStreams {
 public:
  CheckedStdStreams();
  ~CheckedStdStreams();  // gives the streams their own buffers back
  CheckedStdStreams(const CheckedStdStreams&) = delete;
  CheckedStdStreams& operator=(const CheckedStdStreams&) = delete;

  // Flushes both streams and closes standard output. Returns `status` when everything went out;
  // otherwise kWriteErrorStatus, after "<program>: write error: <reason>" on standard error for a
  // failure on standard output (standard error itself can only fail silently). A descriptor 1
  // that was closed from the start counts as a failure only when something was written to it.
  int Finish(int status, std::string_view program);

 private:
  FdOutBuf out_;
  FdOutBuf err_;
  std::streambuf* oldOut_;
  std::streambuf* oldErr_;
};

}  // namespace base
