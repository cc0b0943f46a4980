// The run-time pieces every layer uses: the exception kinds the application's error box shows,
// range checks, and number-to-text conversion. No Qt.
//
// Texts are byte strings of 8-bit characters (ISO-8859-1), as the drives and the window use them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace base {

// The base of every error the application's error box shows; what() is the box's message.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value outside the bounds that the code tests (a one-byte field, a buffer index).
class ERangeError : public Exception {
 public:
  ERangeError() : Exception("Range check error") {}
};

// A text that is no number.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// An operation a control refuses (the gauge's maximum below its minimum).
class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

// Throws ERangeError unless lo <= value <= hi.
template <typename T, typename U>
constexpr void RangeCheck(T value, U lo, U hi) {
  if (value < lo || value > hi) throw ERangeError();
}

std::string IntToStr(std::int64_t value);

// printf-style formatting restricted to integers: "%d", "%.Nd" (at least N digits; a longer
// number keeps all its digits) and "%%". Every other text is copied as it stands. Throws
// std::invalid_argument when the format and the argument count disagree.
std::string Format(std::string_view format, std::initializer_list<std::int64_t> args);

}  // namespace base
