// The render-feature option enumerations. Value names that several enumerations share are written
// once in the name list below and referred to by key, so the enumerations cannot drift apart.
#include "render/render_features_script.h"

#include <span>

// Builds sixteen script enumerations from two macro tables and registers them through one
// function. The first table turns value names into constants; the second is expanded three times,
// into value arrays, indices and class specs, so a row's position fixes its descriptor element and
// its place in the registration order. During static initialisation one registration object is
// built on descriptor 0, whose slot is then copied across the array. The register function later
// walks the specs.
LuaBoundClass g_render_feature_options[kRenderFeatureOptionCount];

namespace {

// The value names: key, text.
#define RENDER_FEATURE_VALUE_NAMES(X) \
    X(Lowest, "Lowest")               \
    X(Normal, "Normal")               \
    X(High, "High")                   \
    X(Auto, "Auto")                   \
    X(Low, "Low")                     \
    X(Quarter, "Quarter")             \
    X(Half, "Half")                   \
    X(Full, "Full")                   \
    X(Double, "Double")               \
    X(Off, "Off")                     \
    X(Simple, "Simple")               \
    X(Detailed, "Detailed")           \
    X(None, "None")                   \
    X(On, "On")                       \
    X(Always, "Always")               \
    X(Debug, "Debug")                 \
    X(Disabled, "Disabled")           \
    X(Enabled, "Enabled")             \
    X(Forced, "Forced")               \
    X(Adaptive, "Adaptive")           \
    X(Medium, "Medium")

// X(Low, "Low") becomes kLow. An enumeration row that uses a key absent from the name list fails
// to compile as an undeclared identifier.
#define RENDER_FEATURE_NAME_CONSTANT(key, text) constexpr const char* k##key = text;
RENDER_FEATURE_VALUE_NAMES(RENDER_FEATURE_NAME_CONSTANT)
#undef RENDER_FEATURE_NAME_CONSTANT

// The enumerations, in registration order: class name, then the keys of values 0, 1, ...
#define RENDER_FEATURE_ENUMS(X)                                      \
    X(RenderFeatureOption01, kLowest, kNormal, kHigh, kAuto)         \
    X(RenderFeatureOption02, kLow, kHigh)                            \
    X(RenderFeatureOption03, kQuarter, kHalf, kFull, kDouble)        \
    X(RenderFeatureOption04, kOff, kSimple, kDetailed, kAuto)        \
    X(RenderFeatureOption05, kNone, kQuarter, kHalf, kFull)          \
    X(RenderFeatureOption06, kNone, kQuarter, kHalf, kFull)          \
    X(RenderFeatureOption07, kOff, kOn)                              \
    X(RenderFeatureOption08, kOff, kOn, kAlways)                     \
    X(RenderFeatureOption09, kOff, kLow, kHigh)                      \
    X(RenderFeatureOption10, kOff, kOn)                              \
    X(RenderFeatureOption11, kOff, kOn)                              \
    X(RenderFeatureOption12, kOff, kOn, kDebug)                      \
    X(RenderFeatureOption13, kOff, kLow, kHigh)                      \
    X(RenderFeatureOption14, kDisabled, kAlways, kEnabled, kForced, kAdaptive) \
    X(RenderFeatureOption15, kLow, kMedium, kHigh)                   \
    X(RenderFeatureOption16, kDisabled, kEnabled)

template <size_t N>
struct EnumValues {
    // The struct wrapper lets make_values return the array by value, which a bare array cannot do.
    LuaEnumValue values[N];
};
template <typename... Names>
constexpr auto make_values(Names... names) {
    // The array is sized by the argument count, so a row needs at least one value; kSpecs also
    // takes the address of element 0 as the default.
    EnumValues<sizeof...(Names)> out{};
    // The comma fold runs left to right, so argument position becomes the stored number: (kLow,
    // kHigh) gives Low = 0, High = 1. Reordering a row's keys therefore renumbers its values.
    int32_t i = 0;
    ((out.values[i] = LuaEnumValue{names, i}, ++i), ...);
    return out;
}

// These are namespace-scope constants with static storage, so the pointers kSpecs keeps into them
// stay valid.
#define RENDER_FEATURE_VALUES(name, ...) constexpr auto k##name##Values = make_values(__VA_ARGS__);
RENDER_FEATURE_ENUMS(RENDER_FEATURE_VALUES)
#undef RENDER_FEATURE_VALUES

enum RenderFeatureIndex {
#define RENDER_FEATURE_INDEX(name, ...) k##name##Index,
    RENDER_FEATURE_ENUMS(RENDER_FEATURE_INDEX)
#undef RENDER_FEATURE_INDEX
};
// Catches a row inserted or removed before the last one: the last index is 15, and 15 + 1 = 16. A
// row appended after RenderFeatureOption16 passes here and is caught by the kSpecs count below.
static_assert(kRenderFeatureOption16Index + 1 == kRenderFeatureOptionCount);

// Each enumeration: 32-bit values, value 0 the default.
const LuaClassSpec kSpecs[] = {
#define RENDER_FEATURE_SPEC(cls, ...)                                                                       \
    LuaClassSpec{.name = #cls, .bound = &g_render_feature_options[k##cls##Index], .storage = kLuaStorageEnum, \
                 .alignment = 4, .enum_values = k##cls##Values.values, .enum_default = &k##cls##Values.values[0]},
    RENDER_FEATURE_ENUMS(RENDER_FEATURE_SPEC)
#undef RENDER_FEATURE_SPEC
};
static_assert(std::size(kSpecs) == kRenderFeatureOptionCount);

// One registry entry for all sixteen; each class shares its slot, so a class required by another
// module's registration resolves to this function.
LuaClassRegistration s_registration(&SkyAtmosphereFeature_enums_register, g_render_feature_options[0]);
// Must stay defined after s_registration: initialisation within a file follows definition order,
// so the copy sees slot 0 as the registration left it.
const bool s_slots_shared = [] {
    for (LuaBoundClass& c : g_render_feature_options) c.slot = g_render_feature_options[0].slot;
    return true;
}();

}  // namespace

void SkyAtmosphereFeature_enums_register(LuaRegistrationContext* context) {
    for (const LuaClassSpec& class_spec : kSpecs) lua_register_class(context, class_spec);
}
