#pragma once
// Interned names. A NameHandle is a record of the process-wide StringPool: an atomic reference
// count, the cached hash of its text, the length (bits 0-30; bit 31 marks a pinned name) and the
// characters with a terminating zero. One text always yields the same record, so names compare
// by identity. Slots hold `NameHandle*`; a holder owns one reference.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

constexpr uint32_t kNamePinnedFlag = 0x80000000u;
constexpr uint32_t kNameHashPrefix = 128;  // the string hash reads at most this many characters

struct NameHandle {
    std::atomic<int32_t> count;
    int32_t hash;
    uint32_t length_word;
    char text[4];  // the characters continue past the end of the declared array

    uint32_t length() const { return length_word & ~kNamePinnedFlag; }
    bool pinned() const { return (length_word & kNamePinnedFlag) != 0; }
    const char* c_str() const { return text; }
};
static_assert(offsetof(NameHandle, hash) == 4 && offsetof(NameHandle, length_word) == 8 &&
              offsetof(NameHandle, text) == 12);

class StringPool {
public:
    // The process-wide pool, built on first use (valid from the first static initialiser on).
    static StringPool& instance();

    // The name of `length` characters; the caller owns one reference. Never null: a record that
    // cannot be had gives the empty name. The table is kept at most 3/4 full; when it cannot grow
    // these names may still fill it to 15/16 (room that try_intern and make_room leave to the
    // engine), and past that std::bad_alloc (the pool as it was). Names a script hands over go
    // through try_intern (the binding core's intern_script_name and make_name_room).
    NameHandle* intern(const char* chars, uint32_t length);
    // As intern, but null when the name's record cannot be had or the table would have to grow
    // and its larger block cannot be had; the pool is then as it was (no name added, nothing
    // lost). `table_full`, when given, tells which of the two it was.
    NameHandle* try_intern(const char* chars, uint32_t length, bool* table_full = nullptr);
    // Grows the table now, where needed, so that `more` new names fit in 3/4 of it; false (the
    // table as it was) when its larger block cannot be had.
    bool make_room(size_t more);
    NameHandle* intern(const char* text) { return intern(text, static_cast<uint32_t>(std::strlen(text))); }

    // The pool's one empty name; it is never freed.
    NameHandle* empty() const { return empty_; }

    // The hash cached in every name: signed FNV-1a over the first 128 characters.
    static int32_t string_hash(const char* chars, size_t length);

    // Names currently alive (the empty name included).
    size_t size() const;
    // The names alive now, in address order (for the start-up and shutdown reports).
    std::vector<const NameHandle*> alive_names() const;

private:
    StringPool();
    friend void name_release(NameHandle* name);
    void release_last(NameHandle* name);
    NameHandle* intern_or_null(const char* chars, uint32_t length, bool headroom, bool* table_full);

    struct Impl;
    Impl* impl_;
    NameHandle* empty_;
};

// The empty name of the pool, published once the pool exists. Null-safe copies: a null source
// copies as null.
extern NameHandle* g_empty_name;

inline NameHandle* name_add_ref(NameHandle* name) {
    if (name && !name->pinned()) name->count.fetch_add(1, std::memory_order_relaxed);
    return name;
}

// Gives back one reference; the last one frees the name. Null and pinned names are ignored.
void name_release(NameHandle* name);

inline void name_release_and_clear(NameHandle*& slot) {
    if (slot) {
        name_release(slot);
        slot = nullptr;
    }
}

// Default construction of a name slot: null.
inline void name_init_default(NameHandle** slot) { *slot = nullptr; }

// Stores `name` into `slot` with a reference taken, releasing the old value.
inline void name_assign(NameHandle*& slot, NameHandle* name) {
    name_add_ref(name);
    NameHandle* old = slot;
    slot = name;
    name_release(old);
}

// An argument that carries an interned name or raw zero-terminated text; the handle wins.
struct NameArg {
    const char* text = nullptr;
    NameHandle* handle = nullptr;

    NameArg() = default;
    NameArg(const char* t) : text(t) {}
    NameArg(NameHandle* h) : text(h ? h->c_str() : nullptr), handle(h) {}

    const char* c_str() const { return handle ? handle->c_str() : text; }
    uint32_t length() const;
    bool equals(const NameArg& other) const;
    int32_t hash() const;  // the handle's cached hash, else the pool's string hash of the text
};

// strcmp order of the two texts (bytes compared unsigned); the difference of the first differing bytes.
int name_arg_compare(const NameArg& a, const NameArg& b);

// A new reference: to the handle when there is one, else to the interned text, else to the empty name.
void name_handle_from_text(const NameArg& arg, NameHandle** out);

// Owning C++ wrapper over one reference, for engine code that keeps names in members.
class Name {
public:
    Name() = default;
    explicit Name(const char* text) : handle_(StringPool::instance().intern(text)) {}
    Name(const char* chars, uint32_t length) : handle_(StringPool::instance().intern(chars, length)) {}
    static Name adopt(NameHandle* owned) { Name n; n.handle_ = owned; return n; }
    static Name share(NameHandle* h) { return adopt(name_add_ref(h)); }
    Name(const Name& o) : handle_(name_add_ref(o.handle_)) {}
    Name(Name&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
    Name& operator=(Name o) noexcept { std::swap(handle_, o.handle_); return *this; }
    ~Name() { name_release(handle_); }

    NameHandle* get() const { return handle_; }
    const char* c_str() const { return handle_ ? handle_->c_str() : ""; }
    uint32_t length() const { return handle_ ? handle_->length() : 0; }
    bool operator==(const Name& o) const { return handle_ == o.handle_; }

private:
    NameHandle* handle_ = nullptr;
};

// Bounded path text with inline storage: 261 characters and a terminating zero.
struct PathString {
    static constexpr int32_t kCapacity = 261;
    char* data;
    int32_t length;
    int32_t capacity;
    char inline_chars[kCapacity + 1];

    // `data` points at the inline characters, so a bitwise copy would point into its source.
    PathString() = default;
    PathString(const PathString&) = delete;
    PathString& operator=(const PathString&) = delete;

    void init() {
        data = inline_chars;
        length = 0;
        capacity = kCapacity;
        inline_chars[0] = 0;
    }
    // Appends as much of the text as fits; false when it was cut.
    bool append(const char* text, size_t count);
    bool append(const char* text) { return append(text, std::strlen(text)); }
    // printf-style formatting into the buffer (replacing it); false when the result was cut.
    bool format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};

// Whether a script-supplied pattern selects a name: letters compare without case, '*' stands for
// any run of characters and '?' for any one character; a pattern without either must equal the
// whole name. Null texts match nothing.
bool name_text_matches(const char* name, const char* pattern);

// The engine's equality of two terminated names (null equals only null).
bool str_equals(const char* a, const char* b);
// A name against a fixed pattern: '*' any run, '?' any one character, other bytes exactly.
bool str_match_a(const char* name, const char* pattern);
// Whether the name contains the fixed text, letters compared without case.
bool str_match_b(const char* name, const char* text);
