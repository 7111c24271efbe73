/*
 * Ranks the entities of each of two sides into four lists, one per criterion, and exposes those
 * lists to scripts. The kernel rebuilds its output on each run: it finds an entity's best item per
 * criterion, appends one reference for it, and sorts the lists with slot_order once the side is
 * complete. The script half registers the references as plain values and the lists as objects
 * whose four properties convert a native list into a Lua table.
 */
#include "game/types/slot_lists.h"

#include <cstring>

#include "game/state/jobs/job_record.h"
#include "game/types/event_ring.h"
#include "script/binding/arena.h"
#include "script/binding/hash.h"
#include "script/binding/member_kinds.h"
#include "vector/value_pair.h"

LuaBoundClass g_entity_slot_ref_class;
LuaBoundClass g_entity_slot_lists_class;
LuaBoundClass g_entity_value_ref_class;
LuaBoundClass g_entity_value_lists_class;

// Items 7, -1 and 3 come out as 3, 7, -1. Distance decides only between references to the same
// item: item 3 at distance 1.5 goes before item 3 at 2.0.
bool slot_order(const EntitySlotRef& a, const EntitySlotRef& b) {
    if (a.item != b.item) {
        if (a.item < 0) return false;
        if (b.item < 0) return true;
        return a.item < b.item;
    }
    return a.distance < b.distance;
}

namespace {

// Negative: a before b; 0: equal; positive: b before a.
int compare_refs(const void* a, const void* b, void*) {
    const auto& x = *static_cast<const EntitySlotRef*>(a);
    const auto& y = *static_cast<const EntitySlotRef*>(b);
    // Asking slot_order in both directions keeps a single definition of the order; zero comes back
    // only when neither reference goes first.
    if (slot_order(x, y)) return -1;
    if (slot_order(y, x)) return 1;
    return 0;
}
void swap_refs(void* a, void* b, size_t size, void*) {
    // The temporary holds one reference, so size must not exceed 20 bytes; the kernel starts the
    // sort with exactly that element size.
    EntitySlotRef t;
    std::memcpy(&t, a, size);
    std::memcpy(a, b, size);
    std::memcpy(b, &t, size);
}
const SortSwap kSwap{swap_refs};

}  // namespace

void slot_rank_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], 16);
    check_side_pair<EntityList>(in[1]);
    check_table(in[2]);
    check_table(in[3]);
    check_side_pair<EntitySlotLists4>(in[4]);
    check_side_pair<EntitySlotLists4>(out[0]);
    const auto* values = static_cast<const ComponentTable*>(in[2].data);
    const auto* sets = static_cast<const ComponentTable*>(in[3].data);
    // The elements are cast to fixed struct types further down, so a table with another stride
    // would have its bytes read as the wrong fields. A null table skips the stride test.
    if (values && values->stride != static_cast<int32_t>(sizeof(FloatListPair80))) fatal_error("slot lists: the value table's stride is wrong");
    if (sets && sets->stride != static_cast<int32_t>(sizeof(SegmentSet))) fatal_error("slot lists: the segment set table's stride is wrong");
    kernel_copy_output(in[4], out[0]);
    auto* result = out[0].as<SideSlotLists>();
    const auto* sides = in[1].as<const SidePair<EntityList>>();
    if (!result) return;

    for (int32_t side = 0; side < 2; ++side) {
        EntitySlotLists4& lists = result->elements[side];
        // Clearing comes before the null test on the entity lists, so a missing input 1 gives
        // empty lists rather than the previous ones just copied from input 4.
        lists.clear();
        if (!sides) continue;
        const EntityList& list = sides->elements[side];
        for (int32_t k = 0; k < list.size(); ++k) {
            const EntityIndex d = list.entities[k];
            const auto* s = static_cast<const SegmentSet*>(table_element(in[3], d));
            const auto* f = static_cast<const FloatListPair80*>(table_element(in[2], d));
            // An entity that lacks an element in either table is left out of all four lists.
            if (!s || !f) continue;
            // Criterion j takes its ranges from segment list 2 + j and its value from the j-th
            // float counted from x: criterion 2 uses lists[4] and the third float of each item.
            for (int32_t j = 0; j < 4; ++j) {
                // Starting from the cap means a value must be strictly below it to count; an
                // entity with no such value gets no reference for this criterion.
                float best = event_ring_constants::kDelayCap;
                bool found = false;
                EntitySlotRef ref{d, 0.0f, 0.0f, -1, -1};
                const PairList5& ranges = s->lists[2 + j];
                for (int32_t r = 0; r < ranges.size(); ++r) {
                    const IndexPair range = ranges.items[r];
                    // Only items inside the list's 80 are read, whatever the range holds.
                    const int32_t from = range.first < 0 ? 0 : range.first;
                    // A range of -3 to 85 reads items 0 to 79, and one whose start lies after its
                    // end reads none.
                    const int32_t to = range.last > 79 ? 79 : range.last;
                    for (int32_t n = from; n <= to; ++n) {
                        const float v = (&s->items.items[n].x)[j];
                        // The strict comparison keeps the first of equal values: 4.0, 2.5 and 2.5
                        // at items 10, 11 and 12 select item 11. The minimum runs across all the
                        // ranges of the criterion, not per range.
                        if (v < best) {
                            best = v;
                            found = true;
                            ref.distance = v;
                            ref.item = n;
                            // Stores the end of the winning range unclamped, so it can be above 79
                            // although reading stopped there.
                            ref.item_end = range.last;
                            // The path distance is looked up at the same item index in the
                            // entity's second float list; an item beyond that list's count gets 0.
                            ref.path_distance = n < f->lists[1].size() ? f->lists[1].items[n] : 0.0f;
                        }
                    }
                }
                if (!found) continue;
                // A null slot from append drops the reference. This happens before sorting, so the
                // order of the side's entity list, not the rank, decides which references get in
                // first.
                if (EntitySlotRef* slot = lists.lists[j].append()) *slot = ref;
            }
        }
        // Sorting waits until the side's entities have all been appended. The size test spares
        // empty and single-entry lists and keeps a last index of -1 away from the quicksort.
        for (auto& l : lists.lists)
            if (l.size() > 1) quicksort_with_swap(l.items, sizeof(EntitySlotRef), compare_refs, &kSwap, 0, l.size() - 1, nullptr);
    }
}

namespace {

using namespace member_kinds;

const JobTypeRegistration s_slot_rank_job(g_slot_rank_job_type);

// Getter for list K. Each read builds a new Lua array, so adding or removing entries in it from a
// script leaves the native list unchanged.
template <typename Entry, LuaBoundClass& Lists, LuaBoundClass& EntryClass, int K>
int list_property(lua_State* L) {
    const auto* r = lua_self<RankedLists4<Entry>>(L, Lists);
    const auto& l = r->lists[K];
    lua_createtable(L, l.size(), 0);
    for (int32_t i = 0; i < l.size(); ++i) {
        EntryClass.descriptor.push(L, &EntryClass.descriptor, &l.items[i]);
        // The pushed entry is on top of the stack and the table below it, hence -2; the call pops
        // the entry, so the table is what remains to return. Native index 0 becomes Lua index 1.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

template <typename T>
void construct_lists(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    T::init(static_cast<T*>(object));
}

// path_distance is the one field of the reference that gets no script name here.
void slot_ref_members(LuaClassBuilder& b) {
    add_entity_field_readonly(b, offsetof(EntitySlotRef, id), "id");
    b.field_readonly("distance", &EntitySlotRef::distance);
    add_index_field_readonly(b, offsetof(EntitySlotRef, item), "item");
    add_index_field_readonly(b, offsetof(EntitySlotRef, item_end), "item_end");
}
void value_ref_members(LuaClassBuilder& b) {
    add_entity_field_readonly(b, offsetof(EntityValueRef, id), "id");
    b.field_readonly("value_a", &EntityValueRef::value_a);
    b.field_readonly("value_b", &EntityValueRef::value_b);
    add_index_field_readonly(b, offsetof(EntityValueRef, item), "item");
}

// A reference's default names no entity and no item; the distances and values are zero.
void default_slot_ref(uintptr_t, void* object) {
    *static_cast<EntitySlotRef*>(object) = EntitySlotRef{kNoEntity, 0.0f, 0.0f, -1, -1};
}
void default_value_ref(uintptr_t, void* object) {
    *static_cast<EntityValueRef*>(object) = EntityValueRef{kNoEntity, 0.0f, 0.0f, -1};
}

// Common description of the two reference classes, which differ only in type, name, members and
// default. Both are stored by value and marked trivial, so the entry types should stay plain data.
template <typename T>
constexpr LuaClassSpec ref_spec(const char* name, LuaBoundClass* bound, void (*members)(LuaClassBuilder&),
                                void (*init_default)(uintptr_t, void*)) {
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageValue, .alignment = 4,
                        .size_of = lua_size_of<T>, .to_native = lua_value_to_native<T>, .push = lua_value_push<T>,
                        .init_default = init_default, .value_size = static_cast<int32_t>(sizeof(T)), .trivial = true,
                        .members = members};
}
const LuaClassSpec kSlotRefSpec = ref_spec<EntitySlotRef>("EntitySlotRef", &g_entity_slot_ref_class, slot_ref_members,
                                                           default_slot_ref);
const LuaClassSpec kValueRefSpec = ref_spec<EntityValueRef>("EntityValueRef", &g_entity_value_ref_class, value_ref_members,
                                                             default_value_ref);

// Script names count from one and the template index from zero, so lists1 reads lists[0].
#define RANKED_PROPERTIES(Entry, Lists, EntryClass)                                          \
    {{"lists1", list_property<Entry, Lists, EntryClass, 0>, nullptr},                        \
     {"lists2", list_property<Entry, Lists, EntryClass, 1>, nullptr},                        \
     {"lists3", list_property<Entry, Lists, EntryClass, 2>, nullptr},                        \
     {"lists4", list_property<Entry, Lists, EntryClass, 3>, nullptr}}
const LuaProperty kSlotListProperties[] =
    RANKED_PROPERTIES(EntitySlotRef, g_entity_slot_lists_class, g_entity_slot_ref_class);
const LuaProperty kValueListProperties[] =
    RANKED_PROPERTIES(EntityValueRef, g_entity_value_lists_class, g_entity_value_ref_class);
#undef RANKED_PROPERTIES

// list_property pushes entries through the reference class's descriptor, so that class is named as
// a prerequisite of the list class.
LuaBoundClass* const kSlotListPrerequisites[] = {&g_entity_slot_ref_class};
LuaBoundClass* const kValueListPrerequisites[] = {&g_entity_value_ref_class};
const LuaClassSpec kSlotListsSpec{.name = "EntitySlotLists4", .bound = &g_entity_slot_lists_class,
                                  .storage = kLuaStorageObject, .alignment = 8,
                                  .size_of = lua_size_of<EntitySlotLists4>,
                                  .construct = construct_lists<EntitySlotLists4>,
                                  .properties = kSlotListProperties, .prerequisites = kSlotListPrerequisites,
                                  .size_method = true};
const LuaClassSpec kValueListsSpec{.name = "EntityValueLists4", .bound = &g_entity_value_lists_class,
                                   .storage = kLuaStorageObject, .alignment = 8,
                                   .size_of = lua_size_of<EntityValueLists4>,
                                   .construct = construct_lists<EntityValueLists4>,
                                   .properties = kValueListProperties, .prerequisites = kValueListPrerequisites,
                                   .size_method = true};

LUA_REGISTER_CLASS(kSlotRefSpec);
LUA_REGISTER_CLASS(kValueRefSpec);
LUA_REGISTER_CLASS(kSlotListsSpec);
LUA_REGISTER_CLASS(kValueListsSpec);

}  // namespace

const JobTypeDescriptor g_slot_rank_job_type = make_job_type(slot_rank_kernel, hash_name32("slot_rank_kernel"));

// The side pairs of the lists (PairClass[T] in scripts), as the kernels hand them over.
VALUE_PAIR_CLASS(g_entity_slot_lists_class, g_entity_slot_lists_pair_class);
VALUE_PAIR_CLASS(g_entity_value_lists_class, g_entity_value_lists_pair_class);
