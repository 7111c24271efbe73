/*
 * Keeps interned names with a 64-bit value and a count in a hash map keyed by a 32-bit integer.
 * Entries come from add, which hashes the text for the key, or from a packed string table that
 * carries its keys ready made; find reads both kinds. A live entry owns one reference to its name,
 * which destroy gives back.
 */
#include "platform/text/name_value_map.h"

#include <cstring>

#include "script/binding/hash.h"

namespace {

NameValueEntry* entry(HeapIntHashMap& map, int32_t i) { return reinterpret_cast<NameValueEntry*>(map.slot(i)); }

int32_t read_i32(const unsigned char* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

void NameValueMap::destroy() {
    // The names are released first, while the slots that point to them still exist.
    for (int32_t i = 0; i < map.capacity(); ++i)
        if (map.is_live(i)) name_release_and_clear(entry(map, i)->name);
    map.release();
}

bool NameValueMap::add(const char* text, uint64_t value) {
    if (!text) text = "";
    const size_t length = std::strlen(text);
    NameHandle* name = StringPool::instance().try_intern(text, static_cast<uint32_t>(length));
    if (!name) return false;
    const int32_t key = static_cast<int32_t>(hash_name32(name->c_str(), name->length()));
    bool found = false;
    bool no_room = false;
    const int32_t i = map.find_or_grow(&key, &found, &no_room);
    if (i < 0) {
        name_release(name);
        return !no_room;
    }
    NameValueEntry* e = entry(map, i);
    if (found) {
        // The count is one byte, so it wraps from 255 to 0.
        e->count = static_cast<uint8_t>(e->count + 1);
        e->value = value;
        // The entry already holds a reference to its name, so the new one is given back.
        name_release(name);
        return true;
    }
    *e = NameValueEntry{key, 1, value, name, 0};
    return true;
}

const void* NameValueMap::add_from_string_table(const void* table) {
    const unsigned char* t = static_cast<const unsigned char*>(table);
    const int32_t count = read_i32(t);
    // {int32 count, int32 capacity, entry pointers}.
    const unsigned char* pointers = t + 8;
    for (int32_t k = 0; k < count; ++k) {
        const unsigned char* e;
        std::memcpy(&e, pointers + static_cast<size_t>(k) * sizeof(void*), sizeof e);
        const int32_t offset = read_i32(e + 4);
        const int32_t index = read_i32(e + 8);
        const unsigned char* block = e + offset;
        const uint32_t n = static_cast<uint32_t>(read_i32(block));
        // The block holds n, then n keys, then n text offsets counted from the block's start. With
        // n = 3 and index = 1, the key is at byte 8 and the text offset at byte 20.
        const int32_t key = read_i32(block + 4 * (static_cast<int64_t>(index) + 1));
        // A key already present keeps its value and count, whichever method added it.
        if (map.find(key) < map.capacity()) continue;
        NameHandle* name;
        if (index < 0) {
            name = StringPool::instance().empty();
        } else {
            const int32_t text_offset = read_i32(block + 4 * (static_cast<int64_t>(n) + index + 1));
            name = StringPool::instance().intern(reinterpret_cast<const char*>(block + text_offset));
        }
        bool found = false;
        const int32_t i = map.find_or_insert(&key, &found);
        if (i < 0) {
            name_release(name);
            continue;
        }
        *entry(map, i) = NameValueEntry{key, 0, ~0ull, name, 0};
    }
    // Returns the address just past the pointer array; a negative count is treated as 0, as in the
    // loop.
    return pointers + static_cast<size_t>(count > 0 ? count : 0) * sizeof(void*);
}

// The result points into the map's own slot, and a missing key gives null.
const NameValueEntry* NameValueMap::find(int32_t key) const {
    const int32_t i = map.find(key);
    return i < map.capacity() ? reinterpret_cast<const NameValueEntry*>(map.slot(i)) : nullptr;
}
