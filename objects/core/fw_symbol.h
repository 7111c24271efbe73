#pragma once
// Framework symbols: one unsigned 32-bit number per name text. The same text yields the same
// symbol for as long as the symbol lives; symbol 0 is the empty text and means "no name". The
// text of every symbol lives in `g_fw_symbol_names`, indexed by the symbol; a text never moves
// while its symbol lives, but the table's storage may, so every read of an entry happens while
// holding `g_fw_symbol_lock` (symbols can be made from any thread).
//
// Two kinds of symbol share the one table:
// - made (`fw_symbol_from_name` and its siblings): the names of the program's types, properties,
//   members, events and fixed texts, which raw FwSymbol fields keep without counting. A made
//   symbol lives for the process.
// - held (`fw_symbol_hold_chars`, `FwHeldSymbol`): the names documents and scripts give (element
//   and image names, a style's face, a state an action goes to), counted by their holders. The
//   last release gives the text back and the number to later symbols, so a game that makes new
//   names at every load keeps a table the size of the names it holds. A held text that is also
//   made (a document naming a type) becomes a made symbol and is kept.
// A symbol's number is handed to another text only once nothing counts it and it was never
// made: a raw FwSymbol field may keep a held symbol only while a holder of it lives.
#include <cstddef>
#include <cstdint>
#include <mutex>

using FwSymbol = uint32_t;
constexpr FwSymbol kFwNoSymbol = 0;

// The symbol-name table: entry [symbol] is the symbol's zero-terminated text ("" for a number no
// symbol has).
struct FwSymbolNames {
    const char** data;
    uint32_t count;     // numbers handed out so far: the table's length, free numbers included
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
// As fw_symbol_from_chars, but false when a new symbol's room cannot be had.
bool fw_symbol_try_from_chars(const char* chars, size_t length, FwSymbol* out);

// The symbol of the text with one count more (the text's symbol made held when it has none):
// false, with *out 0 and nothing counted, when a new symbol's room cannot be had. The empty text
// gives 0 and counts nothing.
bool fw_symbol_hold_chars(const char* chars, size_t length, FwSymbol* out);
// One count more, or one less, of a symbol the caller holds (or a made one, for which both do
// nothing). The release never allocates and never raises: destructors call it.
void fw_symbol_retain(FwSymbol symbol);
void fw_symbol_release(FwSymbol symbol);

// The symbol of a text that already has one, else 0 (makes and counts nothing). A held symbol it
// answers is the caller's to use while a holder keeps it (on the thread that holds it).
FwSymbol fw_symbol_lookup(const char* text);

// The text of a symbol (read under the lock): the pointer stays valid for the process for a made
// symbol, while it is held for a held one.
const char* fw_symbol_text(FwSymbol symbol);

// Symbols that live (the empty one included).
uint32_t fw_symbol_count();

// A field holding one count of its symbol: assigning a symbol counts it (the one it replaces is
// released), copies count again, and the destructor releases. A symbol assigned by number must be
// one the caller holds or a made one.
class FwHeldSymbol {
public:
    FwHeldSymbol() = default;
    FwHeldSymbol(const FwHeldSymbol& other) : symbol_(other.symbol_) { fw_symbol_retain(symbol_); }
    FwHeldSymbol(FwHeldSymbol&& other) noexcept : symbol_(other.symbol_) { other.symbol_ = kFwNoSymbol; }
    FwHeldSymbol& operator=(const FwHeldSymbol& other) { return *this = other.symbol_; }
    FwHeldSymbol& operator=(FwHeldSymbol&& other) noexcept {
        if (this != &other) {
            fw_symbol_release(symbol_);
            symbol_ = other.symbol_;
            other.symbol_ = kFwNoSymbol;
        }
        return *this;
    }
    FwHeldSymbol& operator=(FwSymbol symbol) {
        fw_symbol_retain(symbol);
        fw_symbol_release(symbol_);
        symbol_ = symbol;
        return *this;
    }
    ~FwHeldSymbol() { fw_symbol_release(symbol_); }

    operator FwSymbol() const { return symbol_; }
    // Holds the symbol of the text in place of the one held; false (the field as it was) when a
    // new symbol's room cannot be had.
    bool assign(const char* chars, size_t length);
    bool assign(const char* text);

private:
    FwSymbol symbol_ = kFwNoSymbol;
};

// Composed names are built in a 512-byte buffer, cut to 511 characters.
constexpr size_t kFwComposedNameCapacity = 511;
constexpr char kFwComposedClose = '>';
constexpr const char kFwSuffixText[] = "Properties";  // the fixed 10-character suffix
static_assert(sizeof(kFwSuffixText) - 1 == 10);

// prefix + inner + closing character (the closing character only while the text is below 511).
FwSymbol* fw_symbol_of_composed_name(FwSymbol* out, const char* prefix, const char* inner);
// text + the fixed 10-character suffix.
FwSymbol* fw_symbol_of_suffixed_name(FwSymbol* out, const char* text);
