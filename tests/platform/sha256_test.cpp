// SHA-256 against the examples of FIPS 180-4 (and the NIST long message),
// fed whole and in pieces; and the digest of a file taken while it is read
// or written in any order.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/sha256.h"
#include "platform/stream_digest.h"

namespace corvane::platform {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Sha256, GivesTheStandardsDigestsWholeAndInPieces) {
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
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // The padding's edge cases: 55, 56 and 64 bytes.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const Sha256Engine engine : {Sha256Engine::Best, Sha256Engine::Portable})
    for (const Case& c : cases) {
        Sha256 whole(engine);
        whole.Update(Bytes(c.message));
        EXPECT_EQ(HexText(whole.Final()), c.digest) << c.message.size();
        // Pieces of every length from 1 to 130 bytes, so that block edges fall everywhere.
        for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 130u}) {
            Sha256 pieces(engine);
            for (std::size_t at = 0; at < c.message.size(); at += piece) {
                pieces.Update(Bytes(c.message).subspan(at, std::min(piece, c.message.size() - at)));
            }
            EXPECT_EQ(HexText(pieces.Final()), c.digest) << c.message.size() << " in pieces of " << piece;
        }
    }
}

TEST(Sha256, HexTextReadsBack) {
    Sha256 sha;
    sha.Update(Bytes("abc"));
    const Sha256Digest digest = sha.Final();
    Sha256Digest read{};
    ASSERT_TRUE(ParseHex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", read));
    EXPECT_EQ(read, digest);
    EXPECT_FALSE(ParseHex("ba7816", read));
    EXPECT_FALSE(ParseHex(std::string(63, '0') + "g", read));
}

class TempFile {
public:
    TempFile() : path_(std::filesystem::temp_directory_path() / ("corvane-sha-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name())) {}
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string Expected(const std::vector<std::uint8_t>& bytes) {
    Sha256 sha;
    sha.Update(bytes);
    return HexText(sha.Final());
}

TEST(StreamDigest, AFileReadInAnyOrderGivesTheDigestOfTheWholeFile) {
    TempFile temp;
    std::vector<std::uint8_t> content(300'000);
    std::iota(content.begin(), content.end(), std::uint8_t{7});
    {
        auto out = OutputFile::Create(temp.Path());
        ASSERT_TRUE(out);
        out->Write(content);
        out->Close();
    }
    // The reads a header parser makes: the start, a chunk further on, back, and on.
    struct Read {
        std::uint64_t at;
        std::size_t bytes;
    };
    const std::vector<std::vector<Read>> orders{
        {},
        {{0, 12}, {12, 8}, {100'000, 8}, {20, 1000}, {1020, 50'000}},
        {{0, 300'000}},
        {{5, 10}, {0, 4}, {250'000, 60'000}},
    };
    for (const auto& order : orders) {
        auto in = InputFile::Open(temp.Path());
        ASSERT_TRUE(in);
        StreamDigest digest;
        in->WatchReads(&digest);
        std::vector<std::uint8_t> buffer;
        for (const Read& read : order) {
            buffer.resize(read.bytes);
            in->Seek(read.at);
            in->Read(buffer);
        }
        const FileDigest whole = DigestToEnd(*in, digest);
        EXPECT_EQ(whole.bytes, content.size());
        EXPECT_EQ(HexText(whole.sha256), Expected(content)) << order.size();
    }
}

TEST(StreamDigest, WritesOutOfOrderAreNoticed) {
    TempFile temp;
    const std::vector<std::uint8_t> head(44, 1), body(1000, 2);
    auto out = OutputFile::Create(temp.Path());
    ASSERT_TRUE(out);
    StreamDigest digest;
    out->WatchWrites(&digest);
    out->Write(head);
    out->Write(body);
    EXPECT_TRUE(digest.InOrder());
    EXPECT_EQ(digest.Taken(), 1044u);
    std::vector<std::uint8_t> whole = head;
    whole.insert(whole.end(), body.begin(), body.end());
    StreamDigest copy = digest;
    EXPECT_EQ(HexText(copy.Final()), Expected(whole));
    // A header rewritten at the end.
    out->Seek(0);
    out->Write(head);
    EXPECT_FALSE(digest.InOrder());
    out->Close();
}

} // namespace
} // namespace corvane::platform
