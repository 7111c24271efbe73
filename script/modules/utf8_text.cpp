// UTF-8 helpers and the script tables of on/off states and UTF-8 text.
#include "script/modules/utf8_text.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "script/binding/lua_class.h"
#include "script/modules/script_modules.h"

// Truncation works on bytes but never splits a character, and the terminator is written on each
// path past the first check, so out is a valid C string even for a null or empty text.
size_t copy_utf8_bounded(char* out, size_t capacity, const char* text, size_t length) {
    if (!out || capacity == 0) return 0;
    size_t n = text ? std::min(length, capacity - 1) : 0;
    // Only a shortened text can be cut inside a character. text[n] is the first byte left out;
    // while it is a continuation byte, n moves back to the lead byte, which is then left out too.
    // For "aé" (3 bytes) and capacity 3, n starts at 2 and ends at 1. A null text has n = 0, so
    // the loop does not read it.
    if (n < length)
        while (n > 0 && utf8_continuation(static_cast<unsigned char>(text[n]))) --n;
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
    return n;
}

int64_t utf8_length(const char* text, size_t length) {
    int64_t n = 0;
    // Each byte that is not a continuation byte starts a character, so "aé" (3 bytes) counts 2.
    // Nothing is validated: stray continuation bytes add nothing.
    for (size_t i = 0; i < length && text[i]; ++i) n += utf8_continuation(static_cast<unsigned char>(text[i])) ? 0 : 1;
    return n;
}

const char* utf8_offset(const char* start, const char* end, int64_t position, int64_t count) {
    // position is 1-based, so length + 1 names the end itself, which is a valid place to step
    // backward from.
    const char* p = start + (position - 1);
    if (p < start || p > end) return nullptr;
    if (count < 0) {
        while (count < 0 && p > start) {
            --p;
            while (p > start && utf8_continuation(static_cast<unsigned char>(*p))) --p;
            ++count;
        }
        return count == 0 ? p : nullptr;
    }
    while (count > 0 && p < end) {
        const char* q = p + 1;
        while (q < end && utf8_continuation(static_cast<unsigned char>(*q))) ++q;
        --count;
        // Reaching the end counts as a full step: in "aé" two steps from position 1 give end,
        // while three give null because a step is left over.
        if (q >= end) return count == 0 ? end : nullptr;
        p = q;
    }
    return count == 0 ? p : nullptr;
}

void utf8_sub_range(const char* s, size_t length, int64_t i, int64_t j, size_t* first, size_t* last) {
    const char* end = s + length;
    const int64_t from_end = static_cast<int64_t>(length) + 1;
    // A positive i takes i - 1 steps from the first byte; a negative one steps back from the end,
    // so -1 is the last character. An i of 0 asks for a step before the start, gets null and falls
    // back to s.
    const char* b = utf8_offset(s, end, i < 0 ? from_end : 1, i >= 0 ? i - 1 : i);
    if (!b) b = i > 0 ? end : s;
    const char* e = utf8_offset(s, end, j < 0 ? from_end : 1, j >= 0 ? j - 1 : j);
    // e is at the first byte of character j and must move past its continuation bytes to make the
    // range half-open. For "aéb" with i = j = 2, b is 1 and e goes from 1 to 3.
    if (e) {
        if (e < end) {
            ++e;
            while (e < end && utf8_continuation(static_cast<unsigned char>(*e))) ++e;
        }
    } else {
        e = j > 0 ? end : s;
    }
    // Empty and reversed ranges both collapse to [0, 0), so last - first cannot wrap.
    if (b >= e) b = e = s;
    *first = static_cast<size_t>(b - s);
    *last = static_cast<size_t>(e - s);
}

LuaBoundClass g_binary_state_class;
LuaBoundClass g_ternary_state_class;

namespace {

uint8_t check_state(lua_State* L, LuaBoundClass& c, int arg) {
    return *static_cast<const uint8_t*>(c.descriptor.to_native(L, &c.descriptor, arg, nullptr));
}
int push_state(lua_State* L, LuaBoundClass& c, uint8_t v) { return c.descriptor.push(L, &c.descriptor, &v); }

int state_not_fn(lua_State* L) { return push_state(L, g_binary_state_class, check_state(L, g_binary_state_class, 1) == 0 ? 1 : 0); }
int state_to_binary_fn(lua_State* L) { return push_state(L, g_binary_state_class, check_state(L, g_ternary_state_class, 1)); }
// Any nonzero state maps to 1, so this conversion does not yield state_2.
int state_to_ternary_fn(lua_State* L) {
    return push_state(L, g_ternary_state_class, check_state(L, g_binary_state_class, 1) != 0 ? 1 : 0);
}

// The script's number is a buffer size in bytes with the terminator included, not a count of
// characters: "hello" with 4 gives "hel".
int utf8_truncate_fn(lua_State* L) {
    size_t length = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    const lua_Integer n = luaL_checkinteger(L, 2);
    // The buffer holds at most the whole text and its terminator; below one byte it is empty.
    const size_t capacity = n < 1 ? 0 : std::min<size_t>(static_cast<size_t>(n), length + 1);
    if (capacity == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    std::string buffer(capacity, '\0');
    // strnlen ends the text at its first zero byte, so whatever follows an embedded zero is
    // dropped.
    const size_t copied = copy_utf8_bounded(buffer.data(), capacity, s, strnlen(s, length));
    lua_pushlstring(L, buffer.data(), copied);
    return 1;
}

int utf8_sub_fn(lua_State* L) {
    size_t length = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    const int64_t i = luaL_checkinteger(L, 2);
    // Without a third argument the range runs to the last character. Embedded zero bytes are kept
    // here, since the range works from the length alone.
    const int64_t j = luaL_optinteger(L, 3, -1);
    size_t first = 0, last = 0;
    utf8_sub_range(s, length, i, j, &first, &last);
    lua_pushlstring(L, s + first, last - first);
    return 1;
}

int utf8_len_fn(lua_State* L) {
    size_t length = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    lua_pushinteger(L, utf8_length(s, length));
    return 1;
}

const LuaEnumValue kBinaryStateValues[] = {{"state_0", 0}, {"state_1", 1}};
const LuaEnumValue kTernaryStateValues[] = {{"state_0", 0}, {"state_1", 1}, {"state_2", 2}};
const LuaClassSpec kBinaryStateSpec{.name = "BinaryState", .bound = &g_binary_state_class, .storage = kLuaStorageEnum,
                                    .alignment = 1, .enum_values = kBinaryStateValues,
                                    .enum_default = &kBinaryStateValues[0]};
const LuaClassSpec kTernaryStateSpec{.name = "TernaryState", .bound = &g_ternary_state_class,
                                     .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kTernaryStateValues,
                                     .enum_default = &kTernaryStateValues[0]};

const LuaMethod kStateFunctions[] = {
    {"state_not", state_not_fn}, {"state_to_binary", state_to_binary_fn}, {"state_to_ternary", state_to_ternary_fn}};
const LuaMethod kUtf8Functions[] = {{"truncate", utf8_truncate_fn}, {"sub", utf8_sub_fn}, {"len", utf8_len_fn}};
// The StateOps functions read and push values of both state classes, which is why both are named
// here.
LuaBoundClass* const kStatePrerequisites[] = {&g_binary_state_class, &g_ternary_state_class};
const LuaClassSpec kStateOpsSpec{.name = "StateOps", .bound = nullptr, .module = "StateOps",
                                 .module_functions = kStateFunctions, .prerequisites = kStatePrerequisites};
const LuaClassSpec kUtf8Spec{.name = "Utf8", .bound = nullptr, .module = "Utf8", .module_functions = kUtf8Functions};

LUA_REGISTER_CLASS(kBinaryStateSpec);
LUA_REGISTER_CLASS(kTernaryStateSpec);
// Both slots are constant-initialised, so no later initialiser can overwrite a value stored
// through these pointers during start-up.
int32_t g_state_ops_slot = 0;
int32_t g_utf8_slot = 0;
const LuaClassRegistration kStateOpsRegistration(&lua_registration_thunk<kStateOpsSpec>, &g_state_ops_slot);
const LuaClassRegistration kUtf8Registration(&lua_registration_thunk<kUtf8Spec>, &g_utf8_slot);

}  // namespace
