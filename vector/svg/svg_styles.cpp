// Styles: colours, units and paints, gradients made from their records, presentation attributes
// and the class rules of style sheets.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "vector/svg/svg_parse_state.h"

namespace svg_detail {

namespace {

// One colour keyword and the packed value it stands for; the table is searched from the front.
struct NamedColor {
    const char* name;
    uint32_t color;
};

// The keywords svg_parse_color knows. They are compared exactly, so "Red" or "red " is not found.
// Both spellings of grey are listed. The bound is written out, so a new entry needs a larger one
// too.
const NamedColor kColors[10] = {
    {"red", rgb(255, 0, 0)},     {"green", rgb(0, 128, 0)},    {"blue", rgb(0, 0, 255)},
    {"yellow", rgb(255, 255, 0)}, {"cyan", rgb(0, 255, 255)},  {"magenta", rgb(255, 0, 255)},
    {"black", rgb(0, 0, 0)},      {"grey", rgb(128, 128, 128)}, {"gray", rgb(128, 128, 128)},
    {"white", rgb(255, 255, 255)},
};
}  // namespace

// Copies at most cap - 1 bytes and then ends dst with a zero, so longer text is cut: with cap 64,
// a name of 80 characters keeps its first 63. cap must be at least 1, and src need not have a zero
// after its n bytes.
void copy_text(char* dst, int cap, const char* src, size_t n) {
    size_t m = n < static_cast<size_t>(cap - 1) ? n : static_cast<size_t>(cap - 1);
    std::memcpy(dst, src, m);
    dst[m] = 0;
}

// A character that is no hexadecimal digit counts as 0 instead of being reported, so "#zz0000"
// still parses, as black.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Takes the text from its '#' on. The digits run to the next space or the end, and only six or
// three of them make a colour; any other count gives 0.
uint32_t parse_color_hex(const char* s) {
    ++s;  // '#'
    int n = 0;
    while (s[n] && !is_space(s[n])) ++n;
    if (n == 6)
        return rgb(hex_value(s[0]) * 16 + hex_value(s[1]), hex_value(s[2]) * 16 + hex_value(s[3]),
                   hex_value(s[4]) * 16 + hex_value(s[5]));
    // One digit stands for two equal ones: 8 becomes 8 * 17 = 136, which is 0x88, and f becomes
    // 255. So "#f80" is 255, 136, 0.
    if (n == 3) return rgb(hex_value(s[0]) * 17, hex_value(s[1]) * 17, hex_value(s[2]) * 17);
    return 0;
}

// Reads up to three integers after "rgb(", which the caller has already matched. Missing
// components stay 0. One percent sign found after the first or second number makes all three
// percentages: "rgb(50%, 0%, 100%)" gives 127, 0, 255.
uint32_t parse_color_rgb(const char* s) {
    s += 4;
    int v[3] = {0, 0, 0};
    bool percent = false;
    for (int i = 0; i < 3; ++i) {
        // Skips separators up to the next number. The closing bracket stops the scan too, so text
        // after it is never read as a component.
        while (*s && !is_digit(*s) && *s != '-' && *s != '+' && *s != ')') {
            if (i == 1 && *s == '%') percent = true;
            ++s;
        }
        if (!*s || *s == ')') break;
        // strtol moves s past the digits. For a lone sign it converts nothing and leaves s where
        // it was, but the loop still ends after three rounds.
        v[i] = static_cast<int>(std::strtol(s, const_cast<char**>(&s), 10));
        if (i == 0) {
            // The separator after the first integer decides between percentages and values.
            const char* t = s;
            // Looks ahead with its own pointer, so s stays just behind the number and the next
            // round skips the same separator again.
            while (*t && !is_digit(*t) && *t != '-' && *t != '+' && *t != ')') {
                if (*t == '%') percent = true;
                ++t;
            }
        }
    }
    if (percent)
        for (int& x : v) x = static_cast<int>(static_cast<int64_t>(x) * 255 / 100);
    return rgb(static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2]));
}

float parse_opacity(const char* s) {
    // The number of the path and coordinate grammar: "nan", "inf" or a hexadecimal number are no
    // number to it, and every result lies in 0 to 1 (paints and stops turn it into a byte).
    while (is_space(*s)) ++s;
    char number[64];
    parse_number(s, number, 64);
    char* end = nullptr;
    const double v = std::strtod(number, &end);
    // Text without a number gives 0. The test is written as !(v > 0) so that a NaN would fail it
    // as well as zero and negative values.
    if (end == number || !(v > 0)) return 0;
    return v > 1 ? 1.0f : static_cast<float>(v);
}

// Looks at the first two characters after a number and ignores what follows them. A missing,
// one-letter or unknown unit is taken as user units; '%' is tested first because it is a single
// character.
SvgUnits parse_units(const char* u) {
    if (u[0] == '%') return kSvgUnitsPercent;
    if (!u[0] || !u[1]) return kSvgUnitsUser;
    struct Unit {
        char a, b;
        SvgUnits units;
    } const table[] = {{'c', 'm', kSvgUnitsCm}, {'e', 'm', kSvgUnitsEm}, {'e', 'x', kSvgUnitsEx},
                       {'i', 'n', kSvgUnitsIn}, {'m', 'm', kSvgUnitsMm}, {'p', 'c', kSvgUnitsPc},
                       {'p', 't', kSvgUnitsPt}, {'p', 'x', kSvgUnitsPx}};
    for (const Unit& t : table)
        if (u[0] == t.a && u[1] == t.b) return t.units;
    return kSvgUnitsUser;
}

// Splits a length into number and unit without converting it: "12.5mm" gives 12.5 and kSvgUnitsMm.
// Gradient records can keep coordinates in this form, since what a percentage means depends on the
// shape that is painted.
SvgCoordinate parse_coordinate_raw(const char* s) {
    while (is_space(*s)) ++s;
    char buffer[64];
    const char* rest = parse_number(s, buffer, 64);
    return {atof_text(buffer), parse_units(rest)};
}

// Takes the id out of "url(#id)"; the caller has matched the four characters "url(". The '#' is
// optional, and the id ends at ')' or at the end of the text. id must hold 64 bytes, as up to 63
// characters and a zero are written.
void parse_url(char* id, const char* s) {
    s += 4;
    if (*s == '#') ++s;
    int i = 0;
    while (i < 63 && *s && *s != ')') id[i++] = *s++;
    id[i] = 0;
}

// Returns 1 for round and 2 for square; any other word, known or not, gives 0.
uint8_t parse_line_cap(const char* s) {
    if (!std::strcmp(s, "round")) return 1;
    if (!std::strcmp(s, "square")) return 2;
    return 0;
}

// Returns 1 for round and 2 for bevel; any other word gives 0.
uint8_t parse_line_join(const char* s) {
    if (!std::strcmp(s, "round")) return 1;
    if (!std::strcmp(s, "bevel")) return 2;
    return 0;
}

// Turns a length into pixels. orig and length matter only for percentages: 50% with orig 10 and
// length 200 gives 110. Absolute units go through inches, so 72pt equals one dpi.
float Parser::convert_to_pixels(SvgCoordinate c, float orig, float length) {
    switch (c.units) {
    case kSvgUnitsUser: return c.value;
    case kSvgUnitsPx: return c.value;
    case kSvgUnitsPt: return c.value / 72.0f * dpi;
    case kSvgUnitsPc: return c.value / 6.0f * dpi;
    case kSvgUnitsMm: return c.value / 25.4f * dpi;
    case kSvgUnitsCm: return c.value / 2.54f * dpi;
    case kSvgUnitsIn: return c.value * dpi;
    // em and ex use the font size of the attributes now on top of the stack, so a font-size parsed
    // later does not change lengths already converted.
    case kSvgUnitsEm: return c.value * top().font_size;
    case kSvgUnitsEx: return c.value * top().font_size * kSvgExRatio;
    case kSvgUnitsPercent: return orig + c.value / 100.0f * length;
    }
    return c.value;
}

float Parser::parse_coordinate(const char* s, float orig, float length) {
    return convert_to_pixels(parse_coordinate_raw(s), orig, length);
}

// Asks the index first and walks the linked list only when the index has no answer. In the walk
// the first record with the id wins. Returns null for an unknown id.
SvgGradientData* Parser::find_gradient_data(const char* id) {
    SvgGradientData* found = nullptr;
    if (gradient_index.find(id, &found)) return found;
    for (SvgGradientData* g = gradients; g; g = g->next)
        if (!std::strcmp(g->id, id)) return g;
    return nullptr;
}

// Sorts the stops by offset, only when some were appended since the last call. stops_in_order
// counts the leading stops already sorted, so repeated use of a gradient costs nothing more.
void Parser::order_stops(SvgGradientData* g) {
    if (g->stops_in_order >= g->stop_count) return;
    // A stop goes before the first stop of a greater offset: a stable sort of the appended ones
    // and a stable merge with those in order already give that order for any number of stops.
    auto earlier = [](const SvgGradientStop& a, const SvgGradientStop& b) { return a.offset < b.offset; };
    SvgGradientStop* in_order_end = g->stops + g->stops_in_order;
    // Equal offsets must keep their document order, since two stops at one offset form a hard
    // edge. Appended offsets 0.5, 0.2, 0.5 become 0.2, then the first 0.5, then the second.
    std::stable_sort(in_order_end, g->stops + g->stop_count, earlier);
    std::inplace_merge(g->stops, in_order_end, g->stops + g->stop_count, earlier);
    g->stops_in_order = g->stop_count;
}

// Bounds of all curves of a shape after xform is applied to their points. The points are one start
// point followed by three per cubic curve, and each curve is measured by curve_bounds, not by its
// control points alone.
void Parser::local_bounds(float* bounds, const SvgShape* shape, const float* xform) {
    bool first = true;
    for (const SvgPath* path = shape->paths; path; path = path->next) {
        float curve[8];
        xform_point(&curve[0], &curve[1], path->points[0], path->points[1], xform);
        // Steps by three because neighbouring curves share a point: seven points give curves at i
        // = 0 and i = 3. A tail of fewer than three further points is left out.
        for (int i = 0; i + 3 < path->point_count; i += 3) {
            for (int j = 1; j < 4; ++j)
                xform_point(&curve[j * 2], &curve[j * 2 + 1], path->points[(i + j) * 2],
                            path->points[(i + j) * 2 + 1], xform);
            float b[4];
            curve_bounds(b, curve);
            // The first curve sets the bounds and later ones widen them. Starting from zeros would
            // wrongly pull the origin into the box.
            if (first) {
                std::memcpy(bounds, b, sizeof b);
                first = false;
            } else {
                bounds_union(bounds, b);
            }
            // The end of this curve is the start of the next, already transformed.
            curve[0] = curve[6];
            curve[1] = curve[7];
        }
    }
    // A shape without a complete curve gets an empty box at the origin, so the caller does not
    // read unset values.
    if (first) bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0;
}

// Builds a gradient for one shape from the record named id. Kind, units, coordinates, transform
// and spread come from that record itself; only the stops may come from a record it refers to.
// local is the shape's box before its transform. Returns null, leaving *kind alone, when the id,
// the stops or the memory is lacking; otherwise the caller owns the block and releases it with
// free.
SvgGradient* Parser::create_gradient(const char* id, const float* local, uint8_t* kind) {
    SvgGradientData* data = find_gradient_data(id);
    if (!data) return nullptr;
    // The stops come from the first record of the reference chain that has any, within the
    // chain's bound (which a chain that returns to a record it passed always reaches).
    SvgGradientData* with_stops = data;
    int steps = 0;
    while (with_stops && with_stops->stop_count == 0) {
        // Bounds the walk, as records that refer to each other in a circle without stops would
        // otherwise never end.
        if (++steps > kSvgGradientChainLimit) return nullptr;
        with_stops = with_stops->ref[0] ? find_gradient_data(with_stops->ref) : nullptr;
    }
    if (!with_stops) return nullptr;
    // Must run before the stops are copied below, because the finished gradient is expected to
    // hold them in offset order.
    order_stops(with_stops);
    const int n = with_stops->stop_count;
    // SvgGradient already has room for one stop, so n stops need n - 1 more: three stops add two.
    // The loop above ensures that n is at least 1.
    const size_t bytes = sizeof(SvgGradient) + sizeof(SvgGradientStop) * static_cast<size_t>(n - 1);
    // Compares with what is left of the budget instead of adding first, so the sum cannot
    // overflow. gradient_bytes is raised only after the allocation succeeded.
    if (bytes > kSvgGradientBytesLimit - gradient_bytes) return nullptr;
    auto* grad = static_cast<SvgGradient*>(std::calloc(1, bytes));
    if (!grad) return nullptr;
    gradient_bytes += bytes;
    float ox, oy, sw, sh;
    // Chooses what fractions and percentages refer to: the shape's own box when units is set,
    // otherwise the view area.
    if (data->units) {
        ox = local[0];
        oy = local[1];
        sw = local[2] - local[0];
        sh = local[3] - local[1];
    } else {
        ox = actual_orig_x();
        oy = actual_orig_y();
        sw = actual_width();
        sh = actual_height();
    }
    // The length a radius percentage refers to, the diagonal divided by the square root of 2. For
    // a square of 100 by 100 it is 100 again; for 30 by 40 it is about 35.4.
    float sl = std::sqrt(sw * sw + sh * sh) / std::sqrt(2.0f);
    // In bounding-box units a plain number is a fraction of the box, as a percentage is.
    auto convert = [&](SvgCoordinate c, float orig, float length) {
        // With a box from 10 to 210, a plain 0.25 becomes 10 + 0.25 * 200 = 60, the same as 25%.
        if (data->units && c.units == kSvgUnitsUser) return orig + c.value * length;
        return convert_to_pixels(c, orig, length);
    };
    if (data->kind == kSvgPaintLinear) {
        float x1 = convert(data->coords[0], ox, sw);
        float y1 = convert(data->coords[1], oy, sh);
        float x2 = convert(data->coords[2], ox, sw);
        float y2 = convert(data->coords[3], oy, sh);
        float dx = x2 - x1, dy = y2 - y1;
        // In the SVG matrix order this places the origin at the start point and carries (0, 1) to
        // the end point, so the y axis runs along the gradient. The x axis is that direction
        // turned by 90 degrees.
        grad->xform[0] = dy, grad->xform[1] = -dx, grad->xform[2] = dx, grad->xform[3] = dy;
        grad->xform[4] = x1, grad->xform[5] = y1;
        grad->geometry[0] = x1, grad->geometry[1] = y1, grad->geometry[2] = x2, grad->geometry[3] = y2;
        grad->linear = 1;
    } else {
        float cx = convert(data->coords[0], ox, sw);
        float cy = convert(data->coords[1], oy, sh);
        // A radius is a length and no position, so its origin is 0.
        float r = convert(data->coords[2], 0, sl);
        float fx = convert(data->coords[3], ox, sw);
        float fy = convert(data->coords[4], oy, sh);
        grad->xform[0] = r, grad->xform[1] = 0, grad->xform[2] = 0, grad->xform[3] = r;
        grad->xform[4] = cx, grad->xform[5] = cy;
        grad->focal_x_ratio = r != 0 ? fx / r : 0;
        grad->focal_y_ratio = r != 0 ? fy / r : 0;
        grad->geometry[0] = cx, grad->geometry[1] = cy, grad->geometry[2] = fx, grad->geometry[3] = fy;
        grad->geometry[4] = r;
        grad->radial = 1;
    }
    // The gradient's own transform is applied first and the element's current transform after it;
    // swapping the two calls would give another matrix.
    svg_xform_multiply(grad->xform, data->xform);
    svg_xform_multiply(grad->xform, top().xform);
    grad->spread = data->spread;
    grad->stop_count = n;
    // The stops are copied, so the gradient does not depend on the record once it is built.
    std::memcpy(grad->stops, with_stops->stops, sizeof(SvgGradientStop) * static_cast<size_t>(n));
    *kind = data->kind;
    return grad;
}

// Replaces a paint by the gradient named id. The shape's points are already transformed by xform,
// so its inverse takes them back to local space, where bounding-box units are measured. If no
// gradient can be made, the paint becomes none.
void Parser::set_gradient_paint(SvgPaint& paint, const SvgShape* shape, const char* id, const float* xform) {
    // Kinds from kSvgPaintLinear up own a gradient block; it has to be freed before the pointer is
    // overwritten.
    if (paint.kind >= kSvgPaintLinear) std::free(paint.gradient);
    float inverse[6], local[4];
    svg_xform_inverse(inverse, xform);
    local_bounds(local, shape, inverse);
    uint8_t kind = kSvgPaintNone;
    paint.gradient = create_gradient(id, local, &kind);
    paint.kind = paint.gradient ? kind : static_cast<uint8_t>(kSvgPaintNone);
    if (!paint.gradient) paint.color = 0;
}

// Puts the opacity into the top byte of the colour: 0.5 * 255 is cut to 127. color must have that
// byte clear and opacity must lie in 0 to 1, or the bits would mix or the conversion leave the
// byte.
void Parser::set_color_paint(SvgPaint& paint, uint32_t color, float opacity) {
    if (paint.kind >= kSvgPaintLinear) std::free(paint.gradient);
    paint.kind = kSvgPaintColor;
    paint.color = color | (static_cast<uint32_t>(opacity * 255.0f) << 24);
}

// Also frees a gradient the paint may own, so a paint can be changed from one kind to another
// through these three setters.
void Parser::set_no_paint(SvgPaint& paint) {
    if (paint.kind >= kSvgPaintLinear) std::free(paint.gradient);
    paint.kind = kSvgPaintNone;
    paint.color = 0;
}

// Works like find_gradient_data: index first, then the list, null for an unknown name. Styles not
// yet merged into the list are not found.
SvgClassStyle* Parser::find_style(const char* name) {
    SvgClassStyle* found = nullptr;
    if (style_index.find(name, &found)) return found;
    for (SvgClassStyle* s = styles; s; s = s->next)
        if (!std::strcmp(s->name, name)) return s;
    return nullptr;
}

// Fills at most eight dash lengths; dashes needs room for that many. "5, 3" gives 5 and 3 with a
// count of 2. A value starting with 'n', as "none" does, gives 0.
void Parser::parse_dash_array(const char* s, float* dashes, int32_t* count) {
    *count = 0;
    if (*s == 'n') return;
    int n = 0;
    float sum = 0;
    while (*s) {
        while (*s && (is_space(*s) || *s == ',')) ++s;
        if (!*s) break;
        char item[64];
        int i = 0;
        while (*s && !is_space(*s) && *s != ',') {
            // Characters beyond 63 are dropped but still consumed, so an overlong item does not
            // spill into the next one.
            if (i < 63) item[i++] = *s;
            ++s;
        }
        item[i] = 0;
        // Items after the eighth are read past and ignored.
        if (n < 8) {
            float v = std::fabs(parse_coordinate(item, 0.0f, actual_length()));
            dashes[n++] = v;
            sum += v;
        }
    }
    *count = sum > kSvgDashEpsilon ? n : 0;
}

// Splits "name:value;name:value" at the semicolons. The last declaration needs none, and an empty
// piece after a trailing one reaches parse_attribute with an empty name, which matches nothing.
void Parser::parse_style(const char* s) {
    while (*s) {
        while (*s && is_space(*s)) ++s;
        const char* start = s;
        while (*s && *s != ';') ++s;
        const char* end = s;
        if (*s) ++s;
        parse_name_value(start, end);
    }
}

// Splits one declaration at its first colon, so later colons stay in the value, and trims both
// sides. " fill : red" gives "fill" and "red". Without a colon the whole text is the name and the
// value is empty. Each part is cut to 511 characters.
void Parser::parse_name_value(const char* start, const char* end) {
    auto trim_char = [](char c) { return is_space(c) || c == ';' || c == ':'; };
    const char* colon = start;
    while (colon < end && *colon != ':') ++colon;
    const char* n0 = start;
    const char* n1 = colon;
    while (n0 < n1 && trim_char(*n0)) ++n0;
    while (n1 > n0 && trim_char(n1[-1])) --n1;
    const char* v0 = colon < end ? colon + 1 : end;
    const char* v1 = end;
    while (v0 < v1 && trim_char(*v0)) ++v0;
    while (v1 > v0 && trim_char(v1[-1])) --v1;
    char name[512], value[512];
    copy_text(name, 512, n0, static_cast<size_t>(n1 - n0));
    copy_text(value, 512, v0, static_cast<size_t>(v1 - v0));
    parse_attribute(name, value);
}

// Applies one attribute to the attributes on top of the stack; false means the name is not known
// here. Style text comes back through parse_style, so attributes and inline declarations share
// this code.
bool Parser::parse_attribute(const char* name, const char* value) {
    SvgAttributes& a = top();
    float xform[6];
    if (!std::strcmp(name, "style")) {
        parse_style(value);
    } else if (!std::strcmp(name, "display")) {
        // Only "none" has an effect; other values do not make an element visible again that was
        // hidden before.
        if (!std::strcmp(value, "none")) a.visible = 0;
    } else if (!std::strcmp(name, "fill")) {
        if (!std::strcmp(value, "none")) {
            a.has_fill = 0;
        } else if (!std::strncmp(value, "url(", 4)) {
            // has_fill is 0 for none, 1 for a colour and 2 for a gradient. Only the id is kept
            // here, so the gradient may be defined later in the document.
            a.has_fill = 2;
            parse_url(a.fill_gradient, value);
        } else {
            a.has_fill = 1;
            a.fill_color = svg_parse_color(value);
        }
    } else if (!std::strcmp(name, "opacity")) {
        a.opacity = parse_opacity(value);
    } else if (!std::strcmp(name, "fill-opacity")) {
        a.fill_opacity = parse_opacity(value);
    } else if (!std::strcmp(name, "stroke")) {
        if (!std::strcmp(value, "none")) {
            a.has_stroke = 0;
        } else if (!std::strncmp(value, "url(", 4)) {
            a.has_stroke = 2;
            parse_url(a.stroke_gradient, value);
        } else {
            a.has_stroke = 1;
            a.stroke_color = svg_parse_color(value);
        }
    } else if (!std::strcmp(name, "stroke-width")) {
        a.stroke_width = parse_coordinate(value, 0.0f, actual_length());
    } else if (!std::strcmp(name, "stroke-dasharray")) {
        parse_dash_array(value, a.stroke_dash_array, &a.stroke_dash_count);
    } else if (!std::strcmp(name, "stroke-dashoffset")) {
        a.stroke_dash_offset = parse_coordinate(value, 0.0f, actual_length());
    } else if (!std::strcmp(name, "stroke-opacity")) {
        a.stroke_opacity = parse_opacity(value);
    } else if (!std::strcmp(name, "stroke-linecap")) {
        a.line_cap = parse_line_cap(value);
    } else if (!std::strcmp(name, "stroke-linejoin")) {
        a.line_join = parse_line_join(value);
    } else if (!std::strcmp(name, "fill-rule")) {
        a.fill_rule = parse_fill_rule(value);
    } else if (!std::strcmp(name, "font-size")) {
        a.font_size = parse_coordinate(value, 0.0f, actual_length());
    } else if (!std::strcmp(name, "transform")) {
        // Parsed into a local matrix first and multiplied by the current one, so the new transform
        // acts before those already in force.
        svg_parse_transform(xform, value);
        svg_xform_multiply(xform, a.xform);
        std::memcpy(a.xform, xform, sizeof xform);
    } else if (!std::strcmp(name, "stop-color")) {
        a.stop_color = svg_parse_color(value);
    } else if (!std::strcmp(name, "stop-opacity")) {
        a.stop_opacity = parse_opacity(value);
    } else if (!std::strcmp(name, "offset")) {
        // With origin 0 and length 1, "50%" and "0.5" both give 0.5.
        a.stop_offset = parse_coordinate(value, 0.0f, 1.0f);
    } else if (!std::strcmp(name, "id")) {
        copy_text(a.id, 64, value);
    } else if (!std::strcmp(name, "class")) {
        // Only collects the names, separated by spaces; no class rule is looked up here.
        const char* s = value;
        while (*s) {
            while (*s && is_space(*s)) ++s;
            if (!*s) break;
            const char* start = s;
            while (*s && !is_space(*s)) ++s;
            // Names beyond the 32 slots are ignored.
            if (a.class_count < kMaxClasses) {
                copy_text(a.class_names[a.class_count++], 64, start, static_cast<size_t>(s - start));
                a.has_classes = 1;
            }
        }
    } else {
        return false;
    }
    return true;
}

// attrs holds names and values in turn and ends with a null name, so i steps by two. Later entries
// are applied after earlier ones and can replace their values.
void Parser::parse_attribs(const char** attrs) {
    for (int i = 0; attrs[i]; i += 2) {
        if (!std::strcmp(attrs[i], "style"))
            parse_style(attrs[i + 1]);
        else
            parse_attribute(attrs[i], attrs[i + 1]);
    }
}

void Parser::parse_attribs_one(const char* name, const char* value) {
    if (!std::strcmp(name, "style"))
        parse_style(value);
    else
        parse_attribute(name, value);
}

// Applies one declaration of a rule to each selected style. For fields that merge_class_style
// copies, the mark tells that the rule really set them, so a default is not mistaken for a
// declared value.
void Parser::parse_class_declaration(SvgClassStyle** selected, int count, const char* name, const char* value) {
    for (int i = 0; i < count; ++i) {
        SvgClassStyle* s = selected[i];
        if (!std::strcmp(name, "display")) {
            if (!std::strcmp(value, "none")) {
                s->visible = 0;
                s->marked |= kMarkVisible;
            }
        } else if (!std::strcmp(name, "fill")) {
            if (!std::strcmp(value, "none")) {
                s->has_fill = 0;
            } else if (!std::strncmp(value, "url(", 4)) {
                s->has_fill = 2;
                parse_url(s->fill_gradient, value);
            } else {
                s->has_fill = 1;
                s->fill_color = svg_parse_color(value);
                // Set only for a plain colour; "none" and "url(" leave the colour alone and just
                // mark has_fill.
                s->marked |= kMarkFillColor;
            }
            s->marked |= kMarkHasFill;
        } else if (!std::strcmp(name, "opacity")) {
            s->opacity = parse_opacity(value);
            s->marked |= kMarkOpacity;
        } else if (!std::strcmp(name, "fill-opacity")) {
            s->fill_opacity = parse_opacity(value);
            s->marked |= kMarkFillOpacity;
        } else if (!std::strcmp(name, "fill-rule")) {
            s->fill_rule = parse_fill_rule(value);
            s->marked |= kMarkFillRule;
        } else if (!std::strcmp(name, "transform")) {
            float t[6];
            svg_parse_transform(t, value);
            svg_xform_multiply(t, s->xform);
            std::memcpy(s->xform, t, sizeof t);
            s->marked |= kMarkTransform;
        } else if (!std::strcmp(name, "stroke")) {
            if (!std::strcmp(value, "none")) {
                s->has_stroke = 0;
            } else if (!std::strncmp(value, "url(", 4)) {
                s->has_stroke = 2;
                parse_url(s->stroke_gradient, value);
            } else {
                s->has_stroke = 1;
                s->stroke_color = svg_parse_color(value);
            }
        } else if (!std::strcmp(name, "stroke-width")) {
            s->stroke_width = parse_coordinate(value, 0.0f, actual_length());
        } else if (!std::strcmp(name, "stroke-dashoffset")) {
            s->stroke_dash_offset = parse_coordinate(value, 0.0f, actual_length());
        } else if (!std::strcmp(name, "stroke-dasharray")) {
            parse_dash_array(value, s->dash, &s->dash_count);
        } else if (!std::strcmp(name, "stroke-opacity")) {
            s->stroke_opacity = parse_opacity(value);
        } else if (!std::strcmp(name, "stroke-linecap")) {
            s->line_cap = parse_line_cap(value);
        } else if (!std::strcmp(name, "stroke-linejoin")) {
            s->line_join = parse_line_join(value);
        }
    }
}

// Enters a style into the list or folds it into the one already listed under its name. True means
// the list owns it or already did; false means the caller still owns it and has to free it.
bool Parser::merge_class_style(SvgClassStyle* style) {
    SvgClassStyle* listed = find_style(style->name);
    if (!listed) {
        // Appends at the tail to keep document order and then adds the style to the index, so that
        // find_style finds it from here on.
        style->next = nullptr;
        if (last_style)
            last_style->next = style;
        else
            styles = style;
        last_style = style;
        style_index.put(style);
        return true;
    }
    // Without this test a listed style would be reported as foreign, and the caller would free a
    // style the list still uses.
    if (listed == style) return true;
    uint32_t m = style->marked;
    if (m & kMarkFillColor) listed->fill_color = style->fill_color;
    if (m & kMarkOpacity) listed->opacity = style->opacity;
    if (m & kMarkFillOpacity) listed->fill_opacity = style->fill_opacity;
    if (m & kMarkFillRule) listed->fill_rule = style->fill_rule;
    if (m & kMarkHasFill) listed->has_fill = style->has_fill;
    if (m & kMarkVisible) listed->visible = style->visible;
    return false;
}

// Makes an unlisted style that the caller owns. calloc leaves the other fields and the marks at
// zero; the defaults that are not zero are set here. Null when memory runs out.
SvgClassStyle* Parser::new_class_style(const char* name) {
    auto* s = static_cast<SvgClassStyle*>(std::calloc(1, sizeof(SvgClassStyle)));
    if (!s) return nullptr;
    copy_text(s->name, 64, name);
    s->opacity = 1;
    s->fill_opacity = 1;
    xform_identity(s->xform);
    s->visible = 1;
    s->has_fill = 1;
    s->stroke_opacity = 1;
    s->stroke_width = 1;
    s->stroke_dash_offset = 1;
    return s;
}

// Reads rules such as ".a, .b { fill:red }": selectors collect styles, the block applies its
// declarations to them, and the closing brace merges them into the list. Only class names count;
// other selector text is stepped over, so "rect.a" selects a.
void Parser::parse_style_sheet(const char* s) {
    // "<![CDATA[" has nine characters. Shorter text moves s just to its end, not past it.
    if (!std::strncmp(s, "<![C", 4)) s += std::strlen(s) >= 9 ? 9 : std::strlen(s);
    SvgClassStyle* selected[kMaxSelected];
    int nselected = 0;
    // A rule selects a listed style as often as its selectors name it, but a style that is not in
    // the list yet only once (each such selector makes its own): those are freed if the rule
    // never closes. The list holds one style of a name.
    auto release_unlisted = [&]() {
        for (int i = 0; i < nselected; ++i)
            if (find_style(selected[i]->name) != selected[i]) std::free(selected[i]);
        nselected = 0;
    };
    for (;;) {
        // Outside a block.
        char c = *s;
        if (c == 0 || c == '}' || c == '<') break;
        if (c == '.') {
            ++s;
            char name[64];
            int n = 0;
            while (*s && *s != ' ' && *s != ',' && *s != '{') {
                if (n < 63) name[n++] = *s;
                ++s;
            }
            name[n] = 0;
            while (*s && *s != ',' && *s != '{') ++s;
            if (!*s) break;  // the text ended inside the selector
            // Selectors beyond kMaxSelected are still read past but select nothing.
            if (nselected < kMaxSelected) {
                SvgClassStyle* style = find_style(name);
                if (!style) style = new_class_style(name);
                if (!style) break;
                selected[nselected++] = style;
            }
            if (*s == ',') ++s;
            continue;
        }
        if (c != '{') {
            ++s;
            continue;
        }
        ++s;
        // Inside the block.
        bool closed = false;
        bool ended = false;
        while (!closed && !ended) {
            char d = *s;
            if (d == 0) {
                ended = true;
            } else if (d == '\t' || d == '\n' || d == '\r' || d == ' ') {
                ++s;
            } else if (d == '}') {
                ++s;
                closed = true;
            } else {
                char name[64], value[64];
                int n = 0, v = 0;
                while (*s && *s != ':') {
                    if (n < 63) name[n++] = *s;
                    ++s;
                }
                name[n] = 0;
                if (!*s) {
                    ended = true;
                    break;
                }
                ++s;  // ':'
                while (*s && *s != ';' && *s != '}' && *s != '\r' && *s != '\n') {
                    // Spaces and tabs inside a value are dropped, so "rgb(1, 2, 3)" is stored as
                    // "rgb(1,2,3)". A line end closes the value even without a semicolon.
                    if (*s != ' ' && *s != '\t' && v < 63) value[v++] = *s;
                    ++s;
                }
                value[v] = 0;
                if (!*s) {
                    ended = true;
                    break;
                }
                if (*s == ';') ++s;
                if (*s == '\t' || *s == '\n' || *s == '\r' || *s == ' ') ++s;
                parse_class_declaration(selected, nselected, name, value);
            }
        }
        // Text that ends inside a block leaves through here, so new styles of that rule never
        // enter the list.
        if (ended) break;
        // A listed style merges into itself, however often it was selected.
        for (int i = 0; i < nselected; ++i)
            if (!merge_class_style(selected[i])) std::free(selected[i]);
        nselected = 0;
    }
    // Reached on each way out of the loop; after a closed rule nselected is 0 and nothing is
    // freed.
    release_unlisted();
}
}  // namespace svg_detail

using namespace svg_detail;

// Chooses the notation by the first characters after leading spaces. A word that is not in the
// table gives mid grey, so an unknown colour still paints something.
uint32_t svg_parse_color(const char* s) {
    while (*s == ' ') ++s;
    if (*s == '#') return parse_color_hex(s);
    if (!std::strncmp(s, "rgb(", 4)) return parse_color_rgb(s);
    for (const NamedColor& c : kColors)
        if (!std::strcmp(c.name, s)) return c.color;
    return rgb(128, 128, 128);
}
