#include "base/SysUtils.h"

#include <stdexcept>

namespace base {

std::string IntToStr(std::int64_t value) {
  return std::to_string(value);
}

std::string Format(std::string_view format, std::initializer_list<std::int64_t> args) {
  std::string out;
  auto arg = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::size_t precision = 0;
    if (j < format.size() && format[j] == '.') {
      ++j;
      while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
        precision = precision * 10 + static_cast<std::size_t>(format[j] - '0');
        ++j;
      }
    }
    if (j >= format.size() || format[j] != 'd') throw std::invalid_argument("unsupported format");
    if (arg == args.end()) throw std::invalid_argument("too few format arguments");
    const std::int64_t v = *arg++;
    std::string digits =
        std::to_string(v < 0 ? -static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
    if (digits.size() < precision) digits.insert(0, precision - digits.size(), '0');
    if (v < 0) out += '-';
    out += digits;
    i = j;
  }
  if (arg != args.end()) throw std::invalid_argument("too many format arguments");
  return out;
}

}  // namespace base
