#pragma once
// The process-wide registry of tag names: a name map of 16-byte slots {name, tag bit, 4 reserved
// bytes}. Data loaders enter the tags they meet; scripts convert masks to names and back. Tag bits
// outside 0 to 127 are never entered.
#include <cstdint>

#include "game/data/tags/mask128.h"
#include "script/binding/name_hash_map.h"

struct TagSlot {
    NameHandle* name;
    int32_t bit;
    int32_t reserved;
};
static_assert(sizeof(TagSlot) == 16);

struct TagRegistry {
    // The one registry (built on first use).
    static NameHashMap& map();
    // Enters or re-points a tag name; false (nothing entered) for a bit outside 0 to 127 or an
    // empty name.
    static bool add(const NameArg& name, int32_t bit);
    // The slot of a name with its hash by the map's rule; `found` tells whether it is there.
    static int32_t find_slot(int32_t hash, const NameArg& name, bool* found);
    // The tag bit of a registered name, or -1.
    static int32_t bit_of(const NameArg& name);
    // Every entry released (tests and shutdown).
    static void clear();
};
