#pragma once
// The state of one parse and the helpers the parser's files share: the attribute stack, the
// point buffer, the gradient and class-style records, and the number, colour and unit readers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vector/svg/svg_parser.h"

namespace svg_detail {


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
// A paint follows at most this many gradient references (`xlink:href`) to the record that holds
// its stops; a longer chain, as one that comes back to a record it passed, gives no gradient.
constexpr int kSvgGradientChainLimit = 64;
// The gradients of one parse's paints hold at most this many bytes in all: every paint copies its
// record's stops, so without a bound a record of many stops painted by many shapes would take the
// product of the two. A paint past it gets no gradient, as when its memory cannot be had.
constexpr size_t kSvgGradientBytesLimit = size_t{64} << 20;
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
    // Room of `stops`, and how many of the first stops are in offset order: later ones were
    // appended in document order and are put in place when the stops are read.
    int32_t stop_capacity;
    int32_t stops_in_order;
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

inline const char* gradient_name(const SvgGradientData* g) { return g->id; }
inline const char* style_name(const SvgClassStyle* s) { return s->name; }

// Records by their name (the text `name_of` gives), the latest of a name in its place: open
// addressing over a power-of-two table of {hash, record} places, grown at half full, a null
// record for a free place. The hash is kept so that probes and growth read no record but the one
// of the name. All zero is an empty index. A table that cannot grow is dropped for good (`lost`):
// `find` then answers false and the caller searches its list instead.
template <typename Record, const char* (*name_of)(const Record*)>
struct NameIndex {
    struct Place {
        uint32_t hash;
        Record* record;
    };
    Place* places;
    int capacity;
    int count;
    bool lost;

    static uint32_t hash_of(const char* name) {
        uint32_t h = 2166136261u;
        for (; *name; ++name) h = (h ^ static_cast<uint8_t>(*name)) * 16777619u;
        return h;
    }
    void put(Record* r) {
        if (lost) return;
        if (count * 2 >= capacity) {
            const int grown_capacity = capacity ? capacity * 2 : 64;
            auto* grown = grown_capacity > capacity
                              ? static_cast<Place*>(std::calloc(static_cast<size_t>(grown_capacity), sizeof(Place)))
                              : nullptr;
            if (!grown) {
                release();
                lost = true;
                return;
            }
            const uint32_t mask = static_cast<uint32_t>(grown_capacity - 1);
            for (int i = 0; i < capacity; ++i)
                if (places[i].record) {
                    uint32_t at = places[i].hash & mask;
                    while (grown[at].record) at = (at + 1) & mask;
                    grown[at] = places[i];
                }
            std::free(places);
            places = grown;
            capacity = grown_capacity;
        }
        const uint32_t h = hash_of(name_of(r));
        const uint32_t mask = static_cast<uint32_t>(capacity - 1);
        uint32_t at = h & mask;
        while (places[at].record && (places[at].hash != h || std::strcmp(name_of(places[at].record), name_of(r))))
            at = (at + 1) & mask;
        if (!places[at].record) ++count;
        places[at] = Place{h, r};
    }
    // True when the index answers: *out is the record of the name, or null.
    bool find(const char* name, Record** out) const {
        if (lost) return false;
        *out = nullptr;
        if (!places) return true;
        const uint32_t h = hash_of(name);
        const uint32_t mask = static_cast<uint32_t>(capacity - 1);
        for (uint32_t at = h & mask; places[at].record; at = (at + 1) & mask)
            if (places[at].hash == h && !std::strcmp(name_of(places[at].record), name)) {
                *out = places[at].record;
                return true;
            }
        return true;
    }
    void release() {
        std::free(places);
        places = nullptr;
        capacity = count = 0;
    }
};

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_number_start(char c) { return c == '+' || c == '-' || c == '.' || is_digit(c); }

void xform_identity(float* t);

void xform_point(float* dx, float* dy, float x, float y, const float* t);

// Copies at most cap - 1 characters of the first n of src.
void copy_text(char* dst, int cap, const char* src, size_t n);
inline void copy_text(char* dst, int cap, const char* src) { copy_text(dst, cap, src, std::strlen(src)); }

// A number token into a 64-character buffer (longer tokens are consumed but cut).
const char* parse_number(const char* s, char* it, int size);

// One path item: a number token or a single character.
const char* get_next_path_item(const char* s, char* it);

inline float atof_text(const char* s) { return static_cast<float>(std::strtod(s, nullptr)); }

int hex_value(char c);

inline uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return (r & 255) | ((g & 255) << 8) | ((b & 255) << 16); }

uint32_t parse_color_hex(const char* s);

uint32_t parse_color_rgb(const char* s);

float parse_opacity(const char* s);

SvgUnits parse_units(const char* u);

SvgCoordinate parse_coordinate_raw(const char* s);

// url(#id): at most 63 characters up to ')'.
void parse_url(char* id, const char* s);

uint8_t parse_line_cap(const char* s);
uint8_t parse_line_join(const char* s);
inline uint8_t parse_fill_rule(const char* s) { return !std::strcmp(s, "evenodd") ? 1 : 0; }

void bounds_union(float* b, const float* o);

double eval_cubic(double t, double p0, double p1, double p2, double p3);

void curve_bounds(float* bounds, const float* curve);

float vec_angle(float ux, float uy, float vx, float vy);

int args_per_command(char c);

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
    // The gradients by id, the latest of an id in its place.
    NameIndex<SvgGradientData, gradient_name> gradient_index;
    // Bytes of the gradients made for paints so far (kSvgGradientBytesLimit).
    size_t gradient_bytes;
    // The class styles in order of first definition (one of a name), their last, and the styles by
    // name.
    SvgClassStyle* styles;
    SvgClassStyle* last_style;
    NameIndex<SvgClassStyle, style_name> style_index;
    float view_minx, view_miny, view_width, view_height;
    int align_x, align_y, align_type;
    float dpi;
    bool in_defs;
    bool in_style;

    SvgAttributes& top() { return attr[attr_head]; }

    void push_attr();
    void pop_attr();

    float actual_orig_x() { return view_minx; }
    float actual_orig_y() { return view_miny; }
    float actual_width() { return view_width; }
    float actual_height() { return view_height; }
    float actual_length();

    float convert_to_pixels(SvgCoordinate c, float orig, float length);
    float parse_coordinate(const char* s, float orig, float length);

    // ------------------------------------------------ points and paths

    void reset_path() { npts = 0; }
    void add_point(float x, float y);
    void move_to(float x, float y);
    void line_to(float x, float y);
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y);

    void add_path(bool closed);

    // ------------------------------------------------ gradients
    SvgGradientData* find_gradient_data(const char* id);
    // The stops of a record in offset order (those with equal offsets in document order).
    static void order_stops(SvgGradientData* g);

    void local_bounds(float* bounds, const SvgShape* shape, const float* xform);

    SvgGradient* create_gradient(const char* id, const float* local, uint8_t* kind);

    void set_gradient_paint(SvgPaint& paint, const SvgShape* shape, const char* id, const float* xform);
    static void set_color_paint(SvgPaint& paint, uint32_t color, float opacity);
    static void set_no_paint(SvgPaint& paint);

    SvgClassStyle* find_style(const char* name);

    // ------------------------------------------------ shapes
    void add_shape();

    // ------------------------------------------------ attributes
    void parse_dash_array(const char* s, float* dashes, int32_t* count);

    void parse_style(const char* s);
    void parse_name_value(const char* start, const char* end);

    bool parse_attribute(const char* name, const char* value);

    void parse_attribs(const char** attrs);

    // ------------------------------------------------ elements
    void path_arc_to(float* cpx, float* cpy, const float* args, bool rel);

    void parse_path(const char** attrs);
    void parse_attribs_one(const char* name, const char* value);

    void execute(char cmd, const float* args, int nargs, float* cpx, float* cpy, float* cpx2, float* cpy2);

    // Applies every known attribute; the others are handed to `own` (name, value).
    template <typename Own>
    void shape_attributes(const char** attrs, Own own) {
        for (int i = 0; attrs[i]; i += 2)
            if (!parse_attribute(attrs[i], attrs[i + 1])) own(attrs[i], attrs[i + 1]);
    }

    void parse_rect(const char** attrs);

    void ellipse_outline(float cx, float cy, float rx, float ry);

    void parse_circle(const char** attrs);

    void parse_ellipse(const char** attrs);

    void parse_line(const char** attrs);

    void parse_poly(const char** attrs, bool closed);

    void parse_svg(const char** attrs);

    void parse_gradient(const char** attrs, uint8_t kind);

    void parse_gradient_stop(const char** attrs);

    // ------------------------------------------------ style sheets
    void parse_class_declaration(SvgClassStyle** selected, int count, const char* name, const char* value);


    // Returns true when the style went into the list (the caller no longer owns it).
    bool merge_class_style(SvgClassStyle* style);

    static SvgClassStyle* new_class_style(const char* name);

    void parse_style_sheet(const char* s);

    // ------------------------------------------------ document
    void start_element(const char* el, const char** attrs);

    void end_element(const char* el);

    void content(const char* s);

    void parse_xml(char* s);

    void parse_document(char* input);

    // ------------------------------------------------ final scaling
    static float align_offset(float content, float container, int type);

    void scale_to_viewbox();

    void free_all();
};
}  // namespace svg_detail
