/*
 * Checks the compressor and decompressor against streams from another encoder, against each other,
 * and on input or room that must fail. Both calls take the destination length through a pointer:
 * it holds the room on entry and the bytes produced on success. That is why the tests set it
 * afresh before each call and read it back afterwards. Destinations for compression are sized with
 * compress_bound, whose promise the round trips also test.
 */
#include "script/binding/compress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads two digits per byte and stops at the terminator; a single digit left at the end is
// dropped.
std::vector<uint8_t> from_hex(const char* hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

std::vector<uint8_t> pack(const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> out(compress_bound(static_cast<uint32_t>(plain.size())));
    uint32_t n = static_cast<uint32_t>(out.size());
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(compress_bytes(out.data(), &n, plain.data(), static_cast<uint32_t>(plain.size())), kCompressOk);
    out.resize(n);
    return out;
}

TEST(Compress, StreamsOfTheStandardFormatDecode) {
    // Streams written by another zlib encoder (default level).
    struct Case {
        const char* hex;
        std::string plain;
    } cases[] = {{"789ccb48cdc9c90700062c0215", "hello"}, {"789c4b4c24150000e35c12f3", std::string(50, 'a')}};
    for (const Case& c : cases) {
        std::vector<uint8_t> stream = from_hex(c.hex);
        // Exactly as large as the result, so the decoder must finish without spare room.
        std::vector<uint8_t> out(c.plain.size());
        uint32_t n = static_cast<uint32_t>(out.size());
        ASSERT_EQ(uncompress_bytes(out.data(), &n, stream.data(), static_cast<uint32_t>(stream.size())), kCompressOk);
        EXPECT_EQ(std::string(out.begin(), out.begin() + n), c.plain);
    }
}

TEST(Compress, RoundTripsWithinTheBound) {
    std::vector<std::vector<uint8_t>> inputs;
    inputs.push_back({});
    inputs.push_back({0x42});
    std::vector<uint8_t> text(5000);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("abcabcabd"[i % 9]);
    inputs.push_back(text);
    // Bytes of the upper half take the longest literal codes: the worst case for the bound.
    std::vector<uint8_t> noise(100000);
    uint32_t x = 12345;
    for (auto& b : noise) {
        x = x * 1103515245u + 12345u;
        // The bits 0x90 are forced on and 0x6F lets the others vary, so values run from 0x90 (144)
        // to 0xFF. In Deflate's fixed code the literals 144 to 255 take nine bits instead of
        // eight.
        b = static_cast<uint8_t>(0x90 | ((x >> 16) & 0x6F));
    }
    inputs.push_back(noise);
    for (const auto& plain : inputs) {
        std::vector<uint8_t> packed = pack(plain);
        EXPECT_LE(packed.size(), compress_bound(static_cast<uint32_t>(plain.size())));
        // The extra byte keeps the vector from being empty for empty input; n still states the
        // true size.
        std::vector<uint8_t> back(plain.size() + 1);
        uint32_t n = static_cast<uint32_t>(plain.size());
        ASSERT_EQ(uncompress_bytes(back.data(), &n, packed.data(), static_cast<uint32_t>(packed.size())), kCompressOk);
        ASSERT_EQ(n, plain.size());
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), back.begin()));
    }
    EXPECT_LT(pack(text).size(), text.size() / 10);
}

TEST(Compress, FailuresAreReported) {
    std::vector<uint8_t> plain(1000, 7);
    for (size_t i = 0; i < plain.size(); i += 3) plain[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> packed = pack(plain);

    // A destination that cannot hold the compressed form.
    std::vector<uint8_t> small(4);
    // A zlib stream needs 2 header bytes and 4 checksum bytes, so 4 can never be enough.
    uint32_t n = 4;
    EXPECT_EQ(compress_bytes(small.data(), &n, plain.data(), 1000), kCompressBufferError);

    std::vector<uint8_t> out(1000);
    // Room for less than the whole stream.
    n = 999;
    EXPECT_NE(uncompress_bytes(out.data(), &n, packed.data(), static_cast<uint32_t>(packed.size())), kCompressOk);
    // A damaged checksum, a cut stream, and bytes that are no stream at all.
    std::vector<uint8_t> damaged = packed;
    // A zlib stream ends with its checksum, so the data still decodes and only the final
    // comparison can fail.
    damaged.back() ^= 1;
    n = 1000;
    EXPECT_EQ(uncompress_bytes(out.data(), &n, damaged.data(), static_cast<uint32_t>(damaged.size())), kCompressDataError);
    n = 1000;
    EXPECT_EQ(uncompress_bytes(out.data(), &n, packed.data(), static_cast<uint32_t>(packed.size() / 2)), kCompressDataError);
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    n = 1000;
    EXPECT_EQ(uncompress_bytes(out.data(), &n, junk, sizeof junk), kCompressDataError);
    // The failed call leaves the length as it was passed in.
    EXPECT_EQ(n, 1000u);
}

}  // namespace
