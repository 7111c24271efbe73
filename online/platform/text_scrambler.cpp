// The text scrambler and its two script modules, TextScrambler and TextScramblerKeys.
#include "online/platform/text_scrambler.h"

#include <cstring>
#include <vector>

#include "script/binding/lua_class.h"

namespace {

// Combined with the table entry when scrambling and with the unscramble key when it is stored.
constexpr uint32_t kMask = 0x6b2d95e3u;

// Both directions read this table, so changing an entry breaks the check and the text of anything
// scrambled with it earlier.
constexpr uint32_t kKeyTable[kScramblerTableEntries] = {
    0x9e3779b9u, 0x7f4a7c15u, 0xf39cc060u, 0x5ced5d24u, 0x2b3a1f07u, 0xc1a2e4d9u, 0x85ebca6bu, 0xc2b2ae35u,
    0x27d4eb2fu, 0x165667b1u, 0xd3a2646cu, 0xfd7046c5u, 0xb55a4f09u, 0x68e31da4u, 0x1b873593u, 0xcc9e2d51u,
};

int32_t g_scramble_key = 0;
// Equals a key of 0 combined with the mask, so the two keys agree until one is set.
uint32_t g_unscramble_key = kMask;  // stored combined with the mask

// Does no range check; the offset must have passed scrambler_offset_valid. Offset 8 gives entry 2.
uint32_t table_entry(int32_t offset) { return kKeyTable[offset / 4]; }

// Bytes past the end read as zero: for a five-byte text, position 4 gives the last byte alone and
// position 8 gives 0.
uint32_t load_word(const unsigned char* bytes, size_t size, size_t at) {
    uint32_t w = 0;
    for (size_t k = 0; k < 4; ++k)
        if (at + k < size) w |= static_cast<uint32_t>(bytes[at + k]) << (8 * k);
    return w;
}

}  // namespace

// Accepts 0, 4 and so on up to 60; 64 would be entry 16, one past the end. The wide parameter lets
// a script's integer be tested before it is narrowed.
bool scrambler_offset_valid(int64_t offset) {
    return offset >= 0 && offset % 4 == 0 && offset / 4 < kScramblerTableEntries;
}
void scrambler_set_scramble_key(int32_t key) { g_scramble_key = key; }
void scrambler_set_unscramble_key(int32_t key) { g_unscramble_key = static_cast<uint32_t>(key) ^ kMask; }
uint32_t scrambler_mask() { return kMask; }

std::string scramble_text(std::string_view text, int32_t offset) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // One check word, the full text words and a last word with at least one zero byte, which ends
    // the text when unscrambling. Four or five bytes both give 3 words.
    const size_t words = text.size() / 4 + 2;
    const uint32_t key = static_cast<uint32_t>(g_scramble_key);
    uint32_t c = table_entry(offset) ^ kMask;
    std::string out;
    out.reserve(words * 8);
    for (size_t i = 0; i < words; ++i) {
        // Each word written is the previous one plus a text word, XORed with the key; the first
        // has no text in it.
        c ^= key;
        for (int k = 0; k < 4; ++k) {
            const unsigned char b = static_cast<unsigned char>(c >> (8 * k));
            if (b >= 1 && b <= 121) {
                out.push_back(static_cast<char>(b));
            } else {
                // The top two bits go into the lead byte and the low six into the second: 200
                // becomes 0xC3 0x88.
                out.push_back(static_cast<char>(0xC0 | (b >> 6)));
                out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
            }
        }
        // Added after the word is written, so a text word shows first in the next word and then
        // affects all later ones.
        c += load_word(in, text.size(), i * 4);
    }
    return out;
}

std::optional<Unscrambled> unscramble_text(std::string_view text, int32_t offset) {
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // Accepts plain bytes up to 127, a wider range than scramble_text leaves unchanged.
        if (b < 0x80) {
            bytes.push_back(b);
        } else if (b >= 0xC0 && b <= 0xDF && i + 1 < text.size() &&
                   (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            // The cast drops the lead byte's marker bits: 0xC3 shifted by six keeps 0xC0, and with
            // 0x88 gives 200 again.
            bytes.push_back(static_cast<unsigned char>((b << 6) | (next & 0x3F)));
            ++i;
        } else {
            return std::nullopt;
        }
    }
    // One to three bytes left over after the last whole word are ignored.
    const size_t words = bytes.size() / 4;
    if (words == 0) return std::nullopt;  // not even the check word
    const uint32_t key = g_unscramble_key ^ kMask;
    uint32_t previous = 0;
    Unscrambled result{{}, 0};
    bool ended = false;
    for (size_t i = 0; i < words; ++i) {
        const uint32_t e = load_word(bytes.data(), bytes.size(), i * 4);
        // Undoes one step of the chain; unsigned subtraction wraps just as the addition did.
        const uint32_t d = (e ^ key) - previous;
        previous = e;
        if (i == 0) {
            // With equal keys they cancel and this leaves the mask. A wrong key is no error here:
            // the text comes out garbled, and only comparing check tells.
            result.check = table_entry(offset) ^ d;
            continue;
        }
        // Stops at the first zero byte, so a text with a NUL inside comes back cut off there.
        for (int k = 0; k < 4 && !ended; ++k) {
            const char ch = static_cast<char>(d >> (8 * k));
            if (ch == '\0')
                ended = true;
            else
                result.text.push_back(ch);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Script modules.

namespace {

constexpr const char* kMalformedText = "malformed scrambled text";

int32_t offset_argument(lua_State* L, int index) {
    const lua_Integer offset = luaL_checkinteger(L, index);
    // luaL_argerror does not return, so the narrowing below sees only offsets from 0 to 60.
    if (!scrambler_offset_valid(offset)) luaL_argerror(L, index, "offset names no key table entry");
    return static_cast<int32_t>(offset);
}

int scramble_fn(lua_State* L) {
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    const int32_t offset = offset_argument(L, 2);
    const std::string out = scramble_text({text, size}, offset);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// Returns the text and the check word, or nil and a message for malformed input. The check is not
// compared here; that is left to the script.
int unscramble_fn(lua_State* L) {
    size_t size = 0;
    const char* text = luaL_checklstring(L, 1, &size);
    const int32_t offset = offset_argument(L, 2);
    const std::optional<Unscrambled> out = unscramble_text({text, size}, offset);
    if (!out) {
        lua_pushnil(L);
        lua_pushstring(L, kMalformedText);
        return 2;
    }
    lua_pushlstring(L, out->text.data(), out->text.size());
    lua_pushinteger(L, static_cast<lua_Integer>(out->check));
    return 2;
}

int set_scramble_key_fn(lua_State* L) {
    scrambler_set_scramble_key(lua_check_bits32(L, 1));
    return 0;
}

int set_unscramble_key_fn(lua_State* L) {
    scrambler_set_unscramble_key(lua_check_bits32(L, 1));
    return 0;
}

const LuaMethod kScramblerFunctions[] = {
    {"scramble", scramble_fn}, {"unscramble", unscramble_fn}, {"set_scramble_key", set_scramble_key_fn}};
const LuaClassSpec kScramblerSpec{.name = "TextScrambler", .bound = nullptr, .module = "TextScrambler",
                                  .module_functions = kScramblerFunctions};
LUA_REGISTER_CLASS(kScramblerSpec);

// The unscramble key can be set from script only through this separate module; TextScrambler
// offers just the scramble key.
const LuaMethod kKeyFunctions[] = {{"set_unscramble_key", set_unscramble_key_fn}};
const LuaClassSpec kKeysSpec{.name = "TextScramblerKeys", .bound = nullptr, .module = "TextScramblerKeys",
                             .module_functions = kKeyFunctions};
LUA_REGISTER_CLASS(kKeysSpec);

}  // namespace
