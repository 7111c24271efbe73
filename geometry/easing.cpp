// The easing curves and the script easing function: seventeen curves selected by the EasingKind
// enumeration, among them every curve the interface tweens' selector evaluates.
#include "geometry/easing.h"

#include <cmath>

#include "script/binding/lua_class.h"

namespace {

// Exponential curves: base 2, scale 10, end correction 1/1000 so that they meet their ends.
constexpr float kExpoScale = 10.0f;
constexpr float kExpoCorrection = 0.001f;
// Scales 1 - 2^-10, about 0.99902, back up to roughly 1. The product is about 1.00002 and not
// exactly 1, which is why ease_out_expo treats t == d separately.
constexpr float kExpoOutFactor = 1.001f;
// Bounce: four parabolic pieces over breakpoints 1/2.75, 2/2.75 and 2.5/2.75.
constexpr float kBounceK = 7.5625f;

}  // namespace

// The factor 7.5625 is 2.75 squared, so each piece reaches exactly c at its breakpoints and the
// curve has no jumps. At u = 2 / 2.75 the second piece gives 0.25 + 0.75 = 1, and the third,
// centred on 2.25 / 2.75, gives 0.0625 + 0.9375 = 1. The offsets and added constants therefore
// have to change together.
float ease_out_bounce(float t, float b, float c, float d) {
    float u = t / d;
    if (u < 1.0f / 2.75f) return c * (kBounceK * u * u) + b;
    if (u < 2.0f / 2.75f) {
        u -= 1.5f / 2.75f;
        return c * (kBounceK * u * u + 0.75f) + b;
    }
    if (u < 2.5f / 2.75f) {
        u -= 2.25f / 2.75f;
        return c * (kBounceK * u * u + 0.9375f) + b;
    }
    u -= 2.625f / 2.75f;
    return c * (kBounceK * u * u + 0.984375f) + b;
}

float ease_in_out_quad(float t, float b, float c, float d) {
    // u runs from 0 to 2 so that each half spans one unit. Both branches give b + c / 2 at u = 1,
    // and the second ends at b + c for u = 2.
    float u = (2.0f / d) * t;
    if (u < 1.0f) return c / 2.0f * u * u + b;
    return b - c / 2.0f * ((u - 1.0f) * (u - 3.0f) - 1.0f);
}

float ease_in_out_back(float t, float b, float c, float d) {
    const float s2 = kEaseBackOvershoot * 1.525f;
    float u = (2.0f / d) * t;
    if (u < 1.0f) return c / 2.0f * (u * u * ((s2 + 1.0f) * u - s2)) + b;
    // w runs from -1 to 0 over the second half. At w = -1 the bracket is -(s2 + 1) + s2 + 2 = 1,
    // which joins the first half at c / 2 whatever the overshoot.
    float w = u - 2.0f;
    return c / 2.0f * (w * w * ((s2 + 1.0f) * w + s2) + 2.0f) + b;
}

float ease_in_expo(float t, float b, float c, float d) {
    // Returns the exact start value; the formula would give b - 0.00002 * c here, because 2^-10 is
    // slightly less than the correction.
    if (t == 0.0f) return b;
    return c * std::exp2(kExpoScale * (t / d - 1.0f)) + b - c * kExpoCorrection;
}

float ease_out_expo(float t, float b, float c, float d) {
    if (t == d) return b + c;
    return (1.0f - std::exp2(-kExpoScale * t / d)) * c * kExpoOutFactor + b;
}

float ease_in_quad(float t, float b, float c, float d) {
    const float u = t / d;
    return c * u * u + b;
}

float ease_out_quad(float t, float b, float c, float d) {
    const float u = t / d;
    return b - c * u * (u - 2.0f);
}

// The outgoing bounce run backwards in time and subtracted from c. It is evaluated with start 0
// and b is added once at the end, since a start passed inside would be subtracted with it.
float ease_in_bounce(float t, float b, float c, float d) { return c - ease_out_bounce(d - t, 0.0f, c, d) + b; }

float ease_in_out_bounce(float t, float b, float c, float d) {
    // The first half plays the incoming bounce at double speed and half height, the second the
    // outgoing one. At t = d / 2 both forms give c / 2 + b.
    if (t < d / 2.0f) return (c - ease_out_bounce(d - 2.0f * t, 0.0f, c, d)) / 2.0f + b;
    return (ease_out_bounce(2.0f * t - d, 0.0f, c, d) + c) / 2.0f + b;
}

float ease_in_back(float t, float b, float c, float d) {
    const float s = kEaseBackOvershoot;
    const float u = t / d;
    return c * u * u * ((s + 1.0f) * u - s) + b;
}

float ease_out_back(float t, float b, float c, float d) {
    const float s = kEaseBackOvershoot;
    // v runs from -1 to 0. At -1 the cubic term is -(s + 1) + s = -1, which the added 1 cancels to
    // start at b.
    const float v = t / d - 1.0f;
    return c * (v * v * ((s + 1.0f) * v + s) + 1.0f) + b;
}

// script_ease converts its first argument through this object's descriptor, and kEasingKindSpec
// refers to it as its bound class.
LuaBoundClass g_easing_kind_class;

namespace {

// Kind numbers and script names, in enumeration order; 0 is the default and no curve.
#define EASING_KINDS(X)                                                                               \
    X(none) X(sine_out) X(quad_out) X(quad_in) X(quad_in_out) X(quint_in) X(quint_out) X(sept_out) \
        X(tenth_out) X(cubic_in) X(bounce_out) X(bounce_in) X(bounce_in_out) X(back_out) X(back_in)  \
            X(back_in_out) X(expo_out) X(expo_in)

// The enumeration and the script value table expand from the same list, so numbers and names stay
// in step. Inserting an entry anywhere but at the end renumbers those after it.
enum class EasingKind : int32_t {
#define EASING_ENUM(id) id,
    EASING_KINDS(EASING_ENUM)
#undef EASING_ENUM
};

const LuaEnumValue kEasingKindValues[] = {
#define EASING_VALUE(id) {#id, static_cast<int32_t>(EasingKind::id)},
    EASING_KINDS(EASING_VALUE)
#undef EASING_VALUE
};
// Seventeen curves plus none; a change to the list has to be matched here.
static_assert(sizeof(kEasingKindValues) / sizeof(kEasingKindValues[0]) == 18);

// Repeated multiplication keeps the sign of a negative base for odd n, which the curves over t - 1
// rely on.
float power(float x, int n) {
    float r = 1.0f;
    for (int i = 0; i < n; ++i) r *= x;
    return r;
}

// The curves over raw t (1 to 9 besides the quadratics) run from t = 0 to 1 whatever d is.
float ease(EasingKind kind, float t, float b, float c, float d) {
    switch (kind) {
        case EasingKind::sine_out: return c * std::sin(t * static_cast<float>(M_PI / 2.0)) + b;
        case EasingKind::quad_out: return ease_out_quad(t, b, c, d);
        case EasingKind::quad_in: return ease_in_quad(t, b, c, d);
        case EasingKind::quad_in_out: return ease_in_out_quad(t, b, c, d);
        case EasingKind::quint_in: return c * power(t, 5) + b;
        // An odd power of t - 1 climbs from -1 to 0, hence the added 1. The tenth power falls from
        // 1 to 0 instead, so that curve subtracts it from 1.
        case EasingKind::quint_out: return c * (power(t - 1.0f, 5) + 1.0f) + b;
        case EasingKind::sept_out: return c * (power(t - 1.0f, 7) + 1.0f) + b;
        // Like its neighbours these two run from b to b + c over raw t.
        case EasingKind::tenth_out: return c * (1.0f - power(t - 1.0f, 10)) + b;
        case EasingKind::cubic_in: return c * power(t, 3) + b;
        case EasingKind::bounce_out: return ease_out_bounce(t, b, c, d);
        case EasingKind::bounce_in: return ease_in_bounce(t, b, c, d);
        case EasingKind::bounce_in_out: return ease_in_out_bounce(t, b, c, d);
        case EasingKind::back_out: return ease_out_back(t, b, c, d);
        case EasingKind::back_in: return ease_in_back(t, b, c, d);
        case EasingKind::back_in_out: return ease_in_out_back(t, b, c, d);
        case EasingKind::expo_out: return ease_out_expo(t, b, c, d);
        case EasingKind::expo_in: return ease_in_expo(t, b, c, d);
        case EasingKind::none: break;
    }
    return b;  // no curve: the start value
}

// ease(kind, t, b, c [, d = 1])
int script_ease(lua_State* L) {
    LuaClassDescriptor* d = &g_easing_kind_class.descriptor;
    const int32_t kind = *static_cast<const int32_t*>(d->to_native(L, d, 1, nullptr));
    const float t = static_cast<float>(luaL_checknumber(L, 2));
    const float b = static_cast<float>(luaL_checknumber(L, 3));
    const float c = static_cast<float>(luaL_checknumber(L, 4));
    // With d left out or nil, the curves that divide by d cover t = 0 to 1, the same range as
    // those over raw t.
    const float duration = lua_isnoneornil(L, 5) ? 1.0f : static_cast<float>(luaL_checknumber(L, 5));
    // Keeps numbers outside the enumeration away from the cast; they yield b, just as none does.
    // The upper bound names the last entry, so a kind appended after expo_in must replace it here.
    const bool known = kind >= 0 && kind <= static_cast<int32_t>(EasingKind::expo_in);
    lua_pushnumber(L, known ? ease(static_cast<EasingKind>(kind), t, b, c, duration) : b);
    return 1;
}

const LuaMethod kEasingFunctions[] = {{"ease", script_ease}};

// The default is entry 0 of the table, none, and the alignment of 4 matches the enumeration's
// int32_t storage.
const LuaClassSpec kEasingKindSpec{.name = "EasingKind", .bound = &g_easing_kind_class, .storage = kLuaStorageEnum,
                                   .alignment = 4, .enum_values = kEasingKindValues,
                                   .enum_default = &kEasingKindValues[0]};
// Carries only module functions, so there is no bound class to fill in.
const LuaClassSpec kEasingLibrarySpec{.name = "Easing", .bound = nullptr, .module = "Easing",
                                      .module_functions = kEasingFunctions};

LUA_REGISTER_CLASS(kEasingKindSpec);
LUA_REGISTER_CLASS(kEasingLibrarySpec);

}  // namespace
