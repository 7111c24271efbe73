/*
 * Keeps a fixed open-addressed table from tag name to mask bit, filled with the listed tags when
 * it is first built. Lookups probe from the name's hash; a new name takes the free slot that ends
 * the probe and, through bit_for_name, the current count as its bit. find_or_insert_slot only
 * takes the slot and leaves its name null, so its callers must store the name and bit straight
 * after. The one instance is shared by the whole process.
 */
#include "game/data/tags/tag_registry.h"

#include <cstring>

#include "game/data/tags/tag_number.h"
#include "script/binding/fatal_error.h"

namespace {

constexpr const char* kTagNames[] = {
#define TAG_NAME_TEXT(name, value) #name,
    TAG_NUMBER_LIST(TAG_NAME_TEXT)
#undef TAG_NAME_TEXT
};
static_assert(std::size(kTagNames) == kTagNumberCount);

TagRegistry* build() {
    static TagRegistry registry;
    std::memset(static_cast<void*>(&registry), 0, sizeof registry);
    // The empty name marks a free slot, so it must be in place before the slots are filled and
    // before reserve asks is_live.
    registry.empty_key = name_add_ref(StringPool::instance().empty());
    for (TagSlot& s : registry.slots) s.name = name_add_ref(registry.empty_key);
    registry.slot_size = sizeof(TagSlot);
    registry.reserve(TagRegistry::kLimit);
    return &registry;
}

// Built before main; the first caller builds it earlier still.
const TagRegistry& s_built_at_start_up = TagRegistry::instance();

}  // namespace

// The names go in through r, since bit_for_name would call instance again while its static is
// still being initialised.
TagRegistry& TagRegistry::instance() {
    static TagRegistry* registry = [] {
        TagRegistry* r = build();
        // Under the one name of the instance, so that the 75 names go in before anything else.
        for (const char* name : kTagNames) {
            bool existed = false;
            const int32_t s = r->find_or_insert_slot(name, &existed);
            name_handle_from_text(name, &r->slots[s].name);
            // The insert has already raised count, so the first name gets 1 - 1 = 0.
            r->slots[s].bit = r->count - 1;
        }
        return r;
    }();
    return *registry;
}

int32_t TagRegistry::find_or_insert_slot(const NameArg& name, bool* existed) {
    const int32_t hash = name.hash();
    int32_t s = find(hash, name, existed);
    if (*existed) return s;
    if (count >= limit) {
        if (grow_step == 0) fatal_error("tag registry: the fixed-size registry is full");
        reserve(grow_step < 0 ? (limit * 2 > 0 ? limit * 2 : 1) : limit + grow_step);
    }
    // Probes again, because reserve may have changed the capacity and with it the slot.
    s = find(hash, name, existed);
    if (s < 0 || is_live(s)) fatal_error("tag registry: no free slot left");  // no free slot left on the probe
    ++count;
    name_release(slots[s].name);
    slots[s].name = nullptr;
    slots[s].bit = 0;
    return s;
}

void TagRegistry::reserve(int32_t n) {
    if (n <= 0) {
        limit = n;
        return;
    }
    // Keeps the table at most three quarters full, with at least one free slot to end a probe: 75
    // names give 7500 / 75 = 100 slots, 76 would give 101.
    int32_t slots_for = n * 100 / 75 > n + 1 ? n * 100 / 75 : n + 1;
    if (slots_for > kSlots) fatal_error("tag registry: more tags asked for than its inline slots hold");  // the inline array is all the room there is
    TagSlot held[kSlots];
    int32_t held_count = 0;
    for (int32_t i = 0; i < capacity; ++i) {
        if (!is_live(i)) continue;
        // A name's slot depends on the capacity, so live entries are lifted out and then entered
        // again under the new one. held takes over each name's reference, and the slot gets one on
        // the empty name.
        held[held_count++] = slots[i];
        slots[i].name = name_add_ref(empty_key);
    }
    capacity = slots_for;
    limit = n;
    for (int32_t k = 0; k < held_count; ++k) {
        bool found = false;
        const int32_t s = find(held[k].name->hash, NameArg(held[k].name), &found);
        name_release(slots[s].name);
        slots[s] = held[k];
    }
}

void TagRegistry::clear_slots() {
    for (int32_t i = 0; i < kSlots; ++i) {
        if (slots[i].name && is_live(i)) {
            name_release(slots[i].name);
            slots[i].name = name_add_ref(empty_key);
        }
        slots[i].bit = 0;
    }
    // The next new name gets bit 0 again, so register_tag_names has to run first to restore the
    // listed numbers.
    count = 0;
}

int32_t TagRegistry::bit_for_name(const NameArg& name) {
    TagRegistry& r = instance();
    bool found = false;
    const int32_t s0 = r.find(name.hash(), name, &found);
    if (found) return r.slots[s0].bit;
    const int32_t bit = r.count;
    bool existed = false;
    const int32_t s = r.find_or_insert_slot(name, &existed);
    if (!existed) name_handle_from_text(name, &r.slots[s].name);
    r.slots[s].bit = bit;
    return bit;
}

bool TagRegistry::add(const NameArg& name, int32_t bit) {
    // The empty name is the free-slot marker and so cannot be a key.
    if (bit < 0 || bit >= 128 || name.equals(NameArg(instance().empty_key))) return false;
    TagRegistry& r = instance();
    bool existed = false;
    const int32_t s = r.find_or_insert_slot(name, &existed);
    if (!existed) name_handle_from_text(name, &r.slots[s].name);
    r.slots[s].bit = bit;
    return true;
}

int32_t TagRegistry::bit_of(const NameArg& name) {
    TagRegistry& r = instance();
    bool found = false;
    const int32_t s = r.find(name.hash(), name, &found);
    return found && s >= 0 ? r.slots[s].bit : -1;
}

void TagRegistry::clear() { instance().clear_slots(); }

void TagRegistry::register_tag_names() {
    for (const char* name : kTagNames) bit_for_name(name);
}
