#include "script/binding/name_handle.h"

#include <algorithm>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "host/thread/thread_hold.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"

NameHandle* g_empty_name = nullptr;

namespace {

NameHandle* make_record(const char* chars, uint32_t length, int32_t hash) {
    void* block = engine_heap().allocate(offsetof(NameHandle, text) + length + 1, alignof(NameHandle));
    if (!block) return nullptr;
    NameHandle* name = static_cast<NameHandle*>(block);
    new (&name->count) std::atomic<int32_t>(1);
    name->hash = hash;
    name->length_word = length;
    char* text = reinterpret_cast<char*>(name) + offsetof(NameHandle, text);
    if (length) std::memcpy(text, chars, length);
    text[length] = 0;
    return name;
}

}  // namespace

struct StringPool::Impl {
    // Guards the table and every change of a count between 1 and 0, so a name the table holds
    // always has a live count.
    mutable std::mutex lock;
    // Open addressing with linear probing over the hash every record caches: a lookup compares
    // hashes before texts and allocates nothing; a removal shifts the entries after it back, so
    // no slot is ever marked deleted.
    static constexpr uint32_t kInitialBits = 12;

    // The slots come from the engine heap, as the records do. The first table is made by the
    // first static initialiser that uses a name, before main: nothing can catch a failure there
    // and nothing else has taken memory yet (a limit too small for it stops the program's loader
    // first), so it stays fatal.
    NameHandle** slots = first_slots(size_t{1} << kInitialBits);
    size_t capacity = size_t{1} << kInitialBits;
    uint32_t shift = 32 - kInitialBits;
    size_t count = 0;

    // Null when the block cannot be had.
    static NameHandle** allocate_slots(size_t n) {
        return static_cast<NameHandle**>(engine_heap().allocate_zeroed(n * sizeof(NameHandle*), alignof(NameHandle*)));
    }
    static NameHandle** first_slots(size_t n) {
        NameHandle** block = allocate_slots(n);
        if (!block) fatal_error("string pool: no memory for the name table");
        return block;
    }

    size_t mask() const { return capacity - 1; }
    // Fibonacci hashing spreads the string hash's high and low bits over the slot index.
    size_t home(int32_t hash) const { return (static_cast<uint32_t>(hash) * 0x9E3779B1u) >> shift; }

    NameHandle* find(const char* chars, uint32_t length, int32_t hash) const {
        for (size_t i = home(hash);; i = (i + 1) & mask()) {
            NameHandle* n = slots[i];
            if (!n) return nullptr;
            if (n->hash == hash && n->length() == length && std::memcmp(n->text, chars, length) == 0) return n;
        }
    }
    void place(NameHandle* name) {
        size_t i = home(name->hash);
        while (slots[i]) i = (i + 1) & mask();
        slots[i] = name;
    }
    // Room for `more` names besides those held, the table kept at most 3/4 full so probe runs
    // stay short. False when the larger block it needs cannot be had: then nothing changed (the
    // old table still holds every name). The engine's own names (`headroom`) may then still
    // fill the table to 15/16, so that a script refused its names leaves room for the engine's.
    bool make_room(size_t more, bool headroom) {
        size_t grown_capacity = capacity;
        while ((count + more) * 4 > grown_capacity * 3) grown_capacity *= 2;
        if (grown_capacity == capacity) return true;
        NameHandle** grown = allocate_slots(grown_capacity);
        if (!grown) return headroom && (count + more) * 16 <= capacity * 15;
        NameHandle** old = slots;
        const size_t old_capacity = capacity;
        slots = grown;
        while (capacity < grown_capacity) {
            capacity *= 2;
            shift -= 1;
        }
        for (size_t i = 0; i < old_capacity; ++i)
            if (old[i]) place(old[i]);
        engine_heap().free(old);
        return true;
    }
    // False (nothing changed) when the table cannot grow to take the name.
    bool insert(NameHandle* name, bool headroom) {
        if (!make_room(1, headroom)) return false;
        place(name);
        count += 1;
        return true;
    }
    void erase(const NameHandle* name) {
        size_t i = home(name->hash);
        while (slots[i] != name) {
            if (!slots[i]) return;
            i = (i + 1) & mask();
        }
        // Each later entry of the run moves into the hole when the hole lies between its home
        // slot and where it sits, so every entry stays reachable from its home.
        for (size_t j = (i + 1) & mask(); slots[j]; j = (j + 1) & mask()) {
            const size_t from_home = (j - home(slots[j]->hash)) & mask();
            if (from_home >= ((j - i) & mask())) {
                slots[i] = slots[j];
                i = j;
            }
        }
        slots[i] = nullptr;
        count -= 1;
    }
};

StringPool& StringPool::instance() {
    // Never destroyed: names may be released by exit actions of any module.
    static StringPool* s_pool = new StringPool();
    return *s_pool;
}

namespace {
// The pool's empty-name global: `g_empty_name` is published when the pool is built, which this
// initialiser makes sure happens during the string pool's own start-up at the latest (a module
// that uses the pool earlier builds it earlier). The empty name is pinned: never released.
[[maybe_unused]] const StringPool& s_pool_at_startup = StringPool::instance();
}  // namespace

StringPool::StringPool() : impl_(new Impl) {
    // Before main, as the first table is (see there): fatal.
    empty_ = make_record("", 0, string_hash("", 0));
    if (!empty_ || !impl_->insert(empty_, true)) fatal_error("string pool: no memory for the empty name");
    empty_->length_word |= kNamePinnedFlag;
    g_empty_name = empty_;
}

int32_t StringPool::string_hash(const char* chars, size_t length) {
    return static_cast<int32_t>(hash_name32(chars, length < kNameHashPrefix ? length : kNameHashPrefix));
}

NameHandle* StringPool::intern_or_null(const char* chars, uint32_t length, bool headroom, bool* table_full) {
    if (table_full) *table_full = false;
    if (length == 0) return empty_;
    const int32_t hash = string_hash(chars, length);
    HeldOffLock guard(impl_->lock);
    if (NameHandle* found = impl_->find(chars, length, hash)) return name_add_ref(found);
    NameHandle* name = make_record(chars, length, hash);
    if (!name) return nullptr;
    if (!impl_->insert(name, headroom)) {
        engine_heap().free(name);
        if (table_full) *table_full = true;
        return nullptr;
    }
    return name;
}

NameHandle* StringPool::try_intern(const char* chars, uint32_t length, bool* table_full) {
    return intern_or_null(chars, length, false, table_full);
}

NameHandle* StringPool::intern(const char* chars, uint32_t length) {
    bool table_full = false;
    if (NameHandle* name = intern_or_null(chars, length, true, &table_full)) return name;
    if (table_full) throw std::bad_alloc();  // the pool as it was: the caller's step fails
    return empty_;
}

bool StringPool::make_room(size_t more) {
    HeldOffLock guard(impl_->lock);
    return impl_->make_room(more, false);
}

size_t StringPool::size() const {
    HeldOffLock guard(impl_->lock);
    return impl_->count;
}

std::vector<const NameHandle*> StringPool::alive_names() const {
    std::vector<const NameHandle*> out;
    {
        HeldOffLock guard(impl_->lock);
        out.reserve(impl_->count);
        for (size_t i = 0; i < impl_->capacity; ++i)
            if (impl_->slots[i]) out.push_back(impl_->slots[i]);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void StringPool::release_last(NameHandle* name) {
    {
        HeldOffLock guard(impl_->lock);
        int32_t expected = 1;
        // Another thread may have interned the text again since the caller saw a count of 1.
        if (!name->count.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) {
            name->count.fetch_sub(1, std::memory_order_acq_rel);
            return;
        }
        impl_->erase(name);
    }
    engine_heap().free(name);
}

void name_release(NameHandle* name) {
    if (!name || name->pinned()) return;
    int32_t c = name->count.load(std::memory_order_relaxed);
    while (c > 1) {
        if (name->count.compare_exchange_weak(c, c - 1, std::memory_order_acq_rel)) return;
    }
    StringPool::instance().release_last(name);
}

uint32_t NameArg::length() const {
    if (handle) return handle->length();
    return text ? static_cast<uint32_t>(std::strlen(text)) : 0;
}

bool NameArg::equals(const NameArg& other) const {
    if (handle && other.handle) return handle == other.handle;
    const char* a = c_str();
    const char* b = other.c_str();
    if (a == b) return true;
    if (!a || !b) return false;
    return std::strcmp(a, b) == 0;
}

int32_t NameArg::hash() const {
    if (handle) return handle->hash;
    return StringPool::string_hash(text ? text : "", length());
}

int name_arg_compare(const NameArg& a, const NameArg& b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a.c_str() ? a.c_str() : "");
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b.c_str() ? b.c_str() : "");
    while (*x && *x == *y) ++x, ++y;
    return static_cast<int>(*x) - static_cast<int>(*y);
}

void name_handle_from_text(const NameArg& arg, NameHandle** out) {
    if (arg.handle) *out = name_add_ref(arg.handle);
    else if (arg.text) *out = StringPool::instance().intern(arg.text);
    else *out = StringPool::instance().empty();
}

bool PathString::append(const char* text, size_t count) {
    size_t room = static_cast<size_t>(capacity - length);
    size_t n = count < room ? count : room;
    std::memcpy(data + length, text, n);
    length += static_cast<int32_t>(n);
    data[length] = 0;
    return n == count;
}

bool PathString::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(data, static_cast<size_t>(capacity) + 1, fmt, args);
    va_end(args);
    if (n < 0) {
        length = 0;
        data[0] = 0;
        return false;
    }
    length = n > capacity ? capacity : n;
    return n <= capacity;
}

namespace {
// '*' matches any run, '?' any one character; greedy with one backtrack point: the last '*' seen
// and where the name stood then.
template <bool Fold>
bool wildcard_match(const char* name, const char* pattern) {
    if (!name || !pattern) return false;
    auto same = [](char p, char n) {
        if constexpr (Fold) {
            auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            return fold(p) == fold(n);
        } else {
            return p == n;
        }
    };
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern && (*pattern == '?' || same(*pattern, *name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}
}  // namespace

bool name_text_matches(const char* name, const char* pattern) { return wildcard_match<true>(name, pattern); }

bool str_equals(const char* a, const char* b) {
    if (!a || !b) return a == b;
    return std::strcmp(a, b) == 0;
}

bool str_match_a(const char* name, const char* pattern) { return wildcard_match<false>(name, pattern); }

bool str_match_b(const char* name, const char* text) {
    if (!name || !text) return false;
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const char* start = name;; ++start) {
        const char* a = start;
        const char* b = text;
        while (*b && *a && fold(*a) == fold(*b)) ++a, ++b;
        if (!*b) return true;
        if (!*start) return false;
    }
}
