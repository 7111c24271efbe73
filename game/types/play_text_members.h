#pragma once
// Member callbacks of an optional text: N bytes of text, zero-padded, followed by a present byte.
// A script string keeps at most N - 1 bytes (so the text always ends with a zero byte); nil or
// none clears the buffer and the present byte, and an absent text reads as nil.
#include <cstddef>
#include <cstring>

#include "script/binding/lua_class.h"

template <size_t N>
int set_optional_text_member(lua_State* L, int arg, void* field) {
    auto* p = static_cast<char*>(field);
    std::memset(p, 0, N + 1);
    if (lua_isnoneornil(L, arg)) return 0;
    size_t length = 0;
    const char* s = luaL_checklstring(L, arg, &length);
    std::memcpy(p, s, length < N - 1 ? length : N - 1);
    p[N] = 1;
    return 0;
}

template <size_t N>
int push_optional_text_member(lua_State* L, const void* field) {
    const auto* p = static_cast<const char*>(field);
    if (!p[N]) {
        lua_pushnil(L);
        return 1;
    }
    const void* end = std::memchr(p, 0, N);
    lua_pushlstring(L, p, end ? static_cast<size_t>(static_cast<const char*>(end) - p) : N);
    return 1;
}
