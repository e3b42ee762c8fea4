// SHA-256 against the FIPS 180-2 examples ("abc", the empty message, the
// 448-bit message, one million 'a'), and messages whose padding falls on
// each side of a block's end, each given whole and in uneven pieces.
#include <gtest/gtest.h>

#include <string>

#include "model/sha256.h"

namespace orlant {
namespace {

struct DigestCase {
    const char* name;
    std::string message;
    const char* digest;
};

const DigestCase kDigestCases[] = {
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"one million a", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    // The length fits behind the one bit in the same block up to 55 bytes;
    // from 56 it needs a block of its own.
    {"55 bytes", std::string(55, 'a'),
     "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {"56 bytes", std::string(56, 'a'),
     "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {"63 bytes", std::string(63, 'a'),
     "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
    {"64 bytes", std::string(64, 'a'),
     "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {"65 bytes", std::string(65, 'a'),
     "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
    {"119 bytes", std::string(119, 'a'),
     "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
    {"120 bytes", std::string(120, 'a'),
     "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
};

TEST(Sha256Test, DigestsOfTheExamplesWholeAndInPieces) {
    for (const DigestCase& c : kDigestCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sha256Hex(c.message.data(), c.message.size()), c.digest);
        // Pieces of 1, 2, ... bytes, so buffered bytes meet every offset
        // within a block.
        for (size_t piece : {size_t{1}, size_t{7}, size_t{63}, size_t{64}, size_t{65}}) {
            Sha256 hash;
            for (size_t at = 0; at < c.message.size(); at += piece) {
                hash.add(std::string_view(c.message).substr(at, piece));
            }
            EXPECT_EQ(hash.size(), c.message.size());
            EXPECT_EQ(hash.hex(), c.digest) << "in pieces of " << piece;
        }
    }
}

TEST(Sha256Test, AHashStartsAfreshOnceItsDigestIsTaken) {
    Sha256 hash;
    hash.add("abc");
    EXPECT_EQ(hash.hex(), kDigestCases[0].digest);
    EXPECT_EQ(hash.size(), 0u);
    EXPECT_EQ(hash.hex(), kDigestCases[1].digest);
}

}  // namespace
}  // namespace orlant
