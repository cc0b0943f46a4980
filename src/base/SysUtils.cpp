#include "base/SysUtils.h"

#include <charconv>
#include <stdexcept>

namespace base {

std::string IntToStr(std::int64_t value) {
  return std::to_string(value);
}

std::string Format(std::string_view format, std::initializer_list<std::int64_t> args) {
  std::string out;
  out.reserve(format.size() + 8 * args.size());
  auto arg = args.begin();
  std::size_t i = 0;
  while (i < format.size()) {
    const std::size_t percent = format.find('%', i);
    out.append(format.substr(i, percent == std::string_view::npos ? percent : percent - i));
    if (percent == std::string_view::npos) break;
    i = percent;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      i += 2;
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
    char digits[24];
    const auto [end, error] = std::to_chars(
        digits, digits + sizeof digits,
        v < 0 ? -static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
    const auto length = static_cast<std::size_t>(end - digits);
    if (v < 0) out += '-';
    if (length < precision) out.append(precision - length, '0');
    out.append(digits, length);
    i = j + 1;
  }
  if (arg != args.end()) throw std::invalid_argument("too many format arguments");
  return out;
}

}  // namespace base
