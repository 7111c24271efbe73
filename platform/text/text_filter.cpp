// The name filter and its script class.
#include "platform/text/text_filter.h"

#include <cstddef>
#include <cstring>

#include "script/binding/lua_class.h"

namespace {

// Folds ASCII capitals only; other bytes, such as those of UTF-8 sequences, must match exactly.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void TextFilter::construct() { std::memset(pattern, 0, sizeof pattern); }

void TextFilter::set_pattern(const char* text) {
    // Zeroing the whole array first supplies the terminator, because the copy below stops at byte
    // 63 at the latest. The text must not be null or lie inside the pattern.
    std::memset(pattern, 0, sizeof pattern);
    size_t n = 0;
    while (text[n] && n + 1 < sizeof pattern) ++n;
    std::memcpy(pattern, text, n);
}

// Tries the pattern at each start position. With the pattern "AN" and the text "Dana", start 0
// fails on "D" and start 1 matches "an". A null text is refused like an empty one.
bool TextFilter::test(const char* text) const {
    if (!text || !text[0]) return false;
    const size_t p = strnlen(pattern, sizeof pattern);
    for (size_t start = 0; text[start]; ++start) {
        size_t k = 0;
        while (k < p && text[start + k] && fold(text[start + k]) == fold(pattern[k])) ++k;
        // All pattern characters matched; an empty pattern gets here at the first position.
        if (k == p) return true;
    }
    return p == 0;
}

LuaBoundClass g_text_filter_class;

const TextFilter* check_text_filter(lua_State* L, int arg) {
    return static_cast<const TextFilter*>(LuaBinding::to_native(L, &g_text_filter_class.descriptor, arg, nullptr));
}

namespace {

int filter_test(lua_State* L) {
    const TextFilter* f = lua_self<TextFilter>(L, g_text_filter_class);
    // Argument 1 is the filter itself, so the text is argument 2; a value that is neither string
    // nor number raises a script error.
    lua_pushboolean(L, f->test(luaL_checkstring(L, 2)));
    return 1;
}

void construct_filter(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<TextFilter*>(object)->construct();
}
void filter_members(LuaClassBuilder& b) {
    b.add_fixed_text<TextFilter::kPatternBytes>("pattern", offsetof(TextFilter, pattern));
}

const LuaMethod kFilterMethods[] = {{"test", filter_test}};
const LuaClassSpec kFilterSpec{.name = "TextFilter",
                               .bound = &g_text_filter_class,
                               .storage = kLuaStorageObject,
                               .alignment = 1,
                               .size_of = lua_size_of<TextFilter>,
                               .construct = construct_filter,
                               .trivial = true,
                               .methods = kFilterMethods,
                               .members = filter_members};
LUA_REGISTER_CLASS(kFilterSpec);

}  // namespace
