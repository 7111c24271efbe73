// Typefaces and text styles; TrueType metrics and glyph images are read with stb_truetype.
#include "objects/ui/fw_text_faces.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "host/os/files.h"
#include "objects/core/fw_resources.h"
#include "script/binding/engine_services.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace {
// Glyph images are at most this many pixels on a side; larger sizes are not rasterized.
constexpr int32_t kMaxGlyphSide = 512;
}  // namespace

bool FixedMetricFace::rasterize(uint32_t code_point, float size, GlyphImage* out) const {
    *out = GlyphImage{};
    if (code_point == ' ' || !(size > 0.0f) || size > static_cast<float>(kMaxGlyphSide)) return false;
    out->width = static_cast<int32_t>(0.5f * size);
    out->height = static_cast<int32_t>(size);
    if (out->width <= 0 || out->height <= 0) {
        *out = GlyphImage{};
        return false;
    }
    out->top = -out->height;
    out->coverage.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 255);
    return true;
}

// ---- the checked reading of a face file ----
//
// The TrueType reader trusts every offset and count it finds. Before it sees a face, the reads it
// makes for the calls this file uses are made here with bounds: the same tables (the first entry
// of each tag, as the reader takes it), the same character map choice, and every glyph's outline
// and component tree. A face's tables are checked when it loads; a glyph's outline and tree when
// the glyph is first drawn (a face of thousands of glyphs draws few of them), the verdict kept.
namespace {

// Composite glyphs nest at most this deep, and one glyph expands to at most this many components
// and points in all: the reader recurses once per level and copies the points at each.
constexpr int32_t kMaxComponentDepth = 16;
constexpr int64_t kMaxGlyphComponents = 256;
constexpr int64_t kMaxGlyphPoints = 1 << 16;

// The bytes a point's two coordinates take, by its flag's bits 1, 2, 4 and 5: a short coordinate
// is one byte, a long one two, and one marked "same" without "short" takes none. Indexed by the
// whole flag byte, so the flags' unpacking needs no mask.
constexpr std::array<uint8_t, 256> kCoordinateBytes = [] {
    std::array<uint8_t, 256> bytes{};
    for (uint32_t flag = 0; flag < 256; ++flag)
        bytes[flag] = static_cast<uint8_t>(((flag & 2) ? 1 : (flag & 16) ? 0 : 2) + ((flag & 4) ? 1 : (flag & 32) ? 0 : 2));
    return bytes;
}();

struct FaceTable {
    size_t offset = 0, length = 0;
    bool present() const { return offset != 0; }  // the reader takes offset 0 for "no table"
};

class FaceCheck {
public:
    FaceCheck(const uint8_t* data, size_t size, std::string* problem) : d_(data), n_(size), problem_(problem) {}

    // Where a failed check says why (when not null).
    void set_problem(std::string* problem) { problem_ = problem; }
    uint32_t num_glyphs() const { return num_glyphs_; }

    // The checks of the face as a whole: the table directory, the tables the reader reads and
    // their lengths, the location table, the chosen character map and kerning. Each glyph's
    // outline is left to check_glyph.
    bool run() {
        size_t start = 0;
        if (!font_start(&start) || !directory(start)) return false;
        FaceTable head = table("head"), maxp = table("maxp"), hhea = table("hhea"), hmtx = table("hmtx"),
                  cmap = table("cmap"), loca = table("loca");
        glyf_ = table("glyf");
        if (!glyf_.present()) return fail("it has no 'glyf' table (only TrueType outlines are read)");
        const std::pair<const char*, const FaceTable*> required[] = {{"head", &head}, {"maxp", &maxp}, {"hhea", &hhea},
                                                                     {"hmtx", &hmtx}, {"cmap", &cmap}, {"loca", &loca}};
        for (const auto& [tag, t] : required)
            if (!t->present()) return fail("it has no '%s' table", tag);
        if (head.length < 54) return fail("its 'head' table is %zu bytes, shorter than 54", head.length);
        if (maxp.length < 6) return fail("its 'maxp' table is %zu bytes, shorter than 6", maxp.length);
        if (hhea.length < 36) return fail("its 'hhea' table is %zu bytes, shorter than 36", hhea.length);
        loc_format_ = u16(head.offset + 50);
        if (loc_format_ > 1) return fail("its indexToLocFormat is %u, not 0 or 1", loc_format_);
        num_glyphs_ = u16(maxp.offset + 4);
        if (num_glyphs_ == 0) return fail("it has no glyphs");
        const uint32_t long_metrics = u16(hhea.offset + 34);
        if (long_metrics == 0) return fail("its numberOfHMetrics is 0");
        const size_t hmtx_needed =
            4 * size_t{long_metrics} + 2 * (num_glyphs_ > long_metrics ? size_t{num_glyphs_ - long_metrics} : 0);
        if (hmtx.length < hmtx_needed)
            return fail("its 'hmtx' table is %zu bytes, shorter than the %zu its %u metrics and %u glyphs need",
                        hmtx.length, hmtx_needed, long_metrics, num_glyphs_);
        if (!locations(loca) || !character_map(cmap) || !kerning()) return false;
        glyphs_.reset(new GlyphRecord[num_glyphs_]);
        return true;
    }

private:
    const uint8_t* d_;
    size_t n_;
    std::string* problem_;
    std::vector<std::pair<uint32_t, FaceTable>> tables_;  // tag, table; in directory order
    FaceTable glyf_;
    uint32_t loc_format_ = 0, num_glyphs_ = 0;
    size_t loca_ = 0;  // the 'loca' table's offset in the file

    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (problem_) {
            char text[256];
            va_list args;
            va_start(args, format);
            std::vsnprintf(text, sizeof text, format, args);
            va_end(args);
            *problem_ = text;
        }
        return false;
    }
    bool within(size_t at, size_t length, size_t end) const { return at <= end && length <= end - at; }
    uint32_t u16(size_t at) const { return uint32_t{d_[at]} << 8 | d_[at + 1]; }
    int32_t s16(size_t at) const { return static_cast<int16_t>(u16(at)); }
    uint32_t u32(size_t at) const { return u16(at) << 16 | u16(at + 2); }
    static std::string tag_text(uint32_t tag) {
        std::string s;
        for (int shift = 24; shift >= 0; shift -= 8) {
            const char c = static_cast<char>(tag >> shift);
            s += c >= 0x20 && c < 0x7F ? c : '?';
        }
        return s;
    }

    // Where the face starts: 0 for a single face, the first face of a collection.
    bool font_start(size_t* start) {
        if (n_ > 0x7FFFFFFF) return fail("it is %zu bytes, larger than a face may be", n_);
        if (n_ < 12) return fail("it is %zu bytes, too short for a face", n_);
        const uint32_t tag = u32(0);
        if (tag == 0x31000000 || tag == 0x00010000 || tag == 0x74727565 /*true*/ || tag == 0x74797031 /*typ1*/ ||
            tag == 0x4F54544F /*OTTO*/) {
            *start = 0;
            return true;
        }
        if (tag != 0x74746366 /*ttcf*/) return fail("it does not start as a TrueType face or collection");
        const uint32_t version = u32(4);
        if (version != 0x00010000 && version != 0x00020000)
            return fail("its collection header has version 0x%08X", version);
        if (n_ < 16) return fail("its collection header is cut short");
        if (static_cast<int32_t>(u32(8)) < 1) return fail("its collection holds no faces");
        *start = u32(12);
        if (!within(*start, 12, n_)) return fail("its first face (at %zu) lies past the end of the file", *start);
        return true;
    }

    bool directory(size_t start) {
        const size_t count = u16(start + 4);
        if (!within(start + 12, 16 * count, n_))
            return fail("its table directory of %zu tables runs past the end of the file (%zu bytes)", count, n_);
        for (size_t i = 0; i < count; ++i) {
            const size_t entry = start + 12 + 16 * i;
            const FaceTable t{u32(entry + 8), u32(entry + 12)};
            if (!within(t.offset, t.length, n_))
                return fail("its table '%s' (offset %zu, length %zu) lies past the end of the file (%zu bytes)",
                            tag_text(u32(entry)).c_str(), t.offset, t.length, n_);
            tables_.push_back({u32(entry), t});
        }
        return true;
    }

    FaceTable table(const char* tag) const {
        const uint32_t want = uint32_t{static_cast<uint8_t>(tag[0])} << 24 | uint32_t{static_cast<uint8_t>(tag[1])} << 16 |
                              uint32_t{static_cast<uint8_t>(tag[2])} << 8 | static_cast<uint8_t>(tag[3]);
        for (const auto& [t, where] : tables_)
            if (t == want) return where;
        return {};
    }

    // Where glyph g's outline starts within the 'glyf' table, as the 'loca' table gives it.
    size_t location(size_t g) const {
        return loc_format_ == 0 ? size_t{u16(loca_ + 2 * g)} * 2 : size_t{u32(loca_ + 4 * g)};
    }
    // Glyph g's outline: its offset in the file and its length (checked by locations()).
    std::pair<size_t, size_t> outline(size_t g) const {
        const size_t begin = location(g);
        return {glyf_.offset + begin, location(g + 1) - begin};
    }

    bool locations(const FaceTable& loca) {
        const size_t entry = loc_format_ == 0 ? 2 : 4;
        if (loca.length < entry * (size_t{num_glyphs_} + 1))
            return fail("its 'loca' table is %zu bytes, shorter than the %zu its %u glyphs need", loca.length,
                        entry * (size_t{num_glyphs_} + 1), num_glyphs_);
        loca_ = loca.offset;
        size_t begin = location(0);
        for (size_t g = 0; g < num_glyphs_; ++g) {
            const size_t end = location(g + 1);
            if (end < begin) return fail("its 'loca' entries decrease at glyph %zu", g + 1);
            if (end > glyf_.length)
                return fail("glyph %zu's outline (bytes %zu to %zu) lies outside the 'glyf' table (%zu bytes)", g, begin,
                            end, glyf_.length);
            begin = end;
        }
        return true;
    }

    // The character map the reader chooses (the last Unicode one of the directory) stays within
    // the 'cmap' table for every code point it may be asked.
    bool character_map(const FaceTable& cmap) {
        if (cmap.length < 4) return fail("its 'cmap' table is %zu bytes, too short", cmap.length);
        const size_t count = u16(cmap.offset + 2);
        if (!within(4, 8 * count, cmap.length))
            return fail("its 'cmap' table lists %zu encodings, more than its %zu bytes hold", count, cmap.length);
        size_t chosen = 0;
        bool found = false;
        for (size_t i = 0; i < count; ++i) {
            const size_t record = cmap.offset + 4 + 8 * i;
            const uint32_t platform = u16(record), encoding = u16(record + 2);
            if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
                chosen = u32(record + 4);
                found = true;
            }
        }
        if (!found) return fail("it has no Unicode character map");
        const size_t end = cmap.offset + cmap.length;
        const size_t map = cmap.offset + chosen;
        if (chosen >= cmap.length || !within(map, 4, end))
            return fail("its character map at %zu lies outside the 'cmap' table (%zu bytes)", chosen, cmap.length);
        const uint32_t format = u16(map);
        switch (format) {
        case 0: {
            const size_t length = u16(map + 2);
            if (length < 6 || !within(map, length, end))
                return fail("its character map (format 0, %zu bytes) runs past the 'cmap' table", length);
            return true;
        }
        case 6: {
            if (!within(map, 10, end)) return fail("its character map (format 6) is cut short");
            const size_t entries = u16(map + 8);
            if (!within(map, 10 + 2 * entries, end))
                return fail("its character map (format 6) lists %zu glyphs, more than the 'cmap' table holds", entries);
            return true;
        }
        case 4: return segment_map(map, end);
        case 12:
        case 13: {
            if (!within(map, 16, end)) return fail("its character map (format %u) is cut short", format);
            const size_t groups = u32(map + 12);
            if (groups > (end - map - 16) / 12)
                return fail("its character map (format %u) lists %zu groups, more than the 'cmap' table holds", format,
                            groups);
            return true;
        }
        default: return fail("its Unicode character map has format %u, which is not read", format);
        }
    }

    // Format 4: the reader's binary search is steered by the subtable's own searchRange,
    // entrySelector and rangeShift, so the segment it can reach is bounded from those, and each
    // segment's glyph array reaches no further than the table.
    bool segment_map(size_t map, size_t end) {
        if (!within(map, 14, end)) return fail("its character map (format 4) is cut short");
        const size_t segments = u16(map + 6) >> 1;
        if (segments == 0) return fail("its character map (format 4) has no segments");
        if (!within(map, 16 + 8 * segments, end))
            return fail("its character map (format 4) has %zu segments, more than the 'cmap' table holds", segments);
        size_t range = u16(map + 8) >> 1;
        const size_t steps = u16(map + 10), shift = u16(map + 12) >> 1;
        size_t reach = shift;  // the furthest segment the search can land on
        for (size_t k = 0; k < steps && range > 0; ++k) {
            range >>= 1;
            reach += range;
        }
        if (reach >= segments)
            return fail("its character map (format 4) searches to segment %zu of %zu", reach, segments);
        const size_t ends = map + 14, starts = ends + 2 * segments + 2, range_offsets = starts + 4 * segments;
        for (size_t s = 0; s < segments; ++s) {
            const size_t first = u16(starts + 2 * s), last = u16(ends + 2 * s), offset = u16(range_offsets + 2 * s);
            if (offset == 0 || last < first) continue;
            const size_t at = range_offsets + 2 * s + offset;
            if (!within(at, 2 * (last - first + 1), end))
                return fail("its character map (format 4) segment %zu reads glyphs past the 'cmap' table", s);
        }
        return true;
    }

    // The box of a glyph's coordinates as the reader builds them (its moves and lines carry a
    // control point of 0, so the box holds the origin).
    struct Box {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        void add(double x, double y) {
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    };
    // A component: its glyph and the reader's transform of it, x' = m (a x + c y + e) and
    // y' = n (b x + d y + f), with m and n the lengths of (a, b) and (c, d).
    struct Component {
        uint16_t glyph = 0;
        float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    };
public:
    // What the check of one glyph keeps: its verdict, and once sound its flattened-point count and
    // the size of its component tree (its components' included). Checks run under the face's
    // check lock; a reader outside it reads `points` only after it sees kSound, which is stored
    // (with release) after the other fields, and those are never written again.
    enum class GlyphState : uint8_t { kUnchecked, kExpanding, kSound, kUnsound };
    struct GlyphRecord {
        std::atomic<GlyphState> state{GlyphState::kUnchecked};
        uint8_t depth = 0;
        uint16_t components = 0;
        uint32_t points = 0;
    };
    static_assert(sizeof(GlyphRecord) == 8);

    // Per glyph of a face that passed run().
    const GlyphRecord& glyph(size_t g) const { return glyphs_[g]; }

    // Checks glyph g's outline and, for a composite, its component tree, unless already judged:
    // the reads the reader makes of them lie within the glyph table and within each outline, the
    // tree is bounded and acyclic and its coordinates stay 16-bit. Sound glyphs met on the way
    // keep their verdict; on failure glyph g is judged unsound and the glyphs left half-walked
    // are judged again when asked. Not thread-safe: callers serialise checks of one face.
    bool check_glyph(size_t g) {
        const GlyphState was = glyphs_[g].state.load(std::memory_order_relaxed);
        if (was == GlyphState::kSound) return true;
        if (was == GlyphState::kUnsound) return fail("glyph %zu was found unsound before", g);
        if (expand(g, 0)) return true;
        for (uint32_t open : path_) glyphs_[open].state.store(GlyphState::kUnchecked, std::memory_order_relaxed);
        path_.clear();
        glyphs_[g].state.store(GlyphState::kUnsound, std::memory_order_release);
        return false;
    }

private:
    std::unique_ptr<GlyphRecord[]> glyphs_;
    std::vector<uint32_t> path_;  // the glyphs being expanded, outermost first
    // The boxes of the checked composites and of the simple glyphs composites place: a parent
    // moves its components' boxes to check its coordinates.
    std::unordered_map<uint32_t, Box> boxes_;
    std::vector<uint8_t> flags_;  // scratch for one outline's point flags

    Box box_of(size_t g) {
        const auto it = boxes_.find(static_cast<uint32_t>(g));
        if (it != boxes_.end()) return it->second;
        const Box box = simple_box(g);
        boxes_.emplace(static_cast<uint32_t>(g), box);
        return box;
    }

    // Totals stay within the limits checked as they grow (points, components) or the nesting
    // limit (depth), so the record's narrow fields hold them.
    bool expand(size_t g, int32_t level) {
        GlyphRecord& record = glyphs_[g];
        const GlyphState state = record.state.load(std::memory_order_relaxed);
        if (state == GlyphState::kSound) return true;
        if (state == GlyphState::kExpanding) return fail("composite glyph %zu contains itself", g);
        if (state == GlyphState::kUnsound) return fail("glyph %zu's outline is unsound", g);
        if (level > kMaxComponentDepth)
            return fail("composite glyphs nest deeper than %d levels at glyph %zu", kMaxComponentDepth, g);
        const auto [at, length] = outline(g);
        if (length != 0 && length < 10) return fail("glyph %zu is %zu bytes, shorter than its header", g, length);
        const int32_t contours = length == 0 ? 0 : s16(at);
        int64_t p = 0, c = 0;
        int32_t deepest = 0;
        if (contours > 0) {
            size_t points = 0;
            if (!simple_glyph(g, at, length, contours, &points)) return false;
            p = static_cast<int64_t>(points);
        } else if (contours < 0) {
            if (!composite_glyph(g, at, length)) return false;
            record.state.store(GlyphState::kExpanding, std::memory_order_relaxed);
            path_.push_back(static_cast<uint32_t>(g));
            Box box;
            size_t q = at + 10;
            for (bool more = true; more;) {
                Component k;
                more = read_component(&q, &k);
                const uint16_t child = k.glyph;
                if (!expand(child, level + 1)) return false;
                // The reader converts each moved coordinate back to 16 bits: it must fit.
                const GlyphRecord& done = glyphs_[child];
                const Box from = box_of(child);
                if (k.a == 1 && k.b == 0 && k.c == 0 && k.d == 1) {
                    // A plain shift (the common case): m = n = 1 and each corner moves by (e, f),
                    // which gives the same sums as the general form, so the two extreme corners
                    // carry the check and the box.
                    const double tx0 = from.x0 + k.e, tx1 = from.x1 + k.e, ty0 = from.y0 + k.f, ty1 = from.y1 + k.f;
                    if (!(std::fabs(tx0) < 32767.0 && std::fabs(tx1) < 32767.0 && std::fabs(ty0) < 32767.0 &&
                          std::fabs(ty1) < 32767.0))
                        return fail("composite glyph %zu moves glyph %u out of the coordinate range", g, child);
                    box.add(tx0, ty0);
                    box.add(tx1, ty1);
                } else {
                    const float m = std::sqrt(k.a * k.a + k.b * k.b), n = std::sqrt(k.c * k.c + k.d * k.d);
                    for (double x : {from.x0, from.x1})
                        for (double y : {from.y0, from.y1}) {
                            const double tx = m * (k.a * x + k.c * y + k.e), ty = n * (k.b * x + k.d * y + k.f);
                            if (!(std::fabs(tx) < 32767.0 && std::fabs(ty) < 32767.0))
                                return fail("composite glyph %zu moves glyph %u out of the coordinate range", g,
                                            child);
                            box.add(tx, ty);
                        }
                }
                p += done.points;
                c += 1 + done.components;
                deepest = std::max(deepest, done.depth + 1);
                if (c > kMaxGlyphComponents)
                    return fail("composite glyph %zu expands to more than %lld components", g,
                                static_cast<long long>(kMaxGlyphComponents));
                if (p > kMaxGlyphPoints)
                    return fail("composite glyph %zu expands to more than %lld points", g,
                                static_cast<long long>(kMaxGlyphPoints));
            }
            if (level + deepest > kMaxComponentDepth)
                return fail("composite glyphs nest deeper than %d levels at glyph %zu", kMaxComponentDepth, g);
            path_.pop_back();
            boxes_[static_cast<uint32_t>(g)] = box;
        }
        record.points = static_cast<uint32_t>(p);
        record.components = static_cast<uint16_t>(c);
        record.depth = static_cast<uint8_t>(deepest);
        record.state.store(GlyphState::kSound, std::memory_order_release);
        return true;
    }

    // Unpacks `points` point flags from d_[*q, end) into flags_ and moves *q past them; adds the
    // bytes their coordinates take to *coordinates. A flag with bit 3 is followed by a count of
    // the points after it that take it too; a count past the last point is cut there. False when
    // the flags run past end.
    bool unpack_flags(size_t* q, size_t end, size_t points, size_t* coordinates) {
        // The scratch only grows: the first `points` flags are written below, so bytes a larger
        // outline left behind need no clearing.
        if (flags_.size() < points) flags_.resize(points);
        uint8_t* flags = flags_.data();
        const uint8_t* d = d_;
        size_t p = *q, bytes = 0;
        for (size_t i = 0; i < points;) {
            // Eight flags at a time while none repeats: each coordinate takes 2 bytes, less one
            // for "short" and two for "same", with those two given back for "short and same".
            if (points - i >= 8 && p + 8 <= end) {
                uint64_t w;
                std::memcpy(&w, d + p, 8);
                if ((w & 0x0808080808080808ull) == 0) {
                    std::memcpy(flags + i, &w, 8);
                    // Per byte, how many of its bits 1 and 2 are set (0 to 2).
                    constexpr uint64_t kOnes = 0x0101010101010101ull;
                    const auto count = [](uint64_t v) { return ((v >> 1) & kOnes) + ((v >> 2) & kOnes); };
                    const uint64_t same = w >> 3;  // bits 4 and 5 moved onto bits 1 and 2
                    // Each byte's sum lies in 0 to 4, so neither side borrows across bytes; the
                    // multiply adds the eight sums into the top byte.
                    const uint64_t each = (4 * kOnes + 2 * count(w & same)) - (count(w) + 2 * count(same));
                    bytes += static_cast<size_t>((each * kOnes) >> 56);
                    i += 8;
                    p += 8;
                    continue;
                }
            }
            if (p >= end) return false;
            const uint8_t flag = d[p++];
            if (!(flag & 8)) {
                flags[i++] = flag;
                bytes += kCoordinateBytes[flag];
                continue;
            }
            if (p >= end) return false;
            const size_t run = std::min(size_t{1} + d[p++], points - i);
            std::memset(flags + i, flag, run);
            bytes += kCoordinateBytes[flag] * run;
            i += run;
        }
        *coordinates += bytes;
        *q = p;
        return true;
    }

    // Where a simple outline's flags start and how many points it has; its header, contour ends
    // and instructions lie within its bytes.
    struct SimpleLayout {
        size_t flags_at = 0, points = 0;
    };
    SimpleLayout simple_layout(size_t at, int32_t contours) const {
        const size_t after_ends = 10 + 2 * size_t(contours);
        return {at + after_ends + 2 + u16(at + after_ends), 1 + size_t{u16(at + after_ends - 2)}};
    }

    // The reads the reader makes of a simple outline: contour ends, instructions, then flags and
    // coordinates packed by the flags; all within the glyph's own bytes.
    bool simple_glyph(size_t g, size_t at, size_t length, int32_t contours, size_t* point_count) {
        const size_t ends = 10, after_ends = ends + 2 * size_t(contours);
        if (!within(after_ends, 2, length))
            return fail("glyph %zu has %d contours, more than its %zu bytes hold", g, contours, length);
        const size_t instructions = u16(at + after_ends);
        if (!within(after_ends + 2, instructions, length))
            return fail("glyph %zu's instructions run past its %zu bytes", g, length);
        const SimpleLayout layout = simple_layout(at, contours);
        const size_t points = layout.points;
        size_t q = layout.flags_at, coordinates = 0;
        if (!unpack_flags(&q, at + length, points, &coordinates))
            return fail("glyph %zu's point flags run past its %zu bytes", g, length);
        const size_t p = q - at;
        const uint8_t* flags = flags_.data();
        if (!within(p, coordinates, length))
            return fail("glyph %zu's %zu point coordinates run past its %zu bytes", g, points, length);
        // Where the reader starts a contour on an off-curve point it also reads the next point:
        // there must be one. A contour starts at the point after the previous one's end; an end
        // that does not lie ahead starts no further contour.
        size_t i = 0, next_start = 0, contour = 0;
        while (next_start >= i && next_start < points) {
            i = next_start;
            if (!(flags[i] & 1)) {
                if (i + 1 >= points)
                    return fail("glyph %zu's last contour is a single off-curve point", g);
                if (flags[i + 1] & 1) ++i;
            }
            next_start = 1 + size_t{u16(at + ends + 2 * contour)};
            ++contour;
            ++i;
        }
        *point_count = points;
        return true;
    }

    // The box of a checked outline that is not a composite, its coordinates decoded as the
    // reader decodes them (16-bit, wrapping); an empty outline's box is the origin's.
    Box simple_box(size_t g) {
        Box box;
        const auto [at, length] = outline(g);
        if (length == 0 || s16(at) == 0) return box;
        const SimpleLayout layout = simple_layout(at, s16(at));
        const size_t points = layout.points;
        // Checked when the outline was read: the flags end where its coordinates start.
        size_t p = layout.flags_at, coordinates = 0;
        unpack_flags(&p, at + length, points, &coordinates);
        const uint8_t* flags = flags_.data();
        for (int axis = 0; axis < 2; ++axis) {
            const uint8_t short_bit = axis == 0 ? 2 : 4, same_bit = axis == 0 ? 16 : 32;
            int32_t v = 0, lo = 0, hi = 0;
            for (size_t i = 0; i < points; ++i) {
                const uint8_t f = flags[i];
                if (f & short_bit) {
                    const int32_t delta = d_[p++];
                    v += (f & same_bit) ? delta : -delta;
                } else if (!(f & same_bit)) {
                    v += s16(p);
                    p += 2;
                }
                const int32_t stored = static_cast<int16_t>(static_cast<uint16_t>(v));
                lo = std::min(lo, stored), hi = std::max(hi, stored);
            }
            if (axis == 0) box.x0 = lo, box.x1 = hi;
            else box.y0 = lo, box.y1 = hi;
        }
        return box;
    }

    // Reads the component record at *q, checked by composite_glyph, into *k with the transform
    // as the reader reads it, in the same float arithmetic; moves *q past it. Whether another
    // component follows.
    bool read_component(size_t* q, Component* k) const {
        size_t p = *q;
        const uint32_t flags = u16(p);
        k->glyph = static_cast<uint16_t>(u16(p + 2));
        p += 4;
        if (flags & 1) {
            k->e = static_cast<float>(s16(p)), k->f = static_cast<float>(s16(p + 2));
            p += 4;
        } else {
            k->e = static_cast<float>(static_cast<int8_t>(d_[p]));
            k->f = static_cast<float>(static_cast<int8_t>(d_[p + 1]));
            p += 2;
        }
        const auto scale = [&](size_t i) { return static_cast<float>(s16(p + 2 * i)) / 16384.0f; };
        if (flags & 8) {
            k->a = k->d = scale(0);
            p += 2;
        } else if (flags & 0x40) {
            k->a = scale(0), k->d = scale(1);
            p += 4;
        } else if (flags & 0x80) {
            k->a = scale(0), k->b = scale(1), k->c = scale(2), k->d = scale(3);
            p += 8;
        }
        *q = p;
        return (flags & 0x20) != 0;
    }

    bool composite_glyph(size_t g, size_t at, size_t length) {
        size_t p = 10;
        int64_t count = 0;
        for (bool more = true; more;) {
            if (!within(p, 4, length)) return fail("composite glyph %zu's components run past its %zu bytes", g, length);
            const uint32_t flags = u16(at + p), child = u16(at + p + 2);
            if (!(flags & 2))
                return fail("composite glyph %zu places a component by matching points, which is not read", g);
            size_t arguments = (flags & 1) ? 4 : 2;
            if (flags & 8) arguments += 2;
            else if (flags & 0x40) arguments += 4;
            else if (flags & 0x80) arguments += 8;
            if (!within(p + 4, arguments, length))
                return fail("composite glyph %zu's components run past its %zu bytes", g, length);
            if (child >= num_glyphs_)
                return fail("composite glyph %zu names glyph %u of %u", g, child, num_glyphs_);
            p += 4 + arguments;
            if (++count > kMaxGlyphComponents)
                return fail("composite glyph %zu has more than %lld components", g,
                            static_cast<long long>(kMaxGlyphComponents));
            more = (flags & 0x20) != 0;
        }
        return true;
    }

    // Kerning is not read by the calls made here; its headers are still held to their tables so
    // a face that passes stays safe for a reader of pair adjustments.
    bool kerning() {
        const FaceTable kern = table("kern");
        if (kern.present()) {
            if (kern.length < 4) return fail("its 'kern' table is %zu bytes, too short", kern.length);
            if (u16(kern.offset + 2) >= 1) {
                if (kern.length < 18) return fail("its 'kern' table is %zu bytes, too short", kern.length);
                const size_t pairs = u16(kern.offset + 10);
                if (u16(kern.offset + 8) == 1 && kern.length < 18 + 6 * pairs)
                    return fail("its 'kern' table lists %zu pairs, more than its %zu bytes hold", pairs, kern.length);
            }
        }
        const FaceTable gpos = table("GPOS");
        if (gpos.present() && gpos.length < 10)
            return fail("its 'GPOS' table is %zu bytes, too short", gpos.length);
        return true;
    }
};

}  // namespace

bool face_bytes_are_sound(const uint8_t* data, size_t size, std::string* problem) {
    if (!data) size = 0;
    FaceCheck check(data, size, problem);
    if (!check.run()) return false;
    for (size_t g = 0; g < check.num_glyphs(); ++g)
        if (!check.check_glyph(g)) return false;
    return true;
}

namespace {
// The reader flattens each curve of an outline into up to 2^17 points, fewer the smaller the
// curve is in pixels; a glyph whose points could flatten to more than this is not drawn, so a
// face with huge coordinates at a tiny em cannot ask for gigabytes.
constexpr double kMaxFlatPoints = 1 << 21;
}  // namespace

struct TrueTypeFace::Impl {
    // The face's own copy of its bytes, in one of the two (never a view of the file, which others
    // may change).
    std::vector<uint8_t> bytes;
    std::unique_ptr<uint8_t[]> block;
    const uint8_t* data = nullptr;
    size_t size = 0;
    stbtt_fontinfo info{};
    float units_per_height = 1.0f;  // ascent - descent in font units
    float ascent = 0.0f;
    float line_gap = 0.0f;
    int num_glyphs = 0;
    // The face's checked reading: each glyph's outline is checked the first time it is drawn,
    // under check_lock (faces are shared and drawn from more than one thread).
    std::unique_ptr<FaceCheck> check;
    std::mutex check_lock;
    std::string label;  // names the face in reports

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};

std::unique_ptr<TrueTypeFace> TrueTypeFace::from_bytes(std::vector<uint8_t> bytes, std::string* problem) {
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    impl->data = impl->bytes.data();
    impl->size = impl->bytes.size();
    return build(std::move(impl), problem);
}

std::unique_ptr<TrueTypeFace> TrueTypeFace::from_block(std::unique_ptr<uint8_t[]> block, size_t size,
                                                      std::string* problem) {
    auto impl = std::make_unique<Impl>();
    impl->block = std::move(block);
    impl->data = impl->block.get();
    impl->size = impl->block ? size : 0;
    return build(std::move(impl), problem);
}

std::unique_ptr<TrueTypeFace> TrueTypeFace::build(std::unique_ptr<Impl> impl, std::string* problem) {
    auto check = std::make_unique<FaceCheck>(impl->data, impl->size, problem);
    if (!check->run()) return nullptr;
    check->set_problem(nullptr);
    const int offset = stbtt_GetFontOffsetForIndex(impl->data, 0);
    std::unique_ptr<TrueTypeFace> face(new TrueTypeFace());
    face->impl_ = std::move(impl);
    const auto refuse = [&](const char* why) {
        if (problem) *problem = why;
        return nullptr;
    };
    if (offset < 0 || !stbtt_InitFont(&face->impl_->info, face->impl_->data, offset))
        return refuse("the TrueType reader does not accept it");
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&face->impl_->info, &ascent, &descent, &gap);
    if (ascent - descent <= 0) return refuse("its ascent is not above its descent");
    face->impl_->units_per_height = static_cast<float>(ascent - descent);
    face->impl_->ascent = static_cast<float>(ascent);
    face->impl_->line_gap = static_cast<float>(gap);
    face->impl_->num_glyphs = face->impl_->info.numGlyphs;
    face->impl_->check = std::move(check);
    return face;
}

std::unique_ptr<TrueTypeFace> TrueTypeFace::from_file(const char* path, std::string* problem) {
    // Only a regular file is read, opened without waiting, and no larger than a face file is.
    constexpr int64_t kLargestFaceFile = int64_t{64} << 20;
    std::string text;
    if (!path || !host::file_read_whole(path, kLargestFaceFile, &text)) {
        if (problem) *problem = "the file cannot be opened";
        return nullptr;
    }
    return from_bytes(std::vector<uint8_t>(text.begin(), text.end()), problem);
}

int TrueTypeFace::glyph_of(uint32_t code_point) const {
    if (code_point > 0x10FFFF) return 0;
    const int glyph = stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(code_point));
    return glyph > 0 && glyph < impl_->num_glyphs ? glyph : 0;
}

TrueTypeFace::~TrueTypeFace() = default;

void TrueTypeFace::set_label(std::string label) { impl_->label = std::move(label); }

bool TrueTypeFace::glyph_is_sound(int glyph, uint32_t* points) const {
    FaceCheck& check = *impl_->check;
    const FaceCheck::GlyphRecord& record = check.glyph(static_cast<size_t>(glyph));
    FaceCheck::GlyphState state = record.state.load(std::memory_order_acquire);
    if (state == FaceCheck::GlyphState::kUnsound) return false;
    if (state != FaceCheck::GlyphState::kSound) {
        std::string problem;
        {
            std::lock_guard<std::mutex> hold(impl_->check_lock);
            // Another thread may have judged it while this one waited: only the first check
            // fails with a problem, so each unsound glyph is reported once.
            if (record.state.load(std::memory_order_relaxed) == FaceCheck::GlyphState::kUnchecked) {
                check.set_problem(&problem);
                check.check_glyph(static_cast<size_t>(glyph));
                check.set_problem(nullptr);
            }
            state = record.state.load(std::memory_order_relaxed);
        }
        if (state != FaceCheck::GlyphState::kSound) {
            if (!problem.empty()) {
                if (impl_->label.empty())
                    engine_report_error("text: a TrueType face's glyph %d is not drawn: %s", glyph, problem.c_str());
                else
                    engine_report_error("text: face '%s', glyph %d is not drawn: %s", impl_->label.c_str(), glyph,
                                        problem.c_str());
            }
            return false;
        }
    }
    *points = record.points;
    return true;
}

float TrueTypeFace::advance(uint32_t code_point, float size) const {
    int adv = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&impl_->info, glyph_of(code_point), &adv, &bearing);
    return static_cast<float>(adv) * size / impl_->units_per_height;
}

float TrueTypeFace::line_height(float size) const {
    return (impl_->units_per_height + impl_->line_gap) * size / impl_->units_per_height;
}

float TrueTypeFace::ascent(float size) const { return impl_->ascent * size / impl_->units_per_height; }

bool TrueTypeFace::rasterize(uint32_t code_point, float size, GlyphImage* out) const {
    *out = GlyphImage{};
    if (!(size > 0.0f) || size > static_cast<float>(kMaxGlyphSide)) return false;
    const float scale = size / impl_->units_per_height;
    const int glyph = glyph_of(code_point);
    // Outline coordinates are 16-bit, so no curve spans more than 65536 units; the reader splits
    // a curve until each piece is within about a third of a pixel of it.
    const double per_curve = std::min(131072.0, 2.0 * std::sqrt(65536.0 * scale / 0.35) + 2.0);
    uint32_t points = 0;
    if (!glyph_is_sound(glyph, &points)) return false;
    if (static_cast<double>(points) * per_curve > kMaxFlatPoints) return false;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&impl_->info, glyph, scale, scale, &x0, &y0, &x1, &y1);
    if (x1 <= x0 || y1 <= y0 || x1 - x0 > kMaxGlyphSide || y1 - y0 > kMaxGlyphSide) return false;
    out->width = x1 - x0;
    out->height = y1 - y0;
    out->left = x0;
    out->top = y0;
    out->coverage.assign(static_cast<size_t>(out->width) * static_cast<size_t>(out->height), 0);
    stbtt_MakeGlyphBitmap(&impl_->info, out->coverage.data(), out->width, out->height, out->width, scale, scale, glyph);
    return true;
}

namespace font_faces {
namespace {
std::mutex g_faces_lock;
std::map<std::string, const FontFace*>& faces() {
    static std::map<std::string, const FontFace*> table;
    return table;
}
}  // namespace
void add(const char* name, const FontFace* face) {
    std::lock_guard<std::mutex> hold(g_faces_lock);
    faces()[name] = face;
}
void remove(const char* name) {
    std::lock_guard<std::mutex> hold(g_faces_lock);
    faces().erase(name);
}
const FontFace* find(const char* name) {
    std::lock_guard<std::mutex> hold(g_faces_lock);
    auto it = faces().find(name ? name : "");
    return it == faces().end() ? nullptr : it->second;
}
}  // namespace font_faces

bool utf8_next(const char* text, size_t length, size_t& i, uint32_t& code_point) {
    const auto b0 = static_cast<uint8_t>(text[i]);
    int extra;
    uint32_t cp;
    if (b0 < 0x80) {
        code_point = b0;
        ++i;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        return false;
    }
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= length) return false;
        const auto b = static_cast<uint8_t>(text[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    code_point = cp;
    i += extra + 1;
    return true;
}

bool utf8_is_valid(const char* text, size_t length) {
    size_t i = 0;
    uint32_t cp;
    while (i < length)
        if (!utf8_next(text, length, i, cp)) return false;
    return true;
}

FwType* FwTextStyle::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTextStyle", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(FwElement::type()); });
}
static const FwTypeRegistration s_text_style_type([] { FwTextStyle::type(); });

FwTextStyle* fw_find_text_style(const char* name) {
    if (!g_app_resources || !name || !*name) return nullptr;
    return fw_cast<FwTextStyle>(g_app_resources->find(name));
}

const FontFace* fw_text_face(const FwTextStyle* style, const char* style_name) {
    if (style && style->font != kFwNoSymbol)
        if (const FontFace* face = font_faces::find(fw_symbol_text(style->font))) return face;
    return font_faces::find(style_name);
}
