/*
 * Holds vector, float and rectangle helpers and sets up two behaviour types with their properties.
 * For the position behaviour, a change of X, Y or the clamp flag runs a callback into move_to,
 * which turns the absolute target into a distance for move_by; that applies the optional limits
 * and writes the element's translate transform. The ratio behaviour consists here of property
 * declarations and a callback that pulls its two ratios back into range. The callbacks read the
 * global property pointers, whose addresses the init functions hand over.
 */
#include "objects/interaction/fw_behaviours.h"

#include <cmath>
#include <cstring>

FwProperty* g_fw_prop_position_x;
FwProperty* g_fw_prop_position_y;
FwProperty* g_fw_prop_position_clamp;
FwProperty* g_fw_prop_ratio_mode;
FwProperty* g_fw_prop_ratio_first;
FwProperty* g_fw_prop_ratio_second;

namespace {
// With the sign bit masked off, infinity is exactly 0x7F800000 and every NaN lies above it, so
// 0x7FC00000 passes and neither infinity does.
bool is_nan(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return (u & 0x7FFFFFFFu) > 0x7F800000u;
}
}  // namespace

// ---- vectors ----------------------------------------------------------------------------------

Vec2* vec2_set(Vec2* v, float x, float y) {
    v->x = x;
    v->y = y;
    return v;
}
Vec2* vec2_add_assign(Vec2* v, const Vec2* w) {
    v->x += w->x;
    v->y += w->y;
    return v;
}
Vec2* vec2_sub(Vec2* out, const Vec2* a, const Vec2* b) {
    out->x = a->x - b->x;
    out->y = a->y - b->y;
    return out;
}
float vec2_length(const Vec2* v) { return std::sqrt(v->x * v->x + v->y * v->y); }
Vec2* vec2_sum(Vec2* out, const Vec2* a, const Vec2* b) { return vec2_set(out, a->x + b->x, a->y + b->y); }
Vec2* vec2_scale(Vec2* out, const Vec2* a, float s) { return vec2_set(out, a->x * s, a->y * s); }

Vec4* vec4_transform(Vec4* out, const Vec4* v, const FwMatrix4* m) {
    // The input is copied first and the result is built in r, so out may be the same object as v.
    const float in[4] = {v->x, v->y, v->z, v->w};
    float r[4];
    for (int c = 0; c < 4; ++c) r[c] = in[0] * m->m[0][c] + in[1] * m->m[1][c] + in[2] * m->m[2][c] + in[3] * m->m[3][c];
    *out = {r[0], r[1], r[2], r[3]};
    return out;
}

// ---- floats -----------------------------------------------------------------------------------

bool fw_float_is_infinite(float x) {
    uint32_t u;
    std::memcpy(&u, &x, 4);
    return (u & 0x7FFFFFFFu) == 0x7F800000u;
}
bool fw_float_near_k(float a, float tolerance) { return std::fabs(a - kFwUnitK) < tolerance; }
bool fw_float_near_zero(float a, float tolerance) { return std::fabs(a) < tolerance; }
const float& fw_float_max_ref(const float& a, const float& b) { return b > a ? b : a; }
const float& fw_float_min_ref(const float& a, const float& b) { return b < a ? b : a; }
// The upper bound is applied last and wins when the bounds cross: value 5, low 10, high 3 gives 3.
// A NaN value fails both comparisons and comes back as NaN, whereas fw_coerce_unit turns it into
// 0.
const float& fw_float_clamp_ref(const float& value, const float& low, const float& high) {
    return fw_float_min_ref(fw_float_max_ref(value, low), high);
}

bool fw_coerce_unit(FwObject*, const float* value, float* result) {
    const float v = *value > 0.0f ? *value : 0.0f;  // NaN is not above 0
    *result = v < kFwUnitK ? v : kFwUnitK;
    return true;
}

FwIntPair* FwIntPair::init(FwIntPair* record, const int32_t pair[2]) {
    record->flags = 0;
    record->a = pair[0];
    record->b = pair[1];
    return record;
}

int32_t fw_text_compare_nocase(const char* a, const char* b) {
    // A shorter text meets its terminator against a character of the longer one: "ab" against
    // "abc" compares 0 with 'c' and gives -1.
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return static_cast<signed char>(x) < static_cast<signed char>(y) ? -1 : 1;
        if (!x) return 0;
    }
}

// ---- rectangles -------------------------------------------------------------------------------

float FwRect::right() const { return fw_float_is_infinite(width) ? INFINITY : x + width; }
float FwRect::bottom() const { return fw_float_is_infinite(height) ? INFINITY : y + height; }

namespace {
// Replaces an infinite edge with kFwBoundB so that include_point and contains work with a finite
// number.
float bounded_right(const FwRect* r) { return fw_float_is_infinite(r->width) ? kFwBoundB : r->x + r->width; }
float bounded_bottom(const FwRect* r) { return fw_float_is_infinite(r->height) ? kFwBoundB : r->y + r->height; }
bool empty_side(float v) { return v == 0.0f || is_nan(v); }
}  // namespace

// Shared edges count as inside: outer {0, 0, 10, 10} contains inner {2, 2, 8, 8}, as both right
// edges are 10. A rectangle with a zero or NaN side neither contains nor is contained.
bool FwRect::contains(const FwRect* outer, const FwRect* inner) {
    if (empty_side(outer->width) || empty_side(outer->height) || empty_side(inner->width) ||
        empty_side(inner->height)) {
        return false;
    }
    if (!(inner->x >= outer->x) || inner->y < outer->y) return false;
    if (bounded_right(inner) > bounded_right(outer)) return false;
    return !(inner->bottom() > outer->bottom());
}

void FwRect::include_point(FwRect* r, const Vec2* p) {
    // The far edges are taken before x and y change, because the bounded helpers read them.
    // Including point (10, 1) in {2, 2, 3, 3} gives right 10 and bottom 5, then x 2 and y 1, so
    // the result is {2, 1, 8, 4}.
    const float right = bounded_right(r) > p->x ? bounded_right(r) : p->x;
    const float bottom = bounded_bottom(r) > p->y ? bounded_bottom(r) : p->y;
    r->x = r->x < p->x ? r->x : p->x;
    r->y = r->y < p->y ? r->y : p->y;
    r->width = right - r->x;
    r->height = bottom - r->y;
}

FwBox2* FwBox2::transform(FwBox2* out, const FwBox2* box, const FwAffine2D* a) {
    if (box->is_empty()) {
        *out = *box;
        return out;
    }
    const float m[2][2] = {{a->m11, a->m12}, {a->m21, a->m22}};
    const float lo[2] = {box->min_x, box->min_y}, hi[2] = {box->max_x, box->max_y};
    // Both bounds start at the translation; each matrix entry then adds its smaller product to the
    // minimum and its larger one to the maximum. With m11 = -2, m21 = 0, dx = 1 and x from 0 to 3,
    // the products are 0 and -6, so the new range is -5 to 1.
    float omin[2] = {a->dx, a->dy}, omax[2] = {a->dx, a->dy};
    for (int o = 0; o < 2; ++o) {
        for (int i = 0; i < 2; ++i) {
            const float p = m[i][o] * lo[i], q = m[i][o] * hi[i];
            omin[o] += p < q ? p : q;
            omax[o] += p < q ? q : p;
        }
    }
    *out = {omin[0], omin[1], omax[0], omax[1]};
    return out;
}

void FwRect::transform_affine(FwRect* r, const FwAffine2D* a) {
    // An infinite rectangle stays wholly unchanged, position included; multiplying an infinite
    // edge by a zero entry would yield NaN.
    if (fw_float_is_infinite(r->width) || fw_float_is_infinite(r->height)) return;
    const FwBox2 box{r->x, r->y, r->x + r->width, r->y + r->height};
    FwBox2 out;
    FwBox2::transform(&out, &box, a);
    r->set(out.min_x, out.min_y, out.max_x - out.min_x, out.max_y - out.min_y);
}

void FwRect::transform(FwRect* r, const FwMatrix4* m) {
    const float t = kFwGeometryTolerance;
    // When z neither depends on x and y nor is scaled, the six affine entries from rows 0, 1 and 3
    // are used instead of projecting corners.
    if (fw_float_near_zero(m->m[0][2], t) && fw_float_near_zero(m->m[1][2], t) && fw_float_near_k(m->m[2][2], t)) {
        const FwAffine2D a{m->m[0][0], m->m[0][1], m->m[1][0], m->m[1][1], m->m[3][0], m->m[3][1]};
        transform_affine(r, &a);
        return;
    }
    if (fw_float_is_infinite(r->width) || fw_float_is_infinite(r->height)) return;
    auto project = [m](float x, float y) {
        const float w = x * m->m[0][3] + y * m->m[1][3] + m->m[3][3];
        return Vec2{(x * m->m[0][0] + y * m->m[1][0] + m->m[3][0]) / w,
                    (x * m->m[0][1] + y * m->m[1][1] + m->m[3][1]) / w};
    };
    const Vec2 corners[4] = {project(r->x, r->y), project(r->x + r->width, r->y),
                             project(r->x, r->y + r->height), project(r->x + r->width, r->y + r->height)};
    // Starts from the first corner with no size; growing the old rectangle instead would keep its
    // area in the result.
    r->set(corners[0].x, corners[0].y, 0.0f, 0.0f);
    for (int i = 1; i < 4; ++i) include_point(r, &corners[i]);
}

// ---- position behaviour -----------------------------------------------------------------------

namespace {
void behaviour_level_init(FwTypeInitContext* c) { c->set_base(FwBehaviour::type()); }

// The new X comes from the arguments and Y from the property. A Y still at its NaN default counts
// as 0 in move_to, so setting X alone also brings the top edge to 0.
void on_x_changed(FwObject* o, const FwPropertyChangedArgs& a) {
    auto* b = static_cast<FwPositionBehaviour*>(o);
    b->move_to(*static_cast<const float*>(a.new_value), FwValue::get_float(b, g_fw_prop_position_y));
}
void on_y_changed(FwObject* o, const FwPropertyChangedArgs& a) {
    auto* b = static_cast<FwPositionBehaviour*>(o);
    b->move_to(FwValue::get_float(b, g_fw_prop_position_x), *static_cast<const float*>(a.new_value));
}
// Replays the stored position, so the limits take hold at once when the flag is set. When it is
// cleared, an element held at 70 for X = 90 moves on to 90.
void on_clamp_changed(FwObject* o, const FwPropertyChangedArgs&) {
    auto* b = static_cast<FwPositionBehaviour*>(o);
    b->move_to(FwValue::get_float(b, g_fw_prop_position_x), FwValue::get_float(b, g_fw_prop_position_y));
}

void position_init(FwTypeInitContext* c) {
    c->set_base(fw_type_element_behaviour());
    fw_type_add_notify_event_member(c, "DragBegun", fw_field_offset(&FwPositionBehaviour::drag_began));
    fw_type_add_notify_event_member(c, "Dragging", fw_field_offset(&FwPositionBehaviour::dragging));
    fw_type_add_notify_event_member(c, "DragFinished", fw_field_offset(&FwPositionBehaviour::drag_finished));
    FwElementTypeData* t = FwElementTypeData::attach(c, FwPositionBehaviour::type());
    uint32_t nan_bits = 0x7FC00000u;
    float nan;
    std::memcpy(&nan, &nan_bits, 4);
    fw_declare_property(t, &g_fw_prop_position_x, "X", fw_type_float_value(), new FwFloatTraits(), &nan, &on_x_changed);
    fw_declare_property(t, &g_fw_prop_position_y, "Y", fw_type_float_value(), new FwFloatTraits(), &nan, &on_y_changed);
    const uint8_t no = 0;
    fw_declare_property(t, &g_fw_prop_position_clamp, "ConstrainToParentBounds", fw_type_bool_value(),
                        new FwBoolTraits(), &no, &on_clamp_changed);
}

// Fill is entry 15, the number ratio_init uses as the default mode; the count of 16 in kModeEnum
// must match this list.
const char* const kModeNames[] = {"M0", "M1", "M2", "M3", "M4", "M5", "M6", "M7",
                                  "M8", "M9", "M10", "M11", "M12", "M13", "M14", "Fill"};
const FwEnumDescription kModeEnum = {"FwStretchMode", kModeNames, 16};

// The ratios are kept inside [0, K]: a value outside is replaced by its coerced value.
void coerce_ratio(FwObject* o, const FwPropertyChangedArgs& a) {
    float coerced = 0.0f;
    fw_coerce_unit(o, static_cast<const float*>(a.new_value), &coerced);
    const float given = *static_cast<const float*>(a.new_value);
    // Writes back only a changed value, so a notification caused by this write would end here: 1.5
    // is replaced by 1, and 1 coerces to itself. NaN compares unequal to everything and is
    // therefore replaced by 0.
    if (coerced != given) FwValue::set_float(o, a.property, coerced);
}

FwProperty* s_ratio_flag;
FwProperty* s_ratio_extra[3];

void ratio_init(FwTypeInitContext* c) {
    c->set_base(fw_type_element_behaviour());
    FwElementTypeData* t = FwElementTypeData::attach(c, fw_type_ratio_behaviour());
    const int32_t fill = 15;
    fw_declare_property(t, &g_fw_prop_ratio_mode, "Mode", FwBoxedEnum<kModeEnum>::enum_type(),
                        new FwEnumTraits<kModeEnum>(), &fill, nullptr);
    const float zero = 0.0f;
    fw_declare_property(t, &g_fw_prop_ratio_first, "HorizontalRatio", fw_type_float_value(), new FwFloatTraits(),
                        &zero, &coerce_ratio);
    fw_declare_property(t, &g_fw_prop_ratio_second, "VerticalRatio", fw_type_float_value(), new FwFloatTraits(),
                        &zero, &coerce_ratio);
    const uint8_t no = 0;
    fw_declare_property(t, &s_ratio_flag, "ConstrainToParentBounds", fw_type_bool_value(), new FwBoolTraits(), &no,
                        nullptr);
    // Index i ties a default, a name and a slot in s_ratio_extra together, so all three must keep
    // the same order.
    const float defaults[3] = {0.5f, 0.5f, kFwUnitK};
    const char* names[3] = {"OriginX", "OriginY", "Scale"};
    for (int i = 0; i < 3; ++i) {
        fw_declare_property(t, &s_ratio_extra[i], names[i], fw_type_float_value(), new FwFloatTraits(), &defaults[i],
                            nullptr);
    }
}
}  // namespace

FwType* fw_type_element_behaviour() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwElementBehavior", fw_type_factory_class, behaviour_level_init);
}

FwType* fw_type_ratio_behaviour() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwRatioBehavior", fw_type_factory_class, ratio_init);
}

FwType* FwPositionBehaviour::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwPositionBehavior", fw_type_factory_class, position_init);
}

FwPositionBehaviour::FwPositionBehaviour() : FwBehaviour(FwElement::type()) { type(); }

void FwPositionBehaviour::move_to(float x, float y) {
    // Without an attached element in a view the call does nothing, and the target is not
    // remembered here. A nonzero suppress lets X and Y change without moving the element.
    if (suppress || !associated_ || !fw_element_view_host(associated_)) return;
    if (is_nan(x)) x = 0.0f;
    if (is_nan(y)) y = 0.0f;
    // The element's point transform: the movement that brings its top-left corner to (x, y) in
    // its parent.
    FwTranslateTransform* t = fw_element_translate(associated_);
    if (!t) return;
    // left plus the current translation is where the element now stands. With left 40, translation
    // 10 and target 70, the distance is 20 and the translation becomes 30.
    move_by(x - (associated_->left + t->x), y - (associated_->top + t->y));
}

// Shifts the element relative to its present place. It does not look at suppress and does not
// write X or Y back.
void FwPositionBehaviour::move_by(float dx, float dy) {
    FwTranslateTransform* t = fw_element_translate(associated_);
    if (!t) return;
    FwElement* parent = associated_->parent_element();
    if (FwValue::get_bool(this, g_fw_prop_position_clamp) && parent) {
        const float W = parent->width, H = parent->height;
        const float x0 = associated_->left + t->x, y0 = associated_->top + t->y;
        float x = x0 + dx;
        // The far edge is corrected first. With W = 100, a width of 30, x0 = 50 and dx = 40, x is
        // 90 and the edge 120, so 20 is taken off: dx becomes 20 and x 70.
        if (x + associated_->width > W) {
            const float excess = x + associated_->width - W;
            dx -= excess;
            x -= excess;
        }
        // The near edge comes last and so wins when the element is wider than its parent: x = -50
        // raises dx by 50, which leaves the left edge at 0.
        if (!(x >= 0.0f)) dx -= x;
        float y = y0 + dy;
        if (y + associated_->height > H) {
            const float excess = y + associated_->height - H;
            dy -= excess;
            y -= excess;
        }
        if (!(y >= 0.0f)) dy -= y;
    }
    t->x += dx;
    t->y += dy;
}

namespace {
// The base level is listed ahead of the two behaviour types that build on it.
const FwTypeRegistration s_behaviour_types[] = {
    FwTypeRegistration([] { fw_type_element_behaviour(); }),
    FwTypeRegistration([] { FwPositionBehaviour::type(); }),
    FwTypeRegistration([] { FwBoxedEnum<kModeEnum>::boxed_type(); }),
    FwTypeRegistration([] { fw_type_ratio_behaviour(); }),
};
}  // namespace
