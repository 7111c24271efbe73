/*
 * Keeps named flags and numbers in a fixed table that is searched from the start by key hash. The
 * setters share entry_for, which finds or claims a slot, and the readers all go through
 * context_get_number, which also checks the type. The side and entity readers then narrow a stored
 * number to a small range.
 */
#include "game/types/services/match_context.h"

#include "script/binding/hash.h"

namespace {

// The type test matters because a free slot is zeroed, so its key would match a name that hashes
// to 0.
MatchContext::Entry* find_entry(MatchContext* c, uint32_t key) {
    for (MatchContext::Entry& e : c->entries)
        if (e.type != 0 && e.key == key) return &e;
    return nullptr;
}

MatchContext::Entry* entry_for(MatchContext* c, const char* key, uint8_t type) {
    const uint32_t h = hash_name32(key);
    MatchContext::Entry* e = find_entry(c, h);
    // A key has one slot whatever its type: setting a number over a flag replaces the flag and
    // leaves count alone. Only a newly claimed slot raises count.
    if (!e) {
        for (MatchContext::Entry& f : c->entries)
            if (f.type == 0) {
                e = &f;
                ++c->count;
                break;
            }
        if (!e) return nullptr;
    }
    std::memset(e, 0, sizeof *e);
    e->key = h;
    e->type = type;
    return e;
}

}  // namespace

bool MatchContext::set_flag(const char* key, bool value) {
    Entry* e = entry_for(this, key, kContextFlag);
    if (!e) return false;
    e->flag = value ? 1 : 0;
    return true;
}

bool MatchContext::set_number(const char* key, double value) {
    Entry* e = entry_for(this, key, kContextNumber);
    if (!e) return false;
    std::memcpy(e->number, &value, sizeof value);
    return true;
}

bool MatchContext::remove(const char* key) {
    Entry* e = find_entry(this, hash_name32(key));
    if (!e) return false;
    // Zeroing sets type to 0, which frees the slot. Later entries do not move up, so searches must
    // cover the whole array.
    std::memset(e, 0, sizeof *e);
    --count;
    return true;
}

const void* context_get_number(const MatchContext* context, const char* key, int32_t type) {
    if (!context || !key) return nullptr;
    const MatchContext::Entry* e = find_entry(const_cast<MatchContext*>(context), hash_name32(key));
    if (!e || e->type != type) return nullptr;
    return type == kContextFlag ? static_cast<const void*>(&e->flag) : static_cast<const void*>(e->number);
}

bool context_flag(const MatchContext* context, const char* key) {
    const void* p = context_get_number(context, key, kContextFlag);
    return p && *static_cast<const uint8_t*>(p) != 0;
}

bool context_number(const MatchContext* context, const char* key, double* out) {
    const void* p = context_get_number(context, key, kContextNumber);
    if (!p) return false;
    std::memcpy(out, p, sizeof *out);
    return true;
}

int32_t context_side(const MatchContext* context, const char* key) {
    double v;
    if (!context_number(context, key, &v)) return 0;
    // NaN fails both comparisons and is refused too; converting it or an out-of-range double to
    // int32_t would be undefined.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
    const int32_t s = static_cast<int32_t>(v);
    return s == 1 || s == 2 ? s : 0;
}

uint8_t context_entity(const MatchContext* context, const char* key) {
    double v;
    if (!context_number(context, key, &v)) return 128;
    if (!(v > -2147483648.0 && v < 2147483648.0)) return 128;
    const int32_t i = static_cast<int32_t>(v);
    // Truncation comes first: -0.5 gives entity 0, -1 gives 128, and 300 gives 44.
    return i < 0 ? 128 : static_cast<uint8_t>(i & 0xFF);
}
