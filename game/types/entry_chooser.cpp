// The entry chooser: the weighted choice of data-blob entries and its script class.
#include "game/types/entry_chooser.h"

#include <cmath>
#include <cstring>

#include "game/types/choice_window.h"
#include "game/types/float_holders.h"
#include "platform/text/name_value_map.h"
#include "script/binding/arena.h"
#include "script/binding/value_classes.h"
#include "script/hosting/data_blob.h"
#include "script/hosting/weighted_list.h"

extern LuaBoundClass g_name_value_map_class;

namespace entry_choice {

void collect_blob_candidates(const SelectionContext& query, const DataBlob& blob, const char* name, WeightedList* list) {
    // A null name is looked up as the empty string. An unknown group adds nothing, but the filter
    // below still runs over whatever the list already held.
    if (const BlobGroup* group = blob.find_group(name ? name : "")) group->append_children(list);
    // Walking from the end keeps the indices still to be visited valid when an item is removed.
    for (int32_t i = list->count - 1; i >= 0; --i)
        if (!query.passes_range_conditions(list->items[i].entry->params())) list->remove_at(i);
}

void collect_unmarked_candidates(const SelectionContext& query, const DataBlob& blob, const char* name,
                                 WeightedList* list) {
    // Range conditions are applied first, so the marker test sees only entries that passed them.
    collect_blob_candidates(query, blob, name, list);
    for (int32_t i = list->count - 1; i >= 0; --i)
        if (SelectionContext::has_marker(list->items[i].entry->params())) list->remove_at(i);
}

// Copies the entry pointers into a temporary table on the stack, in the layout the history reads.
// Unused places stay null, and count tells how many are filled.
void add_listed_names(NameValueMap& history, const WeightedList& list) {
    // The history reads a table of {count, capacity, entry pointers}.
    struct {
        int32_t count;
        int32_t capacity;
        const void* entries[WeightedList::kCapacity];
    } table{};
    table.count = list.count;
    table.capacity = WeightedList::kCapacity;
    for (int32_t i = 0; i < list.count; ++i) table.entries[i] = list.items[i].entry;
    history.add_from_string_table(&table);
}

}  // namespace entry_choice

namespace {

// Larger weights first.
int compare_weights(const void* a, const void* b, void*) {
    const float wa = static_cast<const WeightedListItem*>(a)->weight;
    const float wb = static_cast<const WeightedListItem*>(b)->weight;
    return wa > wb ? -1 : (wa < wb ? 1 : 0);
}
// Exchanges whole items, so an entry and its weight move together. The size argument is ignored;
// the function fits WeightedListItem arrays only.
void swap_items(void* a, void* b, size_t, void*) {
    WeightedListItem t = *static_cast<WeightedListItem*>(a);
    *static_cast<WeightedListItem*>(a) = *static_cast<WeightedListItem*>(b);
    *static_cast<WeightedListItem*>(b) = t;
}

}  // namespace

const BlobEntry* choose_blob_entry(NameValueMap& history, const char* name, const SelectionContext& query,
                                   const DataBlob& blob, int64_t now, float seconds, const ChoiceWindow& window) {
    using namespace entry_choice;
    WeightedList list(name ? StringPool::instance().intern(name) : name_add_ref(StringPool::instance().empty()));
    // The end of the window is inclusive: with until = 1000, a call at now = 1000 still takes
    // unmarked entries only, and one at 1001 tries the marked ones first.
    if (!window.force_marked && now <= window.until) {
        collect_unmarked_candidates(query, blob, name, &list);
        // In each branch the names enter the history before an aggregate step looks at it, so each
        // candidate has a record there.
        add_listed_names(history, list);
    } else {
        collect_blob_candidates(query, blob, name, &list);
        // Keeps the marked entries only, the opposite of the filter in
        // collect_unmarked_candidates.
        for (int32_t i = list.count - 1; i >= 0; --i)
            if (!SelectionContext::has_marker(list.items[i].entry->params())) list.remove_at(i);
        add_listed_names(history, list);
        list.aggregate_max_by_id(history, now, seconds);
        // Reached when no marked entry passed its conditions or the history step removed them all.
        // The list is empty here, so the fallback starts afresh.
        if (list.count == 0) {
            collect_unmarked_candidates(query, blob, name, &list);
            add_listed_names(history, list);
        }
    }
    list.aggregate_count_by_id(history);
    // Clears the weights the items carried, so the survivors of the history step are level and
    // compare_weights returns 0 for each pair.
    for (int32_t i = 0; i < list.count; ++i) list.items[i].weight = 0.0f;
    if (list.count > 1) {
        const SortSwap swapper{swap_items};
        // The bounds are inclusive, hence count - 1; the test above skips lists that need no
        // sorting.
        quicksort_with_swap(list.items, sizeof(WeightedListItem), compare_weights, &swapper, 0, list.count - 1, nullptr);
    }
    list.weighted = true;
    const BlobEntry* picked = list.pick();
    // No candidate left: nothing to record.
    if (picked) {
        const char* n = picked->name();
        // Recorded only after the pick, so this use affects later choices and not the current one.
        // A nameless entry is recorded under the empty string.
        history.add(n ? n : "", static_cast<uint64_t>(now));
    }
    list.count = 0;
    // The result is the entry itself rather than a list item, so emptying the list does not affect
    // it.
    return picked;
}

LuaBoundClass g_entry_chooser_class;

namespace {

// choose(history, name, owner, subject, vector, profile, extra, blob, now, seconds, window): the
// owner, subject and extra values are taken as given; the vector's length and the profile's
// quantities meet the range conditions.
int lua_choose(lua_State* L) {
    // Argument 1 is the history, not an EntryChooser, so scripts call choose without an instance.
    // Arguments 3, 4 and 7 are not read.
    auto* history = static_cast<NameValueMap*>(LuaBinding::to_native(L, &g_name_value_map_class.descriptor, 1, nullptr));
    const char* name = lua_isnoneornil(L, 2) ? "" : luaL_checkstring(L, 2);
    const auto* vector = static_cast<const float*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, 5, nullptr));
    auto* profile = static_cast<SelectionProfile*>(LuaBinding::to_native(L, &g_selection_profile_class.descriptor, 6, nullptr));
    const auto* blob = static_cast<const DataBlob*>(LuaBinding::to_native(L, &g_data_blob_class.descriptor, 8, nullptr));
    const int64_t now = lua_check_int64(L, 9);
    const auto* seconds = static_cast<const float*>(LuaBinding::to_native(L, &g_float_value_class.descriptor, 10, nullptr));
    const auto* window = static_cast<const ChoiceWindow*>(LuaBinding::to_native(L, &g_choice_window_class.descriptor, 11, nullptr));
    // If one of these objects converts to null, the script gets nil and the history is not
    // changed.
    if (!history || !vector || !profile || !blob || !seconds || !window) {
        lua_pushnil(L);
        return 1;
    }
    SelectionContext query;
    query.profile = profile;
    // The length of the 2-D vector, for example (3, 4) gives 5; the range conditions see this and
    // not the direction.
    query.magnitude = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1]);
    query.tolerance = entry_choice::kTolerance;
    const BlobEntry* picked = choose_blob_entry(*history, name, query, *blob, now, *seconds, *window);
    // The entry lies in the blob (argument 8), which the value keeps.
    return LuaBinding::push_object(L, &g_blob_entry_class.descriptor, picked, 8);
}

// The chooser has no state: its object is a single byte that exists only so that the class has a
// size, and there is nothing to set up.
void construct_chooser(lua_State*, LuaClassDescriptor*, void*, uintptr_t, int) {}

const LuaMethod kChooserMethods[] = {{"choose", lua_choose}};
// Besides the classes whose descriptors lua_choose converts with or pushes, this lists the 64-bit
// integer class.
LuaBoundClass* const kChooserPrerequisites[] = {&g_name_value_map_class, &g_float2_value_class,
                                                &g_selection_profile_class, &g_data_blob_class, &g_blob_entry_class,
                                                &g_int64_value_class, &g_float_value_class, &g_choice_window_class};
const LuaClassSpec kChooserSpec{.name = "EntryChooser",
                                .bound = &g_entry_chooser_class,
                                .storage = kLuaStorageObject,
                                .alignment = 1,
                                .size_of = lua_size_of<uint8_t>,
                                .construct = construct_chooser,
                                .methods = kChooserMethods,
                                .prerequisites = kChooserPrerequisites,
                                .size_method = true};
LUA_REGISTER_CLASS(kChooserSpec);

}  // namespace
