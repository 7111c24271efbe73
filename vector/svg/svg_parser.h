#pragma once
// SVG parser: reads a subset of SVG 1.1 (structure, basic shapes, paths, gradients, presentation
// attributes, transforms and simple class rules) at a fixed 100 dots per inch into shapes made of
// cubic Bezier paths, in output units after the viewBox. Self-contained: it uses only the
// standard runtime.
#include <cstdint>

enum SvgUnits : int32_t {
    kSvgUnitsUser = 0,
    kSvgUnitsPx = 1,
    kSvgUnitsPt = 2,
    kSvgUnitsPc = 3,
    kSvgUnitsMm = 4,
    kSvgUnitsCm = 5,
    kSvgUnitsIn = 6,
    kSvgUnitsPercent = 7,
    kSvgUnitsEm = 8,
    kSvgUnitsEx = 9,
};

constexpr float kSvgDpi = 100.0f;

enum SvgPaintKind : uint8_t { kSvgPaintNone = 0, kSvgPaintColor = 1, kSvgPaintLinear = 2, kSvgPaintRadial = 3 };

struct SvgGradientStop {
    uint32_t color;  // red in the low byte, then green, blue, alpha
    float offset;
};

struct SvgGradient {
    float xform[6];  // after parsing: maps output units into the gradient's unit space
    uint8_t linear;
    uint8_t radial;
    float geometry[5];  // x1|cx, y1|cy, x2|fx, y2|fy, r
    uint8_t spread;     // 0 pad, 1 reflect, 2 repeat
    float focal_x_ratio;
    float focal_y_ratio;
    int32_t stop_count;
    SvgGradientStop stops[1];  // stop_count entries
};

struct SvgPaint {
    uint8_t kind;
    union {
        uint32_t color;
        SvgGradient* gradient;
    };
};

struct SvgPath {
    float* points;  // start point, then three points per cubic segment
    int32_t point_count;
    uint8_t closed;
    float bounds[4];  // min x, min y, max x, max y
    SvgPath* next;
};

struct SvgShape {
    char id[64];
    SvgPaint fill;
    SvgPaint stroke;
    float opacity;
    float stroke_width;
    float stroke_dash_offset;
    float stroke_dash_array[8];
    uint8_t stroke_dash_count;
    uint8_t line_join;  // 0 miter, 1 round, 2 bevel
    uint8_t line_cap;   // 0 butt, 1 round, 2 square
    uint8_t fill_rule;  // 0 nonzero, 1 even-odd
    uint8_t flags;      // 1 visible
    float bounds[4];
    SvgPath* paths;  // the element's last path first
    SvgShape* next;
};

struct SvgImage {
    float width;
    float height;
    SvgShape* shapes;

    static void destroy(SvgImage* image);
};

class SvgParser {
public:
    // Parses a zero-terminated text, writing terminators into it. Null only when the parser or
    // the image cannot be allocated.
    static SvgImage* create(char* text);
};

// [a b c d e f] maps (x, y) to (a x + c y + e, b x + d y + f); multiply applies t, then s.
void svg_xform_multiply(float* t, const float* s);
void svg_xform_inverse(float* inverse, const float* t);
// Parses a transform list; functions with too many or too few numbers change nothing.
void svg_parse_transform(float* xform, const char* text);
uint32_t svg_parse_color(const char* text);
