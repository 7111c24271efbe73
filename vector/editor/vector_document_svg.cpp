// The SVG import of the vector document: every SVG shape becomes one stored shape, its fill the
// shape's paint and each of its paths a path traversed backwards and closed by its last segment.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>

#include "host/os/files.h"
#include "vector/editor/vector_document.h"
#include "vector/svg/svg_parser.h"

namespace {

// Unpacks from the lowest byte up, so out[3] takes the top byte: 0xFF000000 gives zero in the
// first three entries and 255 times the scale in the last.
void colour_of(uint32_t c, float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((c >> (8 * i)) & 0xFF) * kPathColourScale;
}

ShapePoint2 scaled(const float* p, float k) { return {clamp_coordinate(p[0] * k), clamp_coordinate(p[1] * k)}; }

// Estimates the room the image needs, to be compared with what the document has left before
// anything is stored. A path of 7 points holds 2 cubics and counts 14 + 12 + 12 * (5 / 3) = 38;
// one with fewer than 2 points counts just 14.
int32_t estimate(const SvgImage& image) {
    int32_t total = 0;
    for (const SvgShape* s = image.shapes; s; s = s->next) {
        total += 6;
        for (const SvgPath* p = s->paths; p; p = p->next) {
            total += 14;
            if (p->point_count >= 2) total += 12 + 12 * ((p->point_count - 2) / 3);
        }
    }
    return total;
}

// Of a gradient, the first and last stops are kept and those between are dropped. With a single
// stop, colour2 keeps its earlier value.
void fill_paint(VectorShape& shape, const SvgShape& s, float k) {
    const SvgPaint& f = s.fill;
    if ((f.kind == kSvgPaintLinear || f.kind == kSvgPaintRadial) && f.gradient && f.gradient->stop_count > 0) {
        const SvgGradient& g = *f.gradient;
        float a[4], b[4];
        colour_of(g.stops[0].color, a);
        const bool two = g.stop_count >= 2;
        if (two) colour_of(g.stops[g.stop_count - 1].color, b);
        if (g.linear) {
            // The kind changes only while the encoded shape is more than 12 bytes under its
            // budget. Otherwise the old kind remains, though the points and colours below are
            // still written.
            if (shape.encoded_size() + 12 < shape.byte_budget) {
                shape.paint_kind = kPaintLinear;
                count_revision(shape.revision);
            }
            shape.gradient_start = {clamp_coordinate(k * g.geometry[0]), clamp_coordinate(k * g.geometry[1])};
            shape.gradient_end = {clamp_coordinate(k * g.geometry[2]), clamp_coordinate(k * g.geometry[3])};
        } else if (g.radial) {
            if (shape.encoded_size() + 12 < shape.byte_budget) {
                shape.paint_kind = kPaintRadial;
                count_revision(shape.revision);
            }
            // The end point is divided by this number, so a zero is replaced by 1 to keep the
            // division finite.
            const float r = g.geometry[4] != 0.0f ? g.geometry[4] : 1.0f;
            shape.gradient_start = {clamp_coordinate(k * g.geometry[0]), clamp_coordinate(k * g.geometry[1])};
            shape.gradient_end = {clamp_coordinate(k * g.geometry[2] / r), clamp_coordinate(k * g.geometry[3] / r)};
        }
        std::memcpy(shape.colour, a, sizeof a);
        if (two) std::memcpy(shape.colour2, b, sizeof b);
        return;
    }
    float c[4];
    // A fill that is neither a plain colour nor a gradient with stops becomes opaque black.
    colour_of(f.kind == kSvgPaintColor ? f.color : 0xFF000000u, c);
    // An opacity below 1 replaces the alpha of the colour instead of multiplying it.
    if (s.opacity < 1.0f) c[3] = s.opacity;
    std::memcpy(shape.colour, c, sizeof c);
}

// Ten points P0 to P9 make three cubics. The loop stores P0, then puts P3 ahead of it, and P6
// becomes the start, so the path runs P6, P3, P0 and its closing segment returns to P6. P9 is not
// stored: the path is taken to end where it began.
void fill_paths(VectorShape& shape, const SvgShape& s, float k) {
    int32_t i = 0;
    for (const SvgPath* p = s.paths; p; p = p->next, ++i) {
        // Path 0 is expected to be in the shape already; later ones are appended.
        if (i > 0) {
            auto* path = static_cast<VectorPath*>(shape.paths.insert_at(shape.paths.count));
            if (!path) return;
            VectorPath::init(path);
        }
        if (!shape.has_path(i)) return;
        const int32_t segments = (p->point_count - 1) / 3;
        // Fewer than 4 points hold no cubic. Such a path is skipped but still uses up its index.
        if (segments < 1) continue;
        const float* pts = p->points;
        // Neighbouring segments share a point, hence the step of 3: at(1, 2) is point 5, read from
        // floats 10 and 11.
        auto at = [&](int32_t segment, int32_t j) { return scaled(pts + (segment * 3 + j) * 2, k); };
        for (int32_t seg = 0; seg + 1 < segments; ++seg) {
            // Running a cubic backwards swaps its control points, so c2 is passed before c1.
            const ShapePoint2 q = at(seg, 0), c1 = at(seg, 1), c2 = at(seg, 2);
            if (shape.path_ref(i).point_count() == 0) shape.bezier_to(q, c2, c1, i);
            else shape.insert_bezier(q, c2, c1, 0, i);
        }
        VectorPath& path = shape.path_ref(i);
        const int32_t last = segments - 1;
        path.start = at(last, 0);
        path.started = 1;
        const ShapePoint2 ls = at(last, 0), lc1 = at(last, 1);
        // If the first control of the last segment sits on its start, the controls of the first
        // segment are used. In a path of one segment both branches pick the same points.
        if (std::hypot(ls.x - lc1.x, ls.y - lc1.y) > kPointTolerance) {
            path.closing_control1 = at(last, 2);
            path.closing_control2 = lc1;
        } else {
            path.closing_control1 = at(0, 2);
            path.closing_control2 = at(0, 1);
        }
        if (shape.encoded_size() + 12 < shape.byte_budget) path.closing_kind = kSegmentCubic;
        const bool whole = s.bounds[0] <= p->bounds[0] && s.bounds[1] <= p->bounds[1] && s.bounds[2] <= p->bounds[2] &&
                           s.bounds[3] <= p->bounds[3];
        path.solid = whole ? 0 : 1;
    }
}

}  // namespace

int32_t VectorDocument::parse_svg_file(ServiceRegistry* registry, VectorRenderer* renderer, const char* file_name) {
    // Only a regular file is read, opened without waiting (a FIFO in its place is no file to wait
    // for) and no larger than a drawing's text is: a larger file is no SVG drawing.
    constexpr int64_t kLargestSvgFile = int64_t{64} << 20;
    std::string text;
    const bool read = file_name && host::file_read_whole(file_name, kLargestSvgFile, &text);
    // A failed read passes on null, so the failure branch of the import reloads the stored shape
    // and returns 0.
    return import_svg_text(registry, renderer, read ? text.data() : nullptr);
}

// The first SVG shape replaces the one being edited and the others follow: with source_index 3,
// three shapes go to 3, 4 and 5. A negative source_index starts at 0.
int32_t VectorDocument::import_svg_text(ServiceRegistry* registry, VectorRenderer* renderer, char* text) {
    // Taken before the working shape is reused as the buffer for the import, because reload()
    // needs the old index at the end.
    const int32_t o = shape.source_index;
    int32_t m = o >= 0 ? o : 0;
    int32_t n = 0;
    auto reload = [&] {
        if (is_stored(o)) decode_shape(o);
        update_budget();
    };
    SvgImage* image = text ? SvgParser::create(text) : nullptr;
    if (!image || !working) {
        SvgImage::destroy(image);
        reload();
        return 0;
    }
    // Checked before the first store, so an image estimated as too large leaves the stored shapes
    // untouched instead of arriving in part.
    if (estimate(*image) > static_cast<int32_t>(kDocumentBytes) - total_size()) {
        shape.reset();
        SvgImage::destroy(image);
        reload();
        return 0;
    }
    const float w = image->width, h = image->height;
    // The side nearer to kMaxCoordinate is scaled to fill it, and both axes share the factor. With
    // a width of a quarter and a height of half the maximum, the height decides, k is 2 and the
    // width ends at half. A deciding side of zero gives 1.
    const float k = std::fabs(w - kMaxCoordinate) >= std::fabs(h - kMaxCoordinate) ? (h > 0 ? kMaxCoordinate / h : 1.0f)
                                                                                 : (w > 0 ? kMaxCoordinate / w : 1.0f);
    for (const SvgShape* s = image->shapes; s; s = s->next) {
        fill_paint(shape, *s, k);
        fill_paths(shape, *s, k);
        // Into an empty document the first shape is added as shape 0.
        const bool stored = shape_count() == 0 ? add_first_shape(registry, renderer) : replace_shape(registry, renderer, m);
        // Shapes stored in earlier rounds stay. The working shape is emptied, then reloaded from
        // the index the import began with.
        if (!stored) {
            shape.reset();
            dirty = 1;
            SvgImage::destroy(image);
            reload();
            return n;
        }
        // Makes room for the next shape, which the following round writes at m + 1; the last shape
        // needs none.
        if (s->next && !insert_shape(registry, renderer, m)) {
            shape.reset();
            SvgImage::destroy(image);
            reload();
            return n;
        }
        redraw_thumbnail(registry, renderer, m);
        m += 1;
        n += 1;
    }
    SvgImage::destroy(image);
    reload();
    return n;
}
