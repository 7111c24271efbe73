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

// Texts are packed into chunks that are never moved or freed while the process runs.
constexpr size_t kChunkSize = 4096;

struct SymbolTables {
    char* chunk = nullptr;
    size_t chunk_used = 0;
    // Open addressing over symbols; 0 marks a free slot (the empty text is found without it).
    uint32_t* slots = nullptr;
    uint32_t* hashes = nullptr;
    uint32_t slot_capacity = 0;  // power of two
};
SymbolTables s_tables;

// The text copied where it stays for the process, or null when its block cannot be had.
const char* store_text(const char* chars, size_t length) {
    const size_t need = length + 1;
    char* block;
    if (need > kChunkSize / 4) {
        block = static_cast<char*>(fw_core_alloc(need));
        if (!block) return nullptr;
    } else {
        if (!s_tables.chunk || s_tables.chunk_used + need > kChunkSize) {
            char* chunk = static_cast<char*>(fw_core_alloc(kChunkSize));
            if (!chunk) return nullptr;
            s_tables.chunk = chunk;
            s_tables.chunk_used = 0;
        }
        block = s_tables.chunk + s_tables.chunk_used;
        s_tables.chunk_used += need;
    }
    std::memcpy(block, chars, length);
    block[length] = 0;
    return block;
}

// False (the list as it was) when the larger list cannot be had.
bool grow_names() {
    const uint32_t capacity = g_fw_symbol_names.capacity ? g_fw_symbol_names.capacity * 2 : 256;
    void* data = fw_core_realloc(g_fw_symbol_names.data, sizeof(const char*) * capacity);
    if (!data) return false;
    g_fw_symbol_names.data = static_cast<const char**>(data);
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

// Called with the lock held. False when a new symbol's room cannot be had: no symbol is made, and
// what was grown on the way (the list, the lookup table) holds every symbol as before. The first
// tables (the empty text's entry, the lookup table) are made by the first call that needs them;
// one that cannot have them is refused the same way, and the next call tries again.
bool intern_locked(const char* chars, size_t length, FwSymbol* out) {
    *out = kFwNoSymbol;
    if (g_fw_symbol_names.count == 0) {
        const char* empty = g_fw_symbol_names.capacity || grow_names() ? store_text("", 0) : nullptr;
        if (!empty) return false;
        g_fw_symbol_names.data[0] = empty;
        g_fw_symbol_names.count = 1;
    }
    if (length == 0) return true;
    const uint32_t hash = hash_bytes32(chars, length);
    if (s_tables.slot_capacity == 0 && !rehash(256)) return false;
    if (const FwSymbol found = find_locked(chars, length, hash)) {
        *out = found;
        return true;
    }
    const FwSymbol symbol = g_fw_symbol_names.count;
    if (g_fw_symbol_names.count == g_fw_symbol_names.capacity && !grow_names()) return false;
    // Keep the table at most half full.
    if ((symbol + 1) * 2 > s_tables.slot_capacity && !rehash(s_tables.slot_capacity * 2)) return false;
    const char* text = store_text(chars, length);
    if (!text) return false;
    g_fw_symbol_names.data[symbol] = text;
    g_fw_symbol_names.count = symbol + 1;
    const uint32_t mask = s_tables.slot_capacity - 1;
    uint32_t at = hash & mask;
    while (s_tables.slots[at]) at = (at + 1) & mask;
    s_tables.slots[at] = symbol;
    s_tables.hashes[at] = hash;
    *out = symbol;
    return true;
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
    return intern_locked(chars ? chars : "", chars ? length : 0, out);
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
    return g_fw_symbol_names.count;
}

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
