/*
 * Checks the JPEG decoder at three levels: whole-image decodes compared with a reference decoder
 * or a second decode, hand-patched streams matched with the error code they must reach, and block
 * transforms compared with a fuller or scalar form. Most whole-image tests encode a synthetic
 * picture through make() and read it back through decode(), while the error table drives
 * JpegDecoder line by line through error_of(). Decoded buffers come from engine_heap(), so they
 * are handed back there; two tests compare the heap's live block count before and after to catch
 * leaks. The random tests use fixed seeds, so a failing trial can be repeated.
 */
#include "vector/jpeg/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "script/binding/heap.h"
#include "tests/vector/jpeg/jpeg_fixtures.h"

using namespace jpeg_test;

namespace {

// One decode result copied out of the engine heap. When ok is false, rgba is empty and the sizes
// hold whatever the decoder left in them.
struct Decoded {
    Bytes rgba;
    int32_t w = 0, h = 0, n = 0;
    bool ok = false;
};

// Runs the unbounded one-call decode and releases its buffer before returning, so a caller can
// compare heap block counts around it.
Decoded decode(const Bytes& file) {
    Decoded d;
    JpegMemoryStream s(file.data(), static_cast<int32_t>(file.size()));
    uint8_t* p = jpeg_decode_rgba(&s, &d.w, &d.h, &d.n);
    if (p) {
        d.ok = true;
        // The cast comes first so that the whole product is computed in size_t rather than
        // int32_t.
        d.rgba.assign(p, p + static_cast<size_t>(d.w) * d.h * 4);
        engine_heap().free(p);
    }
    return d;
}

// The error code the decoder records for a stream (0 when it decodes every line).
int32_t error_of(const Bytes& file) {
    // The decoder is given the stream's address, so the stream is declared first and outlives it.
    JpegMemoryStream s(file.data(), static_cast<int32_t>(file.size()));
    JpegDecoder d(&s);
    // An error may already be recorded on construction, so it is read before begin() is called.
    if (d.error_code) return d.error_code;
    if (d.begin() != kJpegOk) return d.error_code;
    const uint8_t* line;
    int32_t length;
    int32_t r;
    // The lines themselves are thrown away. Running to the end matters because damage in the scan
    // data, such as a wrong restart number, shows up after the header has been accepted.
    while ((r = d.decode_scanline(&line, &length)) == kJpegOk) {
    }
    return r == kJpegDone ? 0 : d.error_code;
}

int max_difference(const Bytes& a, const Bytes& b) {
    // Two bytes differ by at most 255, so 1000 exceeds every tolerance used here and a size
    // mismatch fails the same check as a bad pixel.
    if (a.size() != b.size()) return 1000;
    int m = 0;
    for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(int(a[i]) - int(b[i])));
    return m;
}

// Indexes b by the length of a and divides by that length, so the caller must first make sure that
// the sizes are equal and not zero.
double mean_difference(const Bytes& a, const Bytes& b) {
    double s = 0;
    for (size_t i = 0; i < a.size(); ++i) s += std::abs(int(a[i]) - int(b[i]));
    return s / static_cast<double>(a.size());
}

// The picture is built with o.components channels so that its data matches what the encoder is
// told to read.
Bytes make(int w, int h, EncodeOptions o) { return encode(test_picture(w, h, o.components), w, h, o); }

// A segment inserted right after SOI.
Bytes with_segment_after_soi(const Bytes& file, const Bytes& segment) {
    // SOI is the two bytes FF D8, so the segment goes in at offset 2, ahead of the file's own
    // tables and frame.
    Bytes out(file.begin(), file.begin() + 2);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), file.begin() + 2, file.end());
    return out;
}

}  // namespace

// Every layout with sizes that leave partial MCUs stays within 1 of the reference decode.
TEST(JpegDecoder, LayoutsMatchReferenceDecode) {
    // h and v are the sampling factors, w and ht the picture size. For example, a 37 x 23 grey
    // picture needs 5 x 3 blocks, and the last block column has 5 used columns out of 8.
    struct Case {
        const char* name;
        int components, h, v, w, ht;
        int tolerance;
    } cases[] = {
        {"grey", 1, 1, 1, 37, 23, 0},  {"grey 1x1", 1, 1, 1, 1, 1, 1}, {"444", 3, 1, 1, 33, 19, 1},
        {"422", 3, 2, 1, 41, 17, 1},   {"440", 3, 1, 2, 23, 35, 1},    {"444 wide", 3, 1, 1, 300, 8, 1},
        {"422 1x1", 3, 2, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        EncodeOptions o;
        o.components = c.components;
        o.h = c.h;
        o.v = c.v;
        Bytes file = make(c.w, c.ht, o);
        Decoded d = decode(file);
        ASSERT_TRUE(d.ok) << c.name;
        int rw, rh;
        // The reference decodes the same encoded bytes, so encoding loss is in both results and
        // the tolerance covers decoder rounding alone.
        Bytes ref = reference_rgba(file, &rw, &rh);
        EXPECT_EQ(d.w, c.w) << c.name;
        EXPECT_EQ(d.h, c.ht) << c.name;
        EXPECT_EQ(d.n, c.components) << c.name;
        EXPECT_LE(max_difference(d.rgba, ref), c.tolerance) << c.name << " " << max_difference(d.rgba, ref);
    }
}

// A single grey sample must be copied to red, green and blue, with alpha set to 255.
TEST(JpegDecoder, OneByOneGreyGivesLumaTripleAndOpaqueAlpha) {
    EncodeOptions o;
    o.components = 1;
    Bytes file = encode(Bytes{77}, 1, 1, o);
    Decoded d = decode(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.n, 1);
    ASSERT_EQ(d.rgba.size(), 4u);
    // The margin of 2 allows for loss in encoding. The other two channels are compared with the
    // decoded red, not with 77, because they must be identical whatever was lost.
    EXPECT_NEAR(d.rgba[0], 77, 2);
    EXPECT_EQ(d.rgba[1], d.rgba[0]);
    EXPECT_EQ(d.rgba[2], d.rgba[0]);
    EXPECT_EQ(d.rgba[3], 255);
}

// 4:2:0 chroma is enlarged in the frequency domain, so it is close to, not equal to, a
// replicating decoder; luma stays within 1. Sizes not multiples of 16 decode.
TEST(JpegDecoder, YuvFourTwoZeroDecodesOddSizesNearReference) {
    // MCUs are 16 x 16 here. 48 x 32 fills 3 x 2 of them exactly, 37 x 21 leaves both edges
    // partial, and 17 x 33 needs 2 x 3 with a single used column and row in the last ones.
    for (auto [w, h] : {std::pair{48, 32}, std::pair{37, 21}, std::pair{1, 1}, std::pair{17, 33}}) {
        EncodeOptions o;
        o.h = o.v = 2;
        Bytes file = make(w, h, o);
        Decoded d = decode(file);
        ASSERT_TRUE(d.ok) << w << "x" << h;
        int rw, rh;
        Bytes ref = reference_rgba(file, &rw, &rh);
        // This must stop the test on a mismatch, since mean_difference() reads ref up to the
        // length of the decoded pixels.
        ASSERT_EQ(d.rgba.size(), ref.size());
        EXPECT_LT(mean_difference(d.rgba, ref), 6.0) << w << "x" << h;
    }
}

// Lossless re-codings (progressive, restarts, optimised tables) give the source's pixels.
TEST(JpegDecoder, LosslessRecodingsDecodeToSourcePixels) {
    struct Case {
        const char* name;
        int components, h, v;
    } layouts[] = {{"grey", 1, 1, 1}, {"444", 3, 1, 1}, {"422", 3, 2, 1}, {"440", 3, 1, 2}, {"420", 3, 2, 2}};
    // For jpegtran, "1B" puts a restart marker after each MCU, while a plain 2 puts one after
    // every two MCU rows.
    const char* tools[] = {"jpegtran -progressive %s", "jpegtran -restart 1B %s", "jpegtran -optimize %s",
                           "jpegtran -progressive -restart 2 %s"};
    for (const Case& c : layouts) {
        EncodeOptions o;
        o.components = c.components;
        o.h = c.h;
        o.v = c.v;
        Bytes source = make(45, 39, o);
        Decoded base = decode(source);
        ASSERT_TRUE(base.ok) << c.name;
        for (const char* tool : tools) {
            Bytes copy = run_tool(tool, source);
            // Separates a tool that gave no output from a decoder failure, which the next
            // assertion would otherwise report.
            ASSERT_FALSE(copy.empty()) << tool;
            Decoded d = decode(copy);
            ASSERT_TRUE(d.ok) << c.name << " " << tool;
            // Equality is exact because the re-coding keeps the quantised coefficients and both
            // streams go through the same decoder, which leaves no rounding to differ.
            EXPECT_EQ(d.rgba, base.rgba) << c.name << " " << tool;
        }
    }
}

// Restart numbers run 0..7 and wrap; a wrong number fails.
TEST(JpegDecoder, RestartMarkersWrapAndWrongNumbersFail) {
    EncodeOptions o;
    o.components = 1;
    Bytes plain = make(64, 64, o);  // 8 x 8 MCUs
    // The 64 MCUs split into 22 intervals, the last holding one MCU. The markers between them run
    // D0 to D7 twice and then D0 to D4.
    o.restart_mcus = 3;             // 21 restart markers: the numbers wrap twice
    Bytes restarts = make(64, 64, o);
    Decoded a = decode(plain), b = decode(restarts);
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.rgba, b.rgba);

    Bytes wrong = restarts;
    int rst = find_marker(wrong, 0xD0);
    ASSERT_GT(rst, 0);
    // find_marker() gives the offset of the FF byte, so the code is one further on. The first
    // marker now carries number 1 where 0 is due.
    wrong[static_cast<size_t>(rst) + 1] = 0xD1;
    EXPECT_EQ(error_of(wrong), kJpegBadRestartMarker);
}

// Without bounds, a stream that ends early is not an error: the picture still comes back at the
// full size stated in its header.
TEST(JpegDecoder, CutStreamStillDecodes) {
    EncodeOptions o;
    Bytes file = make(64, 48, o);
    Bytes cut(file.begin(), file.begin() + static_cast<long>(file.size() * 2 / 3));
    Decoded d = decode(cut);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.w, 64);
    EXPECT_EQ(d.h, 48);
}

// The whole-file decode of the picture readers: the header is read first and a frame past the
// bounds refused before anything is allocated; a stream shorter than its frame can be (one bit of
// DC a block) or one that ends before an MCU row's data is refused as cut (where the unbounded
// decode above delivers it); a whole stream within the bounds decodes as the unbounded one does.
TEST(JpegDecoder, TheBoundedWholeImageDecodeRefusesFramesPastItsBoundsAndCutStreams) {
    EncodeOptions o;
    EncodeOptions prog = o;
    prog.progressive = true;
    const Bytes whole = make(64, 48, o);
    const Bytes progressive = make(64, 48, prog);
    Bytes stating_more = whole;
    const int sof = find_marker(stating_more, 0xC0);
    ASSERT_GT(sof, 0);
    // From the FF byte, the marker takes 2 bytes, the segment length 2 and the precision 1, so the
    // height is at offsets 5 and 6, high byte first: 0x0800 is 2048.
    stating_more[static_cast<size_t>(sof) + 5] = 0x08, stating_more[static_cast<size_t>(sof) + 6] = 0x00;  // 2048 high
    // The limits are inclusive: 64 x 48 passes with a side of 64 and a count of 3072, and fails
    // when either is one lower. The 2048-row case fits its limits (131072 pixels against 1 << 24),
    // so its refusal has to come from the stream's length. Its luma alone has 8 x 256 = 2048
    // blocks, at least 256 bytes at one bit a block.
    const struct {
        const char* what;
        Bytes file;
        // In order: the longest side, the pixel count and the stream's byte length. The rows that
        // give -1 for the length show that a cut is also found while decoding, without the length
        // being stated.
        JpegBounds bounds;
        JpegRefusal refusal;
    } rows[] = {
        {"whole", whole, {64, 64 * 48, -1}, JpegRefusal::none},
        {"one column past the side", whole, {63, 64 * 48, -1}, JpegRefusal::too_large},
        {"one pixel past the count", whole, {64, 64 * 48 - 1, -1}, JpegRefusal::too_large},
        {"stating 2048 rows in a few hundred bytes", stating_more, {4096, 1 << 24, static_cast<int64_t>(whole.size())},
         JpegRefusal::cut},
        {"cut in its rows", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)), {64, 1 << 24, -1},
         JpegRefusal::cut},
        {"progressive, cut in its scans",
         Bytes(progressive.begin(), progressive.begin() + static_cast<long>(progressive.size() / 2)), {64, 1 << 24, -1},
         JpegRefusal::cut},
        {"not a stream", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, {64, 1 << 24, -1}, JpegRefusal::damaged},
    };
    const Decoded unbounded = decode(whole);
    ASSERT_TRUE(unbounded.ok);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        JpegMemoryStream s(row.file.data(), static_cast<int32_t>(row.file.size()));
        int32_t w = 0, h = 0, n = 0;
        // Starts as damaged so that the whole picture's row passes only if the call itself writes
        // none on success.
        JpegRefusal refusal = JpegRefusal::damaged;
        uint8_t* p = jpeg_decode_rgba(&s, &w, &h, &n, row.bounds, &refusal);
        EXPECT_EQ(refusal, row.refusal);
        // The pointer and the refusal must agree: a buffer comes back exactly when nothing was
        // refused.
        EXPECT_EQ(p != nullptr, row.refusal == JpegRefusal::none);
        if (!p) continue;
        EXPECT_EQ(Bytes(p, p + static_cast<size_t>(w) * h * 4), unbounded.rgba);
        engine_heap().free(p);
    }
}

// A progressive stream cut after its DC scan decodes to flat 8 x 8 blocks of
// clamp(((DC + 4) >> 3) + 128), as the reference does.
TEST(JpegDecoder, DcOnlyProgressiveGivesFlatBlocks) {
    EncodeOptions o;
    o.components = 1;
    o.progressive = true;
    Bytes file = make(40, 24, o);
    int first = find_marker(file, 0xDA);
    ASSERT_GT(first, 0);
    int second = -1;
    // Looks for the first marker after the DC scan's entropy data. FF 00 is a stuffed data byte
    // and D0 to D7 are restart markers inside a scan, so both are passed over; whatever stops the
    // search begins the next segment or scan.
    for (size_t i = static_cast<size_t>(first) + 2; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] != 0 && !(file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7)) {
            second = static_cast<int>(i);
            break;
        }
    ASSERT_GT(second, 0);
    Bytes dc_only(file.begin(), file.begin() + second);
    // An EOI is added so that the shortened file is a complete stream with one scan, not one that
    // breaks off.
    dc_only.push_back(0xFF);
    dc_only.push_back(0xD9);
    Decoded d = decode(dc_only);
    ASSERT_TRUE(d.ok);
    // 40 x 24 pixels make 5 x 3 blocks.
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 5; ++bx) {
            // The index picks the red byte of the block's top-left pixel. For by = 1 and bx = 2 it
            // is (8 * 40 + 16) * 4 = 1344. Red is enough because the picture is grey.
            uint8_t corner = d.rgba[(static_cast<size_t>(by * 8) * 40 + bx * 8) * 4];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(d.rgba[(static_cast<size_t>(by * 8 + y) * 40 + bx * 8 + x) * 4], corner);
        }
    int rw, rh;
    EXPECT_EQ(max_difference(d.rgba, reference_rgba(dc_only, &rw, &rh)), 0);
}

// The height of 11 is not a multiple of 8, so the last MCU row holds lines beyond the picture, and
// these must not be handed out.
TEST(JpegDecoder, ScanlinesEndWithDoneAfterHeightLines) {
    EncodeOptions o;
    Bytes file = make(20, 11, o);
    JpegMemoryStream s(file.data(), static_cast<int32_t>(file.size()));
    JpegDecoder d(&s);
    ASSERT_EQ(d.begin(), kJpegOk);
    const uint8_t* line;
    int32_t length = 0;
    for (int i = 0; i < 11; ++i) {
        ASSERT_EQ(d.decode_scanline(&line, &length), kJpegOk);
        // The length is in bytes: 20 pixels of 4 bytes each.
        EXPECT_EQ(length, 80);
    }
    EXPECT_EQ(d.decode_scanline(&line, &length), kJpegDone);
}

TEST(JpegDecoder, FileStreamReadsAFile) {
    EncodeOptions o;
    Bytes file = make(16, 16, o);
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    // Writing leaves the position at the end of the file. C also requires a reposition between
    // writing and reading on the same stream.
    std::rewind(f);
    JpegFileStream stream(f);
    int32_t w, h, n;
    uint8_t* p = jpeg_decode_rgba(&stream, &w, &h, &n);
    ASSERT_NE(p, nullptr);
    Decoded m = decode(file);
    EXPECT_EQ(Bytes(p, p + 16 * 16 * 4), m.rgba);
    engine_heap().free(p);
    // A stream constructed without a file must report -1 from read(), which keeps failure distinct
    // from a count of bytes read.
    JpegFileStream none;
    uint8_t buffer[4];
    bool end = false;
    EXPECT_EQ(none.read(buffer, 4, &end), -1);
}

// ---------------------------------------------------------------- malformed streams

namespace {

// Patches one SOF0 field of a real file.
Bytes patched_frame(int offset_in_segment, std::initializer_list<int> values) {
    EncodeOptions o;
    o.components = 1;
    Bytes file = make(16, 16, o);
    int sof = find_marker(file, 0xC0);
    // Offsets count from the byte after the marker: 0 is the segment length, 2 the precision, 3
    // the height, 5 the width, 7 the component count, then 8 the first component's id, 9 its
    // sampling and 10 its quantisation table. So offset 5 with {0x40, 0x01} makes the width
    // 0x4001, or 16385.
    size_t at = static_cast<size_t>(sof) + 2 + static_cast<size_t>(offset_in_segment);
    for (int v : values) file[at++] = static_cast<uint8_t>(v);
    return file;
}

// The empty list leaves the 16 x 16 grey file as encoded, so only the frame marker's code changes
// and the rest of the segment stays well formed.
Bytes marker_code_patched(int code) {
    Bytes f = patched_frame(0, {});
    f[static_cast<size_t>(find_marker(f, 0xC0)) + 1] = static_cast<uint8_t>(code);
    return f;
}

// A hand-made progressive header with three 1 x 1 components and one scan.
Bytes progressive_with_scan(std::initializer_list<int> scan_components, int ss, int se, int ah, int al) {
    Writer w;
    w.marker(0xD8);
    // 67 is the 2 length bytes, 1 table byte and 64 entries. The entries are all 1, so
    // dequantising changes nothing.
    w.marker(0xDB).u16(67).u8(0).fill(64, 1);
    w.marker(0xC4).u16(2 + 17 + 1).u8(0x00).u8(0).u8(1).fill(14, 0).u8(0);  // DC table 0: one 2-bit code
    w.marker(0xC4).u16(2 + 17 + 1).u8(0x10).u8(0).u8(1).fill(14, 0).u8(0);  // AC table 0
    w.marker(0xC2).u16(8 + 9).u8(8).u16(8).u16(8).u8(3);
    for (int id = 1; id <= 3; ++id) w.u8(id).u8(0x11).u8(0);
    int n = static_cast<int>(scan_components.size());
    // A scan header is 6 bytes plus 2 for each component, so the length follows the list and the
    // scan parameters are left as the only possible mistake.
    w.marker(0xDA).u16(6 + 2 * n).u8(n);
    for (int id : scan_components) w.u8(id).u8(0x00);
    w.u8(ss).u8(se).u8((ah << 4) | al);
    // The tables' single code is 00 with symbol 0, so zero bytes read as a run of valid codes: no
    // DC change, or end of block for AC.
    w.fill(16, 0).marker(0xD9);
    return w.b;
}

// Builds a DHT segment whose length agrees with its counts. The high half of table_byte selects DC
// (0) or AC (1) and the low half the table number; the symbols simply count up from 0.
Bytes dht_segment(const std::vector<int>& counts16, int table_byte) {
    Writer w;
    int total = 0;
    for (int c : counts16) total += c;
    w.marker(0xC4).u16(2 + 17 + total).u8(table_byte);
    for (int c : counts16) w.u8(c);
    for (int i = 0; i < total; ++i) w.u8(i & 255);
    return w.b;
}

}  // namespace

TEST(JpegDecoder, MalformedStreamsReachTheirErrorCodes) {
    EncodeOptions grey;
    grey.components = 1;
    const Bytes good = make(16, 16, grey);
    // Index 7 holds the number of 8-bit codes. 255 of them leave one 8-bit prefix free, and the
    // extra 9-bit code fits under it, so the second set is still a possible prefix code and is
    // refused for its total of 256.
    std::vector<int> counts255(16, 0), counts256(16, 0);
    counts255[7] = 255;
    counts256[7] = 255;
    counts256[8] = 1;

    // The FF D8 here starts at byte 4097, past the range searched for SOI. The next stream has it
    // at 4095, still within range, and must decode.
    Bytes no_soi_4097(4097, 0);
    no_soi_4097.push_back(0xFF);
    no_soi_4097.push_back(0xD8);
    Bytes late_soi = Bytes(4095, 0);
    late_soi.insert(late_soi.end(), good.begin(), good.end());  // FF D8 at bytes 4095 and 4096

    Bytes cmyk = Writer().marker(0xD8).marker(0xDB).u16(67).u8(0).fill(64, 1).b;
    // The segment length 8 + 12 is right for four components, so the frame gets past the length
    // check and is refused for its component count. Four and five components give different codes.
    cmyk = Writer().bytes(cmyk).marker(0xC0).u16(8 + 12).u8(8).u16(8).u16(8).u8(4).b;
    for (int id = 1; id <= 4; ++id) cmyk = Writer().bytes(cmyk).u8(id).u8(0x11).u8(0).b;
    cmyk = Writer().bytes(cmyk).marker(0xD9).b;

    // A header shared by the scan cases: one quantisation table, DC and AC table 0, and a baseline
    // 8 x 8 frame with components 1, 2 and 3 at 1 x 1 sampling. It has no scan, so each case adds
    // its own.
    Bytes twice = Writer().marker(0xD8).marker(0xDB).u16(67).u8(0).fill(64, 1).b;
    twice = Writer().bytes(twice).bytes(dht_segment({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x00)).b;
    twice = Writer().bytes(twice).bytes(dht_segment({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x10)).b;
    twice = Writer().bytes(twice).marker(0xC0).u16(17).u8(8).u16(8).u16(8).u8(3).u8(1).u8(0x11).u8(0).u8(2).u8(0x11).u8(0).u8(3).u8(0x11).u8(0).b;
    Bytes dup_scan = Writer().bytes(twice).marker(0xDA).u16(12).u8(3).u8(1).u8(0).u8(1).u8(0).u8(2).u8(0).u8(0).u8(63).u8(0).fill(8, 0).marker(0xD9).b;
    Bytes cb_first = Writer().bytes(twice).marker(0xDA).u16(12).u8(3).u8(2).u8(0).u8(1).u8(0).u8(3).u8(0).u8(0).u8(63).u8(0).fill(8, 0).marker(0xD9).b;
    Bytes one_of_three = Writer().bytes(twice).marker(0xDA).u16(8).u8(1).u8(1).u8(0).u8(0).u8(63).u8(0).fill(8, 0).marker(0xD9).b;
    // The selector 0x01 names DC table 0, which exists, and AC table 1, which does not. The scan
    // also has one of three components, as in one_of_three, so the expected code fixes that the
    // tables are checked before the sampling.
    Bytes missing_ac = Writer().bytes(twice).marker(0xDA).u16(8).u8(1).u8(1).u8(0x01).u8(0).u8(63).u8(0).fill(8, 0).marker(0xD9).b;

    // Rows with code 0 are controls that sit next to a refused value, such as 255 Huffman codes
    // beside 256, or refinement from bit 2 to 1 beside 2 to 0. They show that a refusal is due to
    // the value and not to the way the stream was built.
    struct Case {
        const char* name;
        // Short segments state a length too small for their content. A DHT length of 10 leaves 8
        // bytes where a table needs at least 17, and a DQT length of 67 leaves 65 where a 16-bit
        // table needs 1 + 128.
        Bytes file;
        int32_t code;
    } cases[] = {
        {"good", good, 0},
        {"empty", {}, kJpegNotJpeg},
        {"no SOI in 4097 bytes", no_soi_4097, kJpegNotJpeg},
        {"SOI found at 4095", late_soi, 0},
        {"EOI before SOI", Writer().u8(0).marker(0xD9).marker(0xD8).b, kJpegNotJpeg},
        {"width 16385", patched_frame(5, {0x40, 0x01}), kJpegBadWidth},
        {"width 0", patched_frame(5, {0, 0}), kJpegBadWidth},
        {"height 16385", patched_frame(3, {0x40, 0x01}), kJpegBadHeight},
        {"12-bit", patched_frame(2, {12}), kJpegBadPrecision},
        {"five components", patched_frame(7, {5}), kJpegTooManyComponents},
        {"frame length", patched_frame(0, {0, 12}), kJpegBadFrameLength},
        {"SOF3", marker_code_patched(0xC3), kJpegUnsupportedFrame},
        {"SOF9", marker_code_patched(0xC9), kJpegArithmeticCoding},
        {"grey sampled 2x2", patched_frame(9, {0x22}), kJpegUnsupportedSampling},
        {"CMYK", cmyk, kJpegUnsupportedComponents},
        {"DHT counts 256", with_segment_after_soi(good, dht_segment(counts256, 0x13)), kJpegBadHuffmanCounts},
        {"DHT counts 255", with_segment_after_soi(good, dht_segment(counts255, 0x13)), 0},
        {"DHT AC table 4", with_segment_after_soi(good, dht_segment(counts255, 0x14)), kJpegBadHuffmanIndex},
        {"DHT DC table 4", with_segment_after_soi(good, dht_segment(counts255, 0x04)), kJpegBadHuffmanIndex},
        {"DHT short", with_segment_after_soi(good, Writer().marker(0xC4).u16(1).b), kJpegBadHuffmanSegment},
        {"DHT too short for table", with_segment_after_soi(good, Writer().marker(0xC4).u16(10).u8(0).fill(16, 0).b), kJpegBadHuffmanSegment},
        {"DQT short", with_segment_after_soi(good, Writer().marker(0xDB).u16(1).b), kJpegBadQuantSegment},
        {"DQT index 4", with_segment_after_soi(good, Writer().marker(0xDB).u16(67).u8(4).fill(64, 1).b), kJpegBadQuantIndex},
        {"DQT short table", with_segment_after_soi(good, Writer().marker(0xDB).u16(60).u8(1).fill(64, 1).b), kJpegShortQuantTable},
        {"DQT 16-bit short", with_segment_after_soi(good, Writer().marker(0xDB).u16(67).u8(0x11).fill(128, 1).b), kJpegShortQuantTable},
        {"DRI length", with_segment_after_soi(good, Writer().marker(0xDD).u16(5).u16(1).u8(0).b), kJpegBadRestartIntervalLength},
        {"APP length 1", with_segment_after_soi(good, Writer().marker(0xE1).u16(1).b), kJpegBadSegmentLength},
        {"DAC", with_segment_after_soi(good, Writer().marker(0xCC).u16(4).u16(0).b), kJpegArithmeticCoding},
        {"TEM", with_segment_after_soi(good, Writer().marker(0x01).b), kJpegUnexpectedMarker},
        {"RST between segments", with_segment_after_soi(good, Writer().marker(0xD3).b), kJpegUnexpectedMarker},
        {"EOI instead of frame", Writer().marker(0xD8).marker(0xD9).b, kJpegUnsupportedFrame},
        {"no scan", Writer().bytes(twice).marker(0xD9).b, kJpegUnexpectedMarker},
        {"scan length", Writer().bytes(twice).marker(0xDA).u16(9).u8(1).u8(1).u8(0).u8(0).u8(63).u8(0).b, kJpegBadScanLength},
        {"scan count 0", Writer().bytes(twice).marker(0xDA).u16(6).u8(0).u8(0).u8(63).u8(0).b, kJpegBadScanLength},
        {"scan component unknown", Writer().bytes(twice).marker(0xDA).u16(8).u8(1).u8(9).u8(0).u8(0).u8(63).u8(0).b, kJpegBadScanComponent},
        {"scan component twice", dup_scan, kJpegBadScanComponent},
        {"scan not in frame order", cb_first, kJpegUnsupportedSampling},
        {"sequential scan of one of three", one_of_three, kJpegUnsupportedSampling},
        {"missing AC table", missing_ac, kJpegMissingHuffmanTable},
        {"missing quant table", patched_frame(10, {2}), kJpegMissingQuantTable},
        {"quant selector above 3", patched_frame(10, {7}), kJpegMissingQuantTable},
        {"AC scan of two components", progressive_with_scan({1, 2}, 1, 5, 0, 0), kJpegBadSpectralSelection},
        {"DC scan with AC range", progressive_with_scan({1}, 0, 5, 0, 0), kJpegBadSpectralSelection},
        {"spectral end 64", progressive_with_scan({1}, 1, 64, 0, 0), kJpegBadSpectralSelection},
        {"start above end", progressive_with_scan({1}, 6, 5, 0, 0), kJpegBadSpectralSelection},
        {"refinement 2 to 0", progressive_with_scan({1}, 0, 0, 2, 0), kJpegBadSuccessiveApproximation},
        {"refinement 2 to 1", progressive_with_scan({1, 2, 3}, 0, 0, 2, 1), 0},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the name tells which one failed.
    for (const Case& c : cases) EXPECT_EQ(error_of(c.file), c.code) << c.name;
}

// Uses a file encoded with the arithmetic option, whereas the SOF9 row above only changes the
// marker code of a Huffman-coded file.
TEST(JpegDecoder, ArithmeticCodedFileIsRefused) {
    EncodeOptions o;
    o.arithmetic = true;
    EXPECT_EQ(error_of(make(16, 16, o)), kJpegArithmeticCoding);
}

// Failures free every block: the heap holds no more blocks afterwards than before.
TEST(JpegDecoder, FailuresAndSuccessesLeaveNoBlocks) {
    EncodeOptions o;
    o.progressive = true;
    o.h = o.v = 2;
    Bytes file = make(64, 64, o);
    Bytes broken = file;
    // Turns the progressive frame marker into SOF3, an unsupported frame type, so that decoding
    // fails partway through the headers.
    broken[static_cast<size_t>(find_marker(broken, 0xC2)) + 1] = 0xC3;
    int64_t before = engine_heap().live_blocks();
    EXPECT_TRUE(decode(file).ok);
    EXPECT_FALSE(decode(broken).ok);
    {
        // The inner scope destroys the decoder before the blocks are counted. After begin() and no
        // lines, its destructor has to release whatever is still held.
        JpegMemoryStream s(file.data(), static_cast<int32_t>(file.size()));
        JpegDecoder d(&s);
        EXPECT_EQ(d.begin(), kJpegOk);  // ended before any line is taken
    }
    EXPECT_EQ(engine_heap().live_blocks(), before);
}

TEST(JpegDecoder, NullArgumentsGiveNull) {
    Bytes file = make(8, 8, EncodeOptions{});
    JpegMemoryStream s(file.data(), static_cast<int32_t>(file.size()));
    // n starts at 5 so that the last check proves the call cleared it even though the stream was
    // null.
    int32_t w, h, n = 5;
    EXPECT_EQ(jpeg_decode_rgba(&s, &w, &h, nullptr), nullptr);
    EXPECT_EQ(jpeg_decode_rgba(nullptr, &w, &h, &n), nullptr);
    EXPECT_EQ(n, 0);
}

// ---------------------------------------------------------------- transforms

// Each reduced variant, chosen by how many zig-zag positions may be non-zero, gives exactly the
// full transform's samples, including clamped ones.
TEST(JpegTransform, ReducedVariantsEqualFullTransform) {
    std::mt19937 rng(7);
    for (int k = 1; k <= 64; ++k) {
        for (int trial = 0; trial < 40; ++trial) {
            int16_t c[64] = {};
            // The first 20 trials keep the terms small; the rest go up to 1024 in size, which
            // pushes samples past 0 and 255 and so exercises the clamping.
            int range = trial < 20 ? 64 : 1024;
            // Fills the first k zig-zag positions, which is what the count promises the transform.
            // The remainder is cast to int before the subtraction because rng() is unsigned and
            // would wrap: for range 64, 0..128 becomes -64..64.
            for (int i = 0; i < k; ++i)
                c[kJpegZigZag[i]] = static_cast<int16_t>(static_cast<int>(rng() % (2 * range + 1)) - range);
            // The DC term gets its own wider range, -2048 to 2048, replacing the value set by the
            // loop.
            c[0] = static_cast<int16_t>(static_cast<int>(rng() % 4097) - 2048);
            uint8_t a[64], b[64];
            JpegDecoder::idct_block(c, k, a, 8);
            JpegDecoder::idct_full(c, b, 8);
            ASSERT_EQ(0, std::memcmp(a, b, 64)) << "count " << k << " trial " << trial;
        }
    }
}

TEST(JpegTransform, DcOnlyBlockIsFlatRoundedLevel) {
    // The values sit around the rounding steps and the clamps. -5 gives -1 >> 3 = -1 and so 127,
    // -4 and 3 both give 128, and 4 gives 129. 1016 reaches 255 exactly, while 1100 would be 266
    // and is clamped.
    for (int dc : {-1024, -9, -5, -4, -3, 0, 3, 4, 5, 500, 1016, 1100, -1100}) {
        int16_t c[64] = {};
        c[0] = static_cast<int16_t>(dc);
        uint8_t a[64];
        JpegDecoder::idct_block(c, 1, a, 8);
        int expected = std::clamp(((dc + 4) >> 3) + 128, 0, 255);
        for (uint8_t s : a) ASSERT_EQ(s, expected) << dc;
        JpegDecoder::idct_full(c, a, 8);
        for (uint8_t s : a) ASSERT_EQ(s, expected) << dc;
    }
}

TEST(JpegTransform, ChromaEnlargementQuadrants) {
    // DC only: four flat quadrants equal to the plain transform.
    int16_t c[64] = {};
    c[0] = 200;
    uint8_t q[256], plain[64];
    JpegDecoder::upsample_chroma_block(c, q);
    JpegDecoder::idct_block(c, 1, plain, 8);
    // The output is four 8 x 8 blocks one after another, so i % 64 is the same position within
    // each. With a DC of 200 the level is (204 >> 3) + 128 = 153.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(q[i], plain[i % 64]);

    // One horizontal frequency-1 term: left quadrants brighter than right ones by the same
    // amount at the top and the bottom; no change from top to bottom.
    int16_t h[64] = {};
    // Coefficients are stored row by row, so index 1 is the first horizontal frequency in the top
    // row.
    h[1] = 160;
    JpegDecoder::upsample_chroma_block(h, q);
    const uint8_t *tl = q, *tr = q + 64, *bl = q + 128, *br = q + 192;
    EXPECT_EQ(0, std::memcmp(tl, bl, 64));
    EXPECT_EQ(0, std::memcmp(tr, br, 64));
    int left = 0, right = 0;
    for (int i = 0; i < 64; ++i) left += tl[i], right += tr[i];
    EXPECT_GT(left, right);
    // Samples fall from left to right across the enlarged block's top row.
    for (int x = 0; x < 7; ++x) EXPECT_GE(tl[x], tl[x + 1]);
    // Neighbours may be equal after rounding, hence >= and not >. The check after this loop covers
    // the seam between the two quadrants.
    for (int x = 0; x < 7; ++x) EXPECT_GE(tr[x], tr[x + 1]);
    EXPECT_GE(tl[7], tr[0]);
}

// Telling the enlargement how many zig-zag positions are in use skips rows that are zero; the
// samples are those of the full computation, for sparse blocks of every count and for values
// large enough that the vector transform's intermediates leave 16 bits (its exact fallback).
TEST(JpegTransform, ChromaEnlargementWithCountEqualsFullComputation) {
    std::mt19937 rng(11);
    for (int k = 2; k <= 64; ++k) {
        for (int trial = 0; trial < 10; ++trial) {
            int16_t c[64] = {};
            // The last two trials of each count use the large range that is meant to reach the
            // exact fallback.
            const int range = trial < 8 ? 96 : 4000;
            for (int i = 0; i < k; ++i)
                c[kJpegZigZag[i]] = static_cast<int16_t>(static_cast<int>(rng() % (2 * range + 1)) - range);
            uint8_t counted[256], full[256];
            JpegDecoder::upsample_chroma_block(c, counted, k);
            // Leaving out the count asks for the computation over all 64 positions.
            JpegDecoder::upsample_chroma_block(c, full);
            ASSERT_EQ(0, std::memcmp(counted, full, 256)) << "count " << k << " trial " << trial;
        }
    }
}

// The vector enlargement gives exactly the scalar one's samples: for the sparse and dense blocks
// of every count, for terms in the range real files hold, and for terms large enough that the
// horizontal intermediates leave 16 bits (where it hands over to the scalar form) or that the
// quadrant coefficients wrap.
TEST(JpegTransform, ChromaEnlargementVectorEqualsScalar) {
    std::mt19937 rng(23);
    // Even the largest range fits the 16-bit cast: rng() % 65535 gives 0..65534, which becomes
    // -32767..32767.
    const int ranges[] = {8, 96, 600, 2000, 8000, 32767};
    for (int k = 1; k <= 64; ++k)
        for (int range : ranges)
            for (int trial = 0; trial < 12; ++trial) {
                int16_t c[64] = {};
                for (int i = 0; i < k; ++i)
                    c[kJpegZigZag[i]] = static_cast<int16_t>(static_cast<int>(rng() % (2 * range + 1)) - range);
                uint8_t vector[256], scalar[256];
                JpegDecoder::upsample_chroma_block(c, vector, k);
                JpegDecoder::upsample_chroma_block_scalar(c, scalar, k);
                ASSERT_EQ(0, std::memcmp(vector, scalar, 256)) << "count " << k << " range " << range << " trial " << trial;
            }
    // Extreme terms of one sign in every position, and alternating signs.
    for (int pattern = 0; pattern < 4; ++pattern) {
        int16_t c[64];
        for (int i = 0; i < 64; ++i) {
            const int16_t big = pattern < 2 ? 32767 : -32768;
            // Patterns 0 and 1 use 32767, 2 and 3 use -32768; the odd patterns flip the sign at
            // odd positions. Adding 1 to a negative value first turns -32768 into 32767, since
            // 32768 does not fit in int16_t.
            c[i] = (pattern & 1) && (i & 1) ? static_cast<int16_t>(-(big + (big < 0))) : big;
        }
        uint8_t vector[256], scalar[256];
        JpegDecoder::upsample_chroma_block(c, vector);
        JpegDecoder::upsample_chroma_block_scalar(c, scalar);
        ASSERT_EQ(0, std::memcmp(vector, scalar, 256)) << "pattern " << pattern;
    }
}

// C linkage is needed for the name to match the entry point that libFuzzer defines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The fuzz entry over mutated copies of every kind of stream: no crash, no block left behind.
TEST(JpegDecoder, FuzzEntryRunsCleanOverMutations) {
    std::vector<Bytes> seeds;
    EncodeOptions o;
    o.h = o.v = 2;
    seeds.push_back(make(37, 29, o));
    o.progressive = true;
    seeds.push_back(make(37, 29, o));
    // The options are reset so that the grey stream does not inherit 2 x 2 sampling, which the
    // decoder refuses for a single component.
    o = EncodeOptions{};
    o.components = 1;
    o.restart_mcus = 2;
    seeds.push_back(make(30, 20, o));
    o = EncodeOptions{};
    o.h = 2;
    o.progressive = true;
    o.restart_mcus = 1;
    seeds.push_back(make(33, 17, o));
    std::mt19937 rng(11);
    int64_t before = engine_heap().live_blocks();
    for (const Bytes& seed : seeds) {
        for (int i = 0; i < 1500; ++i) {
            Bytes m = seed;
            int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits; ++e) {
                // Needs a stream that is not empty, which is why the truncating edit below keeps
                // at least one byte.
                size_t at = rng() % m.size();
                switch (rng() % 3) {
                case 0: m[at] = static_cast<uint8_t>(rng()); break;
                case 1: m[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
                // at is below the current size, so this shortens the stream or leaves a one-byte
                // stream as it is; it cannot grow it.
                default: m.resize(std::max<size_t>(at, 1)); break;
                }
            }
            LLVMFuzzerTestOneInput(m.data(), m.size());
        }
    }
    // Mutations keep at least one byte, so the empty input is run separately.
    LLVMFuzzerTestOneInput(nullptr, 0);
    EXPECT_EQ(engine_heap().live_blocks(), before);
}
