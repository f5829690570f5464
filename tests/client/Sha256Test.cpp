// The SHA-256 digest against the standard's test vectors, added whole and in
// uneven pieces, and of a file.
#include "client/Sha256.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Feeds a text to the digest in pieces of a chosen size and compares the hex result with known
// digests. `piece` must be above zero or the loop would not advance; the last piece is cut to what
// is left, and an empty text reaches Finish without an Update. The file test digests the same
// "abc" from disk.
std::string DigestOf(const std::string& text, std::size_t piece) {
    dtp::CSha256 sum;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        sum.Update(text.data() + at, std::min(piece, text.size() - at));
    }
    return dtp::CSha256::Hex(sum.Finish());
}

TEST(Sha256, StandardVectorsInAnyPieces) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        // SHA-256 works on 64-byte blocks: 63 makes pieces straddle them, 64 fills them exactly,
        // 1000 leaves 40 bytes over after 15 blocks, and size plus one passes a text whole.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64},
                                        std::size_t{1000}, c.text.size() + 1}) {
            EXPECT_EQ(DigestOf(c.text, piece), c.digest) << "piece " << piece;
        }
    }
}

TEST(Sha256, OfFile) {
    char name[] = "/tmp/kivo-sha-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before OfFile opens the name.
    std::ofstream(name, std::ios::binary) << "abc";
    dtp::CSha256::Digest digest{};
    ASSERT_TRUE(dtp::CSha256::OfFile(name, digest));
    EXPECT_EQ(dtp::CSha256::Hex(digest),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::remove(name);
    EXPECT_FALSE(dtp::CSha256::OfFile(name, digest));
}

} // namespace
