#pragma once
// Framework symbols: one unsigned 32-bit number per name text. The same text always yields the
// same symbol; symbol 0 is the empty text and means "no name". The text of every symbol lives in
// `g_fw_symbol_names`, indexed by the symbol; texts never move once made, but the table's storage
// may, so every read of an entry happens while holding `g_fw_symbol_lock` (symbols can be made
// from any thread).
#include <cstddef>
#include <cstdint>
#include <mutex>

using FwSymbol = uint32_t;
constexpr FwSymbol kFwNoSymbol = 0;

// The symbol-name table: entry [symbol] is the symbol's zero-terminated text.
struct FwSymbolNames {
    const char** data;
    uint32_t count;
    uint32_t capacity;

    const char* operator[](FwSymbol symbol) const { return symbol < count ? data[symbol] : ""; }
};

extern std::mutex g_fw_symbol_lock;
extern FwSymbolNames g_fw_symbol_names;

FwSymbol fw_symbol_from_name(const char* text);
// Same as fw_symbol_from_name, for a name composed in a caller's buffer.
FwSymbol fw_symbol_from_buffer(const char* buffer);
// These three throw std::bad_alloc when a new symbol's room cannot be had (no symbol is made and
// every existing one is kept).
FwSymbol fw_symbol_from_chars(const char* chars, size_t length);
// As fw_symbol_from_chars, but false when a new symbol's room cannot be had. Names a script hands
// over go through it.
bool fw_symbol_try_from_chars(const char* chars, size_t length, FwSymbol* out);

// The symbol of a text that already has one, else 0 (makes no symbol).
FwSymbol fw_symbol_lookup(const char* text);

// The text of a symbol (read under the lock; the pointer stays valid for the process).
const char* fw_symbol_text(FwSymbol symbol);

// Symbols that exist (the empty one included).
uint32_t fw_symbol_count();

// Composed names are built in a 512-byte buffer, cut to 511 characters.
constexpr size_t kFwComposedNameCapacity = 511;
constexpr char kFwComposedClose = '>';
constexpr const char kFwSuffixText[] = "Properties";  // the fixed 10-character suffix
static_assert(sizeof(kFwSuffixText) - 1 == 10);

// prefix + inner + closing character (the closing character only while the text is below 511).
FwSymbol* fw_symbol_of_composed_name(FwSymbol* out, const char* prefix, const char* inner);
// text + the fixed 10-character suffix.
FwSymbol* fw_symbol_of_suffixed_name(FwSymbol* out, const char* text);
