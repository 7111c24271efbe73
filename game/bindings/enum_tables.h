#pragma once
// Compile-time value tables of script enumerations whose values are named by a prefix and their
// number ("Value0", "Value1", ...), for the many small choice enumerations.
#include <array>
#include <cstddef>

#include "script/binding/lua_class.h"

template <size_t N>
struct EnumNameArray {
    char text[N == 0 ? 1 : N][16];
};

template <size_t N>
constexpr EnumNameArray<N> make_enum_names(const char* prefix) {
    EnumNameArray<N> out{};
    for (size_t i = 0; i < N; ++i) {
        size_t k = 0;
        for (; prefix[k] && k < 10; ++k) out.text[i][k] = prefix[k];
        if (i >= 10) out.text[i][k++] = static_cast<char>('0' + i / 10);
        out.text[i][k++] = static_cast<char>('0' + i % 10);
        out.text[i][k] = 0;
    }
    return out;
}

template <size_t N, const EnumNameArray<N>& Names>
constexpr std::array<LuaEnumValue, N> make_enum_values() {
    std::array<LuaEnumValue, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = LuaEnumValue{Names.text[i], static_cast<int32_t>(i)};
    return out;
}
