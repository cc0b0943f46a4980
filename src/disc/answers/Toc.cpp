#include "disc/answers/Toc.h"

namespace {

// The descriptors of `size` bytes after a 4-byte header: as many as both the arrived bytes and
// the answer's length cover, and a line for each way the answer falls short.
struct Span {
  std::optional<std::uint16_t> length;
  std::size_t count = 0;
  std::vector<std::string> problems;
};
Span Descriptors(Answer got, std::size_t size, const char* what) {
  Span s;
  const Fields f = Fields::TwoByteLength(got);
  if (got.size() < 2) {
    s.problems.push_back(std::string(what) + ": the answer's length did not arrive.");
    return s;
  }
  s.length = Be16(got, 0);
  const std::size_t declared = 2u + *s.length;
  if (declared < 4) {
    s.problems.push_back(std::string(what) + ": the length (" + std::to_string(*s.length) +
                         ") does not cover the header.");
    return s;
  }
  const std::size_t body = declared - 4;
  if (body % size != 0)
    s.problems.push_back(std::string(what) + ": the length (" + std::to_string(*s.length) +
                         ") leaves " + std::to_string(body % size) +
                         " bytes that make no whole descriptor; they are left out.");
  const std::size_t announced = body / size;
  s.count = f.size() < 4 ? 0 : (f.size() - 4) / size;
  if (s.count < announced)
    s.problems.push_back(std::string(what) + ": the length announces " +
                         std::to_string(announced) + " descriptors, " + std::to_string(s.count) +
                         " arrived.");
  return s;
}

Msf MsfAt(Answer a, std::size_t i) {
  return Msf{AnswerByte(a, i), AnswerByte(a, i + 1), AnswerByte(a, i + 2)};
}

}  // namespace

std::int32_t MsfToLba(const Msf& msf) {
  const std::int32_t frames = (msf.minute * 60 + msf.second) * 75 + msf.frame;
  return msf.minute >= 90 ? frames - 450150 : frames - 150;
}

Msf LbaToMsf(std::int32_t lba) {
  // The lead-in's addresses lie at 90:00:00 and up.
  const std::int32_t frames = lba < -150 ? lba + 450150 : lba + 150;
  const auto minute = static_cast<std::uint8_t>(frames / (60 * 75));
  const auto second = static_cast<std::uint8_t>(frames / 75 % 60);
  const auto frame = static_cast<std::uint8_t>(frames % 75);
  return Msf{minute, second, frame};
}

Toc DecodeToc(Answer area, std::size_t arrived) {
  const Answer got = ArrivedBytes(area, arrived);
  Toc t;
  Span s = Descriptors(got, 8, "READ TOC format 0");
  t.length = s.length;
  t.problems = std::move(s.problems);
  const Fields f = Fields::TwoByteLength(got);
  t.firstTrack = f.Byte(2);
  t.lastTrack = f.Byte(3);
  for (std::size_t i = 0; i < s.count; ++i) {
    const std::size_t at = 4 + i * 8;
    t.entries.push_back(TocEntry{static_cast<std::uint8_t>(Bits(got[at + 1], 7, 4)),
                                 static_cast<std::uint8_t>(Bits(got[at + 1], 3, 0)), got[at + 2],
                                 Be32(got, at + 4)});
  }
  return t;
}

FullToc DecodeFullToc(Answer area, std::size_t arrived) {
  const Answer got = ArrivedBytes(area, arrived);
  FullToc t;
  Span s = Descriptors(got, 11, "READ TOC format 2");
  t.length = s.length;
  t.problems = std::move(s.problems);
  const Fields f = Fields::TwoByteLength(got);
  t.firstSession = f.Byte(2);
  t.lastSession = f.Byte(3);
  for (std::size_t i = 0; i < s.count; ++i) {
    const std::size_t at = 4 + i * 11;
    FullTocEntry e;
    e.session = got[at];
    e.adr = static_cast<std::uint8_t>(Bits(got[at + 1], 7, 4));
    e.control = static_cast<std::uint8_t>(Bits(got[at + 1], 3, 0));
    e.tno = got[at + 2];
    e.point = got[at + 3];
    e.time = MsfAt(got, at + 4);
    e.zero = got[at + 7];
    e.ptime = MsfAt(got, at + 8);
    t.entries.push_back(e);
  }
  return t;
}

Pma DecodePma(Answer area, std::size_t arrived) {
  const Answer got = ArrivedBytes(area, arrived);
  Pma p;
  Span s = Descriptors(got, 11, "READ TOC format 3 (PMA)");
  p.length = s.length;
  p.problems = std::move(s.problems);
  for (std::size_t i = 0; i < s.count; ++i) {
    const std::size_t at = 4 + i * 11;
    PmaEntry e;
    e.adr = static_cast<std::uint8_t>(Bits(got[at + 1], 7, 4));
    e.control = static_cast<std::uint8_t>(Bits(got[at + 1], 3, 0));
    e.tno = got[at + 2];
    e.point = got[at + 3];
    e.time = MsfAt(got, at + 4);
    e.hour = got[at + 7];
    e.ptime = MsfAt(got, at + 8);
    p.entries.push_back(e);
  }
  return p;
}
