// Decoded pixels of generated files, pinned by checksums recorded from an earlier build of the
// decoder, so that speed work on the entropy decoder, the transforms and the colour output
// cannot change a single byte. Each case also pins the encoded file's checksum: when the
// system's encoder writes other bytes, the pixel checksum no longer applies and the test says
// so rather than reporting a decoder fault.
#include <gtest/gtest.h>

#include <string>

#include "script/binding/heap.h"
#include "tests/vector/jpeg/jpeg_fixtures.h"
#include "vector/jpeg/jpeg_decoder.h"

using namespace jpeg_test;

namespace {

uint64_t fnv1a(const uint8_t* p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

struct PinnedCase {
    const char* name;
    int w, h;
    EncodeOptions options;
    uint64_t file_sum, pixel_sum;
};

EncodeOptions options(int components, int h, int v, int quality, bool progressive = false, int restart_mcus = 0) {
    EncodeOptions o;
    o.components = components;
    o.h = h;
    o.v = v;
    o.quality = quality;
    o.progressive = progressive;
    o.restart_mcus = restart_mcus;
    return o;
}

}  // namespace

// Sizes leave partial MCUs on both edges; quality 100 gives coefficients beyond the short-code
// table's value range, quality 20 many blocks with the DC term alone.
TEST(JpegDecodedPixels, MatchRecordedChecksums) {
    const PinnedCase cases[] = {
        {"420_q85", 203, 117, options(3, 2, 2, 85), 0x233a778c8f6304f4ull, 0xaa3ccf08cb1da712ull},
        {"420_q100", 131, 77, options(3, 2, 2, 100), 0xaccd9db82cd66689ull, 0x7f7a2110e2e5ba63ull},
        {"420_q20", 157, 93, options(3, 2, 2, 20), 0x80ddbfe32c91ca2full, 0x6c0f0658634f621aull},
        {"444_q90", 141, 99, options(3, 1, 1, 90), 0xcd9a8e8efb213b32ull, 0x1b2b832c6967d595ull},
        {"444_q100", 67, 45, options(3, 1, 1, 100), 0xd3fd36c3bbf37b1bull, 0x859d1647f2d4b46full},
        {"422_q85", 150, 61, options(3, 2, 1, 85), 0xb03320cceef24ca3ull, 0x9278106fba90b2feull},
        {"440_q85", 77, 150, options(3, 1, 2, 85), 0x25febe3c8365f65dull, 0xb9e2d9b19390267cull},
        {"grey_q75", 123, 89, options(1, 1, 1, 75), 0xf82c5d75791aaebeull, 0x5347f74975892e0aull},
        {"restart420_q85", 203, 117, options(3, 2, 2, 85, false, 3), 0xe94dcdbea508692eull, 0xaa3ccf08cb1da712ull},
        {"restart444_q95", 97, 41, options(3, 1, 1, 95, false, 1), 0x73487ce235c7c5daull, 0x1a37b26ac28e9315ull},
        {"progressive444_q90", 141, 99, options(3, 1, 1, 90, true), 0x7071b1156c492783ull, 0x1b2b832c6967d595ull},
        {"progressive420_q85", 203, 117, options(3, 2, 2, 85, true), 0xea67d898323329d8ull, 0xaa3ccf08cb1da712ull},
        {"progressive420_restart_q95", 99, 65, options(3, 2, 2, 95, true, 2), 0x27e05e0c09eca7eaull, 0xa84163dee97442b0ull},
        {"large420_q85", 720, 405, options(3, 2, 2, 85), 0x6819804425d3b8baull, 0xe5843fdbd6311d1bull},
        {"large444_q75", 643, 361, options(3, 1, 1, 75), 0xe311cb8fbcd913a9ull, 0x406db85feaf1c1a4ull},
        {"large_progressive444_q85", 643, 361, options(3, 1, 1, 85, true), 0x6f3de5047d4d68d9ull, 0xc0cb3cf380cffa9cull},
    };
    for (const PinnedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = encode(test_picture(c.w, c.h, c.options.components, 7), c.w, c.h, c.options);
        const uint64_t file_sum = fnv1a(file.data(), file.size());
        int32_t w = 0, h = 0, n = 0;
        JpegMemoryStream s(file.data(), static_cast<int32_t>(file.size()));
        uint8_t* p = jpeg_decode_rgba(&s, &w, &h, &n);
        ASSERT_NE(p, nullptr);
        const uint64_t pixel_sum = fnv1a(p, static_cast<size_t>(w) * h * 4);
        engine_heap().free(p);
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        ASSERT_EQ(file_sum, c.file_sum) << "the encoder's output changed: re-record the pixel checksum";
        EXPECT_EQ(pixel_sum, c.pixel_sum);
        if (c.options.components == 1) continue;
        // The line-at-a-time interface hands out the same colour bytes.
        JpegMemoryStream again(file.data(), static_cast<int32_t>(file.size()));
        JpegDecoder decoder(&again);
        ASSERT_EQ(decoder.begin(), kJpegOk);
        Bytes lines;
        const uint8_t* line = nullptr;
        int32_t length = 0;
        while (decoder.decode_scanline(&line, &length) == kJpegOk) lines.insert(lines.end(), line, line + length);
        EXPECT_EQ(fnv1a(lines.data(), lines.size()), c.pixel_sum);
    }
}

namespace {

// Every line a damaged file yields, then how the decode ended, folded into one checksum.
uint64_t damaged_decode_sum(const Bytes& file, uint64_t sum) {
    JpegMemoryStream s(file.data(), static_cast<int32_t>(file.size()));
    JpegDecoder decoder(&s);
    int32_t result = decoder.error_code ? kJpegFailed : decoder.begin();
    if (result == kJpegOk) {
        const uint8_t* line = nullptr;
        int32_t length = 0;
        while ((result = decoder.decode_scanline(&line, &length)) == kJpegOk)
            for (int32_t i = 0; i < length; ++i) sum = (sum ^ line[i]) * 0x100000001b3ull;
    }
    const int32_t ending[2] = {result, decoder.error_code};
    for (int32_t v : ending)
        for (int32_t b = 0; b < 4; ++b) sum = (sum ^ static_cast<uint8_t>(v >> (8 * b))) * 0x100000001b3ull;
    return sum;
}

}  // namespace

// Damaged files decode to the same lines and the same ending as before: bytes changed across
// the whole file, and code-length counts raised in the table segments so that tables overflow.
TEST(JpegDecodedPixels, DamagedFilesMatchRecordedChecksums) {
    struct DamagedCase {
        const char* name;
        int w, h;
        EncodeOptions options;
        uint64_t sum;
    };
    const DamagedCase cases[] = {
        {"420_q85", 203, 117, options(3, 2, 2, 85), 0x00337500a8c5dc7eull},
        {"444_q95_restart", 97, 41, options(3, 1, 1, 95, false, 1), 0x2459e234fdffcc1cull},
        {"progressive444_q90", 141, 99, options(3, 1, 1, 90, true), 0xcefecdb123527f24ull},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = encode(test_picture(c.w, c.h, c.options.components, 7), c.w, c.h, c.options);
        uint64_t sum = 0xcbf29ce484222325ull;
        uint32_t seed = 12345;
        for (int round = 0; round < 48; ++round) {
            Bytes damaged = file;
            for (int change = 0; change < 1 + round % 3; ++change) {
                seed = seed * 1103515245u + 12345u;
                const size_t at = 2 + (seed >> 8) % (damaged.size() - 2);
                damaged[at] = static_cast<uint8_t>(damaged[at] ^ (1u << (seed % 8)) ^ (round & 4 ? 0xFF : 0));
            }
            sum = damaged_decode_sum(damaged, sum);
        }
        // Counts for code lengths 8 to 12 raised by 1 to 40: every table segment over-full.
        for (int raise = 1; raise <= 40; raise += 3) {
            Bytes damaged = file;
            for (size_t i = 0; i + 4 < damaged.size(); ++i)
                if (damaged[i] == 0xFF && damaged[i + 1] == 0xC4) {
                    for (int length = 8; length <= 12; ++length) {
                        const size_t at = i + 4 + static_cast<size_t>(length);  // after length and class byte
                        if (at < damaged.size()) damaged[at] = static_cast<uint8_t>(damaged[at] + raise);
                    }
                }
            sum = damaged_decode_sum(damaged, sum);
        }
        EXPECT_EQ(sum, c.sum);
    }
}

// The whole-image decode writes whole MCU rows straight into the image and only the rest line
// by line; on damaged files too it gives exactly the lines the line interface gives, and fails
// exactly when a line of that interface fails.
TEST(JpegDecodedPixels, WholeImageMatchesLinesOnDamagedFiles) {
    struct DamagedCase {
        const char* name;
        int w, h;
        EncodeOptions options;
    };
    const DamagedCase cases[] = {
        {"420", 203, 117, options(3, 2, 2, 85)},
        {"422", 150, 61, options(3, 2, 1, 85)},
        {"440", 77, 150, options(3, 1, 2, 85)},
        {"444_restart", 97, 41, options(3, 1, 1, 95, false, 1)},
        {"progressive444", 141, 99, options(3, 1, 1, 90, true)},
        {"progressive420_restart", 99, 65, options(3, 2, 2, 95, true, 2)},
    };
    int decoded = 0, refused = 0;
    for (const DamagedCase& c : cases) {
        const Bytes file = encode(test_picture(c.w, c.h, c.options.components, 7), c.w, c.h, c.options);
        uint32_t seed = 777;
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
            Bytes damaged = file;
            for (int change = 0; change < 1 + round % 3; ++change) {
                seed = seed * 1103515245u + 12345u;
                const size_t at = 2 + (seed >> 8) % (damaged.size() - 2);
                damaged[at] = static_cast<uint8_t>(damaged[at] ^ (1u << (seed % 8)));
            }
            JpegMemoryStream s(damaged.data(), static_cast<int32_t>(damaged.size()));
            JpegDecoder decoder(&s);
            bool lines_ok = decoder.error_code == 0 && decoder.begin() == kJpegOk;
            Bytes lines;
            for (int32_t y = 0; lines_ok && y < decoder.height; ++y) {
                const uint8_t* line = nullptr;
                int32_t length = 0;
                lines_ok = decoder.decode_scanline(&line, &length) == kJpegOk;
                if (lines_ok) lines.insert(lines.end(), line, line + length);
            }
            JpegMemoryStream again(damaged.data(), static_cast<int32_t>(damaged.size()));
            int32_t w = 0, h = 0, n = 0;
            uint8_t* p = jpeg_decode_rgba(&again, &w, &h, &n);
            ASSERT_EQ(p != nullptr, lines_ok);
            if (!p) {
                ++refused;
                continue;
            }
            ++decoded;
            ASSERT_EQ(lines.size(), static_cast<size_t>(w) * h * 4);
            EXPECT_EQ(fnv1a(p, lines.size()), fnv1a(lines.data(), lines.size()));
            engine_heap().free(p);
        }
    }
    // Both endings occur, so both paths are compared.
    EXPECT_GT(decoded, 20);
    EXPECT_GT(refused, 5);
}
