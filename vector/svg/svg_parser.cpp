#include "vector/svg/svg_parser.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr float kSvgEpsilon = 1e-12f;
constexpr float kSvgFlagEpsilon = 1e-6f;
constexpr float kSvgArcEpsilon = 1e-6f;
constexpr float kSvgArcSegmentFactor = 1.0f / (3.14159265358979f * 0.5f);  // one segment per quarter turn
constexpr double kSvgCurveEpsilon = 1e-12;
constexpr float kSvgDashEpsilon = 1e-3f;
constexpr float kSvgCornerEpsilonX = 1e-4f;
constexpr float kSvgCornerEpsilonY = 1e-4f;
constexpr float kSvgKappa = 0.5522847493f;
constexpr float kSvgLineControlFraction = 1.0f / 3.0f;
constexpr float kSvgExRatio = 0.52f;
constexpr SvgUnits kSvgOutputUnit = kSvgUnitsPx;
constexpr float kPi = 3.14159265358979f;

constexpr int kAttributeStack = 128;
constexpr int kMaxAttributes = 127;
constexpr int kMaxClasses = 32;
constexpr int kMaxSelected = 256;

struct SvgCoordinate {
    float value;
    SvgUnits units;
};

struct SvgGradientData {
    char id[64];
    char ref[64];
    uint8_t kind;
    SvgCoordinate coords[5];  // x1|cx, y1|cy, x2|r, y2|fx, fy
    uint8_t spread;
    uint8_t units;  // 1 object bounding box, 0 user space
    float xform[6];
    int32_t stop_count;
    SvgGradientStop* stops;
    SvgGradientData* next;
};

struct SvgAttributes {
    char id[64];
    char class_names[kMaxClasses][64];
    int32_t class_count;
    uint8_t has_classes;
    float xform[6];
    uint32_t fill_color, stroke_color;
    float opacity, fill_opacity, stroke_opacity;
    char fill_gradient[64], stroke_gradient[64];
    float stroke_width, stroke_dash_offset, stroke_dash_array[8];
    int32_t stroke_dash_count;
    uint8_t line_join, line_cap, fill_rule;
    float font_size;
    uint32_t stop_color;
    float stop_opacity, stop_offset;
    uint8_t has_fill, has_stroke, visible;
};

// Fields of a class style that its rule set; only these are merged into an earlier style.
enum : uint32_t {
    kMarkFillColor = 1,
    kMarkOpacity = 2,
    kMarkFillOpacity = 4,
    kMarkFillRule = 8,
    kMarkHasFill = 16,
    kMarkVisible = 32,
    kMarkTransform = 64,
};

struct SvgClassStyle {
    char name[64];
    float opacity, fill_opacity;
    char fill_gradient[64];
    float xform[6];
    uint32_t fill_color;
    uint8_t fill_rule, visible, has_fill;
    uint32_t stroke_color;
    float stroke_opacity;
    char stroke_gradient[64];
    float stroke_width, stroke_dash_offset, dash[8];
    int32_t dash_count;
    uint8_t line_join, line_cap, has_stroke;
    uint32_t marked;
    SvgClassStyle* next;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_number_start(char c) { return c == '+' || c == '-' || c == '.' || is_digit(c); }

void xform_identity(float* t) {
    t[0] = 1, t[1] = 0, t[2] = 0, t[3] = 1, t[4] = 0, t[5] = 0;
}

void xform_point(float* dx, float* dy, float x, float y, const float* t) {
    *dx = x * t[0] + y * t[2] + t[4];
    *dy = x * t[1] + y * t[3] + t[5];
}

// Copies at most cap - 1 characters of the first n of src.
void copy_text(char* dst, int cap, const char* src, size_t n) {
    size_t m = n < static_cast<size_t>(cap - 1) ? n : static_cast<size_t>(cap - 1);
    std::memcpy(dst, src, m);
    dst[m] = 0;
}
void copy_text(char* dst, int cap, const char* src) { copy_text(dst, cap, src, std::strlen(src)); }

// A number token into a 64-character buffer (longer tokens are consumed but cut).
const char* parse_number(const char* s, char* it, int size) {
    const int last = size - 1;
    int i = 0;
    auto take = [&](char c) {
        if (i < last) it[i++] = c;
    };
    if (*s == '-' || *s == '+') take(*s++);
    while (is_digit(*s)) take(*s++);
    if (*s == '.') {
        take(*s++);
        while (is_digit(*s)) take(*s++);
    }
    if ((*s == 'e' || *s == 'E') && s[1] != 'm' && s[1] != 'x') {
        take(*s++);
        if (*s == '-' || *s == '+') take(*s++);
        while (is_digit(*s)) take(*s++);
    }
    it[i] = 0;
    return s;
}

// One path item: a number token or a single character.
const char* get_next_path_item(const char* s, char* it) {
    it[0] = 0;
    while (*s && (is_space(*s) || *s == ',')) ++s;
    if (!*s) return s;
    if (is_number_start(*s)) return parse_number(s, it, 64);
    it[0] = *s++;
    it[1] = 0;
    return s;
}

float atof_text(const char* s) { return static_cast<float>(std::strtod(s, nullptr)); }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return (r & 255) | ((g & 255) << 8) | ((b & 255) << 16); }

uint32_t parse_color_hex(const char* s) {
    ++s;  // '#'
    int n = 0;
    while (s[n] && !is_space(s[n])) ++n;
    if (n == 6)
        return rgb(hex_value(s[0]) * 16 + hex_value(s[1]), hex_value(s[2]) * 16 + hex_value(s[3]),
                   hex_value(s[4]) * 16 + hex_value(s[5]));
    if (n == 3) return rgb(hex_value(s[0]) * 17, hex_value(s[1]) * 17, hex_value(s[2]) * 17);
    return 0;
}

uint32_t parse_color_rgb(const char* s) {
    s += 4;
    int v[3] = {0, 0, 0};
    bool percent = false;
    for (int i = 0; i < 3; ++i) {
        while (*s && !is_digit(*s) && *s != '-' && *s != '+' && *s != ')') {
            if (i == 1 && *s == '%') percent = true;
            ++s;
        }
        if (!*s || *s == ')') break;
        v[i] = static_cast<int>(std::strtol(s, const_cast<char**>(&s), 10));
        if (i == 0) {
            // The separator after the first integer decides between percentages and values.
            const char* t = s;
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

struct NamedColor {
    const char* name;
    uint32_t color;
};
const NamedColor kColors[10] = {
    {"red", rgb(255, 0, 0)},     {"green", rgb(0, 128, 0)},    {"blue", rgb(0, 0, 255)},
    {"yellow", rgb(255, 255, 0)}, {"cyan", rgb(0, 255, 255)},  {"magenta", rgb(255, 0, 255)},
    {"black", rgb(0, 0, 0)},      {"grey", rgb(128, 128, 128)}, {"gray", rgb(128, 128, 128)},
    {"white", rgb(255, 255, 255)},
};

float parse_opacity(const char* s) {
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (end == s || v < 0) return 0;
    return v > 1 ? 1.0f : static_cast<float>(v);
}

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

SvgCoordinate parse_coordinate_raw(const char* s) {
    while (is_space(*s)) ++s;
    char buffer[64];
    const char* rest = parse_number(s, buffer, 64);
    return {atof_text(buffer), parse_units(rest)};
}

// url(#id): at most 63 characters up to ')'.
void parse_url(char* id, const char* s) {
    s += 4;
    if (*s == '#') ++s;
    int i = 0;
    while (i < 63 && *s && *s != ')') id[i++] = *s++;
    id[i] = 0;
}

uint8_t parse_line_cap(const char* s) {
    if (!std::strcmp(s, "round")) return 1;
    if (!std::strcmp(s, "square")) return 2;
    return 0;
}
uint8_t parse_line_join(const char* s) {
    if (!std::strcmp(s, "round")) return 1;
    if (!std::strcmp(s, "bevel")) return 2;
    return 0;
}
uint8_t parse_fill_rule(const char* s) { return !std::strcmp(s, "evenodd") ? 1 : 0; }

void bounds_union(float* b, const float* o) {
    b[0] = std::fmin(b[0], o[0]);
    b[1] = std::fmin(b[1], o[1]);
    b[2] = std::fmax(b[2], o[2]);
    b[3] = std::fmax(b[3], o[3]);
}

double eval_cubic(double t, double p0, double p1, double p2, double p3) {
    double it = 1.0 - t;
    return it * it * it * p0 + 3.0 * it * it * t * p1 + 3.0 * it * t * t * p2 + t * t * t * p3;
}

void curve_bounds(float* bounds, const float* curve) {
    const float* v0 = curve;
    const float* v1 = curve + 2;
    const float* v2 = curve + 4;
    const float* v3 = curve + 6;
    bounds[0] = std::fmin(v0[0], v3[0]);
    bounds[1] = std::fmin(v0[1], v3[1]);
    bounds[2] = std::fmax(v0[0], v3[0]);
    bounds[3] = std::fmax(v0[1], v3[1]);
    auto inside = [&](const float* p) {
        return p[0] >= bounds[0] && p[0] <= bounds[2] && p[1] >= bounds[1] && p[1] <= bounds[3];
    };
    if (inside(v1) && inside(v2)) return;
    for (int i = 0; i < 2; ++i) {
        double a = -3.0 * v0[i] + 9.0 * v1[i] - 9.0 * v2[i] + 3.0 * v3[i];
        double b = 6.0 * v0[i] - 12.0 * v1[i] + 6.0 * v2[i];
        double c = 3.0 * v1[i] - 3.0 * v0[i];
        double roots[2];
        int count = 0;
        if (std::fabs(a) < kSvgCurveEpsilon) {
            if (std::fabs(b) > kSvgCurveEpsilon) roots[count++] = -c / b;
        } else {
            double d = b * b - 4.0 * c * a;
            if (d > kSvgCurveEpsilon) {
                roots[count++] = (-b + std::sqrt(d)) / (2.0 * a);
                roots[count++] = (-b - std::sqrt(d)) / (2.0 * a);
            }
        }
        for (int j = 0; j < count; ++j) {
            if (roots[j] > kSvgCurveEpsilon && roots[j] < 1.0 - kSvgCurveEpsilon) {
                double v = eval_cubic(roots[j], v0[i], v1[i], v2[i], v3[i]);
                bounds[i] = std::fmin(bounds[i], static_cast<float>(v));
                bounds[2 + i] = std::fmax(bounds[2 + i], static_cast<float>(v));
            }
        }
    }
}

float vec_angle(float ux, float uy, float vx, float vy) {
    float r = (ux * vx + uy * vy) / (std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy));
    if (r < -1.0f) r = -1.0f;
    if (r > 1.0f) r = 1.0f;
    return ((ux * vy < uy * vx) ? -1.0f : 1.0f) * std::acos(r);
}

int args_per_command(char c) {
    switch (c) {
    case 'A': case 'a': return 7;
    case 'C': case 'c': return 6;
    case 'H': case 'h': case 'V': case 'v': return 1;
    case 'L': case 'l': case 'M': case 'm': case 'T': case 't': return 2;
    case 'Q': case 'q': case 'S': case 's': return 4;
    default: return 0;
    }
}

// ---------------------------------------------------------------- the parser

struct Parser {
    SvgAttributes attr[kAttributeStack];
    int attr_head;
    // Pushes refused at the top of the stack; their pops lower this instead of the stack.
    int overflow_depth;
    float* pts;
    int npts, cpts;
    SvgPath* plist;
    SvgImage* image;
    SvgShape* last_shape;  // the end of the image's shape list
    SvgGradientData* gradients;
    SvgClassStyle* styles;
    float view_minx, view_miny, view_width, view_height;
    int align_x, align_y, align_type;
    float dpi;
    bool in_defs;
    bool in_style;

    SvgAttributes& top() { return attr[attr_head]; }

    void push_attr() {
        if (attr_head < kAttributeStack - 1) {
            ++attr_head;
            std::memcpy(&attr[attr_head], &attr[attr_head - 1], sizeof(SvgAttributes));
        } else {
            ++overflow_depth;
        }
    }
    void pop_attr() {
        if (overflow_depth > 0) {
            --overflow_depth;
        } else if (attr_head > 0) {
            --attr_head;
        }
    }

    float actual_orig_x() { return view_minx; }
    float actual_orig_y() { return view_miny; }
    float actual_width() { return view_width; }
    float actual_height() { return view_height; }
    float actual_length() {
        float w = actual_width(), h = actual_height();
        return std::sqrt(w * w + h * h) / std::sqrt(2.0f);
    }

    float convert_to_pixels(SvgCoordinate c, float orig, float length) {
        switch (c.units) {
        case kSvgUnitsUser: return c.value;
        case kSvgUnitsPx: return c.value;
        case kSvgUnitsPt: return c.value / 72.0f * dpi;
        case kSvgUnitsPc: return c.value / 6.0f * dpi;
        case kSvgUnitsMm: return c.value / 25.4f * dpi;
        case kSvgUnitsCm: return c.value / 2.54f * dpi;
        case kSvgUnitsIn: return c.value * dpi;
        case kSvgUnitsEm: return c.value * top().font_size;
        case kSvgUnitsEx: return c.value * top().font_size * kSvgExRatio;
        case kSvgUnitsPercent: return orig + c.value / 100.0f * length;
        }
        return c.value;
    }
    float parse_coordinate(const char* s, float orig, float length) {
        return convert_to_pixels(parse_coordinate_raw(s), orig, length);
    }

    // ------------------------------------------------ points and paths

    void reset_path() { npts = 0; }
    void add_point(float x, float y) {
        if (npts + 1 > cpts) {
            int cap = cpts ? cpts * 2 : 8;
            auto* grown = static_cast<float*>(std::realloc(pts, static_cast<size_t>(cap) * 2 * sizeof(float)));
            if (!grown) return;
            pts = grown;
            cpts = cap;
        }
        pts[npts * 2] = x;
        pts[npts * 2 + 1] = y;
        ++npts;
    }
    void move_to(float x, float y) {
        if (npts > 0) {
            pts[(npts - 1) * 2] = x;
            pts[(npts - 1) * 2 + 1] = y;
        } else {
            add_point(x, y);
        }
    }
    void line_to(float x, float y) {
        if (npts <= 0) return;
        float px = pts[(npts - 1) * 2], py = pts[(npts - 1) * 2 + 1];
        float dx = x - px, dy = y - py;
        add_point(px + dx * kSvgLineControlFraction, py + dy * kSvgLineControlFraction);
        add_point(x - dx * kSvgLineControlFraction, y - dy * kSvgLineControlFraction);
        add_point(x, y);
    }
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
        add_point(c1x, c1y);
        add_point(c2x, c2y);
        add_point(x, y);
    }

    void add_path(bool closed) {
        if (npts < 4) return;
        if (closed) line_to(pts[0], pts[1]);
        auto* path = static_cast<SvgPath*>(std::calloc(1, sizeof(SvgPath)));
        if (!path) return;
        path->points = static_cast<float*>(std::malloc(static_cast<size_t>(npts) * 2 * sizeof(float)));
        if (!path->points) {
            std::free(path);
            return;
        }
        path->closed = closed ? 1 : 0;
        path->point_count = npts;
        const float* t = top().xform;
        for (int i = 0; i < npts; ++i)
            xform_point(&path->points[i * 2], &path->points[i * 2 + 1], pts[i * 2], pts[i * 2 + 1], t);
        // Only whole segments count (a cubic command before any move leaves a partial one).
        bool first = true;
        for (int i = 0; i + 3 < npts; i += 3) {
            float b[4];
            curve_bounds(b, &path->points[i * 2]);
            if (first)
                std::memcpy(path->bounds, b, sizeof b), first = false;
            else
                bounds_union(path->bounds, b);
        }
        path->next = plist;
        plist = path;
    }

    // ------------------------------------------------ gradients

    SvgGradientData* find_gradient_data(const char* id) {
        for (SvgGradientData* g = gradients; g; g = g->next)
            if (!std::strcmp(g->id, id)) return g;
        return nullptr;
    }

    void local_bounds(float* bounds, const SvgShape* shape, const float* xform) {
        bool first = true;
        for (const SvgPath* path = shape->paths; path; path = path->next) {
            float curve[8];
            xform_point(&curve[0], &curve[1], path->points[0], path->points[1], xform);
            for (int i = 0; i + 3 < path->point_count; i += 3) {
                for (int j = 1; j < 4; ++j)
                    xform_point(&curve[j * 2], &curve[j * 2 + 1], path->points[(i + j) * 2],
                                path->points[(i + j) * 2 + 1], xform);
                float b[4];
                curve_bounds(b, curve);
                if (first) {
                    std::memcpy(bounds, b, sizeof b);
                    first = false;
                } else {
                    bounds_union(bounds, b);
                }
                curve[0] = curve[6];
                curve[1] = curve[7];
            }
        }
        if (first) bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0;
    }

    SvgGradient* create_gradient(const char* id, const float* local, uint8_t* kind) {
        SvgGradientData* data = find_gradient_data(id);
        if (!data) return nullptr;
        // The stops come from the first record of the reference chain that has any; a chain
        // that runs longer than the list has returned to a record already visited.
        int limit = 0;
        for (SvgGradientData* g = gradients; g; g = g->next) ++limit;
        SvgGradientData* with_stops = data;
        int steps = 0;
        while (with_stops && with_stops->stop_count == 0) {
            if (++steps > limit) return nullptr;
            with_stops = with_stops->ref[0] ? find_gradient_data(with_stops->ref) : nullptr;
        }
        if (!with_stops) return nullptr;
        const int n = with_stops->stop_count;
        auto* grad = static_cast<SvgGradient*>(
            std::calloc(1, sizeof(SvgGradient) + sizeof(SvgGradientStop) * static_cast<size_t>(n - 1)));
        if (!grad) return nullptr;
        float ox, oy, sw, sh;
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
        float sl = std::sqrt(sw * sw + sh * sh) / std::sqrt(2.0f);
        // In bounding-box units a plain number is a fraction of the box, as a percentage is.
        auto convert = [&](SvgCoordinate c, float orig, float length) {
            if (data->units && c.units == kSvgUnitsUser) return orig + c.value * length;
            return convert_to_pixels(c, orig, length);
        };
        if (data->kind == kSvgPaintLinear) {
            float x1 = convert(data->coords[0], ox, sw);
            float y1 = convert(data->coords[1], oy, sh);
            float x2 = convert(data->coords[2], ox, sw);
            float y2 = convert(data->coords[3], oy, sh);
            float dx = x2 - x1, dy = y2 - y1;
            grad->xform[0] = dy, grad->xform[1] = -dx, grad->xform[2] = dx, grad->xform[3] = dy;
            grad->xform[4] = x1, grad->xform[5] = y1;
            grad->geometry[0] = x1, grad->geometry[1] = y1, grad->geometry[2] = x2, grad->geometry[3] = y2;
            grad->linear = 1;
        } else {
            float cx = convert(data->coords[0], ox, sw);
            float cy = convert(data->coords[1], oy, sh);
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
        svg_xform_multiply(grad->xform, data->xform);
        svg_xform_multiply(grad->xform, top().xform);
        grad->spread = data->spread;
        grad->stop_count = n;
        std::memcpy(grad->stops, with_stops->stops, sizeof(SvgGradientStop) * static_cast<size_t>(n));
        *kind = data->kind;
        return grad;
    }

    void set_gradient_paint(SvgPaint& paint, const SvgShape* shape, const char* id, const float* xform) {
        if (paint.kind >= kSvgPaintLinear) std::free(paint.gradient);
        float inverse[6], local[4];
        svg_xform_inverse(inverse, xform);
        local_bounds(local, shape, inverse);
        uint8_t kind = kSvgPaintNone;
        paint.gradient = create_gradient(id, local, &kind);
        paint.kind = paint.gradient ? kind : static_cast<uint8_t>(kSvgPaintNone);
        if (!paint.gradient) paint.color = 0;
    }
    static void set_color_paint(SvgPaint& paint, uint32_t color, float opacity) {
        if (paint.kind >= kSvgPaintLinear) std::free(paint.gradient);
        paint.kind = kSvgPaintColor;
        paint.color = color | (static_cast<uint32_t>(opacity * 255.0f) << 24);
    }
    static void set_no_paint(SvgPaint& paint) {
        if (paint.kind >= kSvgPaintLinear) std::free(paint.gradient);
        paint.kind = kSvgPaintNone;
        paint.color = 0;
    }

    SvgClassStyle* find_style(const char* name) {
        for (SvgClassStyle* s = styles; s; s = s->next)
            if (!std::strcmp(s->name, name)) return s;
        return nullptr;
    }

    // ------------------------------------------------ shapes

    void add_shape() {
        SvgAttributes& a = top();
        if (!plist) return;
        auto* shape = static_cast<SvgShape*>(std::calloc(1, sizeof(SvgShape)));
        if (!shape) return;
        std::memcpy(shape->id, a.id, sizeof shape->id);
        const float* t = a.xform;
        float scale = (std::sqrt(t[0] * t[0] + t[2] * t[2]) + std::sqrt(t[1] * t[1] + t[3] * t[3])) / 2.0f;
        shape->stroke_width = a.stroke_width * scale;
        shape->stroke_dash_offset = a.stroke_dash_offset * scale;
        shape->stroke_dash_count = static_cast<uint8_t>(a.stroke_dash_count);
        for (int i = 0; i < a.stroke_dash_count; ++i) shape->stroke_dash_array[i] = a.stroke_dash_array[i] * scale;
        shape->line_join = a.line_join;
        shape->line_cap = a.line_cap;
        shape->fill_rule = a.fill_rule;
        shape->opacity = a.opacity;
        shape->paths = plist;
        plist = nullptr;
        std::memcpy(shape->bounds, shape->paths->bounds, sizeof shape->bounds);
        for (SvgPath* p = shape->paths->next; p; p = p->next) bounds_union(shape->bounds, p->bounds);

        if (a.has_fill == 1)
            set_color_paint(shape->fill, a.fill_color, a.fill_opacity);
        else if (a.has_fill == 2)
            set_gradient_paint(shape->fill, shape, a.fill_gradient, a.xform);

        SvgClassStyle* found[kMaxClasses];
        int nfound = 0;
        if (a.has_classes)
            for (int i = 0; i < a.class_count; ++i)
                if (SvgClassStyle* s = find_style(a.class_names[i])) found[nfound++] = s;
        for (int i = 0; i < nfound; ++i) {
            SvgClassStyle* s = found[i];
            if (s->has_fill == 0)
                set_no_paint(shape->fill);
            else if (s->has_fill == 1)
                set_color_paint(shape->fill, s->fill_color, s->fill_opacity);
            else
                set_gradient_paint(shape->fill, shape, s->fill_gradient, s->xform);
        }

        if (a.has_stroke == 1)
            set_color_paint(shape->stroke, a.stroke_color, a.stroke_opacity);
        else if (a.has_stroke == 2)
            set_gradient_paint(shape->stroke, shape, a.stroke_gradient, a.xform);
        for (int i = 0; i < nfound; ++i) {
            SvgClassStyle* s = found[i];
            if (s->has_stroke == 0) {
                set_no_paint(shape->stroke);
            } else if (s->has_stroke == 1) {
                set_color_paint(shape->stroke, s->stroke_color, s->stroke_opacity);
                set_color_paint(shape->fill, s->stroke_color, s->stroke_opacity);
            } else {
                set_gradient_paint(shape->stroke, shape, s->stroke_gradient, s->xform);
                set_gradient_paint(shape->fill, shape, s->stroke_gradient, s->xform);
            }
        }
        shape->flags = a.visible ? 1 : 0;
        for (int i = 0; i < nfound; ++i) shape->flags = found[i]->visible ? 1 : 0;

        if (last_shape)
            last_shape->next = shape;
        else
            image->shapes = shape;
        last_shape = shape;
    }

    // ------------------------------------------------ attributes

    void parse_dash_array(const char* s, float* dashes, int32_t* count) {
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
                if (i < 63) item[i++] = *s;
                ++s;
            }
            item[i] = 0;
            if (n < 8) {
                float v = std::fabs(parse_coordinate(item, 0.0f, actual_length()));
                dashes[n++] = v;
                sum += v;
            }
        }
        *count = sum > kSvgDashEpsilon ? n : 0;
    }

    void parse_style(const char* s) {
        while (*s) {
            while (*s && is_space(*s)) ++s;
            const char* start = s;
            while (*s && *s != ';') ++s;
            const char* end = s;
            if (*s) ++s;
            parse_name_value(start, end);
        }
    }
    void parse_name_value(const char* start, const char* end) {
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

    bool parse_attribute(const char* name, const char* value) {
        SvgAttributes& a = top();
        float xform[6];
        if (!std::strcmp(name, "style")) {
            parse_style(value);
        } else if (!std::strcmp(name, "display")) {
            if (!std::strcmp(value, "none")) a.visible = 0;
        } else if (!std::strcmp(name, "fill")) {
            if (!std::strcmp(value, "none")) {
                a.has_fill = 0;
            } else if (!std::strncmp(value, "url(", 4)) {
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
            svg_parse_transform(xform, value);
            svg_xform_multiply(xform, a.xform);
            std::memcpy(a.xform, xform, sizeof xform);
        } else if (!std::strcmp(name, "stop-color")) {
            a.stop_color = svg_parse_color(value);
        } else if (!std::strcmp(name, "stop-opacity")) {
            a.stop_opacity = parse_opacity(value);
        } else if (!std::strcmp(name, "offset")) {
            a.stop_offset = parse_coordinate(value, 0.0f, 1.0f);
        } else if (!std::strcmp(name, "id")) {
            copy_text(a.id, 64, value);
        } else if (!std::strcmp(name, "class")) {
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

    void parse_attribs(const char** attrs) {
        for (int i = 0; attrs[i]; i += 2) {
            if (!std::strcmp(attrs[i], "style"))
                parse_style(attrs[i + 1]);
            else
                parse_attribute(attrs[i], attrs[i + 1]);
        }
    }

    // ------------------------------------------------ elements

    void path_arc_to(float* cpx, float* cpy, const float* args, bool rel) {
        float rx = std::fabs(args[0]), ry = std::fabs(args[1]);
        float rotx = args[2] / 180.0f * kPi;
        bool fa = std::fabs(args[3]) > kSvgFlagEpsilon;
        bool fs = std::fabs(args[4]) > kSvgFlagEpsilon;
        float x1 = *cpx, y1 = *cpy, x2, y2;
        if (rel) {
            x2 = *cpx + args[5];
            y2 = *cpy + args[6];
        } else {
            x2 = args[5];
            y2 = args[6];
        }
        float dx = x1 - x2, dy = y1 - y2;
        float d = std::sqrt(dx * dx + dy * dy);
        if (d < kSvgArcEpsilon || rx < kSvgArcEpsilon || ry < kSvgArcEpsilon) {
            line_to(x2, y2);
            *cpx = x2;
            *cpy = y2;
            return;
        }
        float sinrx = std::sin(rotx), cosrx = std::cos(rotx);
        float x1p = cosrx * dx / 2.0f + sinrx * dy / 2.0f;
        float y1p = -sinrx * dx / 2.0f + cosrx * dy / 2.0f;
        d = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
        if (d > 1) {
            d = std::sqrt(d);
            rx *= d;
            ry *= d;
        }
        float sa = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
        if (sa < 0.0f) sa = 0.0f;
        float sb = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
        float s = sb > 0.0f ? std::sqrt(sa / sb) : 0.0f;
        if (fa == fs) s = -s;
        float cxp = s * rx * y1p / ry;
        float cyp = s * -ry * x1p / rx;
        float cx = (x1 + x2) / 2.0f + cosrx * cxp - sinrx * cyp;
        float cy = (y1 + y2) / 2.0f + sinrx * cxp + cosrx * cyp;
        float ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
        float vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
        float a1 = vec_angle(1.0f, 0.0f, ux, uy);
        float da = vec_angle(ux, uy, vx, vy);
        // The sweep flag picks the direction: a positive sweep runs through increasing angles.
        // The large-arc flag has already chosen the centre through the sign of s.
        if (!fs && da > 0) da -= 2 * kPi;
        else if (fs && da < 0) da += 2 * kPi;
        // Numbers that overflow on the way (huge radii or coordinates) leave no arc to draw: the
        // segment becomes a straight line, as for a degenerate arc.
        if (!std::isfinite(da) || !std::isfinite(a1) || !std::isfinite(cx) || !std::isfinite(cy)) {
            line_to(x2, y2);
            *cpx = x2;
            *cpy = y2;
            return;
        }
        float t[6] = {cosrx, sinrx, -sinrx, cosrx, cx, cy};
        int ndivs = static_cast<int>(std::fabs(da) * kSvgArcSegmentFactor + 1.0f);
        float hda = (da / static_cast<float>(ndivs)) / 2.0f;
        float kappa = std::fabs(4.0f / 3.0f * (1.0f - std::cos(hda)) / std::sin(hda));
        if (da < 0.0f) kappa = -kappa;
        float px = 0, py = 0, ptanx = 0, ptany = 0;
        for (int i = 0; i <= ndivs; ++i) {
            float a = a1 + da * (static_cast<float>(i) / static_cast<float>(ndivs));
            float ddx = std::cos(a), ddy = std::sin(a);
            float x, y, tanx, tany;
            xform_point(&x, &y, ddx * rx, ddy * ry, t);
            // The tangent: the rotation only.
            float lx = -ddy * rx * kappa, ly = ddx * ry * kappa;
            tanx = lx * t[0] + ly * t[2];
            tany = lx * t[1] + ly * t[3];
            if (i > 0) cubic_to(px + ptanx, py + ptany, x - tanx, y - tany, x, y);
            px = x, py = y, ptanx = tanx, ptany = tany;
        }
        *cpx = x2;
        *cpy = y2;
    }

    void parse_path(const char** attrs) {
        const char* s = nullptr;
        for (int i = 0; attrs[i]; i += 2) {
            if (!std::strcmp(attrs[i], "d"))
                s = attrs[i + 1];
            else
                parse_attribs_one(attrs[i], attrs[i + 1]);
        }
        if (s) {
            reset_path();
            float cpx = 0, cpy = 0, cpx2 = 0, cpy2 = 0;
            char cmd = 0;
            float args[10];
            int nargs = 0, rargs = 0;
            char item[64];
            for (;;) {
                s = get_next_path_item(s, item);
                if (!*item) break;
                char c = item[0];
                if (is_number_start(c) || c == 'e' || c == 'E') {
                    if (nargs < 10) args[nargs++] = atof_text(item);
                    if (nargs >= rargs) {
                        execute(cmd, args, nargs, &cpx, &cpy, &cpx2, &cpy2);
                        if (cmd == 'M') cmd = 'L';
                        if (cmd == 'm') cmd = 'l';
                        nargs = 0;
                    }
                } else {
                    cmd = c;
                    rargs = args_per_command(cmd);
                    if (cmd == 'M' || cmd == 'm') {
                        add_path(false);
                        reset_path();
                        nargs = 0;
                    } else if (cmd == 'Z' || cmd == 'z') {
                        if (npts > 0) {
                            cpx = pts[0];
                            cpy = pts[1];
                            cpx2 = cpx;
                            cpy2 = cpy;
                            add_path(true);
                        }
                        reset_path();
                        move_to(cpx, cpy);
                        nargs = 0;
                    }
                }
            }
            add_path(false);
        }
        add_shape();
    }
    void parse_attribs_one(const char* name, const char* value) {
        if (!std::strcmp(name, "style"))
            parse_style(value);
        else
            parse_attribute(name, value);
    }

    void execute(char cmd, const float* args, int nargs, float* cpx, float* cpy, float* cpx2, float* cpy2) {
        bool rel = cmd >= 'a' && cmd <= 'z';
        float ox = rel ? *cpx : 0, oy = rel ? *cpy : 0;
        bool control_kept = false;
        switch (cmd) {
        case 'M': case 'm':
            *cpx = args[0] + ox;
            *cpy = args[1] + oy;
            move_to(*cpx, *cpy);
            break;
        case 'L': case 'l':
            *cpx = args[0] + ox;
            *cpy = args[1] + oy;
            line_to(*cpx, *cpy);
            break;
        case 'H': case 'h':
            *cpx = args[0] + ox;
            line_to(*cpx, *cpy);
            break;
        case 'V': case 'v':
            *cpy = args[0] + oy;
            line_to(*cpx, *cpy);
            break;
        case 'C': case 'c':
            cubic_to(args[0] + ox, args[1] + oy, args[2] + ox, args[3] + oy, args[4] + ox, args[5] + oy);
            *cpx2 = args[2] + ox;
            *cpy2 = args[3] + oy;
            *cpx = args[4] + ox;
            *cpy = args[5] + oy;
            control_kept = true;
            break;
        case 'S': case 's': {
            float c1x = 2 * *cpx - *cpx2, c1y = 2 * *cpy - *cpy2;
            cubic_to(c1x, c1y, args[0] + ox, args[1] + oy, args[2] + ox, args[3] + oy);
            *cpx2 = args[0] + ox;
            *cpy2 = args[1] + oy;
            *cpx = args[2] + ox;
            *cpy = args[3] + oy;
            control_kept = true;
            break;
        }
        case 'Q': case 'q':
        case 'T': case 't': {
            float qx, qy, x, y;
            if (cmd == 'Q' || cmd == 'q') {
                qx = args[0] + ox, qy = args[1] + oy, x = args[2] + ox, y = args[3] + oy;
            } else {
                qx = 2 * *cpx - *cpx2, qy = 2 * *cpy - *cpy2, x = args[0] + ox, y = args[1] + oy;
            }
            float c1x = *cpx + 2.0f / 3.0f * (qx - *cpx), c1y = *cpy + 2.0f / 3.0f * (qy - *cpy);
            float c2x = x + 2.0f / 3.0f * (qx - x), c2y = y + 2.0f / 3.0f * (qy - y);
            cubic_to(c1x, c1y, c2x, c2y, x, y);
            *cpx2 = qx;
            *cpy2 = qy;
            *cpx = x;
            *cpy = y;
            control_kept = true;
            break;
        }
        case 'A': case 'a':
            path_arc_to(cpx, cpy, args, rel);
            break;
        default:
            if (nargs >= 2) {
                *cpx = args[nargs - 2];
                *cpy = args[nargs - 1];
            }
            break;
        }
        if (!control_kept) {
            *cpx2 = *cpx;
            *cpy2 = *cpy;
        }
    }

    // Applies every known attribute; the others are handed to `own` (name, value).
    template <typename Own>
    void shape_attributes(const char** attrs, Own own) {
        for (int i = 0; attrs[i]; i += 2)
            if (!parse_attribute(attrs[i], attrs[i + 1])) own(attrs[i], attrs[i + 1]);
    }

    void parse_rect(const char** attrs) {
        float x = 0, y = 0, w = 0, h = 0, rx = -1, ry = -1;
        shape_attributes(attrs, [&](const char* n, const char* v) {
            if (!std::strcmp(n, "x")) x = parse_coordinate(v, actual_orig_x(), actual_width());
            if (!std::strcmp(n, "y")) y = parse_coordinate(v, actual_orig_y(), actual_height());
            if (!std::strcmp(n, "width")) w = parse_coordinate(v, 0.0f, actual_width());
            if (!std::strcmp(n, "height")) h = parse_coordinate(v, 0.0f, actual_height());
            if (!std::strcmp(n, "rx")) rx = std::fabs(parse_coordinate(v, 0.0f, actual_width()));
            if (!std::strcmp(n, "ry")) ry = std::fabs(parse_coordinate(v, 0.0f, actual_height()));
        });
        if (rx < 0.0f && ry > 0.0f) rx = ry;
        if (ry < 0.0f && rx > 0.0f) ry = rx;
        if (rx < 0.0f) rx = 0.0f;
        if (ry < 0.0f) ry = 0.0f;
        if (rx > w / 2.0f) rx = w / 2.0f;
        if (ry > h / 2.0f) ry = h / 2.0f;
        if (w != 0.0f && h != 0.0f) {
            reset_path();
            if (rx < kSvgCornerEpsilonX || ry < kSvgCornerEpsilonY) {
                move_to(x, y);
                line_to(x + w, y);
                line_to(x + w, y + h);
                line_to(x, y + h);
            } else {
                const float k = 1 - kSvgKappa;
                move_to(x + rx, y);
                line_to(x + w - rx, y);
                cubic_to(x + w - rx * k, y, x + w, y + ry * k, x + w, y + ry);
                line_to(x + w, y + h - ry);
                cubic_to(x + w, y + h - ry * k, x + w - rx * k, y + h, x + w - rx, y + h);
                line_to(x + rx, y + h);
                cubic_to(x + rx * k, y + h, x, y + h - ry * k, x, y + h - ry);
                line_to(x, y + ry);
                cubic_to(x, y + ry * k, x + rx * k, y, x + rx, y);
            }
            add_path(true);
            add_shape();
        }
    }

    void ellipse_outline(float cx, float cy, float rx, float ry) {
        const float k = kSvgKappa;
        reset_path();
        move_to(cx + rx, cy);
        cubic_to(cx + rx, cy + ry * k, cx + rx * k, cy + ry, cx, cy + ry);
        cubic_to(cx - rx * k, cy + ry, cx - rx, cy + ry * k, cx - rx, cy);
        cubic_to(cx - rx, cy - ry * k, cx - rx * k, cy - ry, cx, cy - ry);
        cubic_to(cx + rx * k, cy - ry, cx + rx, cy - ry * k, cx + rx, cy);
        add_path(true);
        add_shape();
    }

    void parse_circle(const char** attrs) {
        float cx = 0, cy = 0, r = 0;
        shape_attributes(attrs, [&](const char* n, const char* v) {
            if (!std::strcmp(n, "cx")) cx = parse_coordinate(v, actual_orig_x(), actual_width());
            if (!std::strcmp(n, "cy")) cy = parse_coordinate(v, actual_orig_y(), actual_height());
            if (!std::strcmp(n, "r")) r = std::fabs(parse_coordinate(v, 0.0f, actual_length()));
        });
        if (r > 0.0f) ellipse_outline(cx, cy, r, r);
    }

    void parse_ellipse(const char** attrs) {
        float cx = 0, cy = 0, rx = 0, ry = 0;
        shape_attributes(attrs, [&](const char* n, const char* v) {
            if (!std::strcmp(n, "cx")) cx = parse_coordinate(v, actual_orig_x(), actual_width());
            if (!std::strcmp(n, "cy")) cy = parse_coordinate(v, actual_orig_y(), actual_height());
            if (!std::strcmp(n, "rx")) rx = std::fabs(parse_coordinate(v, 0.0f, actual_width()));
            if (!std::strcmp(n, "ry")) ry = std::fabs(parse_coordinate(v, 0.0f, actual_height()));
        });
        if (rx > 0.0f && ry > 0.0f) ellipse_outline(cx, cy, rx, ry);
    }

    void parse_line(const char** attrs) {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        shape_attributes(attrs, [&](const char* n, const char* v) {
            if (!std::strcmp(n, "x1")) x1 = parse_coordinate(v, actual_orig_x(), actual_width());
            if (!std::strcmp(n, "y1")) y1 = parse_coordinate(v, actual_orig_y(), actual_height());
            if (!std::strcmp(n, "x2")) x2 = parse_coordinate(v, actual_orig_x(), actual_width());
            if (!std::strcmp(n, "y2")) y2 = parse_coordinate(v, actual_orig_y(), actual_height());
        });
        reset_path();
        move_to(x1, y1);
        line_to(x2, y2);
        add_path(false);
        add_shape();
    }

    void parse_poly(const char** attrs, bool closed) {
        reset_path();
        shape_attributes(attrs, [&](const char* n, const char* v) {
            if (std::strcmp(n, "points")) return;
            const char* s = v;
            float args[2];
            int nargs = 0, npoints = 0;
            char item[64];
            for (;;) {
                s = get_next_path_item(s, item);
                if (!*item) break;
                args[nargs++] = atof_text(item);
                if (nargs >= 2) {
                    if (npoints == 0)
                        move_to(args[0], args[1]);
                    else
                        line_to(args[0], args[1]);
                    nargs = 0;
                    ++npoints;
                }
            }
        });
        add_path(closed);
        add_shape();
    }

    void parse_svg(const char** attrs) {
        shape_attributes(attrs, [&](const char* n, const char* v) {
            if (!std::strcmp(n, "width")) {
                image->width = parse_coordinate(v, 0.0f, 1.0f);
            } else if (!std::strcmp(n, "height")) {
                image->height = parse_coordinate(v, 0.0f, 1.0f);
            } else if (!std::strcmp(n, "viewBox")) {
                const char* s = v;
                float* out[4] = {&view_minx, &view_miny, &view_width, &view_height};
                for (float* o : out) {
                    while (*s && (is_space(*s) || *s == ',')) ++s;
                    char buffer[64];
                    s = parse_number(s, buffer, 64);
                    *o = atof_text(buffer);
                }
            } else if (!std::strcmp(n, "preserveAspectRatio")) {
                if (std::strstr(v, "none")) {
                    align_type = 0;
                } else {
                    if (std::strstr(v, "xMin")) align_x = 0;
                    else if (std::strstr(v, "xMid")) align_x = 1;
                    else if (std::strstr(v, "xMax")) align_x = 2;
                    // The keywords join both axes in one word (xMidYMid), the vertical part capitalised.
                    if (std::strstr(v, "YMin")) align_y = 0;
                    else if (std::strstr(v, "YMid")) align_y = 1;
                    else if (std::strstr(v, "YMax")) align_y = 2;
                    align_type = std::strstr(v, "slice") ? 2 : 1;
                }
            }
        });
    }

    void parse_gradient(const char** attrs, uint8_t kind) {
        auto* g = static_cast<SvgGradientData*>(std::calloc(1, sizeof(SvgGradientData)));
        if (!g) return;
        g->units = 1;
        g->kind = kind;
        xform_identity(g->xform);
        if (kind == kSvgPaintLinear) {
            g->coords[0] = {0, kSvgUnitsPercent};
            g->coords[1] = {0, kSvgUnitsPercent};
            g->coords[2] = {100, kSvgUnitsPercent};
            g->coords[3] = {0, kSvgUnitsPercent};
        } else {
            g->coords[0] = {50, kSvgUnitsPercent};
            g->coords[1] = {50, kSvgUnitsPercent};
            g->coords[2] = {50, kSvgUnitsPercent};
            // The focal point defaults to 0 pixels in either unit system.
            g->coords[3] = {0, kSvgUnitsPx};
            g->coords[4] = {0, kSvgUnitsPx};
        }
        for (int i = 0; attrs[i]; i += 2) {
            const char* n = attrs[i];
            const char* v = attrs[i + 1];
            if (!std::strcmp(n, "id")) {
                copy_text(g->id, 64, v);
            } else if (!parse_attribute(n, v)) {
                if (!std::strcmp(n, "gradientUnits")) {
                    g->units = !std::strcmp(v, "objectBoundingBox") ? 1 : 0;
                } else if (!std::strcmp(n, "gradientTransform")) {
                    svg_parse_transform(g->xform, v);
                } else if (!std::strcmp(n, "cx") || !std::strcmp(n, "x1")) {
                    g->coords[0] = parse_coordinate_raw(v);
                } else if (!std::strcmp(n, "cy") || !std::strcmp(n, "y1")) {
                    g->coords[1] = parse_coordinate_raw(v);
                } else if (!std::strcmp(n, "r") || !std::strcmp(n, "x2")) {
                    g->coords[2] = parse_coordinate_raw(v);
                } else if (!std::strcmp(n, "fx") || !std::strcmp(n, "y2")) {
                    g->coords[3] = parse_coordinate_raw(v);
                } else if (!std::strcmp(n, "fy")) {
                    g->coords[4] = parse_coordinate_raw(v);
                } else if (!std::strcmp(n, "spreadMethod")) {
                    if (!std::strcmp(v, "pad")) g->spread = 0;
                    else if (!std::strcmp(v, "reflect")) g->spread = 1;
                    else if (!std::strcmp(v, "repeat")) g->spread = 2;
                } else if (!std::strcmp(n, "xlink:href")) {
                    // The reference skips the leading '#'; an empty value is an empty reference.
                    if (v[0]) copy_text(g->ref, 63, v + 1);
                }
            }
        }
        g->next = gradients;
        gradients = g;
    }

    void parse_gradient_stop(const char** attrs) {
        SvgAttributes& a = top();
        a.stop_color = 0;
        a.stop_opacity = 1;
        a.stop_offset = 0;
        for (int i = 0; attrs[i]; i += 2) parse_attribute(attrs[i], attrs[i + 1]);
        SvgGradientData* g = gradients;
        if (!g) return;
        auto* grown = static_cast<SvgGradientStop*>(
            std::realloc(g->stops, sizeof(SvgGradientStop) * static_cast<size_t>(g->stop_count + 1)));
        if (!grown) return;
        g->stops = grown;
        int idx = g->stop_count;
        for (int i = 0; i < g->stop_count; ++i)
            if (a.stop_offset < g->stops[i].offset) {
                idx = i;
                break;
            }
        for (int i = g->stop_count; i > idx; --i) g->stops[i] = g->stops[i - 1];
        g->stops[idx].color = a.stop_color | (static_cast<uint32_t>(a.stop_opacity * 255.0f) << 24);
        g->stops[idx].offset = a.stop_offset;
        ++g->stop_count;
    }

    // ------------------------------------------------ style sheets

    void parse_class_declaration(SvgClassStyle** selected, int count, const char* name, const char* value) {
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

    bool in_list(const SvgClassStyle* style) {
        for (SvgClassStyle* s = styles; s; s = s->next)
            if (s == style) return true;
        return false;
    }

    // Returns true when the style went into the list (the caller no longer owns it).
    bool merge_class_style(SvgClassStyle* style) {
        SvgClassStyle* listed = find_style(style->name);
        if (!listed) {
            style->next = nullptr;
            SvgClassStyle** tail = &styles;
            while (*tail) tail = &(*tail)->next;
            *tail = style;
            return true;
        }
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

    static SvgClassStyle* new_class_style(const char* name) {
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

    void parse_style_sheet(const char* s) {
        if (!std::strncmp(s, "<![C", 4)) s += std::strlen(s) >= 9 ? 9 : std::strlen(s);
        SvgClassStyle* selected[kMaxSelected];
        int nselected = 0;
        // Styles of this rule that are not in the list yet; freed if the rule never closes.
        auto release_unlisted = [&]() {
            for (int i = 0; i < nselected; ++i)
                if (!in_list(selected[i])) {
                    bool again = false;
                    for (int j = 0; j < i; ++j) again = again || selected[j] == selected[i];
                    if (!again) std::free(selected[i]);
                }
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
            if (ended) break;
            for (int i = 0; i < nselected; ++i) {
                bool again = false;
                for (int j = 0; j < i; ++j) again = again || selected[j] == selected[i];
                if (again) continue;
                if (!merge_class_style(selected[i])) std::free(selected[i]);
            }
            nselected = 0;
        }
        release_unlisted();
    }

    // ------------------------------------------------ document

    void start_element(const char* el, const char** attrs) {
        if (in_defs) {
            if (!std::strcmp(el, "linearGradient")) parse_gradient(attrs, kSvgPaintLinear);
            else if (!std::strcmp(el, "radialGradient")) parse_gradient(attrs, kSvgPaintRadial);
            else if (!std::strcmp(el, "stop")) parse_gradient_stop(attrs);
            else if (!std::strcmp(el, "style")) in_style = true;
            return;
        }
        if (!std::strcmp(el, "g")) {
            push_attr();
            parse_attribs(attrs);
        } else if (!std::strcmp(el, "path")) {
            push_attr();
            parse_path(attrs);
            pop_attr();
        } else if (!std::strcmp(el, "rect")) {
            push_attr();
            parse_rect(attrs);
            pop_attr();
        } else if (!std::strcmp(el, "circle")) {
            push_attr();
            parse_circle(attrs);
            pop_attr();
        } else if (!std::strcmp(el, "ellipse")) {
            push_attr();
            parse_ellipse(attrs);
            pop_attr();
        } else if (!std::strcmp(el, "line")) {
            push_attr();
            parse_line(attrs);
            pop_attr();
        } else if (!std::strcmp(el, "polyline")) {
            push_attr();
            parse_poly(attrs, false);
            pop_attr();
        } else if (!std::strcmp(el, "polygon")) {
            push_attr();
            parse_poly(attrs, true);
            pop_attr();
        } else if (!std::strcmp(el, "linearGradient")) {
            parse_gradient(attrs, kSvgPaintLinear);
        } else if (!std::strcmp(el, "radialGradient")) {
            parse_gradient(attrs, kSvgPaintRadial);
        } else if (!std::strcmp(el, "stop")) {
            parse_gradient_stop(attrs);
        } else if (!std::strcmp(el, "defs")) {
            in_defs = true;
        } else if (!std::strcmp(el, "svg")) {
            parse_svg(attrs);
        } else if (!std::strcmp(el, "style")) {
            in_style = true;
        }
    }

    void end_element(const char* el) {
        if (!std::strcmp(el, "g")) pop_attr();
        else if (!std::strcmp(el, "defs")) in_defs = false;
        else if (!std::strcmp(el, "style")) in_style = false;
    }

    void content(const char* s) {
        if (in_style) parse_style_sheet(s);
    }

    void parse_xml(char* s) {
        const char* attrs[kMaxAttributes * 2 + 2];
        int nattrs = 0;
        bool start = false, end = false;
        while (*s && is_space(*s)) ++s;
        if (*s == '/') {
            ++s;
            end = true;
        } else {
            start = true;
        }
        if (!*s || *s == '?' || *s == '!') return;
        char* name = s;
        while (*s && !is_space(*s)) ++s;
        if (*s) *s++ = 0;
        while (!end && *s && nattrs < kMaxAttributes * 2) {
            while (*s && is_space(*s)) ++s;
            if (!*s) break;
            if (*s == '/') {
                end = true;
                break;
            }
            char* attr_name = s;
            while (*s && !is_space(*s) && *s != '=') ++s;
            if (*s) *s++ = 0;
            while (*s && *s != '"' && *s != '\'') ++s;
            if (!*s) break;
            char quote = *s++;
            char* value = s;
            while (*s && *s != quote) ++s;
            if (*s) *s++ = 0;
            attrs[nattrs++] = attr_name;
            attrs[nattrs++] = value;
        }
        attrs[nattrs++] = nullptr;
        attrs[nattrs++] = nullptr;
        if (start) start_element(name, attrs);
        if (end) end_element(name);
    }

    void parse_document(char* input) {
        char* s = input;
        char* mark = s;
        bool tag = false, cdata = false;
        while (*s) {
            if (!std::strncmp(s, "<![C", 4)) {
                cdata = true;
                size_t left = std::strlen(s);
                s += left >= 9 ? 9 : left;
                continue;
            }
            if (cdata && !std::strncmp(s, "]]>", 3)) {
                cdata = false;
                s += 3;
                continue;
            }
            if (!cdata && *s == '<' && !tag) {
                *s++ = 0;
                char* text = mark;
                while (*text && is_space(*text)) ++text;
                if (*text) content(text);
                mark = s;
                tag = true;
            } else if (!cdata && *s == '>' && tag) {
                *s++ = 0;
                parse_xml(mark);
                mark = s;
                tag = false;
            } else {
                ++s;
            }
        }
    }

    // ------------------------------------------------ final scaling

    static float align_offset(float content, float container, int type) {
        if (type == 0) return 0;
        if (type == 2) return container - content;
        return (container - content) * 0.5f;
    }

    void scale_to_viewbox() {
        float bounds[4] = {0, 0, 0, 0};
        bool first = true;
        for (SvgShape* shape = image->shapes; shape; shape = shape->next) {
            if (first) {
                std::memcpy(bounds, shape->bounds, sizeof bounds);
                first = false;
            } else {
                bounds_union(bounds, shape->bounds);
            }
        }
        if (view_width == 0) {
            if (image->width > 0) {
                view_width = image->width;
            } else {
                view_minx = bounds[0];
                view_width = bounds[2] - bounds[0];
            }
        }
        if (view_height == 0) {
            if (image->height > 0) {
                view_height = image->height;
            } else {
                view_miny = bounds[1];
                view_height = bounds[3] - bounds[1];
            }
        }
        if (image->width == 0) image->width = view_width;
        if (image->height == 0) image->height = view_height;
        float tx = -view_minx, ty = -view_miny;
        float sx = view_width > 0 ? image->width / view_width : 0;
        float sy = view_height > 0 ? image->height / view_height : 0;
        float us = 1.0f / convert_to_pixels({1.0f, kSvgOutputUnit}, 0.0f, 1.0f);
        if (align_type == 1) {
            sx = sy = std::fmin(sx, sy);
        } else if (align_type == 2) {
            sx = sy = std::fmax(sx, sy);
        }
        if (align_type == 1 || align_type == 2) {
            if (sx > 0) tx += align_offset(view_width * sx, image->width, align_x) / sx;
            if (sy > 0) ty += align_offset(view_height * sy, image->height, align_y) / sy;
        }
        sx *= us;
        sy *= us;
        float avg = (sx + sy) / 2.0f;
        for (SvgShape* shape = image->shapes; shape; shape = shape->next) {
            shape->bounds[0] = (shape->bounds[0] + tx) * sx;
            shape->bounds[1] = (shape->bounds[1] + ty) * sy;
            shape->bounds[2] = (shape->bounds[2] + tx) * sx;
            shape->bounds[3] = (shape->bounds[3] + ty) * sy;
            for (SvgPath* path = shape->paths; path; path = path->next) {
                path->bounds[0] = (path->bounds[0] + tx) * sx;
                path->bounds[1] = (path->bounds[1] + ty) * sy;
                path->bounds[2] = (path->bounds[2] + tx) * sx;
                path->bounds[3] = (path->bounds[3] + ty) * sy;
                for (int i = 0; i < path->point_count; ++i) {
                    path->points[i * 2] = (path->points[i * 2] + tx) * sx;
                    path->points[i * 2 + 1] = (path->points[i * 2 + 1] + ty) * sy;
                }
            }
            for (SvgPaint* paint : {&shape->fill, &shape->stroke}) {
                if (paint->kind < kSvgPaintLinear) continue;
                // The gradient followed the document's coordinates: apply the same scaling to its
                // output, then keep the inverse (output units into gradient space).
                float* t = paint->gradient->xform;
                float s[6] = {t[0] * sx, t[1] * sy, t[2] * sx, t[3] * sy, (t[4] + tx) * sx, (t[5] + ty) * sy};
                svg_xform_inverse(t, s);
            }
            shape->stroke_width *= avg;
            shape->stroke_dash_offset *= avg;
            for (int i = 0; i < shape->stroke_dash_count; ++i) shape->stroke_dash_array[i] *= avg;
        }
    }

    void free_all() {
        std::free(pts);
        pts = nullptr;
        for (SvgPath* p = plist; p;) {
            SvgPath* next = p->next;
            std::free(p->points);
            std::free(p);
            p = next;
        }
        plist = nullptr;
        for (SvgGradientData* g = gradients; g;) {
            SvgGradientData* next = g->next;
            std::free(g->stops);
            std::free(g);
            g = next;
        }
        gradients = nullptr;
        for (SvgClassStyle* s = styles; s;) {
            SvgClassStyle* next = s->next;
            std::free(s);
            s = next;
        }
        styles = nullptr;
    }
};

}  // namespace

// ---------------------------------------------------------------- public functions

void svg_xform_multiply(float* t, const float* s) {
    float t0 = t[0] * s[0] + t[1] * s[2];
    float t2 = t[2] * s[0] + t[3] * s[2];
    float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
    t[1] = t[0] * s[1] + t[1] * s[3];
    t[3] = t[2] * s[1] + t[3] * s[3];
    t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
    t[0] = t0;
    t[2] = t2;
    t[4] = t4;
}

void svg_xform_inverse(float* inv, const float* t) {
    double det = static_cast<double>(t[0]) * t[3] - static_cast<double>(t[2]) * t[1];
    if (det > -kSvgEpsilon && det < kSvgEpsilon) {
        xform_identity(inv);
        return;
    }
    double invdet = 1.0 / det;
    float r[6];
    r[0] = static_cast<float>(t[3] * invdet);
    r[2] = static_cast<float>(-t[2] * invdet);
    r[4] = static_cast<float>((static_cast<double>(t[2]) * t[5] - static_cast<double>(t[3]) * t[4]) * invdet);
    r[1] = static_cast<float>(-t[1] * invdet);
    r[3] = static_cast<float>(t[0] * invdet);
    r[5] = static_cast<float>((static_cast<double>(t[1]) * t[4] - static_cast<double>(t[0]) * t[5]) * invdet);
    std::memcpy(inv, r, sizeof r);
}

namespace {

// Numbers between the next '(' and the following ')'; returns the position after ')' (null when
// a parenthesis is missing) and the count of numbers read (all of them, even beyond max).
const char* parse_transform_args(const char* s, float* args, int max, int* count) {
    *count = 0;
    const char* open = std::strchr(s, '(');
    if (!open) return nullptr;
    const char* close = std::strchr(open, ')');
    if (!close) return nullptr;
    const char* p = open + 1;
    while (p < close) {
        if (is_number_start(*p)) {
            char buffer[64];
            p = parse_number(p, buffer, 64);
            if (*count < max) args[*count] = atof_text(buffer);
            ++*count;
        } else {
            ++p;
        }
    }
    return close + 1;
}

}  // namespace

void svg_parse_transform(float* xform, const char* s) {
    xform_identity(xform);
    while (*s) {
        struct Function {
            const char* name;
            int min, max;
        } const functions[] = {{"matrix", 6, 6}, {"translate", 1, 2}, {"scale", 1, 2},
                               {"rotate", 1, 3}, {"skewX", 1, 1},     {"skewY", 1, 1}};
        int which = -1;
        for (int i = 0; i < 6; ++i)
            if (!std::strncmp(s, functions[i].name, std::strlen(functions[i].name))) {
                which = i;
                break;
            }
        if (which < 0) {
            ++s;
            continue;
        }
        float a[6] = {};
        int n = 0;
        const char* after = parse_transform_args(s, a, 6, &n);
        if (!after || n > functions[which].max) {
            ++s;
            continue;
        }
        s = after;
        // A function short of numbers changes nothing.
        if (n < functions[which].min) continue;
        float m[6];
        switch (which) {
        case 0:
            std::memcpy(m, a, sizeof m);
            break;
        case 1:
            m[0] = 1, m[1] = 0, m[2] = 0, m[3] = 1, m[4] = a[0], m[5] = n > 1 ? a[1] : 0;
            break;
        case 2:
            m[0] = a[0], m[1] = 0, m[2] = 0, m[3] = n > 1 ? a[1] : a[0], m[4] = 0, m[5] = 0;
            break;
        case 3: {
            float rad = a[0] / 180.0f * kPi;
            float cs = std::cos(rad), sn = std::sin(rad);
            float r[6] = {cs, sn, -sn, cs, 0, 0};
            if (n > 1) {
                float t[6] = {1, 0, 0, 1, -a[1], -a[2]};
                svg_xform_multiply(t, r);
                float back[6] = {1, 0, 0, 1, a[1], a[2]};
                svg_xform_multiply(t, back);
                std::memcpy(m, t, sizeof m);
            } else {
                std::memcpy(m, r, sizeof m);
            }
            break;
        }
        case 4:
            m[0] = 1, m[1] = 0, m[2] = std::tan(a[0] / 180.0f * kPi), m[3] = 1, m[4] = 0, m[5] = 0;
            break;
        default:
            m[0] = 1, m[1] = std::tan(a[0] / 180.0f * kPi), m[2] = 0, m[3] = 1, m[4] = 0, m[5] = 0;
            break;
        }
        svg_xform_multiply(m, xform);
        std::memcpy(xform, m, sizeof m);
    }
}

uint32_t svg_parse_color(const char* s) {
    while (*s == ' ') ++s;
    if (*s == '#') return parse_color_hex(s);
    if (!std::strncmp(s, "rgb(", 4)) return parse_color_rgb(s);
    for (const NamedColor& c : kColors)
        if (!std::strcmp(c.name, s)) return c.color;
    return rgb(128, 128, 128);
}

SvgImage* SvgParser::create(char* text) {
    auto* p = static_cast<Parser*>(std::calloc(1, sizeof(Parser)));
    if (!p) return nullptr;
    p->image = static_cast<SvgImage*>(std::calloc(1, sizeof(SvgImage)));
    if (!p->image) {
        std::free(p);
        return nullptr;
    }
    SvgAttributes& root = p->attr[0];
    xform_identity(root.xform);
    root.fill_color = 0;
    root.has_fill = 1;
    root.has_stroke = 0;
    root.opacity = root.fill_opacity = root.stroke_opacity = 1;
    root.stroke_width = 1;
    root.stop_opacity = 1;
    root.visible = 1;
    p->dpi = kSvgDpi;
    if (text) p->parse_document(text);
    p->scale_to_viewbox();
    p->free_all();
    SvgImage* image = p->image;
    std::free(p);
    return image;
}

void SvgImage::destroy(SvgImage* image) {
    if (!image) return;
    for (SvgShape* shape = image->shapes; shape;) {
        SvgShape* next = shape->next;
        for (SvgPath* path = shape->paths; path;) {
            SvgPath* pn = path->next;
            std::free(path->points);
            std::free(path);
            path = pn;
        }
        if (shape->fill.kind >= kSvgPaintLinear) std::free(shape->fill.gradient);
        if (shape->stroke.kind >= kSvgPaintLinear) std::free(shape->stroke.gradient);
        std::free(shape);
        shape = next;
    }
    std::free(image);
}
