#pragma once
// The process-wide registry of tag names: name -> bit of a Mask128. Bits are handed out in the
// order of first registration. The registry is built on first use and registers the 75 tag names
// (TAG_NUMBER_LIST) in their fixed order right away, so that bit n is tag number n whatever is
// looked up or registered first. One global of 100 inline slots {name, bit}, never on the heap,
// limit 75 and grow step 0: a 76th distinct name ends the process.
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
    static constexpr int32_t kSlots = 100;
    static constexpr int32_t kLimit = 75;

    TagSlot slots[kSlots];
    NameHandle* empty_key;  // the pool's empty name, a reference held
    int32_t capacity;
    int32_t limit;
    int32_t count;
    int32_t grow_step;
    int32_t slot_size;

    // The one registry, its 75 tag names registered.
    static TagRegistry& instance();
    static TagRegistry& map() { return instance(); }

    unsigned char* slot(int32_t i) const {
        return reinterpret_cast<unsigned char*>(const_cast<TagSlot*>(&slots[i]));
    }
    bool is_live(int32_t i) const { return !NameHashMap::is_empty_key_b(empty_key, slots[i].name); }
    // Probes from hash mod capacity over at most capacity slots: the key's slot (found) or the
    // empty slot that ends the probe; -1 without slots.
    int32_t find(int32_t hash, const NameArg& name, bool* found) const {
        return NameHashMap::find_slot_b(slots, empty_key, capacity, slot_size, hash, name, found);
    }
    // The name's slot, taken (count + 1, the name not yet stored) when absent; a full registry
    // with grow step 0 is fatal.
    int32_t find_or_insert_slot(const NameArg& name, bool* existed);
    // Room for n names within the 100 inline slots; held names are entered again.
    void reserve(int32_t n);
    // Every name released, every slot empty, count 0.
    void clear_slots();

    // The bit of a name, registering it with the next bit when new.
    static int32_t bit_for_name(const NameArg& name);
    // Enters a name with a chosen bit (or re-points it); false for a bit outside 0 to 127 or the
    // empty name.
    static bool add(const NameArg& name, int32_t bit);
    static int32_t find_slot(int32_t hash, const NameArg& name, bool* found) {
        return instance().find(hash, name, found);
    }
    // The bit of a registered name, or -1.
    static int32_t bit_of(const NameArg& name);
    // Every name released (tests); register_tag_names enters the 75 tag names again in order.
    static void clear();
    static void register_tag_names();
};
static_assert(sizeof(TagRegistry) == 1600 + 8 + 20 + 4);

// 1 when bit 19 is set; else 0 when bit 18 is set; else 2 when bit 20 is set; else 0.
inline int32_t mask_pick_group(const Mask128& mask) {
    if (mask.test_bit(19)) return 1;
    if (mask.test_bit(18)) return 0;
    if (mask.test_bit(20)) return 2;
    return 0;
}
