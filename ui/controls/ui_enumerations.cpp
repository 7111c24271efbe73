// Script enumerations of the interface: the six the view models use for their enumerated
// properties and the two of the framework's interface records. Each is its own class with values
// 0 to n - 1 named `<prefix>0` ... in order, the first being the default.
#include <array>

#include "script/binding/lua_class.h"

namespace {

#define UI_ENUMERATION_LIST(X) \
    X(ViewEnumA, 18)           \
    X(ViewEnumB, 4)            \
    X(ViewEnumC, 13)           \
    X(ViewEnumD, 3)            \
    X(ViewEnumE, 5)            \
    X(ViewEnumF, 6)            \
    X(UiRecordEnumA, 4)        \
    X(UiRecordEnumB, 8)

constexpr const char* kValueNames[18] = {"Value0",  "Value1",  "Value2",  "Value3",  "Value4",  "Value5",
                                         "Value6",  "Value7",  "Value8",  "Value9",  "Value10", "Value11",
                                         "Value12", "Value13", "Value14", "Value15", "Value16", "Value17"};

template <int N>
constexpr std::array<LuaEnumValue, N> enum_values() {
    std::array<LuaEnumValue, N> values{};
    for (int i = 0; i < N; ++i) values[i] = {kValueNames[i], i};
    return values;
}

#define UI_ENUMERATION(Name, n)                                                                       \
    LuaBoundClass g_##Name##_enum;                                                                    \
    constexpr auto k##Name##Values = enum_values<n>();                                                \
    const LuaClassSpec k##Name##Class{.name = #Name,                                                    \
                                     .bound = &g_##Name##_enum,                                       \
                                     .storage = kLuaStorageEnum,                                      \
                                     .alignment = 4,                                                  \
                                     .enum_values = k##Name##Values,                                  \
                                     .enum_default = &k##Name##Values[0]};                            \
    /* One registration per enumeration (LUA_REGISTER_CLASS names its object by line). */       \
    static LuaClassRegistration s_registration_##Name(&lua_registration_thunk<k##Name##Class>, k##Name##Class);
UI_ENUMERATION_LIST(UI_ENUMERATION)
#undef UI_ENUMERATION

}  // namespace
