// TrueType faces read from font files. Input: the bytes of a face file. It goes through the
// loader the engine uses (the checked reading, then the TrueType reader); a face that loads is
// asked what text layout and drawing ask of it: line metrics, advances, and glyph images of a
// few code points at a few sizes. Glyph outlines are checked when first drawn, so the code points
// drawn include eight taken from the input's last bytes, letting the fuzzer reach any glyph; each
// is drawn at every size, the later draws finding the kept verdict.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "objects/ui/fw_text_faces.h"

namespace {
// Metrics may be negative (a face may give a glyph a negative advance): kept by their bits.
void consume_metric(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    fuzz::consume(bits);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;
    std::string problem;
    std::unique_ptr<TrueTypeFace> face = TrueTypeFace::from_bytes(std::vector<uint8_t>(data, data + size), &problem);
    fuzz::expect(face != nullptr || !problem.empty(), "a refused face says why");
    if (!face) return 0;
    static constexpr uint32_t kFixed[] = {0, ' ', 'A', 'o', 0xC0, 0x2014, 0xFFFF, 0x1F600, 0x10FFFF, 0xFFFFFFFF};
    std::vector<uint32_t> code_points(std::begin(kFixed), std::end(kFixed));
    for (size_t i = 0; i < 8 && 2 * i + 2 <= size; ++i)
        code_points.push_back(uint32_t{data[size - 2 * i - 2]} << 8 | data[size - 2 * i - 1]);
    static constexpr float kSizes[] = {1.0f, 13.0f, 48.0f, 200.0f};
    for (float size : kSizes) {
        consume_metric(face->line_height(size));
        consume_metric(face->ascent(size));
        for (uint32_t cp : code_points) {
            consume_metric(face->advance(cp, size));
            GlyphImage image;
            if (face->rasterize(cp, size, &image)) {
                fuzz::expect(image.width > 0 && image.height > 0 &&
                                 image.coverage.size() == size_t(image.width) * size_t(image.height),
                             "a drawn glyph's image holds its pixels");
                fuzz::consume(image.coverage.back());
            }
        }
    }
    return 0;
}

namespace {

// A small face assembled table by table, in the file's big-endian layout.
class FaceWriter {
public:
    void u8(std::vector<uint8_t>& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
    void u16(std::vector<uint8_t>& b, uint32_t v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    }
    void u32(std::vector<uint8_t>& b, uint32_t v) {
        u16(b, v >> 16);
        u16(b, v & 0xFFFF);
    }
    void add(const char* tag, std::vector<uint8_t> bytes) { tables_.push_back({tag, std::move(bytes)}); }

    // The directory, then each table at a 4-byte boundary; `base` is where the face starts in
    // its file (non-zero inside a collection).
    std::vector<uint8_t> file(uint32_t base = 0) {
        std::vector<uint8_t> out;
        u32(out, 0x00010000);
        u16(out, static_cast<uint32_t>(tables_.size()));
        u16(out, 0);
        u16(out, 0);
        u16(out, 0);
        size_t at = 12 + 16 * tables_.size();
        for (const auto& [tag, bytes] : tables_) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
            u32(out, 0);
            u32(out, static_cast<uint32_t>(base + at));
            u32(out, static_cast<uint32_t>(bytes.size()));
            at += (bytes.size() + 3) & ~size_t{3};
        }
        for (const auto& [tag, bytes] : tables_) {
            out.insert(out.end(), bytes.begin(), bytes.end());
            out.resize((out.size() + 3) & ~size_t{3}, 0);
        }
        return out;
    }

private:
    std::vector<std::pair<const char*, std::vector<uint8_t>>> tables_;
};

// Glyphs: 0 the missing-glyph box, 1 a space (no outline), 2 'A' as a triangle of on-curve
// points, 3 'o' as a ring of off-curve points, 4 an accented 'A' made of glyph 2 and glyph 3
// scaled down and moved up. Code points: ' ', 'A', 'o' and U+00C0 (through format 4, and again
// through format 12 when `full_map`), with a kerning pair A-o. With `overlong_a` the 'A' claims
// 201 points its bytes do not hold: the face loads, and 'A' and the accented 'A' draw nothing.
std::vector<uint8_t> small_face(bool full_map, bool long_locations, bool overlong_a = false) {
    FaceWriter w;
    std::vector<std::vector<uint8_t>> glyphs(5);
    const auto simple = [&](std::vector<uint8_t>& g, int16_t x0, int16_t y0, int16_t x1, int16_t y1,
                            const std::vector<uint16_t>& ends, const std::vector<uint8_t>& flags,
                            const std::vector<int16_t>& xs, const std::vector<int16_t>& ys) {
        w.u16(g, static_cast<uint16_t>(ends.size()));
        for (int16_t v : {x0, y0, x1, y1}) w.u16(g, static_cast<uint16_t>(v));
        for (uint16_t e : ends) w.u16(g, e);
        w.u16(g, 0);  // no instructions
        for (uint8_t f : flags) w.u8(g, f);
        for (int16_t v : xs) w.u16(g, static_cast<uint16_t>(v));
        for (int16_t v : ys) w.u16(g, static_cast<uint16_t>(v));
    };
    // Flags 1: on-curve, 0: off-curve; coordinates as 16-bit deltas.
    simple(glyphs[0], 50, 0, 450, 700, {3, 7}, {1, 1, 1, 1, 1, 1, 1, 1}, {50, 400, 0, -400, 50, 0, 300, 0},
           {0, 0, 700, 0, -650, 600, 0, -600});
    simple(glyphs[2], 0, 0, 600, 700, {static_cast<uint16_t>(overlong_a ? 200 : 2)}, {1, 1, 1}, {0, 600, -300},
           {0, 0, 700});
    simple(glyphs[3], 50, 0, 550, 500, {3}, {0, 0, 0, 0}, {300, 250, -250, -250}, {500, -250, -250, 250});
    std::vector<uint8_t>& accent = glyphs[4];
    w.u16(accent, 0xFFFF);
    for (int16_t v : {0, 0, 600, 900}) w.u16(accent, static_cast<uint16_t>(v));
    w.u16(accent, 0x0020 | 0x0002 | 0x0001);  // more, xy offsets, 16-bit offsets
    w.u16(accent, 2);
    w.u16(accent, 0);
    w.u16(accent, 0);
    w.u16(accent, 0x0002 | 0x0008);  // xy offsets (8-bit), one scale
    w.u16(accent, 3);
    w.u8(accent, 100);
    w.u8(accent, 120);
    w.u16(accent, 0x1800);  // 0.375

    std::vector<uint8_t> glyf, loca;
    for (auto& g : glyphs) {
        if (long_locations) w.u32(loca, static_cast<uint32_t>(glyf.size()));
        else w.u16(loca, static_cast<uint32_t>(glyf.size() / 2));
        glyf.insert(glyf.end(), g.begin(), g.end());
        glyf.resize((glyf.size() + 1) & ~size_t{1}, 0);
    }
    if (long_locations) w.u32(loca, static_cast<uint32_t>(glyf.size()));
    else w.u16(loca, static_cast<uint32_t>(glyf.size() / 2));

    std::vector<uint8_t> head;
    w.u32(head, 0x00010000);
    w.u32(head, 0);
    w.u32(head, 0);
    w.u32(head, 0x5F0F3CF5);
    w.u16(head, 0);
    w.u16(head, 1000);  // units per em
    head.resize(36, 0);  // dates
    for (int16_t v : {0, -200, 600, 900}) w.u16(head, static_cast<uint16_t>(v));
    w.u16(head, 0);
    w.u16(head, 8);
    w.u16(head, 2);
    w.u16(head, long_locations ? 1 : 0);
    w.u16(head, 0);

    std::vector<uint8_t> hhea;
    w.u32(hhea, 0x00010000);
    for (int16_t v : {800, -200, 100}) w.u16(hhea, static_cast<uint16_t>(v));
    hhea.resize(34, 0);
    w.u16(hhea, 3);  // long metrics for glyphs 0-2; 3 and 4 share the last advance

    std::vector<uint8_t> hmtx;
    for (uint16_t v : {500, 50, 250, 0, 600, 0}) w.u16(hmtx, v);
    for (uint16_t v : {50, 0}) w.u16(hmtx, v);

    std::vector<uint8_t> maxp;
    w.u32(maxp, 0x00005000);
    w.u16(maxp, 5);

    // Format 4: segments ' ', 'A', 'o' by delta, U+00C0 through the glyph array, and the end.
    std::vector<uint8_t> format4;
    const std::vector<uint16_t> starts = {0x20, 0x41, 0x6F, 0xC0, 0xFFFF}, ends = {0x20, 0x41, 0x6F, 0xC0, 0xFFFF};
    const std::vector<uint16_t> deltas = {static_cast<uint16_t>(1 - 0x20), static_cast<uint16_t>(2 - 0x41),
                                          static_cast<uint16_t>(3 - 0x6F), 0, 1};
    const uint32_t segments = 5;
    w.u16(format4, 4);
    w.u16(format4, 16 + 8 * segments + 2);
    w.u16(format4, 0);
    w.u16(format4, 2 * segments);
    w.u16(format4, 8);  // searchRange: 2 x 4
    w.u16(format4, 2);  // entrySelector
    w.u16(format4, 2 * segments - 8);
    for (uint16_t v : ends) w.u16(format4, v);
    w.u16(format4, 0);
    for (uint16_t v : starts) w.u16(format4, v);
    for (uint16_t v : deltas) w.u16(format4, v);
    for (uint32_t s = 0; s < segments; ++s) w.u16(format4, s == 3 ? 2 * (segments - s) : 0);
    w.u16(format4, 4);  // glyph of U+00C0

    std::vector<uint8_t> format12;
    w.u16(format12, 12);
    w.u16(format12, 0);
    w.u32(format12, 16 + 12 * 3);
    w.u32(format12, 0);
    w.u32(format12, 3);
    for (uint32_t v : {0x20u, 0x20u, 1u, 0x41u, 0x41u, 2u, 0x1F600u, 0x1F601u, 3u}) w.u32(format12, v);

    std::vector<uint8_t> cmap;
    const uint32_t records = full_map ? 2 : 1;
    w.u16(cmap, 0);
    w.u16(cmap, records);
    w.u16(cmap, 3);
    w.u16(cmap, 1);
    w.u32(cmap, 4 + 8 * records);
    if (full_map) {
        w.u16(cmap, 3);
        w.u16(cmap, 10);
        w.u32(cmap, static_cast<uint32_t>(4 + 8 * records + format4.size()));
    }
    cmap.insert(cmap.end(), format4.begin(), format4.end());
    if (full_map) cmap.insert(cmap.end(), format12.begin(), format12.end());

    std::vector<uint8_t> kern;
    for (uint16_t v : {0, 1, 0, 6 + 8 + 6, 1, 1, 0, 0, 0}) w.u16(kern, v);
    for (uint16_t v : {2, 3, 0xFFC4}) w.u16(kern, v);  // -60

    w.add("cmap", cmap);
    w.add("glyf", glyf);
    w.add("head", head);
    w.add("hhea", hhea);
    w.add("hmtx", hmtx);
    w.add("kern", kern);
    w.add("loca", loca);
    w.add("maxp", maxp);
    return w.file();
}

}  // namespace

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    seeds.push_back({"small.ttf", small_face(false, false)});
    seeds.push_back({"full_map_long_locations.ttf", small_face(true, true)});
    seeds.push_back({"overlong_glyph.ttf", small_face(false, false, true)});
    // The same face as the one member of a collection.
    FaceWriter w;
    std::vector<uint8_t> collection;
    for (uint32_t v : {0x74746366u, 0x00010000u, 1u, 16u}) w.u32(collection, v);
    std::vector<uint8_t> face = small_face(true, false);
    // Table offsets in a collection count from the start of the file.
    const uint32_t count = uint32_t{face[4]} << 8 | face[5];
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* offset = face.data() + 12 + 16 * i + 8;
        const uint32_t v = (uint32_t{offset[0]} << 24 | uint32_t{offset[1]} << 16 | uint32_t{offset[2]} << 8 | offset[3]) + 16;
        for (int k = 0; k < 4; ++k) offset[k] = static_cast<uint8_t>(v >> (24 - 8 * k));
    }
    collection.insert(collection.end(), face.begin(), face.end());
    seeds.push_back({"collection.ttc", collection});
    return seeds;
}
