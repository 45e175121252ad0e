/*
 * Checks Sha256 against known digests, each message hashed once in a single update and once in
 * pieces of seven bytes. Both tests draw from one parameter list and compare the to_hex text, so
 * the expected digests must be lower-case.
 */
#include "sha256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

namespace zelvane::golden {
namespace {

// The span views the string's own storage without copying, so it holds only while text lives
// unchanged.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct KnownDigest {
    const char* name;
    std::string message;
    const char* digest;
};

// Messages around the padding's edges: 55 bytes leave room for the length in the
// same block, 56 do not, 64 fill one exactly.
class Sha256Digests : public ::testing::TestWithParam<KnownDigest> {};

TEST_P(Sha256Digests, MatchesTheStandardDigest) {
    Sha256 whole;
    whole.update(bytes_of(GetParam().message));
    EXPECT_EQ(to_hex(whole.finish()), GetParam().digest);
}

TEST_P(Sha256Digests, PiecesHashAsTheWhole) {
    const std::string& message = GetParam().message;
    Sha256 pieces;
    // Seven does not divide 64, so pieces straddle block edges: with 200 bytes, the tenth covers
    // bytes 63 to 69. The empty message skips the loop, which tests finish with no update before
    // it.
    for (std::size_t first = 0; first < message.size(); first += 7) {
        // The temporary substring lives until the full expression ends, which covers the update
        // call.
        pieces.update(bytes_of(message.substr(first, 7)));
    }
    EXPECT_EQ(to_hex(pieces.finish()), GetParam().digest);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    , Sha256Digests,
    ::testing::Values(
        KnownDigest{"empty", "",
                    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        KnownDigest{"abc", "abc",
                    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        KnownDigest{"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                    "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        KnownDigest{"bytes_55", std::string(55, 'a'),
                    "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        KnownDigest{"bytes_56", std::string(56, 'a'),
                    "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        KnownDigest{"bytes_64", std::string(64, 'a'),
                    "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        KnownDigest{"bytes_200", std::string(200, 'x'),
                    "aa20c23e3201834050679e1d88941b9a6fed0557c9a705cb2c315e2e63fd486d"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelvane::golden
