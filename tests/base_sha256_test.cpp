#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Sha256.h"

namespace {

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The FIPS 180-4 example messages (one block, two blocks, a million 'a's), and the lengths where
// the padding changes: 55 bytes fit one block with the length, 56 do not, 64 fill one exactly.
TEST(Sha256, KnownDigests) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    base::Sha256 h;
    h.Update(Bytes(c.message));
    EXPECT_EQ(h.FinalHex(), c.digest) << c.message.size() << " bytes";
  }
}

// Pieces of any size give the digest of the whole, and Final starts over.
TEST(Sha256, StreamedInPiecesOfAnySize) {
  const std::string message(1000, 'x');
  base::Sha256 whole;
  whole.Update(Bytes(message));
  const std::string expected = whole.FinalHex();
  for (const std::size_t piece : {1u, 7u, 63u, 64u, 65u, 2048u}) {
    base::Sha256 h;
    for (std::size_t at = 0; at < message.size(); at += piece)
      h.Update(Bytes(message.substr(at, piece)));
    EXPECT_EQ(h.FinalHex(), expected) << "pieces of " << piece;
  }
  base::Sha256 reused;
  reused.Update(Bytes("garbage"));
  reused.Final();
  EXPECT_EQ(reused.FinalHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
