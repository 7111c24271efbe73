// Path data and transforms: the point buffer and its paths, the path commands with their arcs,
// curve bounds, and the transform attribute with its matrix helpers.
#include <cmath>
#include <cstring>

#include "vector/svg/svg_parse_state.h"

namespace svg_detail {

void xform_identity(float* t) {
    t[0] = 1, t[1] = 0, t[2] = 0, t[3] = 1, t[4] = 0, t[5] = 0;
}

void xform_point(float* dx, float* dy, float x, float y, const float* t) {
    *dx = x * t[0] + y * t[2] + t[4];
    *dy = x * t[1] + y * t[3] + t[5];
}

// Copies the longest number at s into it and returns the position after it. Digits beyond size - 1
// characters are still consumed but dropped, so the caller resumes at the right place and the text
// is terminated. A second point or an inner sign ends the number: "1.5.5" stops after "1.5", and
// "10-5" after "10".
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
    // An 'e' followed by 'm' or 'x' belongs to a unit, not an exponent: "1.5em" gives "1.5" and
    // leaves s at "em".
    if ((*s == 'e' || *s == 'E') && s[1] != 'm' && s[1] != 'x') {
        take(*s++);
        if (*s == '-' || *s == '+') take(*s++);
        while (is_digit(*s)) take(*s++);
    }
    it[i] = 0;
    return s;
}

// Yields either one number or one single character, so commands need no separators around them. An
// empty item means the end of the text, which is what stops the loop in parse_path. The buffer
// must hold 64 characters.
const char* get_next_path_item(const char* s, char* it) {
    it[0] = 0;
    while (*s && (is_space(*s) || *s == ',')) ++s;
    if (!*s) return s;
    if (is_number_start(*s)) return parse_number(s, it, 64);
    it[0] = *s++;
    it[1] = 0;
    return s;
}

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

// Computes tight bounds of one cubic from eight floats (four points). It starts with the box of
// the two end points and widens it at the interior extremes of each axis, found where the
// derivative a t² + b t + c is zero.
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
    // A cubic stays within the convex hull of its four points, so with both control points inside
    // the end point box there is nothing to widen.
    if (inside(v1) && inside(v2)) return;
    for (int i = 0; i < 2; ++i) {
        double a = -3.0 * v0[i] + 9.0 * v1[i] - 9.0 * v2[i] + 3.0 * v3[i];
        double b = 6.0 * v0[i] - 12.0 * v1[i] + 6.0 * v2[i];
        double c = 3.0 * v1[i] - 3.0 * v0[i];
        double roots[2];
        int count = 0;
        // With a near zero the derivative is linear, and dividing by 2a would fail. Example: the
        // values 0, 3, 3, 0 give a = 0, b = -18, c = 9, so the root is 0.5 and the curve peaks at
        // 2.25, not at the control value 3.
        if (std::fabs(a) < kSvgCurveEpsilon) {
            if (std::fabs(b) > kSvgCurveEpsilon) roots[count++] = -c / b;
        } else {
            double d = b * b - 4.0 * c * a;
            // A double root is a flat spot that the curve passes through without turning, so
            // skipping it loses no extreme.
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

// Signed angle from u to v in radians, negative when the cross product is negative: (1, 0) to (0,
// -1) gives -π/2. A zero-length vector gives NaN, which path_arc_to catches with its finiteness
// test.
float vec_angle(float ux, float uy, float vx, float vy) {
    float r = (ux * vx + uy * vy) / (std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy));
    // Rounding can push the cosine slightly outside [-1, 1], where acos would return NaN.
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

// Appends one point; npts and cpts count points, each of two floats, and the capacity doubles from
// 8. When realloc fails the old buffer stays valid and owned by pts, and the new point is dropped.
void Parser::add_point(float x, float y) {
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

// Overwrites the last point when there is one, so repeated moves leave a single start point
// instead of breaking the layout of one start point plus three points per segment.
void Parser::move_to(float x, float y) {
    if (npts > 0) {
        pts[(npts - 1) * 2] = x;
        pts[(npts - 1) * 2 + 1] = y;
    } else {
        add_point(x, y);
    }
}

// Stores the line as a cubic whose control points lie on it, at the same fraction from either end,
// so that later steps handle one kind of segment. Without a start point nothing is drawn.
void Parser::line_to(float x, float y) {
    if (npts <= 0) return;
    float px = pts[(npts - 1) * 2], py = pts[(npts - 1) * 2 + 1];
    float dx = x - px, dy = y - py;
    add_point(px + dx * kSvgLineControlFraction, py + dy * kSvgLineControlFraction);
    add_point(x - dx * kSvgLineControlFraction, y - dy * kSvgLineControlFraction);
    add_point(x, y);
}

void Parser::cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    add_point(c1x, c1y);
    add_point(c2x, c2y);
    add_point(x, y);
}

// Turns the point buffer into a path in output of the current transform and puts it at the head of
// plist. Fewer than four points hold no segment, so a lone move produces no path. When an
// allocation fails the path is dropped and plist is unchanged.
void Parser::add_path(bool closed) {
    if (npts < 4) return;
    // This must come before the allocation below, because the closing segment adds three points to
    // npts.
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
    // Segments share their end points, hence the step of 3: seven points give segments at 0 and 3,
    // while six points give just the one at 0.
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

// Converts an arc from its end point form (radii, rotation in degrees, large-arc flag, sweep flag,
// end point) to a centre, a start angle a1 and a sweep da, then emits cubics. Example: from (10,
// 0) to (0, 10) with radii 10, no large arc and a positive sweep, s is 1, the centre is (0, 0), a1
// is 0 and da is π/2.
void Parser::path_arc_to(float* cpx, float* cpy, const float* args, bool rel) {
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
    // Coinciding end points or a zero radius define no ellipse, and the divisions below by rx and
    // ry need them nonzero.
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
    // The radii are too small to reach both end points, so both grow by the same factor until they
    // just do. Radii of 5 with end points 20 apart give d = 4, so the radii become 10 and the
    // centre falls on the midpoint.
    if (d > 1) {
        d = std::sqrt(d);
        rx *= d;
        ry *= d;
    }
    float sa = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    // After the radii have been scaled up sa is zero in exact terms, and rounding may leave it
    // negative, which sqrt would turn into NaN.
    if (sa < 0.0f) sa = 0.0f;
    float sb = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    float s = sb > 0.0f ? std::sqrt(sa / sb) : 0.0f;
    // Two ellipses of this size pass through both end points; the sign of s selects which of their
    // centres is used.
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
    // Longer sweeps get more pieces, and the added 1 guarantees at least one, so the divisions by
    // ndivs are valid.
    int ndivs = static_cast<int>(std::fabs(da) * kSvgArcSegmentFactor + 1.0f);
    float hda = (da / static_cast<float>(ndivs)) / 2.0f;
    // Length of the control arms relative to the radius for a piece spanning 2 hda. A
    // quarter-circle piece has hda = π/4 and kappa of about 0.5523.
    float kappa = std::fabs(4.0f / 3.0f * (1.0f - std::cos(hda)) / std::sin(hda));
    if (da < 0.0f) kappa = -kappa;
    float px = 0, py = 0, ptanx = 0, ptany = 0;
    // The first pass only records the start point and its tangent; each later pass joins the
    // previous point to the new one with a cubic. The current point is then set from x2 and y2, so
    // rounding in the angles does not carry into the next command.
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

// Passes the other attributes on first and runs the path data afterwards, so what they change in
// the state is in place when add_path reads top().xform, wherever "d" stands in the element.
void Parser::parse_path(const char** attrs) {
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
                    // Further number pairs after a move are lines: "M 1 2 3 4" moves to (1, 2) and
                    // draws to (3, 4). Both commands take two numbers, so rargs stays valid.
                    if (cmd == 'M') cmd = 'L';
                    if (cmd == 'm') cmd = 'l';
                    nargs = 0;
                }
            } else {
                cmd = c;
                rargs = args_per_command(cmd);
                if (cmd == 'M' || cmd == 'm') {
                    // A move ends the previous subpath as an open one. The current point is kept,
                    // since a relative move is measured from it.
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
                    // Commands that follow a close without a new move continue from the start
                    // point of the closed subpath.
                    move_to(cpx, cpy);
                    nargs = 0;
                }
            }
        }
        add_path(false);
    }
    add_shape();
}

// Runs one command with its full set of numbers, updating the current point (cpx, cpy) and the
// last control point (cpx2, cpy2) that S and T reflect.
void Parser::execute(char cmd, const float* args, int nargs, float* cpx, float* cpy, float* cpx2, float* cpy2) {
    bool rel = cmd >= 'a' && cmd <= 'z';
    // The offset is taken before the current point changes, so all coordinates of a relative
    // command, control points included, are measured from where the command began.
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
        // Mirrors the last control point through the current point: a current point of (10, 0) and
        // a control of (8, 3) give (12, -3).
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
        // Raises the quadratic to an identical cubic by placing each control point two thirds of
        // the way from an end point to q. From (0, 0) through (3, 6) to (6, 0) this gives (2, 4)
        // and (4, 4). The quadratic control itself is stored, since that is what T mirrors.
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
    // With the control point on the current point, the reflection in a following S or T yields the
    // current point itself.
    if (!control_kept) {
        *cpx2 = *cpx;
        *cpy2 = *cpy;
    }
}
}  // namespace svg_detail

using namespace svg_detail;

// The results for entries 0, 2 and 4 wait in locals because the lines for 1, 3 and 5 still need
// their old values. s must not be the same array as t, as it is read while t is being written.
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

// A matrix with a determinant near zero has no usable inverse and gives the identity instead.
// Example: [2 0 0 2 10 0] becomes [0.5 0 0 0.5 -5 0], which takes 20 back to 5.
void svg_xform_inverse(float* inv, const float* t) {
    double det = static_cast<double>(t[0]) * t[3] - static_cast<double>(t[2]) * t[1];
    if (det > -kSvgEpsilon && det < kSvgEpsilon) {
        xform_identity(inv);
        return;
    }
    double invdet = 1.0 / det;
    // Collecting the result here lets inv and t be the same array.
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

// Scans for known function names, stepping over other characters one at a time, and folds each
// function into xform. Text without a usable function leaves the identity.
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
            // Moves the centre to the origin, rotates, and moves it back: rotate(90, 10, 0) keeps
            // (10, 0) in place and takes (11, 0) to (10, 1).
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
        // The new function is applied before those already gathered, so the last one in the text
        // acts on a point first: "translate(10,0) scale(2)" takes x = 1 to 2 and then to 12.
        // Swapping the operands would give 22.
        svg_xform_multiply(m, xform);
        std::memcpy(xform, m, sizeof m);
    }
}
