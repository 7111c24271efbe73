#pragma once
// Framework text. Short texts live inside the string; a text that outgrows its inline room moves
// to a heap block from the framework allocator and never moves back. Each instance states its own
// inline room in its capacity word (bits 0-23 capacity in characters without the NUL, bits 24-31
// the inline flag), so one layout serves the 23-character strings of ordinary values and the
// 511-character texts of long values. Characters are always NUL-terminated.
//
// `FwString` is the header; declare values as `FwString23` or `FwText512` (or `FwInlineString<N>`),
// which carry the inline room. Whoever destroys a string calls `free_storage` (the typed wrappers'
// destructors do), which returns a heap block through `g_fw_free`.
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr uint32_t kFwStringInlineFlag = 0x01000000u;
constexpr uint32_t kFwStringCapacityMask = 0x00FFFFFFu;

struct FwString {
    uint32_t length;
    uint32_t capacity_word;
    union {
        char* heap;
        char chars[8];
    } storage;

    uint32_t capacity() const { return capacity_word & kFwStringCapacityMask; }
    bool is_inline() const { return (capacity_word & ~kFwStringCapacityMask) != 0; }
    char* data() { return is_inline() ? storage.chars : storage.heap; }
    const char* data() const { return is_inline() ? storage.chars : storage.heap; }
    const char* c_str() const { return data(); }
    uint32_t size() const { return length; }

    // Empty, inline, with `capacity` characters of room (the caller provides capacity + 1 bytes).
    void init_inline(uint32_t capacity) {
        length = 0;
        capacity_word = kFwStringInlineFlag | capacity;
        storage.chars[0] = 0;
    }
    void init_inline23() { init_inline(23); }
    // Appends n bytes (no NUL needed in the source); returns the new length. When the framework
    // allocator cannot supply a larger block, only what fits is appended.
    uint32_t append(const char* chars, uint32_t n);
    uint32_t append(const char* text) { return append(text, static_cast<uint32_t>(std::strlen(text))); }
    uint32_t append_string(const FwString& other);
    // Moves the text to a heap block of twice the current room, or n characters when that is more;
    // false when the block could not be had.
    bool grow(uint32_t n);
    // Replaces the text (nothing happens when the source is this string's own text).
    void assign(const char* chars, uint32_t n);
    void assign(const FwString& other) {
        if (&other != this) assign(other.data(), other.length);
    }
    // Moves the text of `source` into this string: an inline source is copied and left empty; a
    // heap source hands its block over (this string's own block is freed first) and is reset to an
    // empty inline string with `source_inline_capacity` characters of room (its own inline room,
    // which a string on the heap no longer records). Nothing happens when both are the same.
    void move_assign(FwString& source, uint32_t source_inline_capacity);
    void clear() {
        length = 0;
        data()[0] = 0;
    }
    bool equals(const FwString& other) const {
        return length == other.length && std::memcmp(data(), other.data(), length) == 0;
    }
    bool equals(const char* text) const {
        const size_t n = std::strlen(text);
        return n == length && std::memcmp(data(), text, n) == 0;
    }
    // Returns the heap block, if any, and leaves the string empty and inline with its old room.
    void free_storage();
};
static_assert(sizeof(FwString) == 16 && offsetof(FwString, storage) == 8);

// A string with N characters of inline room (N + 1 bytes from the storage word on).
template <uint32_t N>
struct FwInlineString : FwString {
    static_assert(N >= 7);
    char more[N + 1 - sizeof(storage)];

    FwInlineString() { init_inline(N); }
    explicit FwInlineString(const char* text) : FwInlineString() { append(text); }
    FwInlineString(const char* chars, uint32_t n) : FwInlineString() { append(chars, n); }
    FwInlineString(const FwString& other) : FwInlineString() { append_string(other); }
    FwInlineString(const FwInlineString& other) : FwInlineString() { append_string(other); }
    FwInlineString& operator=(const FwInlineString& other) {
        assign(other);
        return *this;
    }
    ~FwInlineString() { free_storage(); }
};

using FwString23 = FwInlineString<23>;
using FwText512 = FwInlineString<511>;
static_assert(sizeof(FwString23) == 32);
static_assert(sizeof(FwText512) == 520);
