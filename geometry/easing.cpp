// The script easing function: seventeen curves selected by the EasingKind enumeration. The curves
// the interface tweens share are called through the tweens' own functions, so both ease alike.
#include <cmath>

#include "platform/text/tween.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_easing_kind_class;

namespace {

// Kind numbers and script names, in enumeration order; 0 is the default and no curve.
#define EASING_KINDS(X)                                                                               \
    X(none) X(sine_out) X(quad_out) X(quad_in) X(quad_in_out) X(quint_in) X(quint_out) X(sept_out) \
        X(tenth_out) X(cubic_in) X(bounce_out) X(bounce_in) X(bounce_in_out) X(back_out) X(back_in)  \
            X(back_in_out) X(expo_out) X(expo_in)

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
static_assert(sizeof(kEasingKindValues) / sizeof(kEasingKindValues[0]) == 18);

float power(float x, int n) {
    float r = 1.0f;
    for (int i = 0; i < n; ++i) r *= x;
    return r;
}

// The curves over raw t (1 to 9 besides the quadratics) run from t = 0 to 1 whatever d is.
float ease(EasingKind kind, float t, float b, float c, float d) {
    const auto tween = [&](UiEasing k) { return easing_evaluate(static_cast<uint8_t>(k), t, b, c, d); };
    switch (kind) {
        case EasingKind::sine_out: return c * std::sin(t * static_cast<float>(M_PI / 2.0)) + b;
        case EasingKind::quad_out: return tween(UiEasing::quad_out);
        case EasingKind::quad_in: return tween(UiEasing::quad_in);
        case EasingKind::quad_in_out: return ease_in_out_quad(t, b, c, d);
        case EasingKind::quint_in: return c * power(t, 5) + b;
        case EasingKind::quint_out: return c * (power(t - 1.0f, 5) + 1.0f) + b;
        case EasingKind::sept_out: return c * (power(t - 1.0f, 7) + 1.0f) + b;
        // Like its neighbours these two run from b to b + c over raw t.
        case EasingKind::tenth_out: return c * (1.0f - power(t - 1.0f, 10)) + b;
        case EasingKind::cubic_in: return c * power(t, 3) + b;
        case EasingKind::bounce_out: return ease_out_bounce(t, b, c, d);
        case EasingKind::bounce_in: return tween(UiEasing::bounce_in);
        case EasingKind::bounce_in_out: return tween(UiEasing::bounce_in_out);
        case EasingKind::back_out: return tween(UiEasing::back_out);
        case EasingKind::back_in: return tween(UiEasing::back_in);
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
    const float duration = lua_isnoneornil(L, 5) ? 1.0f : static_cast<float>(luaL_checknumber(L, 5));
    const bool known = kind >= 0 && kind <= static_cast<int32_t>(EasingKind::expo_in);
    lua_pushnumber(L, known ? ease(static_cast<EasingKind>(kind), t, b, c, duration) : b);
    return 1;
}

const LuaMethod kEasingFunctions[] = {{"ease", script_ease}};

const LuaClassSpec kEasingKindSpec{.name = "EasingKind", .bound = &g_easing_kind_class, .storage = kLuaStorageEnum,
                                   .alignment = 4, .enum_values = kEasingKindValues,
                                   .enum_default = &kEasingKindValues[0]};
const LuaClassSpec kEasingLibrarySpec{.name = "Easing", .bound = nullptr, .module = "Easing",
                                      .module_functions = kEasingFunctions};

LUA_REGISTER_CLASS(kEasingKindSpec);
LUA_REGISTER_CLASS(kEasingLibrarySpec);

}  // namespace
