/*
 * Stores an appearance as a short tag plus a packed byte payload of keyed entries, each holding a
 * float or a name. An entry is a key length byte, the key, a kind byte, then four float bytes or a
 * length byte and the name's characters. The writer appends entries at the end, and the readers
 * walk them from the start, since there is no index. Lengths are clamped to the capacity constant
 * before payload bytes are read. A text needs init before its first append, because appending
 * starts at the stored length.
 */
#include "anim/appearance/appearance_text.h"

#include <cstring>

void AppearanceText::init() {
    // Clears the object as raw bytes, so the type must stay plain data. The capacity field is set
    // here and copy_from leaves it alone.
    std::memset(this, 0, sizeof(*this));
    capacity = kAppearanceTextCapacity;
}

bool AppearanceText::set_tag(const char* text) {
    if (!text) return false;
    const size_t n = std::strlen(text);
    // Rejected before the old tag is touched, so a failed call changes nothing.
    if (n > static_cast<size_t>(kAppearanceTagLength)) return false;
    std::memset(tag, 0, sizeof(tag));
    std::memcpy(tag, text, n);
    return true;
}

bool AppearanceText::equals(const AppearanceText& other) const {
    // Stops at the terminator, so bytes behind it don't count. The payload is compared bytewise,
    // so the same entries in another order are unequal.
    if (std::strncmp(tag, other.tag, sizeof(tag)) != 0) return false;
    // The lengths count too: a text that only adds entries after the same leading bytes is a
    // change, and an appearance handed it must rebuild.
    const int32_t n = length < 0 ? 0 : (length > kAppearanceTextCapacity ? kAppearanceTextCapacity : length);
    const int32_t m = other.length < 0 ? 0 : (other.length > kAppearanceTextCapacity ? kAppearanceTextCapacity : other.length);
    return n == m && (n == 0 || std::memcmp(bytes, other.bytes, static_cast<size_t>(n)) == 0);
}

void AppearanceText::copy_from(const AppearanceText& other) {
    if (&other == this) return;
    std::memcpy(tag, other.tag, sizeof(tag));
    tag[7] = 0;
    int32_t n = other.length;
    if (n < 0) n = 0;
    if (n > kAppearanceTextCapacity) n = kAppearanceTextCapacity;
    length = n;
    // Bytes past the new length keep their old contents; readers stop at the length.
    if (n > 0) std::memcpy(bytes, other.bytes, static_cast<size_t>(n));
}

namespace {

struct PayloadEntry {
    const uint8_t* value;  // after the kind byte
    uint8_t kind;
    uint32_t value_size;
};

// The entry under the key, checked against the payload length; false when absent or malformed.
bool find_entry(const AppearanceText& text, const char* key, PayloadEntry* out) {
    if (!key) return false;
    const size_t key_length = std::strlen(key);
    int32_t end = text.length;
    if (end < 0) return false;
    if (end > kAppearanceTextCapacity) end = kAppearanceTextCapacity;
    const uint32_t limit = static_cast<uint32_t>(end);
    uint32_t p = 0;
    bool found = false;
    while (p < limit) {
        const uint32_t k = text.bytes[p];
        // Ensures the kind byte lies inside the payload. A broken entry ends the walk, but a match
        // found earlier still stands.
        if (k == 0 || p + 1 + k + 1 > limit) return found;
        const uint8_t* entry_key = text.bytes + p + 1;
        const uint8_t kind = text.bytes[p + 1 + k];
        const uint32_t v = p + 2 + k;
        uint32_t size;
        if (kind == kAppearanceFloat) {
            size = 4;
        } else if (kind == kAppearanceName) {
            if (v >= limit) return found;
            size = 1u + text.bytes[v];
        } else {
            return found;
        }
        if (v + size > limit) return found;
        if (k == key_length && std::memcmp(entry_key, key, k) == 0) {
            // the last entry of a key wins, as a writer appending a new value expects
            *out = PayloadEntry{text.bytes + v, kind, size};
            found = true;
        }
        // With key "hat" and a float at 0, the kind is at 4, the value at 5 and the next entry at
        // 9.
        p = v + size;
    }
    return found;
}

}  // namespace

// Returns -1 for an absent key, 1 for a name, even an empty one, and for a float whether it is
// non-zero.
int32_t appearance_text_test_key(const AppearanceText& text, const char* key) {
    PayloadEntry e;
    if (!find_entry(text, key, &e)) return -1;
    if (e.kind == kAppearanceName) return 1;
    float f;
    std::memcpy(&f, e.value, 4);
    return f != 0.0f ? 1 : 0;
}

float appearance_text_read_float(const AppearanceText& text, const char* key, float fallback) {
    PayloadEntry e;
    // Only the last entry of the key counts: if that is a name, the fallback is returned even when
    // an earlier float exists.
    if (!find_entry(text, key, &e) || e.kind != kAppearanceFloat) return fallback;
    float f;
    std::memcpy(&f, e.value, 4);
    return f;
}

NameHandle* appearance_text_read_name(const AppearanceText& text, const char* key) {
    PayloadEntry e;
    if (!find_entry(text, key, &e) || e.kind != kAppearanceName || e.value[0] == 0)
        return name_add_ref(StringPool::instance().empty());
    return StringPool::instance().intern(reinterpret_cast<const char*>(e.value + 1), e.value[0]);
}

void appearance_text_synchronise(AppearanceText& visible, const AppearanceText& applied) {
    visible.copy_from(applied);
}

namespace {

bool append_entry(AppearanceText& t, const char* key, uint8_t kind, const void* value, uint32_t size,
                  int32_t name_length) {
    if (!key) return false;
    const size_t k = std::strlen(key);
    // A zero length byte would stop every later walk, and the length must fit one byte.
    if (k == 0 || k > 255) return false;
    const int32_t start = t.length < 0 ? 0 : t.length;
    // Summed in 64 bits so a huge length can't wrap. "hat" with a float needs 2 + 3 + 4 = 9 bytes;
    // a name adds its length byte.
    const int64_t need = static_cast<int64_t>(start) + 2 + static_cast<int64_t>(k) + (name_length >= 0 ? 1 : 0) + size;
    if (need > kAppearanceTextCapacity) return false;
    uint8_t* p = t.bytes + start;
    *p++ = static_cast<uint8_t>(k);
    std::memcpy(p, key, k);
    p += k;
    *p++ = kind;
    if (name_length >= 0) *p++ = static_cast<uint8_t>(name_length);
    if (size > 0) std::memcpy(p, value, size);
    t.length = static_cast<int32_t>(need);
    return true;
}

}  // namespace

bool AppearanceTextWriter::add_float(const char* key, float value) {
    return append_entry(text, key, kAppearanceFloat, &value, 4, -1);
}

bool AppearanceTextWriter::add_name(const char* key, const char* name) {
    if (!name) return false;
    const size_t n = std::strlen(name);
    if (n > 255) return false;
    return append_entry(text, key, kAppearanceName, name, static_cast<uint32_t>(n), static_cast<int32_t>(n));
}

// Judges each entry by key alone, so duplicates are each tested, and kept ones stay in order. The
// key passed to keep has no terminator. A malformed entry drops itself and everything after it.
void appearance_text_filter(const AppearanceText& in, bool (*keep)(const uint8_t*, uint32_t, const void*),
                            const void* context, AppearanceText* out) {
    AppearanceText result;
    result.init();
    std::memcpy(result.tag, in.tag, sizeof(result.tag));
    result.tag[7] = 0;
    int32_t end = in.length < 0 ? 0 : (in.length > kAppearanceTextCapacity ? kAppearanceTextCapacity : in.length);
    const uint32_t limit = static_cast<uint32_t>(end);
    uint32_t p = 0;
    while (p < limit) {
        const uint32_t k = in.bytes[p];
        if (k == 0 || p + 1 + k + 1 > limit) break;
        const uint8_t kind = in.bytes[p + 1 + k];
        const uint32_t v = p + 2 + k;
        uint32_t size;
        if (kind == kAppearanceFloat) {
            size = 4;
        } else if (kind == kAppearanceName) {
            if (v >= limit) break;
            size = 1u + in.bytes[v];
        } else {
            break;
        }
        if (v + size > limit) break;
        const uint32_t entry = v + size - p;
        if (keep(in.bytes + p + 1, k, context)) {
            std::memcpy(result.bytes + result.length, in.bytes + p, entry);
            result.length += static_cast<int32_t>(entry);
        }
        p = v + size;
    }
    // Building in a local first lets out be the same object as in.
    out->copy_from(result);
}
