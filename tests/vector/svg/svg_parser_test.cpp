/*
 * Feeds small SVG texts to the parser and checks the linked list of shapes it returns: paths as
 * cubic points, bounds, paints, gradients and flags. The doc() helper wraps a body so that user
 * units map one to one to output units, and expected numbers can be read straight from the markup.
 * A Parsed object keeps a text and its image together and destroys the image at the end, so shape
 * pointers are good only while it lives. The last test expects no particular shapes and just runs
 * the fuzz entry over damaged copies of one document.
 */
#include "vector/svg/svg_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Ties an image to the text it was parsed from. The text member is declared first, so it is ready
// when the constructor parses it in place, and the caller's own string is never written to. A copy
// would destroy the same image twice, so each object stays in its own variable.
struct Parsed {
    std::string text;  // the parser writes into its text
    SvgImage* image = nullptr;
    explicit Parsed(std::string t) : text(std::move(t)) { image = SvgParser::create(text.data()); }
    ~Parsed() { SvgImage::destroy(image); }
    // Follows the next links, in which shapes stand in document order; the checks index the result
    // on that basis. The image must not be null, and the pointers still belong to it.
    std::vector<const SvgShape*> shapes() const {
        std::vector<const SvgShape*> out;
        for (const SvgShape* s = image->shapes; s; s = s->next) out.push_back(s);
        return out;
    }
};

int path_count(const SvgShape* s) {
    int n = 0;
    for (const SvgPath* p = s->paths; p; p = p->next) ++n;
    return n;
}

// A document 100 x 100 output units with user units mapped one to one.
std::string doc(const std::string& body) {
    // The XML declaration and the comment in front make each document built here also check that
    // the parser skips them.
    return "<?xml version=\"1.0\"?><!-- test --><svg width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">" + body +
           "</svg>";
}

// Takes alpha first but packs red into the lowest byte and alpha into the highest: argb(255, 1, 2,
// 3) is 0xFF030201.
constexpr uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16 | a << 24; }

// Bounds are stored as smallest x, smallest y, largest x, largest y, so the last two are a corner
// and not a width and height.
void expect_bounds(const float* b, float x0, float y0, float x1, float y1, const char* name) {
    EXPECT_NEAR(b[0], x0, 1e-3) << name;
    EXPECT_NEAR(b[1], y0, 1e-3) << name;
    EXPECT_NEAR(b[2], x1, 1e-3) << name;
    EXPECT_NEAR(b[3], y1, 1e-3) << name;
}

// Both loops start at 1 because the outer group is written by hand: a depth of 200 gives 199 inner
// groups. The three rects stand in the innermost group, in the outer group after the inner ones
// have closed, and outside all groups, which shows whether each level gets its own attributes
// back.
std::string nested_groups(int depth) {
    std::string s = "<g fill=\"#ff0000\">";
    for (int i = 1; i < depth; ++i) s += "<g>";
    s += "<rect x=\"0\" y=\"0\" width=\"5\" height=\"5\"/>";
    for (int i = 1; i < depth; ++i) s += "</g>";
    s += "<rect x=\"10\" y=\"0\" width=\"5\" height=\"5\"/></g><rect x=\"20\" y=\"0\" width=\"5\" height=\"5\"/>";
    return s;
}

}  // namespace

// Each document with the shapes it must give.
TEST(SvgParser, DocumentsGiveTheirShapes) {
    const std::string rect10 = "x=\"0\" y=\"0\" width=\"10\" height=\"10\"";
    struct Case {
        const char* name;
        std::string text;
        int shapes;
        // Left null where the number of shapes says enough. The name is passed on so that a
        // failure inside the check tells which document it came from.
        std::function<void(const std::vector<const SvgShape*>&, const char*)> check;
    } cases[] = {
        {"empty text", "", 0, nullptr},
        {"nothing drawable",
         doc("<path fill=\"red\"/><rect width=\"0\" height=\"5\"/><circle r=\"0\"/><path d=\"M 1 1\"/>"), 0, nullptr},
        {"extra pairs after a move are lines", doc("<path d=\"M 10 10 20 20 30 30\"/>"), 1,
         [](auto& s, const char* n) {
             ASSERT_EQ(path_count(s[0]), 1) << n;
             const SvgPath* p = s[0]->paths;
             // Lines are stored as cubics, so a path has one start point and three more for each
             // segment: 1 + 2 x 3 = 7. Ends lie at points 0, 3 and 6, and with x and y side by
             // side the x values sit at floats 0, 6 and 12.
             ASSERT_EQ(p->point_count, 7) << n;
             EXPECT_FLOAT_EQ(p->points[6], 20) << n;
             EXPECT_FLOAT_EQ(p->points[12], 30) << n;
             EXPECT_EQ(p->closed, 0) << n;
             EXPECT_EQ(s[0]->fill.kind, kSvgPaintColor) << n;
             EXPECT_EQ(s[0]->fill.color, argb(255, 0, 0, 0)) << n;  // the root's black fill
         }},
        {"arc with zero radius is a line", doc("<path d=\"M 0 0 A 0 5 0 0 1 10 0\"/>"), 1,
         [](auto& s, const char* n) {
             const SvgPath* p = s[0]->paths;
             ASSERT_EQ(p->point_count, 4) << n;
             // The first control of a straight cubic lies a third of the way along, here 10 / 3.
             EXPECT_NEAR(p->points[2], 10.0f / 3, 1e-4) << n;
             EXPECT_FLOAT_EQ(p->points[6], 10) << n;
             EXPECT_FLOAT_EQ(p->points[7], 0) << n;
         }},
        {"arc radii scaled up to fit", doc("<path d=\"M 0 50 A 1 1 0 0 1 10 50\"/>"), 1,
         [](auto& s, const char* n) {
             expect_bounds(s[0]->bounds, 0, 45, 10, 50, n);  // a half circle of radius 5 above the chord
             const SvgPath* p = s[0]->paths;
             EXPECT_NEAR(p->points[(p->point_count - 1) * 2], 10, 1e-4) << n;
         }},
        {"quadratic by degree elevation", doc("<path d=\"M0 0 Q 30 30 60 0\"/>"), 1,
         [](auto& s, const char* n) {
             // A quadratic becomes a cubic by moving two thirds of the way from each end to its
             // control: 0 + 2/3 x 30 = 20 and 60 - 2/3 x 30 = 40, both at height 20.
             const float* q = s[0]->paths->points;
             EXPECT_FLOAT_EQ(q[2], 20) << n;
             EXPECT_FLOAT_EQ(q[3], 20) << n;
             EXPECT_FLOAT_EQ(q[4], 40) << n;
             EXPECT_FLOAT_EQ(q[5], 20) << n;
         }},
        {"smooth cubic reflects the control", doc("<path d=\"M0 0 C 0 10 10 10 10 0 S 20 -10 20 0\"/>"), 1,
         [](auto& s, const char* n) {
             const float* q = s[0]->paths->points;
             EXPECT_FLOAT_EQ(q[8], 10) << n;  // 2 x (10, 0) - (10, 10)
             EXPECT_FLOAT_EQ(q[9], -10) << n;
         }},
        {"relative commands and close",
         doc("<path d=\"m 10 10 h 10 v 10 z m 50 0 l 5 5 5 -5\"/>"), 1,
         [](auto& s, const char* n) {
             ASSERT_EQ(path_count(s[0]), 2) << n;
             const SvgPath* last = s[0]->paths;  // the element's last path comes first
             EXPECT_EQ(last->closed, 0) << n;
             // Closing moves the current point back to the start of the subpath, so the relative
             // move of 50 lands on 60 and not on 70.
             EXPECT_FLOAT_EQ(last->points[0], 60) << n;  // after z the current point is (10, 10)
             EXPECT_EQ(last->next->closed, 1) << n;
             expect_bounds(last->next->bounds, 10, 10, 20, 20, n);
         }},
        {"hex, short hex, bad hex, unknown name and rgb percent",
         doc("<rect " + rect10 + " fill=\"#abc\"/><rect " + rect10 + " fill=\"#abcd\"/><rect " + rect10 +
             " fill=\"nosuch\"/><rect " + rect10 + " fill=\"rgb(100%,0%,0%)\"/><rect " + rect10 +
             " fill=\"#102030\" fill-opacity=\"0.5\"/><rect " + rect10 + " style=\"fill: rgb(1, 2, 3) ; stroke:blue\"/>"),
         6,
         [](auto& s, const char* n) {
             // Short hex doubles each digit, so #abc becomes AA BB CC. Four digits are no valid
             // form and give black, while an unknown name gives middle grey.
             EXPECT_EQ(s[0]->fill.color, argb(255, 0xAA, 0xBB, 0xCC)) << n;
             EXPECT_EQ(s[1]->fill.color, argb(255, 0, 0, 0)) << n;
             EXPECT_EQ(s[2]->fill.color, argb(255, 0x80, 0x80, 0x80)) << n;
             EXPECT_EQ(s[3]->fill.color, argb(255, 255, 0, 0)) << n;
             // 0.5 x 255 = 127.5 is cut to 127 for the alpha byte.
             EXPECT_EQ(s[4]->fill.color, argb(127, 0x10, 0x20, 0x30)) << n;
             EXPECT_EQ(s[5]->fill.color, argb(255, 1, 2, 3)) << n;
             EXPECT_EQ(s[5]->stroke.kind, kSvgPaintColor) << n;
             EXPECT_EQ(s[5]->stroke.color, argb(255, 0, 0, 255)) << n;
         }},
        {"opacities clamp", doc("<rect " + rect10 + " opacity=\"1.5\" fill-opacity=\"-2\"/>"), 1,
         [](auto& s, const char* n) {
             // Opacity 1.5 is cut to 1 and fill-opacity -2 raised to 0; the latter shows up as a
             // zero alpha byte in the fill.
             EXPECT_FLOAT_EQ(s[0]->opacity, 1) << n;
             EXPECT_EQ(s[0]->fill.color >> 24, 0u) << n;
         }},
        {"transforms",
         doc("<rect " + rect10 + " transform=\"translate(10)\"/><rect " + rect10 + " transform=\"scale(2)\"/><rect " +
             rect10 + " transform=\"rotate(90 10 10)\"/><rect " + rect10 +
             " transform=\"matrix(1 0 0 1 5 5 5) translate(3)\"/><rect " + rect10 +
             " transform=\"translate(5,5) scale(2)\"/><g transform=\"translate(1 2)\"><rect " + rect10 +
             " transform=\"scale(3)\" stroke-width=\"2\"/></g><rect " + rect10 + " transform=\"matrix(2 0 0 2) translate()\"/>"),
         7,
         [](auto& s, const char* n) {
             expect_bounds(s[0]->bounds, 10, 0, 20, 10, n);
             expect_bounds(s[1]->bounds, 0, 0, 20, 20, n);
             // A turn of 90 degrees about (10, 10) takes (x, y) to (20 - y, x), so the box from 0
             // to 10 lands on x 10 to 20 and keeps y 0 to 10.
             expect_bounds(s[2]->bounds, 10, 0, 20, 10, n);
             // A matrix with seven numbers has no effect, yet the translate after it still counts,
             // which moves the box by 3 only.
             expect_bounds(s[3]->bounds, 3, 0, 13, 10, n);
             expect_bounds(s[4]->bounds, 5, 5, 25, 25, n);  // the right-most function applies first
             // Scaling by 3 gives 0 to 30, and the group's translate then adds (1, 2). The other
             // order would put the corner at (3, 6).
             expect_bounds(s[5]->bounds, 1, 2, 31, 32, n);  // own transform, then the inherited one
             // The stroke width is scaled along with the shape: 2 x 3 = 6.
             EXPECT_FLOAT_EQ(s[5]->stroke_width, 6) << n;
             expect_bounds(s[6]->bounds, 0, 0, 10, 10, n);  // functions short of numbers change nothing
         }},
        {"units at 100 dpi and percentages",
         doc("<rect x=\"50%\" y=\"0\" width=\"1in\" height=\"72pt\"/><rect x=\"0\" y=\"0\" width=\"2.54cm\" "
             "height=\"25.4mm\"/><rect x=\"0\" y=\"0\" width=\"6pc\" height=\"10%\"/>"),
         3,
         [](auto& s, const char* n) {
             // One inch is 100 units here, so 72 points, 2.54 cm, 25.4 mm and 6 picas all come to
             // 100. Percentages are taken of the 100 unit view box: x starts at 50 and ends at 50
             // + 100 = 150.
             expect_bounds(s[0]->bounds, 50, 0, 150, 100, n);
             expect_bounds(s[1]->bounds, 0, 0, 100, 100, n);
             expect_bounds(s[2]->bounds, 0, 0, 100, 10, n);
         }},
        {"rounded rect radii", doc("<rect x=\"0\" y=\"0\" width=\"20\" height=\"40\" rx=\"30\"/><rect x=\"0\" y=\"0\" "
                                   "width=\"20\" height=\"40\" ry=\"4\"/>"),
         2,
         [](auto& s, const char* n) {
             const float* p = s[0]->paths->points;
             EXPECT_FLOAT_EQ(p[0], 10) << n;  // rx cut to half the width, ry = rx
             // One start point and three for each of nine segments: four edges, four corners and
             // the closing segment, 1 + 9 x 3 = 28.
             EXPECT_EQ(s[0]->paths->point_count, 28) << n;
             const float* q = s[1]->paths->points;
             EXPECT_FLOAT_EQ(q[0], 4) << n;  // rx takes ry
             expect_bounds(s[0]->bounds, 0, 0, 20, 40, n);
         }},
        {"circle, ellipse, line, polyline, polygon",
         doc("<circle cx=\"50\" cy=\"50\" r=\"10\"/><ellipse cx=\"50\" cy=\"50\" rx=\"20\" ry=\"5\"/>"
             "<line x1=\"0\" y1=\"0\" x2=\"10\" y2=\"20\"/><polyline points=\"0,0 10,0 10,10\"/>"
             "<polygon points=\"0 0 10 0 10 10\"/>"),
         5,
         [](auto& s, const char* n) {
             expect_bounds(s[0]->bounds, 40, 40, 60, 60, n);
             expect_bounds(s[1]->bounds, 30, 45, 70, 55, n);
             EXPECT_EQ(s[2]->paths->point_count, 4) << n;
             EXPECT_EQ(s[3]->paths->point_count, 7) << n;
             EXPECT_EQ(s[3]->paths->closed, 0) << n;
             // Three corners give two drawn segments, and closing adds a third back to the start:
             // 1 + 3 x 3 = 10 points, against 7 for the open polyline above.
             EXPECT_EQ(s[4]->paths->point_count, 10) << n;
             EXPECT_EQ(s[4]->paths->closed, 1) << n;
         }},
        {"gradients: stops, order, self reference, empty reference",
         doc("<defs><linearGradient id=\"g\"><stop offset=\"0.5\" stop-color=\"#ff0000\"/><stop offset=\"0\" "
             "stop-color=\"#00ff00\"/><stop offset=\"50%\" stop-color=\"#0000ff\" stop-opacity=\"0\"/></linearGradient>"
             "<linearGradient id=\"self\" xlink:href=\"#self\"/><linearGradient id=\"empty\" xlink:href=\"\"/>"
             "<radialGradient id=\"r\" xlink:href=\"#g\" r=\"10\" gradientUnits=\"userSpaceOnUse\" cx=\"5\" cy=\"5\"/></defs>"
             "<rect " + rect10 + " fill=\"url(#g)\"/><rect " + rect10 + " fill=\"url(#self)\"/><rect " + rect10 +
             " fill=\"url(#empty)\" stroke=\"url(#nosuch)\"/><rect " + rect10 + " stroke=\"url(#r)\"/>"),
         4,
         [](auto& s, const char* n) {
             ASSERT_EQ(s[0]->fill.kind, kSvgPaintLinear) << n;
             const SvgGradient* g = s[0]->fill.gradient;
             // The stops come as 0.5, 0 and 50% and are sorted by offset, so the green one written
             // second moves to the front.
             ASSERT_EQ(g->stop_count, 3) << n;
             EXPECT_EQ(g->stops[0].color, argb(255, 0, 255, 0)) << n;
             EXPECT_EQ(g->stops[1].color, argb(255, 255, 0, 0)) << n;  // equal offsets keep document order
             EXPECT_EQ(g->stops[2].color, argb(0, 0, 0, 255)) << n;
             EXPECT_FLOAT_EQ(g->stops[2].offset, 0.5f) << n;
             // A gradient that refers to itself must not send the parser round in circles. It ends
             // up with no stops, and without stops the paint becomes none, as it does for an empty
             // or unknown reference.
             EXPECT_EQ(s[1]->fill.kind, kSvgPaintNone) << n;
             EXPECT_EQ(s[2]->fill.kind, kSvgPaintNone) << n;
             EXPECT_EQ(s[2]->stroke.kind, kSvgPaintNone) << n;
             ASSERT_EQ(s[3]->stroke.kind, kSvgPaintRadial) << n;
             // This gradient has no stops of its own and takes the three of g through its
             // reference, but keeps its own radius of 10.
             EXPECT_EQ(s[3]->stroke.gradient->stop_count, 3) << n;
             EXPECT_FLOAT_EQ(s[3]->stroke.gradient->geometry[4], 10) << n;
         }},
        {"class rules",
         doc("<style>.a{fill:#00ff00} .b{fill:#0000ff}\n.s { stroke:#ff0000; }\n.c{fill : #123456}"
             ".d{fill: rgb(1, 2, 3)} .h{display:none}</style><g class=\"a\"><rect class=\"b\" " + rect10 +
             "/></g><rect class=\"s\" " + rect10 + "/><rect class=\"c\" fill=\"#ffffff\" " + rect10 +
             "/><rect class=\"d\" " + rect10 + "/><rect class=\"h\" " + rect10 + "/>"),
         5,
         [](auto& s, const char* n) {
             // The element's own class b wins over the fill inherited from the group's class a.
             EXPECT_EQ(s[0]->fill.color, argb(255, 0, 0, 255)) << n;
             EXPECT_EQ(s[1]->stroke.color, argb(255, 255, 0, 0)) << n;
             EXPECT_EQ(s[1]->fill.color, argb(255, 255, 0, 0)) << n;
             // "fill " (a space before the colon) names nothing: the class keeps its default black fill.
             EXPECT_EQ(s[2]->fill.color, argb(255, 0, 0, 0)) << n;
             EXPECT_EQ(s[3]->fill.color, argb(255, 1, 2, 3)) << n;
             // A shape with display:none is still parsed and listed, which is why five shapes are
             // expected; only its flags show that it is hidden.
             EXPECT_EQ(s[4]->flags, 0) << n;
             EXPECT_EQ(s[3]->flags, 1) << n;
         }},
        {"character data style sheet and a later rule merging",
         doc("<style><![CDATA[.e{fill:#ff00ff}]]></style><style>.e{fill-opacity:0}</style><rect class=\"e\" " +
             rect10 + "/>"),
         1,
         [](auto& s, const char* n) { EXPECT_EQ(s[0]->fill.color, argb(0, 255, 0, 255)) << n; }},
        {"a rule cut by the end of the sheet is dropped",
         doc("<style>.k{fill:#ff0000</style><rect class=\"k\" " + rect10 + "/>"), 1,
         [](auto& s, const char* n) { EXPECT_EQ(s[0]->fill.color, argb(255, 0, 0, 0)) << n; }},
        {"200 nested groups", doc(nested_groups(200)), 3,
         [](auto& s, const char* n) {
             EXPECT_EQ(s[0]->fill.color, argb(255, 255, 0, 0)) << n;
             // The outer group still holds its fill after its 199 children closed...
             EXPECT_EQ(s[1]->fill.color, argb(255, 255, 0, 0)) << n;
             // ...and the root after it.
             EXPECT_EQ(s[2]->fill.color, argb(255, 0, 0, 0)) << n;
         }},
        {"ids are inherited", doc("<g id=\"outer\"><rect " + rect10 + "/><rect id=\"own\" " + rect10 + "/></g>"), 2,
         [](auto& s, const char* n) {
             // A shape without an id of its own takes the one of the group around it.
             EXPECT_STREQ(s[0]->id, "outer") << n;
             EXPECT_STREQ(s[1]->id, "own") << n;
         }},
        {"unfinished texts", "<svg><![C", 0, nullptr},
        {"many classes on one element",
         doc("<rect class=\"" + [] {
             // Forty class names that no rule defines: they must neither upset the parser nor drop
             // the rect, so the shape count is the whole check.
             std::string c;
             for (int i = 0; i < 40; ++i) c += "c" + std::to_string(i) + " ";
             return c;
         }() + "\" " + rect10 + "/>"),
         1, nullptr},
    };
    for (const Case& c : cases) {
        Parsed p(c.text);
        ASSERT_NE(p.image, nullptr) << c.name;
        auto shapes = p.shapes();
        // Has to stop the test on a mismatch, since the checks index the shapes without testing
        // the size again. An ASSERT inside a check leaves only that lambda, and the loop goes on
        // with the next document.
        ASSERT_EQ(static_cast<int>(shapes.size()), c.shapes) << c.name;
        if (c.check) c.check(shapes, c.name);
    }
}

TEST(SvgParser, EmptyTextGivesEmptyImage) {
    // Even without any markup the parser returns an image, so callers can read its size and list
    // without a null test.
    Parsed p("");
    EXPECT_EQ(p.image->width, 0);
    EXPECT_EQ(p.image->height, 0);
    EXPECT_EQ(p.image->shapes, nullptr);
}

// The view box maps into the image size; gradients follow the same mapping so that their inverse
// takes output units back into the gradient's unit space.
TEST(SvgParser, ViewBoxScalesShapesAndGradients) {
    Parsed p("<svg width=\"200\" height=\"100\" viewBox=\"10 0 100 100\" preserveAspectRatio=\"xMidYMid meet\">"
             "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" "
             "stop-color=\"blue\"/></linearGradient></defs>"
             "<rect x=\"20\" y=\"0\" width=\"40\" height=\"10\" fill=\"url(#g)\" stroke-width=\"2\"/></svg>");
    // The view box starts at x 10, so the rect's left edge is at 20 - 10 + 50 = 60 and its right
    // edge at 60 + 40 = 100.
    auto shapes = p.shapes();
    ASSERT_EQ(shapes.size(), 1u);
    // meet: scale 1 both ways, centred horizontally: offset (200 - 100) / 2 = 50.
    expect_bounds(shapes[0]->bounds, 60, 0, 100, 10, "rect");
    EXPECT_FLOAT_EQ(shapes[0]->stroke_width, 2);
    ASSERT_EQ(shapes[0]->fill.kind, kSvgPaintLinear);
    const float* t = shapes[0]->fill.gradient->xform;
    // The transform takes output units to gradient space, and its second row gives the place along
    // a linear gradient: 0 at the rect's left edge, 1 at the right. The y passed in varies below
    // to show that a horizontal gradient ignores it.
    auto along = [&](float x, float y) { return x * t[1] + y * t[3] + t[5]; };  // gradient coordinate
    EXPECT_NEAR(along(60, 5), 0, 1e-4);
    EXPECT_NEAR(along(100, 5), 1, 1e-4);
    EXPECT_NEAR(along(80, 0), 0.5, 1e-4);

    Parsed q("<svg width=\"200\" height=\"200\" viewBox=\"0 0 100 100\"><defs><linearGradient id=\"g\">"
             "<stop offset=\"0\" stop-color=\"red\"/></linearGradient></defs>"
             "<rect x=\"10\" y=\"10\" width=\"20\" height=\"20\" fill=\"url(#g)\"/></svg>");
    auto s = q.shapes();
    ASSERT_EQ(s.size(), 1u);
    expect_bounds(s[0]->bounds, 20, 20, 60, 60, "scaled rect");
    // The view box is doubled here, so the rect spans 20 to 60. The gradient must be 0 and 1 at
    // those scaled edges, not at the 10 and 30 of the markup.
    const float* u = s[0]->fill.gradient->xform;
    EXPECT_NEAR(20 * u[1] + 40 * u[3] + u[5], 0, 1e-4);
    EXPECT_NEAR(60 * u[1] + 40 * u[3] + u[5], 1, 1e-4);
}

// A chord of 50 from (0, 50) to (50, 50): the large-arc flag picks the centre, the sweep flag the
// direction (a positive sweep turns clockwise on screen, y pointing down). Expected boxes worked
// out from the circles' centres (25, 50 -+ 43.30) and, for the half circle, (25, 50).
TEST(SvgParser, ArcsFollowBothFlags) {
    struct Case {
        const char* d;
        float x0, y0, x1, y1;
    } cases[] = {
        {"M 0 50 A 50 50 0 0 0 50 50", 0, 50, 50, 56.699f},
        {"M 0 50 A 50 50 0 0 1 50 50", 0, 43.301f, 50, 50},
        {"M 0 50 A 50 50 0 1 0 50 50", -25, 50, 75, 143.301f},
        {"M 0 50 A 50 50 0 1 1 50 50", -25, -43.301f, 75, 50},
        {"M 0 50 A 25 25 0 0 0 50 50", 0, 50, 50, 75},
        {"M 0 50 A 25 25 0 1 1 50 50", 0, 25, 50, 50},
        {"M 0 50 A 5 5 0 0 0 50 50", 0, 50, 50, 75},  // radii scaled up to the half circle
        {"M 0 50 A 5 5 0 1 1 50 50", 0, 25, 50, 50},
    };
    for (const Case& c : cases) {
        // No fill and a black stroke: the outline alone is enough for the shape to be listed.
        Parsed p(doc(std::string("<path fill=\"none\" stroke=\"black\" d=\"") + c.d + "\"/>"));
        auto shapes = p.shapes();
        ASSERT_EQ(shapes.size(), 1u) << c.d;
        const float* b = shapes[0]->bounds;
        // The tolerance is wider than elsewhere because cubics only approximate a circle. In the
        // first case the centre is at y 50 - 43.301 = 6.699, so the lowest point is 6.699 + 50 =
        // 56.699.
        EXPECT_NEAR(b[0], c.x0, 0.05) << c.d;
        EXPECT_NEAR(b[1], c.y0, 0.05) << c.d;
        EXPECT_NEAR(b[2], c.x1, 0.05) << c.d;
        EXPECT_NEAR(b[3], c.y1, 0.05) << c.d;
        const SvgPath* path = shapes[0]->paths;
        // Whichever way round the arc runs, its last point must be the end given in the path data.
        EXPECT_NEAR(path->points[(path->point_count - 1) * 2], 50, 1e-3) << c.d;
    }
}

// A square view box in a 100 x 200 image: meet scales by 1 and aligns vertically by the keyword.
TEST(SvgParser, AspectRatioAlignsBothAxes) {
    struct Case {
        const char* align;
        float x0, y0;
    } cases[] = {
        {"xMidYMin meet", 0, 0}, {"xMidYMid meet", 0, 50}, {"xMinYMax meet", 0, 100},
        {"xMaxYMid slice", -100, 0},  // slice scales by 2: 200 wide, pushed left by the overflow
    };
    // With meet the square is 100 high in 200, which leaves 100 units: YMin puts none of them
    // above it, YMid 50 and YMax 100. With slice the width overflows by 100, and xMax moves all of
    // that to the left, hence -100.
    for (const Case& c : cases) {
        Parsed p(std::string("<svg width=\"100\" height=\"200\" viewBox=\"0 0 100 100\" preserveAspectRatio=\"") +
                 c.align + "\"><rect x=\"0\" y=\"0\" width=\"100\" height=\"100\"/></svg>");
        auto shapes = p.shapes();
        ASSERT_EQ(shapes.size(), 1u) << c.align;
        EXPECT_NEAR(shapes[0]->bounds[0], c.x0, 1e-3) << c.align;
        EXPECT_NEAR(shapes[0]->bounds[1], c.y0, 1e-3) << c.align;
    }
}

// Gradient coordinates given as plain numbers are fractions of the shape's box unless the
// gradient is in user space.
TEST(SvgParser, BoundingBoxGradientsTakeFractions) {
    Parsed p(doc("<defs><linearGradient id=\"f\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"><stop offset=\"0\" "
                 "stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/></linearGradient>"
                 "<linearGradient id=\"u\" gradientUnits=\"userSpaceOnUse\" x1=\"20\" x2=\"60\" xlink:href=\"#f\"/>"
                 "<radialGradient id=\"r\" cx=\"0.25\" cy=\"0.5\" r=\"0.5\" xlink:href=\"#f\"/></defs>"
                 "<rect x=\"20\" y=\"10\" width=\"40\" height=\"20\" fill=\"url(#f)\"/>"
                 "<rect x=\"20\" y=\"10\" width=\"40\" height=\"20\" fill=\"url(#u)\"/>"
                 "<rect x=\"20\" y=\"10\" width=\"40\" height=\"40\" fill=\"url(#r)\"/>"));
    auto s = p.shapes();
    ASSERT_EQ(s.size(), 3u);
    // Both gradients must give the same ramp: fractions 0 and 1 of a box 40 wide starting at 20
    // are the user space positions 20 and 60. The second takes its stops from the first.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(s[i]->fill.kind, kSvgPaintLinear) << i;
        const float* t = s[i]->fill.gradient->xform;
        auto along = [&](float x, float y) { return x * t[1] + y * t[3] + t[5]; };
        EXPECT_NEAR(along(20, 20), 0, 1e-4) << i;
        EXPECT_NEAR(along(40, 20), 0.5, 1e-4) << i;
        EXPECT_NEAR(along(60, 20), 1, 1e-4) << i;
    }
    ASSERT_EQ(s[2]->fill.kind, kSvgPaintRadial);
    const float* g = s[2]->fill.gradient->geometry;
    EXPECT_NEAR(g[0], 30, 1e-4);  // 20 + 0.25 x 40
    EXPECT_NEAR(g[1], 30, 1e-4);  // 10 + 0.5 x 40
    // The normalised diagonal is sqrt((40 x 40 + 40 x 40) / 2) = 40 for this square box, and half
    // of it is 20.
    EXPECT_NEAR(g[4], 20, 1e-4);  // 0.5 x the box's normalised diagonal
}

TEST(SvgParser, TransformHelpers) {
    float t[6];
    svg_parse_transform(t, "rotate(90)");
    EXPECT_NEAR(t[0], 0, 1e-6);
    EXPECT_NEAR(t[1], 1, 1e-6);
    EXPECT_NEAR(t[2], -1, 1e-6);
    float inv[6];
    // The determinant is 1 x 4 - 2 x 2 = 0, so there is no inverse, and the identity comes back
    // instead of a division by zero.
    float singular[6] = {1, 2, 2, 4, 3, 3};
    svg_xform_inverse(inv, singular);
    EXPECT_EQ(inv[0], 1);
    EXPECT_EQ(inv[4], 0);
    float m[6] = {2, 0, 0, 4, 10, 20};
    svg_xform_inverse(inv, m);
    // The product is written back into inv. The inverse of m is (0.5, 0, 0, 0.25, -5, -5), and
    // combined with m it must give the identity, with 1 at places 0 and 3.
    svg_xform_multiply(inv, m);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(inv[i], (i == 0 || i == 3) ? 1 : 0, 1e-6);
    // Leading blanks are skipped, and the colour comes back without alpha: the top byte stays 0,
    // unlike the values argb() builds.
    EXPECT_EQ(svg_parse_color("  white"), 0xFFFFFFu);
    EXPECT_EQ(svg_parse_color("rgb(10,20,30)"), 10u | 20u << 8 | 30u << 16);
}

// libFuzzer fixes this name and signature, with C linkage so that the symbol is not mangled.
// Declaring it here lets an ordinary test call the same entry.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The fuzz entry over cut and mutated documents.
TEST(SvgParser, FuzzEntryRunsCleanOverMutations) {
    const std::string seed = doc(
        "<defs><linearGradient id=\"g\" x1=\"0\" gradientTransform=\"rotate(30)\"><stop offset=\"0\" "
        "stop-color=\"red\"/></linearGradient><radialGradient id=\"r\" xlink:href=\"#g\"/></defs>"
        "<style><![CDATA[.a{fill:url(#g);stroke:#00f;stroke-dasharray:1,2}]]></style>"
        "<g class=\"a\" transform=\"skewX(10) scale(2)\"><path d=\"M0 0 C 1 2 3 4 5 6 S 1 1 2 2 Q 3 3 4 4 T 5 5 "
        "A 5 5 30 1 0 9 9 z\"/><rect rx=\"2\" width=\"5\" height=\"5\" fill=\"url(#r)\"/></g>"
        "<polygon points=\"1 2 3 4 5 6 7\"/>");
    // A fixed seed and the standard's exact definition of mt19937 give the same sequence of
    // numbers on each run, so a failing round can be repeated.
    std::mt19937 rng(5);
    const char alphabet[] = "<>/=\"' .-e0123456789#(),;:{}![CDATA]MmLlAaZzQqSsTtHhVv";
    for (int i = 0; i < 3000; ++i) {
        // Each round starts again from the whole document, so damage does not build up from one
        // round to the next.
        std::string m = seed;
        int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            size_t at = rng() % m.size();
            // About one edit in four cuts the text at a random place, and the others overwrite one
            // character. The - 1 in the index keeps the alphabet's terminating zero out of the
            // choice.
            if (rng() % 4 == 0)
                m.resize(at);
            else
                m[at] = alphabet[rng() % (sizeof alphabet - 1)];
            // A cut at 0 leaves nothing to edit, and the next rng() % m.size() would divide by
            // zero.
            if (m.empty()) break;
        }
        // Nothing is compared afterwards: the round passes if the entry returns. An emptied text
        // is passed on as well, with size 0.
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(m.data()), m.size());
    }
}
