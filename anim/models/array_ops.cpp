/*
 * Resizes arrays with a chosen fill, fills int32 ranges and copies names into Lua tables; both
 * resize functions share one template and differ only in the bytes written to new elements.
 */
#include "anim/models/array_ops.h"

#include <cstring>

namespace {

constexpr float kHalfFill[4] = {0, 0, 0, 1};

template <size_t N, typename Fill>
bool resize_with(DynArray<N>& a, int32_t n, Fill fill) {
    // A negative n empties the array.
    if (n < 0) n = 0;
    if (a.count < n) {
        if (a.capacity < n && !a.reserve(n)) return false;
        while (a.count < n) fill(a.at(a.count++));
    }
    a.count = n;
    return true;
}

}  // namespace

bool resize_fill(DynArray32& array, int32_t n) {
    return resize_with(array, n, [](unsigned char* e) {
        std::memcpy(e, kHalfFill, 16);
        std::memcpy(e + 16, kHalfFill, 16);
    });
}

bool resize_zeroed(DynArray24& array, int32_t n) {
    return resize_with(array, n, [](unsigned char* e) { std::memset(e, 0, 24); });
}

void fill_i32_b(int32_t* first, int32_t* last, const int32_t* value) {
    if (first >= last) return;
    // Copied first, as value may point into the range being overwritten.
    const int32_t v = *value;
    const bool holds_value = value >= first && value < last;
    int32_t* p = first;
    if (!holds_value)
        for (; last - p >= 4; p += 4) p[0] = p[1] = p[2] = p[3] = v;
    for (; p < last; ++p) *p = v;
}

void script_table_set_name(const LuaStackRef& table, const int32_t* index, NameHandle* const* name) {
    lua_State* L = table.state;
    const NameHandle* n = *name;
    if (n) lua_pushlstring(L, n->c_str(), n->length());
    else lua_pushliteral(L, "");
    // The pushed name has raised the top by one: a table at index -1 in slot 3 now resolves as 4 -
    // 1 = 3.
    lua_rawseti(L, table.index > 0 ? table.index : lua_gettop(L) + table.index, *index + 1);
}
