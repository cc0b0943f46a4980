// Output helpers: the checked stream buffer and the escaping of text for a terminal line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "base/Escape.h"
#include "base/StdStreams.h"

namespace {

TEST(FdOutBuf, PassesEverythingOnAndKeepsTheFirstFailure) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string text;
  for (int i = 0; i < 3000; ++i) text += std::to_string(i) + ' ';  // more than one buffer
  ASSERT_LT(text.size(), 60000u);                                  // and less than the pipe holds
  {
    base::FdOutBuf buffer(fds[1]);
    std::ostream out(&buffer);
    out << text << 'x' << std::flush;
    EXPECT_TRUE(out.good());
    EXPECT_EQ(buffer.error(), 0);
    EXPECT_TRUE(buffer.wrote());
  }
  ::close(fds[1]);
  std::string got;
  char chunk[4096];
  for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) got.append(chunk, n);
  ::close(fds[0]);
  EXPECT_EQ(got, text + 'x');

  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  {
    base::FdOutBuf buffer(full);
    std::ostream out(&buffer);
    out << "short" << std::flush;
    EXPECT_FALSE(out.good());
    EXPECT_EQ(buffer.error(), ENOSPC);
    out.clear();
    out << text;  // nothing more is taken
    EXPECT_FALSE(out.good());
  }
  ::close(full);

  base::FdOutBuf closed(-1);
  std::ostream nowhere(&closed);
  nowhere << "x" << std::flush;
  EXPECT_EQ(closed.error(), EBADF);
}

TEST(EscapeForTerminal, WritesControlAndMalformedBytesAsHex) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"plain ASCII ~", "plain ASCII ~"},
      {"R\xC3\xA9seau \xE2\x82\xAC \xF0\x9F\x92\xBF",
       "R\xC3\xA9seau \xE2\x82\xAC \xF0\x9F\x92\xBF"},
      {"a\x1B[2Jb", "a\\x1B[2Jb"},
      {"line\nend\r\t", "line\\x0Aend\\x0D\\x09"},
      {"del\x7F", "del\\x7F"},
      {"csi\x9B", "csi\\x9B"},  // a lone C1 byte
      {"c1\xC2\x9B"
       "2J",
       "c1\\xC2\\x9B2J"},                // U+009B, CSI to some terminals
      {"nbsp\xC2\xA0", "nbsp\xC2\xA0"},  // U+00A0 is printable
      {"overlong\xC0\xAF", "overlong\\xC0\\xAF"},
      {"cut\xE2\x82", "cut\\xE2\\x82"},
      {"surrogate\xED\xA0\x80", "surrogate\\xED\\xA0\\x80"},
      {"above\xF4\x90\x80\x80", "above\\xF4\\x90\\x80\\x80"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"back\\slash", "back\\slash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(base::EscapeForTerminal(c.text), c.shown);
  }
}

}  // namespace
