/*
 * Builds an SvgImage from SVG text in a writable buffer. SvgParser::create prepares a zeroed
 * Parser, parse_document cuts the text in place, and parse_xml passes each element to
 * start_element and end_element. Shape elements work on a copy of the current attributes, gather
 * an outline in the point buffer and path list, and end in add_shape, which looks up gradients and
 * class styles at that moment. scale_to_viewbox runs once, after the last shape, and free_all then
 * drops the parse state while the image lives on.
 */
#include "vector/svg/svg_parser.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "vector/svg/svg_parse_state.h"

// The element tree: the attribute stack, shapes and their elements, gradient elements, the
// document reader and the final viewBox scaling.
namespace svg_detail {

// Copies the whole current level, so a child element inherits its parent's attributes and can
// change them without touching the parent. Slot 0 is the root, which leaves room for 127 nested
// pushes. With 130 nested groups the last three are only counted in overflow_depth and share the
// top level.
void Parser::push_attr() {
    if (attr_head < kAttributeStack - 1) {
        ++attr_head;
        std::memcpy(&attr[attr_head], &attr[attr_head - 1], sizeof(SvgAttributes));
    } else {
        ++overflow_depth;
    }
}

// Counted pushes are undone first, since they are the innermost ones. The root level is not
// popped, so a surplus closing tag still leaves valid attributes for top().
void Parser::pop_attr() {
    if (overflow_depth > 0) {
        --overflow_depth;
    } else if (attr_head > 0) {
        --attr_head;
    }
}

// The reference length for percentages that belong to neither axis, such as a circle's radius: the
// diagonal divided by the square root of 2. A 30 by 40 view gives 50 / 1.414, about 35.4, and a
// square view gives its side.
float Parser::actual_length() {
    float w = actual_width(), h = actual_height();
    return std::sqrt(w * w + h * h) / std::sqrt(2.0f);
}

// Makes one shape from the paths waiting in plist and the attributes on top of the stack. Without
// paths nothing is added. The fields come from the attributes first, and the class styles are
// applied over them afterwards.
void Parser::add_shape() {
    SvgAttributes& a = top();
    if (!plist) return;
    auto* shape = static_cast<SvgShape*>(std::calloc(1, sizeof(SvgShape)));
    if (!shape) return;
    std::memcpy(shape->id, a.id, sizeof shape->id);
    const float* t = a.xform;
    // Stroke sizes are single numbers, so they take the mean of the two axis scales. A transform
    // that scales x by 2 and y by 4 gives 3, and a stroke width of 1.5 becomes 4.5.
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
    // The shape owns the paths from here on. Clearing plist starts the next shape with an empty
    // list and keeps free_all from freeing these paths a second time.
    plist = nullptr;
    std::memcpy(shape->bounds, shape->paths->bounds, sizeof shape->bounds);
    for (SvgPath* p = shape->paths->next; p; p = p->next) bounds_union(shape->bounds, p->bounds);

    // has_fill is 0 for no fill, 1 for a colour and 2 for a gradient; at 0 the paint keeps the
    // zeros from calloc. The paths and bounds are filled in before this point because
    // set_gradient_paint is given the shape.
    if (a.has_fill == 1)
        set_color_paint(shape->fill, a.fill_color, a.fill_opacity);
    else if (a.has_fill == 2)
        set_gradient_paint(shape->fill, shape, a.fill_gradient, a.xform);

    // Looked up once and used for fill, stroke and visibility below. Names without a style are
    // skipped, and the order of the class list is kept, so a later class paints over an earlier
    // one.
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
    // The visibility of the last class found replaces the one from the attributes.
    for (int i = 0; i < nfound; ++i) shape->flags = found[i]->visible ? 1 : 0;

    // Appending at the tail keeps the shapes in document order, and last_shape spares a walk
    // through the list.
    if (last_shape)
        last_shape->next = shape;
    else
        image->shapes = shape;
    last_shape = shape;
}

// The attributes are collected first and the outline is built afterwards, so their order in the
// tag does not matter. A rectangle with a zero width or height adds no shape.
void Parser::parse_rect(const char** attrs) {
    // A radius of -1 means that the attribute was not given, which differs from an explicit 0.
    float x = 0, y = 0, w = 0, h = 0, rx = -1, ry = -1;
    shape_attributes(attrs, [&](const char* n, const char* v) {
        if (!std::strcmp(n, "x")) x = parse_coordinate(v, actual_orig_x(), actual_width());
        if (!std::strcmp(n, "y")) y = parse_coordinate(v, actual_orig_y(), actual_height());
        if (!std::strcmp(n, "width")) w = parse_coordinate(v, 0.0f, actual_width());
        if (!std::strcmp(n, "height")) h = parse_coordinate(v, 0.0f, actual_height());
        if (!std::strcmp(n, "rx")) rx = std::fabs(parse_coordinate(v, 0.0f, actual_width()));
        if (!std::strcmp(n, "ry")) ry = std::fabs(parse_coordinate(v, 0.0f, actual_height()));
    });
    // A radius given alone serves both axes: ry 3 without rx gives 3 and 3, while an explicit rx
    // of 0 stays 0 and leads to square corners. Each radius is then cut to half its side, so rx 8
    // on a width of 10 becomes 5 and opposite corners cannot overlap.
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
            // The distance of a control point from the corner as a share of the radius, about
            // 0.448. With a radius of 10 the control point lies about 4.48 from the corner and
            // 5.52 from the point where the straight edge ends, which makes the cubic follow a
            // quarter ellipse closely.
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

// Draws four cubic quarter arcs, from the point at cx + rx towards greater y and back to the same
// point. Each control point lies kSvgKappa of a radius along the tangent from its end point. The
// caller must already have applied the element's attributes, because add_shape reads them from the
// top of the stack.
void Parser::ellipse_outline(float cx, float cy, float rx, float ry) {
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

void Parser::parse_circle(const char** attrs) {
    float cx = 0, cy = 0, r = 0;
    shape_attributes(attrs, [&](const char* n, const char* v) {
        if (!std::strcmp(n, "cx")) cx = parse_coordinate(v, actual_orig_x(), actual_width());
        if (!std::strcmp(n, "cy")) cy = parse_coordinate(v, actual_orig_y(), actual_height());
        // A radius has no axis of its own, so a percentage is taken of actual_length and no origin
        // is added to it.
        if (!std::strcmp(n, "r")) r = std::fabs(parse_coordinate(v, 0.0f, actual_length()));
    });
    if (r > 0.0f) ellipse_outline(cx, cy, r, r);
}

void Parser::parse_ellipse(const char** attrs) {
    float cx = 0, cy = 0, rx = 0, ry = 0;
    shape_attributes(attrs, [&](const char* n, const char* v) {
        if (!std::strcmp(n, "cx")) cx = parse_coordinate(v, actual_orig_x(), actual_width());
        if (!std::strcmp(n, "cy")) cy = parse_coordinate(v, actual_orig_y(), actual_height());
        if (!std::strcmp(n, "rx")) rx = std::fabs(parse_coordinate(v, 0.0f, actual_width()));
        if (!std::strcmp(n, "ry")) ry = std::fabs(parse_coordinate(v, 0.0f, actual_height()));
    });
    // Both radii must be given and nonzero; unlike in parse_rect, one does not stand in for the
    // other.
    if (rx > 0.0f && ry > 0.0f) ellipse_outline(cx, cy, rx, ry);
}

void Parser::parse_line(const char** attrs) {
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
    // The path stays open, so no closing segment is asked for.
    add_path(false);
    add_shape();
}

// Serves both polyline and polygon; closed is the only difference. The point buffer is emptied
// before the attributes are read because the points are added while the list is being parsed.
void Parser::parse_poly(const char** attrs, bool closed) {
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
            // Numbers are taken in pairs, the first pair starting the path and later ones
            // extending it. A last number without a partner is dropped: "0,0 10,0 5" gives two
            // points.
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

void Parser::parse_svg(const char** attrs) {
    shape_attributes(attrs, [&](const char* n, const char* v) {
        if (!std::strcmp(n, "width")) {
            image->width = parse_coordinate(v, 0.0f, 1.0f);
        } else if (!std::strcmp(n, "height")) {
            image->height = parse_coordinate(v, 0.0f, 1.0f);
        } else if (!std::strcmp(n, "viewBox")) {
            const char* s = v;
            // The four numbers fill the view box in the order minimum x, minimum y, width, height,
            // with spaces or commas between them. Later coordinates in the document are resolved
            // against these values.
            float* out[4] = {&view_minx, &view_miny, &view_width, &view_height};
            for (float* o : out) {
                while (*s && (is_space(*s) || *s == ',')) ++s;
                char buffer[64];
                s = parse_number(s, buffer, 64);
                *o = atof_text(buffer);
            }
        } else if (!std::strcmp(n, "preserveAspectRatio")) {
            // align_type is 0 for independent axis scales, 1 to fit the view inside the image and
            // 2 to cover it. "xMidYMin slice" gives align_x 1, align_y 0 and align_type 2. An axis
            // without a keyword keeps its earlier alignment.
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

// Records a gradient without resolving it: coordinates keep their units, since what a percentage
// refers to is known only when a shape uses the gradient. The defaults are set first and the
// attributes overwrite them.
void Parser::parse_gradient(const char** attrs, uint8_t kind) {
    auto* g = static_cast<SvgGradientData*>(std::calloc(1, sizeof(SvgGradientData)));
    if (!g) return;
    g->units = 1;
    g->kind = kind;
    xform_identity(g->xform);
    if (kind == kSvgPaintLinear) {
        // A linear gradient runs from left to right, from (0%, 0%) to (100%, 0%), unless its
        // attributes say otherwise.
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
            // The id is taken before parse_attribute sees it, so it names the gradient and does
            // not reach the attribute stack.
            copy_text(g->id, 64, v);
        } else if (!parse_attribute(n, v)) {
            if (!std::strcmp(n, "gradientUnits")) {
                g->units = !std::strcmp(v, "objectBoundingBox") ? 1 : 0;
            } else if (!std::strcmp(n, "gradientTransform")) {
                // Both gradient kinds share the coordinate slots, so one chain of names serves
                // them: slot 2 is a radius for a radial gradient and x2 for a linear one.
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
    // The newest gradient goes to the head, where parse_gradient_stop looks for the owner of the
    // stops that follow. It enters the index only now because put hashes the id, which must be
    // complete by then.
    g->next = gradients;
    gradients = g;
    gradient_index.put(g);
}

// Adds a stop to the gradient read last; a stop before the first gradient is dropped.
void Parser::parse_gradient_stop(const char** attrs) {
    SvgAttributes& a = top();
    // No attribute level is pushed around a stop, so the values of the previous stop would remain
    // without this reset.
    a.stop_color = 0;
    a.stop_opacity = 1;
    a.stop_offset = 0;
    for (int i = 0; attrs[i]; i += 2) parse_attribute(attrs[i], attrs[i + 1]);
    SvgGradientData* g = gradients;
    if (!g) return;
    if (g->stop_count == g->stop_capacity) {
        // The room doubles (a stop array that cannot have it keeps the stops it has).
        if (g->stop_capacity > INT32_MAX / 2) return;
        // The capacity goes 4, 8, 16 and so on. The new pointer is stored only after realloc
        // succeeds, so on failure the old array and its stops remain valid.
        const int32_t capacity = g->stop_capacity ? g->stop_capacity * 2 : 4;
        auto* grown = static_cast<SvgGradientStop*>(std::realloc(g->stops, sizeof(SvgGradientStop) * static_cast<size_t>(capacity)));
        if (!grown) return;
        g->stops = grown;
        g->stop_capacity = capacity;
    }
    // Appended in document order; put in offset order when the stops are read. An offset that is
    // no number (an infinity times 0) is read as 0, so that every two offsets compare.
    SvgGradientStop& stop = g->stops[g->stop_count];
    // The opacity goes into the top byte above the colour and is cut, not rounded: 0.5 gives 127.
    stop.color = a.stop_color | (static_cast<uint32_t>(a.stop_opacity * 255.0f) << 24);
    stop.offset = a.stop_offset == a.stop_offset ? a.stop_offset : 0.0f;
    // Extends the ordered run only while it still covers every earlier stop; equal offsets count
    // as ordered. With offsets 0, 0.5, 0.3 and 1 the run stops at 2, and the last stop does not
    // extend it although 1 is greater than 0.3.
    if (g->stops_in_order == g->stop_count && (g->stop_count == 0 || !(stop.offset < g->stops[g->stop_count - 1].offset)))
        ++g->stops_in_order;
    ++g->stop_count;
}

void Parser::start_element(const char* el, const char** attrs) {
    // Inside defs only gradients, their stops and style sheets are read, so shapes defined there
    // are not drawn.
    if (in_defs) {
        if (!std::strcmp(el, "linearGradient")) parse_gradient(attrs, kSvgPaintLinear);
        else if (!std::strcmp(el, "radialGradient")) parse_gradient(attrs, kSvgPaintRadial);
        else if (!std::strcmp(el, "stop")) parse_gradient_stop(attrs);
        else if (!std::strcmp(el, "style")) in_style = true;
        return;
    }
    // A group leaves its level on the stack for its children, and end_element pops it. The shape
    // elements below push and pop around themselves, so their attributes do not reach their
    // siblings.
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
        // From here until the closing tag, start_element takes its shorter branch.
        in_defs = true;
    } else if (!std::strcmp(el, "svg")) {
        parse_svg(attrs);
    } else if (!std::strcmp(el, "style")) {
        in_style = true;
    }
}

void Parser::end_element(const char* el) {
    if (!std::strcmp(el, "g")) pop_attr();
    else if (!std::strcmp(el, "defs")) in_defs = false;
    else if (!std::strcmp(el, "style")) in_style = false;
}

// Text counts only within a style element. parse_document delivers it on reaching the next tag's
// opening bracket, before that tag is handled, so in_style is still set when the closing style tag
// follows.
void Parser::content(const char* s) {
    if (in_style) parse_style_sheet(s);
}

// Works on the text between the angle brackets and writes terminators into it, so names and values
// point into the document buffer and live no longer than it does.
void Parser::parse_xml(char* s) {
    // Room for 127 name and value pairs plus the two nulls that end the list. Attributes beyond
    // that are not read.
    const char* attrs[kMaxAttributes * 2 + 2];
    int nattrs = 0;
    bool start = false, end = false;
    while (*s && is_space(*s)) ++s;
    // A leading slash marks a closing tag. A slash found among the attributes sets end as well, so
    // <g /> runs start_element and then end_element.
    if (*s == '/') {
        ++s;
        end = true;
    } else {
        start = true;
    }
    // Declarations, processing instructions and comments are left out here.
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
    // Readers step by two and stop at a null name, so the list must end this way even when it is
    // empty.
    attrs[nattrs++] = nullptr;
    attrs[nattrs++] = nullptr;
    if (start) start_element(name, attrs);
    if (end) end_element(name);
}

// A single pass in which mark is the start of the current text or tag. An opening bracket ends the
// text before it and a closing one ends the tag, each replaced by a terminator. The buffer is
// therefore changed for good.
void Parser::parse_document(char* input) {
    char* s = input;
    char* mark = s;
    bool tag = false, cdata = false;
    while (*s) {
        // Within a CDATA section brackets are ordinary characters, so they neither open nor close
        // a tag. The section's markers stay in the text passed to content.
        if (!std::strncmp(s, "<![C", 4)) {
            cdata = true;
            size_t left = std::strlen(s);
            // Only four characters were compared, so the input may end inside the nine-character
            // marker. With six left, s moves by six and lands on the terminator and not behind it.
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

// The space put before the content: with a container of 200 and content of 100 it is 0, 50 or 100
// for types 0, 1 and 2. Content larger than its container gives a negative offset for types 1 and
// 2.
float Parser::align_offset(float content, float container, int type) {
    if (type == 0) return 0;
    if (type == 2) return container - content;
    return (container - content) * 0.5f;
}

// Maps every shape from document coordinates to the image's size. Missing sizes are settled first,
// then one shift and scale are computed and applied to bounds, points, gradients and strokes
// alike.
void Parser::scale_to_viewbox() {
    float bounds[4] = {0, 0, 0, 0};
    bool first = true;
    for (SvgShape* shape = image->shapes; shape; shape = shape->next) {
        // The first shape replaces the zero box. A union with it would pull in the origin, so a
        // shape spanning 10 to 20 would count as 0 to 20.
        if (first) {
            std::memcpy(bounds, shape->bounds, sizeof bounds);
            first = false;
        } else {
            bounds_union(bounds, shape->bounds);
        }
    }
    // A missing view size comes from the image size, or else from the extent of the shapes, whose
    // minimum then becomes the view's origin. The image size is filled in from the view only after
    // that, so at least one of the two has a value to pass on if there is any.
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
    // An empty view gets a scale of 0, which avoids the division.
    float sx = view_width > 0 ? image->width / view_width : 0;
    float sy = view_height > 0 ? image->height / view_height : 0;
    float us = 1.0f / convert_to_pixels({1.0f, kSvgOutputUnit}, 0.0f, 1.0f);
    // Fitting takes the smaller scale and covering the larger. A 100 by 50 view in a 200 by 200
    // image has the scales 2 and 4; fitting uses 2 for both.
    if (align_type == 1) {
        sx = sy = std::fmin(sx, sy);
    } else if (align_type == 2) {
        sx = sy = std::fmax(sx, sy);
    }
    // The offset is measured in image units but added before scaling, hence the division. In the
    // example above the content is 100 high, centring leaves 50 above it, and ty grows by 25,
    // which the scale of 2 turns back into 50.
    if (align_type == 1 || align_type == 2) {
        if (sx > 0) tx += align_offset(view_width * sx, image->width, align_x) / sx;
        if (sy > 0) ty += align_offset(view_height * sy, image->height, align_y) / sy;
    }
    // Applied after the alignment, which has to compare the scaled view with the image's size.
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
            // Only the linear kind and those after it carry a gradient; for the others there is no
            // transform to change.
            if (paint->kind < kSvgPaintLinear) continue;
            // The gradient followed the document's coordinates: apply the same scaling to its
            // output, then keep the inverse (output units into gradient space).
            float* t = paint->gradient->xform;
            // The shift is added to the translation before scaling, just as for the points. The
            // result goes to a separate array because the inverse is written back over t.
            float s[6] = {t[0] * sx, t[1] * sy, t[2] * sx, t[3] * sy, (t[4] + tx) * sx, (t[5] + ty) * sy};
            svg_xform_inverse(t, s);
        }
        shape->stroke_width *= avg;
        shape->stroke_dash_offset *= avg;
        for (int i = 0; i < shape->stroke_dash_count; ++i) shape->stroke_dash_array[i] *= avg;
    }
}

// Frees what belongs to the parse alone, including paths that never became a shape. The image is
// left to the caller, so its shapes must not point into these records.
void Parser::free_all() {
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
    // The index holds pointers to the records just freed, so it must go with them.
    gradient_index.release();
    for (SvgClassStyle* s = styles; s;) {
        SvgClassStyle* next = s->next;
        std::free(s);
        s = next;
    }
    styles = last_style = nullptr;
    style_index.release();
}
}  // namespace svg_detail

using namespace svg_detail;

// The text is modified while it is read. A null text gives an image without shapes, and null is
// returned only when the parser or the image cannot be allocated. The caller frees the result with
// SvgImage::destroy.
SvgImage* SvgParser::create(char* text) {
    // The parser relies on zeroed memory: empty lists and indexes, attribute level 0, and an
    // align_type that scales the axes independently until the document sets another.
    auto* p = static_cast<Parser*>(std::calloc(1, sizeof(Parser)));
    if (!p) return nullptr;
    p->image = static_cast<SvgImage*>(std::calloc(1, sizeof(SvgImage)));
    if (!p->image) {
        std::free(p);
        return nullptr;
    }
    // The root level holds the values that elements inherit when the document sets none: a black,
    // opaque fill, no stroke, a stroke width of 1, and visible.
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
    // Scaling still needs the parser's view box and alignment, so it comes before the parse state
    // is freed.
    p->scale_to_viewbox();
    p->free_all();
    SvgImage* image = p->image;
    std::free(p);
    return image;
}

// Each shape owns its paths and its paints' gradients, so all go with it. Every next pointer is
// read before its record is freed.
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
