#include "objects/core/fw_symbol.h"

#include <cstring>
#include <new>

#include "host/thread/thread_hold.h"
#include "objects/core/fw_memory.h"
#include "script/binding/hash.h"

// Taken where the thread cannot be held (thread_hold.h): the framework's stop, which a run ended
// without the script still runs, releases symbols.
std::mutex g_fw_symbol_lock;
constinit FwSymbolNames g_fw_symbol_names{nullptr, 0, 0};

namespace {

// Made texts are packed into chunks that are never moved or freed while the process runs; a held
// text has a block of its own, freed with its last release.
constexpr size_t kChunkSize = 4096;

// What each number's entry of `SymbolTables::refs` says of it: a made symbol, a held one's count
// (1 up to kMostCount), or a free number with the next free one in its low bits (kNoFree ends the
// list). A count that would pass kMostCount makes the symbol made: it is kept rather than wrapped.
constexpr uint32_t kMade = 0xFFFFFFFFu;
constexpr uint32_t kFreeBit = 0x80000000u;
constexpr uint32_t kNoFree = 0x7FFFFFFFu;
constexpr uint32_t kMostCount = 0x7FFFFFFEu;
// Numbers stay below kNoFree, so that every one can be linked as free.
constexpr uint32_t kMostNumbers = kNoFree;

struct SymbolTables {
    char* chunk = nullptr;
    size_t chunk_used = 0;
    // Parallel to g_fw_symbol_names.data, with the same capacity.
    uint32_t* refs = nullptr;
    uint32_t free_head = kNoFree;
    uint32_t live = 0;  // numbers in use, the empty text's included
    // Open addressing over symbols; 0 marks a free slot (the empty text is found without it).
    uint32_t* slots = nullptr;
    uint32_t* hashes = nullptr;
    uint32_t slot_capacity = 0;  // power of two
};
constinit SymbolTables s_tables;

const char* store_block(const char* chars, size_t length) {
    char* block = static_cast<char*>(fw_core_alloc(length + 1));
    if (!block) return nullptr;
    std::memcpy(block, chars, length);
    block[length] = 0;
    return block;
}

// A made text copied where it stays for the process, or null when its block cannot be had.
const char* store_text(const char* chars, size_t length) {
    const size_t need = length + 1;
    if (need > kChunkSize / 4) return store_block(chars, length);
    if (!s_tables.chunk || s_tables.chunk_used + need > kChunkSize) {
        char* chunk = static_cast<char*>(fw_core_alloc(kChunkSize));
        if (!chunk) return nullptr;
        s_tables.chunk = chunk;
        s_tables.chunk_used = 0;
    }
    char* block = s_tables.chunk + s_tables.chunk_used;
    s_tables.chunk_used += need;
    std::memcpy(block, chars, length);
    block[length] = 0;
    return block;
}

// False (the lists as they were, the texts' list perhaps in a larger block) when the larger lists
// cannot be had.
bool grow_names() {
    const uint32_t capacity = g_fw_symbol_names.capacity ? g_fw_symbol_names.capacity * 2 : 256;
    void* data = fw_core_realloc(g_fw_symbol_names.data, sizeof(const char*) * capacity);
    if (!data) return false;
    g_fw_symbol_names.data = static_cast<const char**>(data);
    void* refs = fw_core_realloc(s_tables.refs, sizeof(uint32_t) * capacity);
    if (!refs) return false;
    s_tables.refs = static_cast<uint32_t*>(refs);
    g_fw_symbol_names.capacity = capacity;
    return true;
}

// False (the lookup table as it was) when the larger table cannot be had.
bool rehash(uint32_t capacity) {
    uint32_t* slots = static_cast<uint32_t*>(fw_core_alloc(sizeof(uint32_t) * capacity));
    uint32_t* hashes = static_cast<uint32_t*>(fw_core_alloc(sizeof(uint32_t) * capacity));
    if (!slots || !hashes) {
        fw_mem_free(slots);
        fw_mem_free(hashes);
        return false;
    }
    std::memset(slots, 0, sizeof(uint32_t) * capacity);
    for (uint32_t i = 0; i < s_tables.slot_capacity; ++i) {
        const uint32_t symbol = s_tables.slots[i];
        if (!symbol) continue;
        uint32_t at = s_tables.hashes[i] & (capacity - 1);
        while (slots[at]) at = (at + 1) & (capacity - 1);
        slots[at] = symbol;
        hashes[at] = s_tables.hashes[i];
    }
    fw_mem_free(s_tables.slots);
    fw_mem_free(s_tables.hashes);
    s_tables.slots = slots;
    s_tables.hashes = hashes;
    s_tables.slot_capacity = capacity;
    return true;
}

// Called with the lock held; 0 when the text has no symbol.
FwSymbol find_locked(const char* chars, size_t length, uint32_t hash) {
    if (s_tables.slot_capacity == 0) return kFwNoSymbol;
    const uint32_t mask = s_tables.slot_capacity - 1;
    for (uint32_t at = hash & mask;; at = (at + 1) & mask) {
        const uint32_t symbol = s_tables.slots[at];
        if (!symbol) return kFwNoSymbol;
        if (s_tables.hashes[at] == hash) {
            const char* text = g_fw_symbol_names.data[symbol];
            if (std::strncmp(text, chars, length) == 0 && text[length] == 0) return symbol;
        }
    }
}

// Called with the lock held: takes the symbol's slot out of the lookup table, moving the entries
// after it in its run back to where a lookup meets them first (no marks are left behind).
void unlink_locked(FwSymbol symbol, uint32_t hash) {
    const uint32_t mask = s_tables.slot_capacity - 1;
    uint32_t hole = hash & mask;
    while (s_tables.slots[hole] != symbol) hole = (hole + 1) & mask;
    for (uint32_t at = (hole + 1) & mask; s_tables.slots[at]; at = (at + 1) & mask) {
        const uint32_t home = s_tables.hashes[at] & mask;
        // The entry may fill the hole when the hole lies on its way from its home slot.
        if (((at - home) & mask) >= ((at - hole) & mask)) {
            s_tables.slots[hole] = s_tables.slots[at];
            s_tables.hashes[hole] = s_tables.hashes[at];
            hole = at;
        }
    }
    s_tables.slots[hole] = 0;
}

// Called with the lock held: one count more of a held symbol; none for a made one.
void count_locked(FwSymbol symbol) {
    uint32_t& refs = s_tables.refs[symbol];
    if (refs == kMade) return;
    refs = refs < kMostCount ? refs + 1 : kMade;
}

// Called with the lock held. False when a new symbol's room cannot be had: no symbol is made, and
// what was grown on the way (the lists, the lookup table) holds every symbol as before. The first
// tables (the empty text's entry, the lookup table) are made by the first call that needs them;
// one that cannot have them is refused the same way, and the next call tries again. `held` makes
// a new symbol held with one count (an existing one counted once more), else made (an existing
// held one made).
bool intern_locked(const char* chars, size_t length, bool held, FwSymbol* out) {
    *out = kFwNoSymbol;
    if (g_fw_symbol_names.count == 0) {
        const char* empty = g_fw_symbol_names.capacity || grow_names() ? store_text("", 0) : nullptr;
        if (!empty) return false;
        g_fw_symbol_names.data[0] = empty;
        s_tables.refs[0] = kMade;
        g_fw_symbol_names.count = 1;
        s_tables.live = 1;
    }
    if (length == 0) return true;
    const uint32_t hash = hash_bytes32(chars, length);
    if (s_tables.slot_capacity == 0 && !rehash(256)) return false;
    if (const FwSymbol found = find_locked(chars, length, hash)) {
        if (held) count_locked(found);
        else s_tables.refs[found] = kMade;
        *out = found;
        return true;
    }
    const bool reused = s_tables.free_head != kNoFree;
    const FwSymbol symbol = reused ? s_tables.free_head : g_fw_symbol_names.count;
    if (!reused && symbol >= kMostNumbers) return false;
    if (!reused && g_fw_symbol_names.count == g_fw_symbol_names.capacity && !grow_names()) return false;
    // Keep the table at most half full.
    if ((s_tables.live + 1) * 2 > s_tables.slot_capacity && !rehash(s_tables.slot_capacity * 2)) return false;
    const char* text = held ? store_block(chars, length) : store_text(chars, length);
    if (!text) return false;
    if (reused) s_tables.free_head = s_tables.refs[symbol] & ~kFreeBit;
    else g_fw_symbol_names.count = symbol + 1;
    g_fw_symbol_names.data[symbol] = text;
    s_tables.refs[symbol] = held ? 1 : kMade;
    ++s_tables.live;
    const uint32_t mask = s_tables.slot_capacity - 1;
    uint32_t at = hash & mask;
    while (s_tables.slots[at]) at = (at + 1) & mask;
    s_tables.slots[at] = symbol;
    s_tables.hashes[at] = hash;
    *out = symbol;
    return true;
}

// Called with the lock held: one count less; the last gives the text back and the number to the
// free list.
void release_locked(FwSymbol symbol) {
    if (symbol >= g_fw_symbol_names.count) return;
    uint32_t& refs = s_tables.refs[symbol];
    if (refs == kMade || (refs & kFreeBit) || --refs) return;
    const char* text = g_fw_symbol_names.data[symbol];
    unlink_locked(symbol, hash_bytes32(text, std::strlen(text)));
    fw_mem_free(const_cast<char*>(text));
    g_fw_symbol_names.data[symbol] = g_fw_symbol_names.data[kFwNoSymbol];
    refs = kFreeBit | s_tables.free_head;
    s_tables.free_head = symbol;
    --s_tables.live;
}

}  // namespace

FwSymbol fw_symbol_from_chars(const char* chars, size_t length) {
    FwSymbol symbol = kFwNoSymbol;
    // As every other allocation that cannot be had: the caller's (a script error in a bound call,
    // a report in a service's start or frame step).
    if (!fw_symbol_try_from_chars(chars, length, &symbol)) throw std::bad_alloc();
    return symbol;
}

bool fw_symbol_try_from_chars(const char* chars, size_t length, FwSymbol* out) {
    HeldOffLock guard(g_fw_symbol_lock);
    return intern_locked(chars ? chars : "", chars ? length : 0, false, out);
}

bool fw_symbol_hold_chars(const char* chars, size_t length, FwSymbol* out) {
    HeldOffLock guard(g_fw_symbol_lock);
    return intern_locked(chars ? chars : "", chars ? length : 0, true, out);
}

void fw_symbol_retain(FwSymbol symbol) {
    if (symbol == kFwNoSymbol) return;
    HeldOffLock guard(g_fw_symbol_lock);
    if (symbol < g_fw_symbol_names.count && !(s_tables.refs[symbol] & kFreeBit)) count_locked(symbol);
}

void fw_symbol_release(FwSymbol symbol) {
    if (symbol == kFwNoSymbol) return;
    HeldOffLock guard(g_fw_symbol_lock);
    release_locked(symbol);
}

FwSymbol fw_symbol_from_name(const char* text) { return fw_symbol_from_chars(text, text ? std::strlen(text) : 0); }
FwSymbol fw_symbol_from_buffer(const char* buffer) { return fw_symbol_from_name(buffer); }

FwSymbol fw_symbol_lookup(const char* text) {
    if (!text || !*text) return kFwNoSymbol;
    const size_t length = std::strlen(text);
    HeldOffLock guard(g_fw_symbol_lock);
    return find_locked(text, length, hash_bytes32(text, length));
}

const char* fw_symbol_text(FwSymbol symbol) {
    HeldOffLock guard(g_fw_symbol_lock);
    return g_fw_symbol_names[symbol];
}

uint32_t fw_symbol_count() {
    HeldOffLock guard(g_fw_symbol_lock);
    return s_tables.live;
}

bool FwHeldSymbol::assign(const char* chars, size_t length) {
    FwSymbol symbol = kFwNoSymbol;
    if (!fw_symbol_hold_chars(chars, length, &symbol)) return false;
    fw_symbol_release(symbol_);
    symbol_ = symbol;
    return true;
}

bool FwHeldSymbol::assign(const char* text) { return assign(text, text ? std::strlen(text) : 0); }

namespace {
// Appends `text` to buffer[length..], cut to the room left below `kFwComposedNameCapacity`.
size_t append_cut(char* buffer, size_t length, const char* text) {
    if (!text) return length;
    const size_t room = kFwComposedNameCapacity - length;
    size_t n = std::strlen(text);
    if (n > room) n = room;
    std::memcpy(buffer + length, text, n);
    buffer[length + n] = 0;
    return length + n;
}
}  // namespace

FwSymbol* fw_symbol_of_composed_name(FwSymbol* out, const char* prefix, const char* inner) {
    char buffer[kFwComposedNameCapacity + 1];
    buffer[0] = 0;
    size_t length = append_cut(buffer, 0, prefix);
    length = append_cut(buffer, length, inner);
    if (length < kFwComposedNameCapacity) {
        buffer[length] = kFwComposedClose;
        buffer[length + 1] = 0;
    }
    *out = fw_symbol_from_buffer(buffer);
    return out;
}

FwSymbol* fw_symbol_of_suffixed_name(FwSymbol* out, const char* text) {
    char buffer[kFwComposedNameCapacity + 1];
    buffer[0] = 0;
    size_t length = append_cut(buffer, 0, text);
    append_cut(buffer, length, kFwSuffixText);
    *out = fw_symbol_from_buffer(buffer);
    return out;
}
