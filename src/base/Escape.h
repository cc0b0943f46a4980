// Text from outside (a profile's bytes, a file name) made safe for a terminal line.
#pragma once

#include <string>
#include <string_view>

namespace base {

// `text` (meant to be UTF-8) with every byte that could steer a terminal or is no UTF-8 written
// as \xNN, as the text report writes control bytes: the C0 controls and 7Fh (a line end too, so
// the text stays one line), the C1 controls U+0080 to U+009F as their two bytes (\xC2\x9B: some
// terminals take U+009B for CSI), and each byte of a malformed, overlong or truncated sequence
// (a lone 9Bh is CSI to an 8-bit terminal). Well-formed printable UTF-8 is left as it is.
std::string EscapeForTerminal(std::string_view text);

}  // namespace base
