/*
 * Exercises the text and byte conversions that documents are made of: Base64, hex halves, link
 * bytes, comma lists, compression and the reading of replies. The tests call these functions
 * directly and share no state, so they can run in any order. Refusals get as much room as
 * successes, because the functions report them through plain values such as -1, 0, false or an
 * empty text.
 */
#include "game/records/documents/doc_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string b64(const std::string& s) {
    return Base64::encode(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()));
}

TEST(Base64Test, KnownVectorsEncodeAndDecodeBack) {
    // The standard test vectors of the alphabet with padding.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [plain, text] : cases) {
        EXPECT_EQ(b64(plain), text) << plain;
        EXPECT_EQ(Base64::encoded_length(static_cast<uint32_t>(plain.size())), text.size());
        // The 0xAA filling keeps leftovers in the buffer from passing as decoded bytes.
        std::vector<uint8_t> out(16, 0xAA);
        ASSERT_EQ(Base64::decode(text.c_str(), out.data(), 16), static_cast<int32_t>(plain.size())) << text;
        EXPECT_EQ(std::memcmp(out.data(), plain.data(), plain.size()), 0);
    }
}

TEST(Base64Test, EncodeWritesExactlyItsLengthAndATerminator) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    char out[10];
    std::memset(out, '#', sizeof out);
    Base64::encode(bytes, 4, out);
    EXPECT_STREQ(out, "AQIDBA==");
    EXPECT_EQ(out[9], '#');  // 4 x ceil(4 / 3) + 1 = 9 bytes, nothing past them
    // Even empty input writes a terminator, so an output buffer needs at least one byte.
    char empty[1] = {'#'};
    Base64::encode(bytes, 0, empty);
    EXPECT_EQ(empty[0], 0);
}

TEST(Base64Test, DecodeRefusesBadTextAndOverflow) {
    uint8_t out[8];
    // In order: a length that is no multiple of four, too much padding, data after padding, a
    // character outside the alphabet, and padding at the front.
    for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm9v!A==", "=Zg="}) EXPECT_EQ(Base64::decode(bad, out, 8), -1) << bad;
    EXPECT_EQ(Base64::decode("Zm9vYmFy", out, 5), -1);  // six bytes do not fit five
    EXPECT_EQ(Base64::decode(nullptr, out, 8), -1);
}

TEST(DocCodecTest, HexHalvesAndPictureIds) {
    EXPECT_EQ(format_picture_id(1, 2), "0000000000000001" "0000000000000002");
    EXPECT_EQ(format_picture_id(0xABCDEF0123456789ull, 0), "abcdef0123456789" "0000000000000000");
    EXPECT_EQ(read_hex64("00000000000000ff"), 255u);
    EXPECT_EQ(read_hex64("FEDCBA9876543210"), 0xFEDCBA9876543210ull);
    // The text must be exactly 16 hex digits. A refusal gives 0, which a caller cannot tell from a
    // real zero.
    for (const char* bad : {"", "ff", "00000000000000fg", "00000000000000ff0"}) EXPECT_EQ(read_hex64(bad), 0u) << bad;
}

TEST(DocCodecTest, LinkBytesText) {
    const uint8_t unset[3] = {255, 255, 255};
    // A single 255 is ordinary data and becomes "ff"; only three of them together mean unset.
    const uint8_t set[3] = {1, 0xab, 255};
    EXPECT_EQ(LinkBytes::to_text(unset), "");
    EXPECT_EQ(LinkBytes::to_text(set), "01abff");
}

TEST(DocCodecTest, IdListsSkipMinusOneAndStopAtCapacity) {
    IdListText ids(8);
    EXPECT_TRUE(ids.append(12));
    // False has two meanings, an id that was skipped and a list that is full. The text stays as it
    // was in both cases.
    EXPECT_FALSE(ids.append(-1));
    EXPECT_TRUE(ids.append(3));
    EXPECT_FALSE(ids.append(4567));  // "12,3,4567," needs more than 8 with the terminator
    EXPECT_EQ(ids.text(), "12,3,");
}

TEST(DocCodecTest, CompressionThatDoesNotFitFails) {
    std::vector<uint8_t> noise(4096);
    uint32_t x = 12345;
    for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    std::vector<uint8_t> out;
    EXPECT_FALSE(compress_blob(noise.data(), 4096, 256, out));
    EXPECT_TRUE(out.empty());
    // The limit of 8192 leaves room even if the noise grows a little when compressed.
    EXPECT_TRUE(compress_blob(noise.data(), 4096, 8192, out));
    EXPECT_GT(out.size(), 0u);
}

TEST(DocCodecTest, ReplyResultReadsNumbersAndNumericTextsInAnyKeyCase) {
    // A text counts only if all of it is a number, so "42" passes while "4x" and "" give -1.
    const std::pair<const char*, int32_t> cases[] = {
        {R"({"id": 17})", 17},   {R"({"ID": "42"})", 42},   {R"({"Id": "4x"})", -1}, {R"({"id": true})", -1},
        {R"({"other": 3})", -1}, {"not json", -1},          {R"({"id": ""})", -1},   {R"({"iD": -5})", -5},
    };
    for (const auto& [reply, expected] : cases) EXPECT_EQ(JsonDocStore::reply_result(reply), expected) << reply;
}

TEST(DocCodecTest, ReadIntFieldKeepsTheFirstValue) {
    DocProgress p{};
    p.cleared = 9;
    // Here -1 means that no value was taken yet: the first call stores 7, and the second call's 8
    // reaches value alone.
    p.first_value = -1;
    JsonDocStore::read_int_field("{}", p, 7);
    EXPECT_EQ(p.done, 1);
    EXPECT_EQ(p.cleared, 0);
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.first_value, 7);
    JsonDocStore::read_int_field(R"({"id":3})", p, 8);
    EXPECT_EQ(p.value, 8);
    EXPECT_EQ(p.first_value, 7);
    EXPECT_EQ(p.result, 3);
}

}  // namespace
