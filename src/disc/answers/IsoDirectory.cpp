#include "disc/answers/IsoDirectory.h"

namespace {

constexpr std::size_t kFixedPart = 33;  // the record before its name

std::uint32_t Le32(Answer a, std::size_t i) {
  return static_cast<std::uint32_t>(AnswerByte(a, i)) |
         static_cast<std::uint32_t>(AnswerByte(a, i + 1)) << 8 |
         static_cast<std::uint32_t>(AnswerByte(a, i + 2)) << 16 |
         static_cast<std::uint32_t>(AnswerByte(a, i + 3)) << 24;
}

}  // namespace

std::optional<DirectoryRecord> DecodeDirectoryRecord(Answer bytes) {
  if (bytes.empty()) return std::nullopt;
  const std::size_t length = bytes[0];
  if (length < kFixedPart + 1 || length > bytes.size()) return std::nullopt;
  const std::size_t nameLength = bytes[32];
  if (nameLength == 0 || kFixedPart + nameLength > length) return std::nullopt;
  DirectoryRecord r;
  r.extent = Le32(bytes, 2);
  r.size = Le32(bytes, 10);
  r.flags = bytes[25];
  const auto* name = reinterpret_cast<const char*>(bytes.data() + kFixedPart);
  if (nameLength == 1 && name[0] == '\0') {
    r.name = ".";
  } else if (nameLength == 1 && name[0] == '\1') {
    r.name = "..";
  } else {
    r.name.assign(name, nameLength);
    if (const auto semicolon = r.name.rfind(';'); semicolon != std::string::npos)
      r.name.erase(semicolon);
    if (!r.name.empty() && r.name.back() == '.') r.name.pop_back();  // "README." has no extension
    for (char& c : r.name)
      if (static_cast<unsigned char>(c) < 0x20 || c == '/') c = '_';
  }
  return r;
}

DirectoryListing DecodeDirectory(Answer bytes, std::size_t maxRecords) {
  DirectoryListing out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t blockEnd = std::min(bytes.size(), (at / kIsoBlock + 1) * kIsoBlock);
    const std::uint8_t length = bytes[at];
    if (length == 0) {  // the rest of this block is padding
      at = blockEnd;
      continue;
    }
    if (out.records.size() == maxRecords) {
      out.problem = "more than " + std::to_string(maxRecords) + " records";
      return out;
    }
    if (at + length > blockEnd) {
      out.problem = "a record at byte " + std::to_string(at) + " runs past its block";
      return out;
    }
    const auto record = DecodeDirectoryRecord(bytes.subspan(at, length));
    if (!record) {
      out.problem = "a bad record at byte " + std::to_string(at);
      return out;
    }
    out.records.push_back(*record);
    at += length;
  }
  return out;
}

std::optional<DirectoryRecord> DecodeRootRecord(Answer pvd) {
  if (pvd.size() < 190 || pvd[0] != 1 || Answer(pvd.subspan(1, 5)).size() != 5 ||
      std::string(reinterpret_cast<const char*>(pvd.data() + 1), 5) != "CD001")
    return std::nullopt;
  auto root = DecodeDirectoryRecord(pvd.subspan(156, 34));
  if (!root || !root->Directory()) return std::nullopt;
  return root;
}
