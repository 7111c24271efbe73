#pragma once
// A filter over names: it accepts a non-empty text that contains its pattern, letters compared
// without regard to case. An empty pattern accepts every non-empty text. Scripts make filters,
// set their pattern and hand them to engine functions that select names.
#include <cstdint>

struct lua_State;
struct LuaBoundClass;

struct TextFilter {
    static constexpr int32_t kPatternBytes = 64;
    char pattern[kPatternBytes];  // zero-terminated, at most 63 characters

    void construct();
    // Keeps at most 63 characters of the text (up to its first zero).
    void set_pattern(const char* text);
    bool test(const char* text) const;
};

extern LuaBoundClass g_text_filter_class;
// The filter at a script argument; a script type error names the class for any other value.
const TextFilter* check_text_filter(lua_State* L, int arg);
