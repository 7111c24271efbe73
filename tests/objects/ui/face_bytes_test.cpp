// The checked reading of face files: a shipped face passes and draws exactly what the TrueType
// reader draws from it directly; the same face damaged at chosen bytes is refused, each with a
// report of what is wrong, before the reader sees it: damage to the face as a whole refuses the
// face at load, damage to one glyph's outline refuses that glyph when it is first drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include "objects/ui/fw_text_faces.h"

namespace {

const char* const kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<uint8_t> read_bytes(const char* path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return bytes;
}

// Big-endian fields of a face file, read and written in place, and where its tables and glyphs
// are, found independently of the code under test.
struct Face {
    std::vector<uint8_t> b;
    uint32_t u16(size_t at) const { return uint32_t{b[at]} << 8 | b[at + 1]; }
    uint32_t u32(size_t at) const { return u16(at) << 16 | u16(at + 2); }
    void put16(size_t at, uint32_t v) {
        b[at] = static_cast<uint8_t>(v >> 8);
        b[at + 1] = static_cast<uint8_t>(v);
    }
    void put32(size_t at, uint32_t v) {
        put16(at, v >> 16);
        put16(at + 2, v & 0xFFFF);
    }
    // The directory entry of a table (its offset field is at +8, its length at +12).
    size_t entry(const char* tag) const {
        for (size_t i = 0; i < u16(4); ++i)
            if (std::equal(tag, tag + 4, b.begin() + static_cast<std::ptrdiff_t>(12 + 16 * i))) return 12 + 16 * i;
        ADD_FAILURE() << "no table " << tag;
        return 0;
    }
    size_t table(const char* tag) const { return u32(entry(tag) + 8); }
    bool long_locations() const { return u16(table("head") + 50) == 1; }
    size_t glyph_count() const { return u16(table("maxp") + 4); }
    size_t location_at(size_t glyph) const {
        return table("loca") + glyph * (long_locations() ? 4 : 2);
    }
    size_t location(size_t glyph) const {
        return long_locations() ? u32(location_at(glyph)) : 2 * size_t{u16(location_at(glyph))};
    }
    void set_location(size_t glyph, size_t v) {
        if (long_locations()) put32(location_at(glyph), static_cast<uint32_t>(v));
        else put16(location_at(glyph), static_cast<uint32_t>(v / 2));
    }
    size_t glyph(size_t g) const { return table("glyf") + location(g); }
    bool has_outline(size_t g) const { return location(g + 1) > location(g); }
    int contours(size_t g) const { return static_cast<int16_t>(u16(glyph(g))); }
    // The first glyphs with an outline of the kind asked for.
    std::vector<size_t> glyphs(bool composite, size_t count) const {
        std::vector<size_t> out;
        for (size_t g = 0; g < glyph_count() && out.size() < count; ++g)
            if (has_outline(g) && (contours(g) < 0) == composite && contours(g) != 0) out.push_back(g);
        EXPECT_EQ(out.size(), count);
        return out;
    }
    // The first component record of a composite glyph: its glyph index is at +2.
    size_t first_component(size_t g) const { return glyph(g) + 10; }
    // The record after the first, or 0 when the first is the last.
    size_t second_component(size_t g) const {
        const size_t at = first_component(g);
        const uint32_t flags = u16(at);
        if (!(flags & 0x20)) return 0;
        const size_t scale = (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
        return at + 4 + ((flags & 1) ? 4 : 2) + scale;
    }
    // Every component record of a composite glyph, in order.
    std::vector<size_t> components(size_t g) const {
        std::vector<size_t> out;
        for (size_t at = first_component(g);; ) {
            out.push_back(at);
            const uint32_t flags = u16(at);
            if (!(flags & 0x20)) return out;
            const size_t scale = (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
            at += 4 + ((flags & 1) ? 4 : 2) + scale;
        }
    }
    // Where each point's flag byte of a simple glyph is (points of a repeated flag share one).
    std::vector<size_t> flag_bytes(size_t g) const {
        const size_t at = glyph(g), ends = at + 10, count = static_cast<size_t>(contours(g));
        const size_t points = 1 + size_t{u16(ends + 2 * (count - 1))};
        size_t p = ends + 2 * count;
        p += 2 + u16(p);
        std::vector<size_t> out;
        while (out.size() < points) {
            const size_t byte = p++;
            size_t run = 1;
            if (b[byte] & 8) run += b[p++];
            for (size_t i = 0; i < run && out.size() < points; ++i) out.push_back(byte);
        }
        return out;
    }
    // The encoding records of the character map the reader chooses: the last Unicode one.
    std::vector<size_t> unicode_records() const {
        std::vector<size_t> out;
        const size_t cmap = table("cmap");
        for (size_t i = 0; i < u16(cmap + 2); ++i) {
            const size_t record = cmap + 4 + 8 * i;
            if (u16(record) == 0 || (u16(record) == 3 && (u16(record + 2) == 1 || u16(record + 2) == 10)))
                out.push_back(record);
        }
        return out;
    }
    size_t chosen_map() const { return table("cmap") + u32(unicode_records().back() + 4); }
    // The lowest code point the reader maps to each glyph (0 for a glyph no code point maps to).
    std::vector<uint32_t> code_points() const {
        stbtt_fontinfo info{};
        std::vector<uint32_t> out(glyph_count(), 0);
        if (!stbtt_InitFont(&info, b.data(), 0)) return out;
        for (uint32_t cp = 0x10FFFF; cp > 0; --cp) {
            const int g = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
            if (g > 0 && static_cast<size_t>(g) < out.size()) out[static_cast<size_t>(g)] = cp;
        }
        return out;
    }
    // Makes the segment map (format 4) the chosen one, as in a face without a full-range map,
    // and answers where it is.
    size_t segment_map() {
        for (size_t record : unicode_records())
            if (u16(table("cmap") + u32(record + 4)) != 4) put16(record, 2);  // an encoding not read
        EXPECT_EQ(u16(chosen_map()), 4u);
        return chosen_map();
    }
};

class FaceBytes : public testing::Test {
protected:
    void SetUp() override {
        good.b = read_bytes(kFace);
        ASSERT_FALSE(good.b.empty()) << "fonts-dejavu-core is installed by tools/setup.sh";
    }
    Face good;
};

TEST_F(FaceBytes, ShippedFacePassesAndDrawsAsTheReaderDoes) {
    std::string problem;
    EXPECT_TRUE(face_bytes_are_sound(good.b.data(), good.b.size(), &problem)) << problem;
    std::unique_ptr<TrueTypeFace> face = TrueTypeFace::from_bytes(good.b, &problem);
    ASSERT_NE(face, nullptr) << problem;

    stbtt_fontinfo info{};
    ASSERT_TRUE(stbtt_InitFont(&info, good.b.data(), 0));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    for (float size : {11.0f, 40.0f}) {
        const float scale = size / static_cast<float>(ascent - descent);
        EXPECT_FLOAT_EQ(face->ascent(size), static_cast<float>(ascent) * scale);
        for (int cp : {0x41, 0x67, 0xE9, 0x20AC, 0x1D11E}) {
            int advance = 0, bearing = 0, x0, y0, x1, y1;
            stbtt_GetCodepointHMetrics(&info, cp, &advance, &bearing);
            EXPECT_FLOAT_EQ(face->advance(static_cast<uint32_t>(cp), size), static_cast<float>(advance) * scale) << cp;
            stbtt_GetCodepointBitmapBox(&info, cp, scale, scale, &x0, &y0, &x1, &y1);
            std::vector<uint8_t> expected(static_cast<size_t>((x1 - x0) * (y1 - y0)));
            stbtt_MakeCodepointBitmap(&info, expected.data(), x1 - x0, y1 - y0, x1 - x0, scale, scale, cp);
            GlyphImage image;
            ASSERT_TRUE(face->rasterize(static_cast<uint32_t>(cp), size, &image)) << cp;
            EXPECT_EQ(image.left, x0);
            EXPECT_EQ(image.top, y0);
            EXPECT_EQ(image.width, x1 - x0);
            EXPECT_EQ(image.coverage, expected) << "code point " << cp << " at " << size;
        }
    }
    // Code points past Unicode are the missing glyph, as one the map lacks is.
    EXPECT_FLOAT_EQ(face->advance(0xFFFFFFFFu, 20.0f), face->advance(0xFFFF, 20.0f));
}

// The lines the engine reports as errors (on standard error) while a test watches.
class WatchedMessages {
public:
    WatchedMessages() { testing::internal::CaptureStderr(); }
    ~WatchedMessages() { testing::internal::GetCapturedStderr(); }
    // The lines reported since the watch began or the last take.
    std::vector<std::string> take() {
        const std::string text = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
};

// Damage to the face as a whole refuses the face at load. Damage to one glyph's outline or
// component tree fails the whole check but not the load: that glyph then draws nothing, and the
// first draw reports it once with what is wrong.
TEST_F(FaceBytes, DamagedFacesAreRefusedWithWhatIsWrong) {
    const std::vector<size_t> simple = good.glyphs(false, 2), composite = good.glyphs(true, 18);
    const size_t s = simple[1], c = composite[0], c2 = composite[1];
    size_t two = 0, wide = 0;  // the first glyph of two contours, of a component with 16-bit offsets
    for (size_t g = 0; g < good.glyph_count(); ++g) {
        if (!good.has_outline(g)) continue;
        if (!two && good.contours(g) >= 2) two = g;
        if (!wide && good.contours(g) < 0 && (good.u16(good.first_component(g)) & 1)) wide = g;
    }
    ASSERT_TRUE(two && wide) << "no glyph of two contours or no composite with 16-bit offsets";
    std::vector<size_t> pairs;  // composites of two or more components
    for (size_t g : good.glyphs(true, 200))
        if (good.second_component(g) && pairs.size() < 10) pairs.push_back(g);
    ASSERT_EQ(pairs.size(), 10u);
    constexpr size_t kWholeFace = ~size_t{0};
    struct Case {
        const char* what;
        std::function<void(Face&)> damage;
        std::string report;
        size_t glyph = kWholeFace;  // the glyph the damage leaves undrawable, for damage to one
    };
    const Case cases[] = {
        {"file cut short", [](Face& f) { f.b.resize(f.b.size() / 2); }, "lies past the end of the file"},
        {"table offset past the end", [](Face& f) { f.put32(f.entry("hmtx") + 8, static_cast<uint32_t>(f.b.size())); },
         "its table 'hmtx' (offset " + std::to_string(good.b.size()) + ", length"},
        {"table length overflowing", [](Face& f) { f.put32(f.entry("glyf") + 12, 0xFFFFFFF0u); },
         "its table 'glyf' (offset"},
        {"directory past the end", [](Face& f) { f.put16(4, 0xFFFF); }, "table directory of 65535 tables"},
        {"no cmap", [](Face& f) { f.b[f.entry("cmap")] = 'x'; }, "it has no 'cmap' table"},
        {"location format 2", [](Face& f) { f.put16(f.table("head") + 50, 2); }, "indexToLocFormat is 2"},
        {"loca past glyf", [&](Face& f) { f.set_location(s + 1, f.u32(f.entry("glyf") + 12) + 64); },
         "glyph " + std::to_string(s) + "'s outline"},
        {"loca decreasing", [&](Face& f) { f.set_location(s + 1, f.location(s) - 2); },
         "its 'loca' entries decrease at glyph " + std::to_string(s + 1)},
        {"metrics past hmtx", [](Face& f) { f.put16(f.table("hhea") + 34, 0xFFFF); }, "its 'hmtx' table is"},
        {"no metrics", [](Face& f) { f.put16(f.table("hhea") + 34, 0); }, "numberOfHMetrics is 0"},
        {"huge contour count", [&](Face& f) { f.put16(f.glyph(s), 0x7FFF); },
         "glyph " + std::to_string(s) + " has 32767 contours", s},
        {"instructions past the glyph", [&](Face& f) { f.put16(f.glyph(s) + 10 + 2 * f.contours(s), 0xFFFF); },
         "glyph " + std::to_string(s) + "'s instructions run past", s},
        {"points past the glyph", [&](Face& f) { f.put16(f.glyph(s) + 10 + 2 * f.contours(s) - 2, 0xFFFE); },
         "glyph " + std::to_string(s) + "'s", s},
        {"last contour a single off-curve point",
         [&](Face& f) {
             const std::vector<size_t> flags = f.flag_bytes(two);
             const size_t ends = f.glyph(two) + 10, last = flags.size() - 1;
             f.put16(ends + 2 * size_t(f.contours(two) - 2), static_cast<uint32_t>(last - 1));
             f.b[flags[last]] &= 0xFE;
         },
         "last contour is a single off-curve point", two},
        {"repeat count past the glyph",
         [&](Face& f) {
             // The outline's last byte made a flag that asks for a repeat count, and that flag's
             // point is the last one the outline has: only the count would be read past the
             // glyph's bytes (without that check the flags would end and the coordinates fail).
             const std::vector<size_t> flags = f.flag_bytes(s);
             const size_t end = f.table("glyf") + f.location(s + 1);
             const size_t start = flags.back() + 1 + ((f.b[flags.back()] & 8) ? 1 : 0);
             for (size_t at = start; at < end; ++at) f.b[at] = 0x37;  // one point each
             f.b[end - 1] = 0x08;
             const size_t points = flags.size() + (end - start);
             f.put16(f.glyph(s) + 10 + 2 * size_t(f.contours(s) - 1), static_cast<uint32_t>(points - 1));
         },
         "glyph " + std::to_string(s) + "'s point flags run past", s},
        {"composite naming itself", [&](Face& f) { f.put16(f.first_component(c) + 2, static_cast<uint32_t>(c)); },
         "composite glyph " + std::to_string(c) + " contains itself", c},
        {"two composites naming each other",
         [&](Face& f) {
             f.put16(f.first_component(c) + 2, static_cast<uint32_t>(c2));
             f.put16(f.first_component(c2) + 2, static_cast<uint32_t>(c));
         },
         "contains itself", c},
        {"component past the glyphs", [&](Face& f) { f.put16(f.first_component(c) + 2, 0xFFFF); },
         "composite glyph " + std::to_string(c) + " names glyph 65535", c},
        {"component placed by points",
         [&](Face& f) { f.put16(f.first_component(c), f.u16(f.first_component(c)) & ~2u); },
         "by matching points", c},
        {"composites nested 18 deep",
         [&](Face& f) {
             for (size_t i = 0; i + 1 < composite.size(); ++i)
                 f.put16(f.first_component(composite[i]) + 2, static_cast<uint32_t>(composite[i + 1]));
         },
         "nest deeper than 16 levels", composite[0]},
        {"composites doubling at each of 9 levels",
         [&](Face& f) {
             for (size_t i = 0; i + 1 < pairs.size(); ++i) {
                 f.put16(f.first_component(pairs[i]) + 2, static_cast<uint32_t>(pairs[i + 1]));
                 f.put16(f.second_component(pairs[i]) + 2, static_cast<uint32_t>(pairs[i + 1]));
             }
         },
         "expands to more than 256 components", pairs[0]},
        {"component moved out of the coordinate range", [&](Face& f) { f.put16(f.first_component(wide) + 4, 0x7FFF); },
         "out of the coordinate range", wide},
        {"cmap segment count past its subtable", [](Face& f) { f.put16(f.segment_map() + 6, 0xFFFE); },
         "has 32767 segments"},
        {"cmap search past its segments", [](Face& f) { f.put16(f.segment_map() + 12, 0xFFFE); },
         "searches to segment"},
        {"cmap glyph array past the table",
         [](Face& f) {
             const size_t map = f.segment_map(), segments = f.u16(map + 6) / 2;
             f.put16(map + 16 + 6 * segments, 0xFFF0);  // the first segment's idRangeOffset
         },
         "segment 0 reads glyphs past"},
        {"cmap subtable past the table", [](Face& f) { f.put32(f.unicode_records().back() + 4, 0x7FFFFFF0u); },
         "lies outside the 'cmap' table"},
        {"cmap groups past the table", [](Face& f) { f.put32(f.chosen_map() + 12, 0x10000000u); },
         "(format 12) lists 268435456 groups"},
        {"cmap without Unicode",
         [](Face& f) {
             for (size_t record : f.unicode_records()) f.put16(record, 2);
         },
         "it has no Unicode character map"},
    };
    const std::vector<uint32_t> code_points = good.code_points();
    for (const Case& k : cases) {
        Face f = good;
        k.damage(f);
        std::string problem;
        EXPECT_FALSE(face_bytes_are_sound(f.b.data(), f.b.size(), &problem)) << k.what;
        EXPECT_NE(problem.find(k.report), std::string::npos) << k.what << ": " << problem;
        problem.clear();
        WatchedMessages messages;
        std::unique_ptr<TrueTypeFace> face = TrueTypeFace::from_bytes(f.b, &problem);
        if (k.glyph == kWholeFace) {
            EXPECT_EQ(face, nullptr) << k.what;
            EXPECT_NE(problem.find(k.report), std::string::npos) << k.what << ": " << problem;
            continue;
        }
        ASSERT_NE(face, nullptr) << k.what << ": " << problem;
        const uint32_t cp = code_points[k.glyph];
        ASSERT_NE(cp, 0u) << k.what << ": no code point maps to glyph " << k.glyph;
        GlyphImage image;
        image.width = 1;
        for (float size : {20.0f, 40.0f, 20.0f}) {
            EXPECT_FALSE(face->rasterize(cp, size, &image)) << k.what;
            EXPECT_TRUE(image.width == 0 && image.coverage.empty()) << k.what;
        }
        const std::vector<std::string> said = messages.take();
        ASSERT_EQ(said.size(), 1u) << k.what;
        EXPECT_NE(said[0].find("glyph " + std::to_string(k.glyph) + " is not drawn"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(k.report), std::string::npos) << k.what << ": " << said[0];
    }
}

// A face whose only damage is one glyph's outline, claiming far more points than its bytes hold
// (the reader would read on through the glyphs after it), loads: every other glyph draws as from
// the undamaged face, while that glyph and each composite that places it draw nothing.
class OneBadGlyph : public FaceBytes {
protected:
    void SetUp() override {
        FaceBytes::SetUp();
        if (HasFatalFailure()) return;
        stbtt_fontinfo info{};
        ASSERT_TRUE(stbtt_InitFont(&info, good.b.data(), 0));
        bad = static_cast<size_t>(stbtt_FindGlyphIndex(&info, 'A'));
        ASSERT_GT(good.contours(bad), 0);
        const std::vector<uint32_t> code_points = good.code_points();
        for (size_t g = 0; g < good.glyph_count(); ++g)
            if (good.has_outline(g) && good.contours(g) < 0)
                for (size_t at : good.components(g))
                    if (good.u16(at + 2) == bad) undrawn.push_back(g);
        ASSERT_GE(undrawn.size(), 3u) << "no composites placing 'A'";
        undrawn.push_back(bad);
        damaged = good;
        damaged.put16(damaged.glyph(bad) + 10 + 2 * damaged.contours(bad) - 2, 0xFFFE);
        for (uint32_t cp = 0x20; cp < 0x250; ++cp) {
            const size_t g = static_cast<size_t>(stbtt_FindGlyphIndex(&info, static_cast<int>(cp)));
            if (std::find(undrawn.begin(), undrawn.end(), g) != undrawn.end()) {
                undrawn_code_points.push_back(cp);
                undrawn_asked.insert(g);
            } else {
                drawn_code_points.push_back(cp);
            }
        }
        ASSERT_GE(undrawn_asked.size(), 4u);
    }
    size_t bad = 0;
    std::vector<size_t> undrawn;  // the glyph and the composites that place it
    Face damaged;
    std::vector<uint32_t> drawn_code_points, undrawn_code_points;
    std::set<size_t> undrawn_asked;  // the undrawn glyphs those code points map to
};

bool same_image(const GlyphImage& a, const GlyphImage& b) {
    return a.width == b.width && a.height == b.height && a.left == b.left && a.top == b.top && a.coverage == b.coverage;
}

TEST_F(OneBadGlyph, LoadsAndDrawsAllButThatGlyphAndTheCompositesPlacingIt) {
    std::string problem;
    EXPECT_FALSE(face_bytes_are_sound(damaged.b.data(), damaged.b.size(), &problem));
    EXPECT_NE(problem.find("glyph " + std::to_string(bad) + "'s point flags run past"), std::string::npos) << problem;
    WatchedMessages messages;
    std::unique_ptr<TrueTypeFace> face = TrueTypeFace::from_bytes(damaged.b, &problem);
    std::unique_ptr<TrueTypeFace> reference = TrueTypeFace::from_bytes(good.b, &problem);
    ASSERT_TRUE(face && reference) << problem;
    for (int pass = 0; pass < 2; ++pass) {
        // Undrawn glyphs first on the first pass, so the good glyphs are checked after a failure.
        for (uint32_t cp : undrawn_code_points) {
            GlyphImage image;
            EXPECT_FALSE(face->rasterize(cp, 24.0f, &image)) << cp;
            EXPECT_TRUE(image.coverage.empty()) << cp;
        }
        for (uint32_t cp : drawn_code_points) {
            GlyphImage image, expected;
            EXPECT_EQ(face->rasterize(cp, 24.0f, &image), reference->rasterize(cp, 24.0f, &expected)) << cp;
            EXPECT_TRUE(same_image(image, expected)) << "code point " << cp;
        }
        // Each undrawn glyph is reported at its first draw only.
        const std::vector<std::string> said = messages.take();
        ASSERT_EQ(said.size(), pass == 0 ? undrawn_asked.size() : 0u);
        if (pass == 0)
            for (size_t g : undrawn_asked) {
                const std::string name = "glyph " + std::to_string(g) + " is not drawn";
                EXPECT_EQ(std::count_if(said.begin(), said.end(),
                                        [&](const std::string& m) { return m.find(name) != std::string::npos; }),
                          1)
                    << name;
            }
    }
}

// Faces are shared: threads drawing the same glyphs of a fresh face at once get the images one
// thread alone gets, and each undrawn glyph is still reported once.
TEST_F(OneBadGlyph, ThreadsDrawingAtOnceCheckEachGlyphOnce) {
    std::string problem;
    std::unique_ptr<TrueTypeFace> reference = TrueTypeFace::from_bytes(good.b, &problem);
    ASSERT_NE(reference, nullptr) << problem;
    std::vector<uint32_t> all = drawn_code_points;
    all.insert(all.end(), undrawn_code_points.begin(), undrawn_code_points.end());
    std::vector<GlyphImage> expected(all.size());
    std::vector<bool> ink(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        ink[i] = i < drawn_code_points.size() && reference->rasterize(all[i], 16.0f, &expected[i]);
    for (int round = 0; round < 3; ++round) {
        WatchedMessages messages;
        std::unique_ptr<TrueTypeFace> face = TrueTypeFace::from_bytes(damaged.b, &problem);
        ASSERT_NE(face, nullptr) << problem;
        constexpr int kThreads = 4;
        std::vector<int> mismatches(kThreads, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (size_t n = 0; n < all.size(); ++n) {
                    // Each thread walks the glyphs from its own starting point.
                    const size_t i = (n + static_cast<size_t>(t) * all.size() / kThreads) % all.size();
                    GlyphImage image;
                    if (face->rasterize(all[i], 16.0f, &image) != ink[i] || !same_image(image, expected[i]))
                        ++mismatches[static_cast<size_t>(t)];
                }
            });
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
        EXPECT_EQ(messages.take().size(), undrawn_asked.size());
    }
}

// A simple glyph's coordinates fill its bytes exactly or run one byte past them, under point
// flags that mix every short and "same" bit of both axes without repeats: the exact fit passes and
// the other is refused. Each flag's coordinate bytes are counted here byte by byte.
TEST_F(FaceBytes, CoordinatesThatFillTheGlyphPassAndOneByteMoreIsRefused) {
    std::vector<bool> is_component(good.glyph_count(), false);
    for (size_t g = 0; g < good.glyph_count(); ++g)
        if (good.has_outline(g) && good.contours(g) < 0)
            for (size_t at : good.components(g)) is_component[good.u16(at + 2)] = true;
    const auto coordinate_bytes = [](uint8_t flag) {
        const int x = (flag & 2) ? 1 : (flag & 16) ? 0 : 2, y = (flag & 4) ? 1 : (flag & 32) ? 0 : 2;
        return static_cast<size_t>(x + y);
    };
    for (const size_t extra : {0, 1}) {
        Face f = good;
        size_t g = 0;
        while (g < f.glyph_count() && (!f.has_outline(g) || f.contours(g) != 1 || is_component[g] ||
                                       f.flag_bytes(g).size() < 40))
            ++g;
        ASSERT_LT(g, f.glyph_count()) << "no one-contour glyph of 40 points that is no component";
        const size_t at = f.glyph(g), length = f.location(g + 1) - f.location(g);
        const size_t points = f.flag_bytes(g).size(), flags_at = f.flag_bytes(g)[0];
        // 20 on-curve flags of every combination (bits 1, 2, 4, 5), then zero-byte points, then
        // points that take what is left of the glyph's bytes (plus `extra`).
        std::vector<uint8_t> flags(points, 0x31);
        for (size_t i = 0; i < 20; ++i)
            flags[i] = static_cast<uint8_t>(1 | (i & 1) << 1 | (i & 2) << 1 | (i & 4) << 2 | (i & 8) << 2);
        size_t need = 0;
        for (uint8_t flag : flags) need += coordinate_bytes(flag);
        size_t left = length - (flags_at - at) - points - need + extra;
        for (size_t i = points - 1; left > 0 && i >= 20; --i) {
            const uint8_t by_bytes[5] = {0x31, 0x23, 0x11, 0x03, 0x01};
            flags[i] = by_bytes[std::min<size_t>(left, 4)];
            left -= coordinate_bytes(flags[i]);
        }
        ASSERT_EQ(left, 0u);
        std::copy(flags.begin(), flags.end(), f.b.begin() + static_cast<std::ptrdiff_t>(flags_at));
        std::string problem;
        EXPECT_EQ(face_bytes_are_sound(f.b.data(), f.b.size(), &problem), extra == 0) << extra << ": " << problem;
        if (extra) {
            EXPECT_NE(problem.find("glyph " + std::to_string(g) + "'s " + std::to_string(points) +
                                   " point coordinates run past its " + std::to_string(length) + " bytes"),
                      std::string::npos)
                << problem;
        }
    }
}

// A component may be moved up to just inside the 16-bit coordinate range, measured on its glyph's
// decoded points (here equal to the box its header states, which holds the origin too).
TEST_F(FaceBytes, ComponentsAreMovedUpToTheEdgeOfTheCoordinateRange) {
    std::vector<bool> is_component(good.glyph_count(), false);
    for (size_t g = 0; g < good.glyph_count(); ++g)
        if (good.has_outline(g) && good.contours(g) < 0)
            for (size_t at : good.components(g)) is_component[good.u16(at + 2)] = true;
    size_t record = 0;
    int32_t x_max = 0;
    for (size_t g = 0; g < good.glyph_count() && !record; ++g) {
        if (!good.has_outline(g) || good.contours(g) >= 0 || is_component[g]) continue;
        const std::vector<size_t> parts = good.components(g);
        const uint32_t flags = good.u16(parts[0]), child = good.u16(parts[0] + 2);
        if (parts.size() != 1 || (flags & 0xC9) != 1 || !good.has_outline(child) || good.contours(child) <= 0) continue;
        x_max = static_cast<int16_t>(good.u16(good.glyph(child) + 6));
        if (x_max > 100) record = parts[0];
    }
    ASSERT_NE(record, 0u) << "no composite of one unscaled simple component with 16-bit offsets";
    const struct {
        int32_t room;  // units left between the moved glyph's right edge and 32767
        bool sound;
    } cases[] = {{1, true}, {0, false}, {-1, false}};
    for (const auto& k : cases) {
        Face f = good;
        f.put16(record + 4, static_cast<uint32_t>(32767 - k.room - x_max));
        std::string problem;
        EXPECT_EQ(face_bytes_are_sound(f.b.data(), f.b.size(), &problem), k.sound) << k.room << ": " << problem;
        if (!k.sound) {
            EXPECT_NE(problem.find("out of the coordinate range"), std::string::npos) << problem;
        }
    }
}

// A face with a tiny em and glyph boxes that understate their outlines would have the reader
// flatten huge curves: a glyph of many points is then not drawn, one of few points still is.
TEST_F(FaceBytes, GlyphsThatWouldFlattenToHugeOutlinesAreNotDrawn) {
    stbtt_fontinfo info{};
    ASSERT_TRUE(stbtt_InitFont(&info, good.b.data(), 0));
    int many = 0, many_vertices = 0;
    for (int cp = 0x21; cp < 0x3000; ++cp) {
        stbtt_vertex* v = nullptr;
        const int n = stbtt_GetCodepointShape(&info, cp, &v);
        stbtt_FreeShape(&info, v);
        if (n > many_vertices) many_vertices = n, many = cp;
    }
    ASSERT_GT(many_vertices, 400) << "code point " << many;
    const int few = '.';
    Face f = good;
    const size_t hhea = f.table("hhea");
    f.put16(hhea + 4, 1);  // ascent 1, descent 0: one unit is one pixel per pixel of size
    f.put16(hhea + 6, 0);
    for (int cp : {many, few}) {
        const size_t at = f.glyph(static_cast<size_t>(stbtt_FindGlyphIndex(&info, cp)));
        for (uint32_t k = 0; k < 4; ++k) f.put16(at + 2 + 2 * k, k < 2 ? 0 : 2);  // a box of 2 x 2 units
    }
    std::string problem;
    std::unique_ptr<TrueTypeFace> face = TrueTypeFace::from_bytes(f.b, &problem);
    ASSERT_NE(face, nullptr) << problem;
    GlyphImage image;
    EXPECT_FALSE(face->rasterize(static_cast<uint32_t>(many), 100.0f, &image));
    EXPECT_TRUE(image.coverage.empty());
    EXPECT_TRUE(face->rasterize(static_cast<uint32_t>(few), 100.0f, &image));
    EXPECT_EQ(image.width, 200);
}

TEST_F(FaceBytes, WhatIsNotAFaceIsRefused) {
    std::string problem;
    EXPECT_FALSE(face_bytes_are_sound(nullptr, 0, &problem));
    EXPECT_EQ(problem, "it is 0 bytes, too short for a face");
    const std::vector<uint8_t> noise(100, 7);
    EXPECT_FALSE(face_bytes_are_sound(noise.data(), noise.size(), &problem));
    EXPECT_EQ(problem, "it does not start as a TrueType face or collection");
    // A collection whose first face lies past its end.
    std::vector<uint8_t> ttc = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0x10, 0};
    EXPECT_FALSE(face_bytes_are_sound(ttc.data(), ttc.size(), &problem));
    EXPECT_EQ(problem, "its first face (at 4096) lies past the end of the file");
    EXPECT_EQ(TrueTypeFace::from_file("/nonexistent/face.ttf", &problem), nullptr);
    EXPECT_EQ(problem, "the file cannot be opened");
}

}  // namespace
