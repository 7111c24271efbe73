// Weighted lists and selection contexts, with their script classes.
#include "script/hosting/weighted_list.h"

#include <cmath>
#include <cstring>
#include <new>

#include "geometry/random.h"
#include "script/binding/arena.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/kept_values.h"
#include "script/binding/tick_time.h"

namespace {

// Parameter keys of entry conditions, hashed as the directory stores them.
constexpr uint32_t kMinLevelKey = hash_name32("min_level");
constexpr uint32_t kMaxLevelKey = hash_name32("max_level");
constexpr uint32_t kSelectorKey = hash_name32("selector");
constexpr uint32_t kVariantKey = hash_name32("variant");
constexpr uint32_t kLowerKey = hash_name32("lower");
constexpr uint32_t kUpperKey = hash_name32("upper");
// Kept as text because has_marker passes it to find_param, which takes a name, while the keys
// above go to find_by_hash.
constexpr const char* kMarkerKey = "marker";
// The position in this array is the index into SelectionProfile::quantity, so the order must match
// the fields that profile_members exposes: "quantity_3" selects quantity[2].
constexpr const char* kQuantityNames[4] = {"quantity_1", "quantity_2", "quantity_3", "quantity_4"};

// Group use counts stop at this value rather than wrapping back to the least used.
constexpr uint32_t kMaxGroupUses = 255;

}  // namespace

// Hashes the name without a trailing kVariantSuffix, so a base entry and its suffixed variant get
// the same id and the aggregate methods treat them as one group. A null name hashes as the empty
// string. A name that consists of the suffix alone is hashed whole, because the length test is
// strict.
uint32_t weighted_group_id(const char* name) {
    if (!name) return hash_name32("", 0);
    const size_t n = std::strlen(name);
    constexpr size_t kSuffix = sizeof(kVariantSuffix) - 1;
    if (n > kSuffix && std::memcmp(name + n - kSuffix, kVariantSuffix, kSuffix) == 0) return hash_name32(name, n - kSuffix);
    return hash_name32(name, n);
}

// The list owns its name reference but not its entries, which are plain pointers and are not freed
// here. Clearing the name keeps a second run from releasing it twice.
WeightedList::~WeightedList() {
    count = 0;
    if (name) name_release(name);
    name = nullptr;
}

// Returns false and leaves the list as it was when it is full. A new item starts at weight 0 and
// the weighted flag is not touched, so an entry added after weigh has no share in the draw until
// the list is weighed again.
bool WeightedList::add(const BlobEntry* entry) {
    if (count >= kCapacity) return false;
    items[count++] = WeightedListItem{entry, 0.0f};
    return true;
}

// Closes the gap by moving the tail down one place, which keeps the order and carries each weight
// with its entry. With count 5 and i 1, three items move. The index must lie in 0 to count - 1; it
// is not checked here.
void WeightedList::remove_at(int32_t i) {
    std::memmove(&items[i], &items[i + 1], sizeof(WeightedListItem) * static_cast<size_t>(count - i - 1));
    --count;
}

// Returns the first match in list order, or null. Entries with a negative name index have no name
// and are skipped before their hash is read.
const BlobEntry* WeightedList::find_by_id(uint32_t id) const {
    for (int32_t i = 0; i < count; ++i)
        if (items[i].entry->name_index() >= 0 && items[i].entry->name_hash() == id) return items[i].entry;
    return nullptr;
}

const BlobEntry* WeightedList::find_by_name(const char* text) const { return find_by_id(hash_name32(text)); }

int32_t WeightedList::lcg31_seed_now() { return lcg31_clock_seed(); }

// The result depends only on the seed and the current list, so a repeated seed repeats the pick.
// An unweighted list takes the stepped state modulo count; a weighted one walks the running sum.
// With weights 3, 2, 1 and a unit value of 0.6, r is 3.6; the running sum goes 3, then 5, and the
// second entry is returned.
const BlobEntry* WeightedList::pick_with_seed(int32_t seed) const {
    if (count <= 0) return nullptr;
    const int32_t state = lcg31_step(seed);
    if (!weighted) return items[state % count].entry;
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i) sum += items[i].weight;
    const float r = lcg31_unit_of(state) * sum;
    float running = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        running += items[i].weight;
        // With all weights zero, both r and the running sum are 0, so this comparison picks the
        // first entry instead of falling through to the end.
        if (running >= r) return items[i].entry;
    }
    // Only negative or not-a-number weights get here.
    return items[count - 1].entry;
}

namespace {

// Calls the function at `function_index` of the calling state with the entry's name and, when it
// has one, its parameter list; leaves the one result on the stack.
void call_for_entry(lua_State* L, int function_index, const BlobEntry* entry) {
    // lua_call consumes the function it calls, so a copy is pushed and the original stays at its
    // index for the next entry.
    lua_pushvalue(L, function_index);
    if (const char* n = entry->name())
        lua_pushstring(L, n);
    else
        lua_pushnil(L);
    // The name slot is filled even for an unnamed entry, with nil, so the parameter list is the
    // second argument whenever it is passed.
    int args = 1;
    // The parameters are the entry's, lent for this call only.
    LuaBinding::LuaCallScope call;
    if (const BlobParamList* params = entry->params()) {
        LuaBinding::push_for_call(L, g_blob_param_list_class, params);
        args = 2;
    }
    // The call is unprotected: an error in the script function propagates to whoever called filter
    // or weigh.
    lua_call(L, args, 1);
}

int checked_function(lua_State* L, int function_index) {
    // A relative index such as -1 would point at something else once call_for_entry pushes values,
    // so it is made absolute before anything is pushed.
    function_index = lua_absindex_compat(L, function_index);
    luaL_checktype(L, function_index, LUA_TFUNCTION);
    return function_index;
}

}  // namespace

// Drops in place the entries for which the function returns nil or false. Any other result keeps
// the entry, including 0, which is true in Lua.
void WeightedList::filter(int function_index) {
    lua_State* L = script_calling_state();
    function_index = checked_function(L, function_index);
    // Restoring this height after each call discards the result, so the stack does not grow with
    // the number of entries.
    const int top = lua_gettop(L);
    for (int32_t i = 0; i < count;) {
        const BlobEntry* judged = items[i].entry;
        call_for_entry(L, function_index, judged);
        const bool keep = lua_toboolean(L, -1) != 0;
        lua_settop(L, top);
        // The function may have changed the list (filtered it itself): what now stands at i is
        // judged in its turn.
        if (i >= count || items[i].entry != judged) continue;
        // The index advances only when the entry stays. After a removal the next entry has slid
        // into position i: dropping B from A, B, C puts C at index 1, which is judged next.
        if (keep)
            ++i;
        else
            remove_at(i);
    }
}

// Runs filter, but puts the earlier contents back if nothing survived. True means the list now
// holds only accepted entries; false means it was restored, or was empty to begin with.
bool WeightedList::filter_or_keep(int function_index) {
    const int32_t saved_count = count;
    WeightedListItem saved[kCapacity];
    // The copy must be taken before filter runs, since that compacts items in place. It includes
    // the weights, so a restored list keeps them along with its order.
    std::memcpy(saved, items, sizeof(WeightedListItem) * static_cast<size_t>(count));
    filter(function_index);
    if (count > 0) return true;
    std::memcpy(items, saved, sizeof(WeightedListItem) * static_cast<size_t>(saved_count));
    count = saved_count;
    return false;
}

namespace {
// A positive result places a after b, so heavier items come first: weights 2 and 5 compare as 1,
// and 5 and 2 as -1.
int compare_weight_descending(const void* a, const void* b, void*) {
    const float wa = static_cast<const WeightedListItem*>(a)->weight;
    const float wb = static_cast<const WeightedListItem*>(b)->weight;
    if (wa < wb || std::isnan(wa) || std::isnan(wb)) return 1;
    if (wa == wb) return 0;
    return -1;
}
// The size argument is ignored because the items are swapped as whole WeightedListItem values,
// which keeps each entry with its weight.
void swap_items(void* a, void* b, size_t, void*) {
    WeightedListItem t = *static_cast<WeightedListItem*>(a);
    *static_cast<WeightedListItem*>(a) = *static_cast<WeightedListItem*>(b);
    *static_cast<WeightedListItem*>(b) = t;
}
}  // namespace

// Asks the function for a weight per entry, then sorts heaviest first and switches pick_with_seed
// to the weighted draw. Sorting waits until all calls are done, because moving items during the
// loop would make it skip some entries and ask about others twice.
void WeightedList::weigh(int function_index) {
    lua_State* L = script_calling_state();
    function_index = checked_function(L, function_index);
    const int top = lua_gettop(L);
    for (int32_t i = 0; i < count; ++i) {
        const BlobEntry* weighed = items[i].entry;
        call_for_entry(L, function_index, weighed);
        // luaL_checknumber raises a script error for a result that is not a number or a numeric
        // string. In that case the sort and the weighted flag below are not reached.
        const float w = static_cast<float>(luaL_checknumber(L, -1));
        lua_settop(L, top);
        // The function may have changed the list: a weight goes only to the entry it was given.
        if (i < count && items[i].entry == weighed) items[i].weight = w;
    }
    // The sort bounds are inclusive, hence count - 1. With fewer than two items there is nothing
    // to order, but the list is still marked as weighted.
    if (count >= 2) {
        const SortSwap swapper{swap_items};
        quicksort_with_swap(items, sizeof(WeightedListItem), compare_weight_descending, &swapper, 0, count - 1, nullptr);
    }
    weighted = true;
}

// Strict match: an entry without parameters or without a selector is removed. Walking from the end
// means a removal shifts only entries that were already checked.
void WeightedList::keep_selector(uint8_t value) {
    for (int32_t i = count - 1; i >= 0; --i) {
        const BlobParamList* params = items[i].entry->params();
        const int32_t k = params ? params->find_by_hash(kSelectorKey) : -1;
        if (k < 0 || params->raw(k) != static_cast<int32_t>(value)) remove_at(i);
    }
}

// Looser than keep_selector: an entry without parameters or without a variant parameter stays, and
// only one that names a different variant is removed.
void WeightedList::keep_variant(uint8_t value) {
    for (int32_t i = count - 1; i >= 0; --i) {
        const BlobParamList* params = items[i].entry->params();
        if (params && !SelectionContext::variant_is(params, value)) remove_at(i);
    }
}

namespace {

// Laid over the raw slots of the group map, with the key first. The pad spells out the gap that
// puts the 64-bit stamp at offset 8.
struct GroupStamp {
    int32_t key;
    int32_t pad;
    int64_t stamp;
};
// Slot layout for the use totals. A key of -1 marks an unoccupied slot when the table is scanned.
struct GroupTotal {
    int32_t key;
    uint32_t total;
};

// Looks up the entry's full name, suffix included, so usage is recorded per variant and only
// combined per group by the callers. Returns null when nothing is recorded.
const NameValueEntry* usage_of(const NameValueMap& usage, const BlobEntry* entry) {
    const char* n = entry->name();
    return usage.find(static_cast<int32_t>(hash_name32(n ? n : "")));
}

// Group ids as map keys: the map's empty key (-1) is moved aside to a value no name hash takes here.
int32_t group_key(uint32_t id) { return id == 0xFFFFFFFFu ? static_cast<int32_t>(0xFFFFFFFEu) : static_cast<int32_t>(id); }

}  // namespace

// Removes whole groups that were used recently. The first pass finds the newest stamp in each
// group, the second drops every member of a group whose stamp lies within the window. With now
// 1000, a limit of 300 ticks, a base stamp of 400 and a variant stamp of 800, the newest is 800,
// its age is 200, and both entries go.
void WeightedList::aggregate_max_by_id(const NameValueMap& usage, int64_t now, float window_seconds) {
    if (count <= 0) return;
    HeapIntHashMap groups;
    groups.init(-1, -1, sizeof(GroupStamp));
    for (int32_t i = 0; i < count; ++i) {
        const NameValueEntry* record = usage_of(usage, items[i].entry);
        // -1 stands for never used. It loses to any real stamp in the maximum below and fails the
        // m >= 0 test, so an unused group stays.
        const int64_t stamp = record ? static_cast<int64_t>(record->value) : -1;
        const int32_t key = group_key(weighted_group_id(items[i].entry->name()));
        bool found = false;
        const int32_t slot = groups.find_or_insert(&key, &found);
        // A negative index means no slot was obtained, so this entry adds nothing to its group and
        // there is no slot to write.
        if (slot < 0) continue;
        auto* g = reinterpret_cast<GroupStamp*>(groups.slot(slot));
        if (!found) {
            g->key = key;
            g->stamp = stamp;
        } else if (stamp > g->stamp) {
            g->stamp = stamp;
        }
    }
    // The window is converted from seconds to ticks once. The saturating conversion clamps an
    // oversized window to the integer range.
    const int64_t limit = saturating_cast<int64_t>(window_seconds * kTicksPerSecond);
    for (int32_t i = 0; i < count;) {
        const int32_t slot = groups.find(group_key(weighted_group_id(items[i].entry->name())));
        // A lookup that misses gives an index outside the capacity, so the slot is read only after
        // this check and a missing group counts as unused.
        const int64_t m = slot < groups.fields.capacity ? reinterpret_cast<GroupStamp*>(groups.slot(slot))->stamp : -1;
        // The limit is inclusive, so an age of exactly the window still removes the entry. A stamp
        // later than now gives a negative age and counts as recent too.
        if (m >= 0 && now - m <= limit)
            remove_at(i);
        else
            ++i;
    }
    groups.release();
}

// Keeps only the groups tied for the fewest uses. If one group has a base used 2 times and a
// variant used once, its total is 3; beside groups with totals 3 and 5, the least is 3, so the
// first two groups stay whole and the third is removed.
void WeightedList::aggregate_count_by_id(const NameValueMap& usage) {
    if (count <= 0) return;
    HeapIntHashMap groups;
    groups.init(-1, -1, sizeof(GroupTotal));
    for (int32_t i = 0; i < count; ++i) {
        const NameValueEntry* record = usage_of(usage, items[i].entry);
        const uint32_t uses = record ? record->count : 0;
        const int32_t key = group_key(weighted_group_id(items[i].entry->name()));
        bool found = false;
        const int32_t slot = groups.find_or_insert(&key, &found);
        if (slot < 0) continue;
        auto* g = reinterpret_cast<GroupTotal*>(groups.slot(slot));
        if (!found) {
            g->key = key;
            g->total = uses;
        } else {
            // The sum is capped, so 200 and 100 uses give 255.
            g->total = g->total + uses > kMaxGroupUses ? kMaxGroupUses : g->total + uses;
        }
    }
    // Starting at the cap means that when every group has reached it, least stays 255 and all of
    // them are kept as tied.
    uint32_t least = kMaxGroupUses;
    // The table is scanned slot by slot, so unoccupied slots have to be skipped by their key. The
    // scan ends early at 0 because no total can be lower.
    for (int32_t s = 0; s < groups.fields.capacity && least > 0; ++s) {
        auto* g = reinterpret_cast<GroupTotal*>(groups.slot(s));
        if (g->key != -1 && g->total < least) least = g->total;
    }
    for (int32_t i = 0; i < count;) {
        const int32_t slot = groups.find(group_key(weighted_group_id(items[i].entry->name())));
        const uint32_t total = slot < groups.fields.capacity ? reinterpret_cast<GroupTotal*>(groups.slot(slot))->total : 0;
        if (total != least)
            remove_at(i);
        else
            ++i;
    }
    groups.release();
}

// ---------------------------------------------------------------------------------------------
// Selection context.

SelectionContext::~SelectionContext() {
    // Releasing the references needs a script state, so without one the destructor does nothing.
    // The profile pointer itself is not freed: the script value behind profile_ref owns it.
    if (!script_calling_state()) return;
    LuaBinding::release_ref(script_calling_state(), &subject_ref);
    LuaBinding::release_ref(script_calling_state(), &vector_ref);
    LuaBinding::release_ref(script_calling_state(), &profile_ref);
    LuaBinding::release_ref(script_calling_state(), &extra_ref);
}

// Resolves a condition's value, which is an index into the directory's text, to one of the
// profile's quantities. An unknown name or a missing profile yields 0, and the range conditions
// then compare against that 0.
float SelectionContext::quantity_named(const BlobParamList* params, int32_t name_index) const {
    const char* text = params->directory()->text(name_index);
    for (int k = 0; k < 4; ++k)
        if (std::strcmp(text, kQuantityNames[k]) == 0) return profile ? profile->quantity[k] : 0.0f;
    return 0.0f;
}

// Tests magnitude against the limits named by the entry, with tolerance widening the range at both
// ends. With magnitude 9.5 and tolerance 1, a minimum of 10 passes (10.5 >= 10) and a maximum of 8
// fails (8.5 > 8). A limit that is absent is not tested, and an entry without parameters passes.
bool SelectionContext::passes_range_conditions(const BlobParamList* params) const {
    if (!params || params->count() == 0) return true;
    if (const int32_t k = params->find_by_hash(kMinLevelKey); k >= 0) {
        const float q = quantity_named(params, params->raw(k));
        // Written as a negated comparison so that a not-a-number operand fails the minimum.
        if (!(magnitude + tolerance >= q)) return false;
    }
    if (const int32_t k = params->find_by_hash(kMaxLevelKey); k >= 0) {
        const float q = quantity_named(params, params->raw(k));
        if (magnitude - tolerance > q) return false;
    }
    return true;
}

// Needs both bounds, and both ends are inclusive: with 2 and 5, x = 5 is inside and 5.1 is not. A
// bound of 0 is treated like a missing one, so lower 0 with upper 5 gives false for every x.
bool SelectionContext::in_bounds(const BlobParamList* params, float x) {
    if (!params || params->count() == 0) return false;
    const int32_t lo = params->find_by_hash(kLowerKey), hi = params->find_by_hash(kUpperKey);
    const float lower = lo >= 0 ? params->as_float(lo) : 0.0f;
    const float upper = hi >= 0 ? params->as_float(hi) : 0.0f;
    if (lower == 0.0f || upper == 0.0f || std::isnan(lower) || std::isnan(upper)) return false;
    return !(x < lower) && !(x > upper);
}

// A missing selector counts as no match, the same rule that keep_selector applies.
bool SelectionContext::selector_is(const BlobParamList* params, uint8_t value) {
    if (!params || params->count() == 0) return false;
    const int32_t k = params->find_by_hash(kSelectorKey);
    return k >= 0 && params->raw(k) == static_cast<int32_t>(value);
}

// A missing variant parameter means the entry suits either variant, so the answer is true.
// Otherwise the parameter is an index into the directory, and the variant names are compared by
// hash. The test against 2 keeps the index inside kVariantNames.
bool SelectionContext::variant_is(const BlobParamList* params, uint8_t value) {
    if (!params || params->count() == 0) return true;
    const int32_t k = params->find_by_hash(kVariantKey);
    if (k < 0) return true;
    const char* wanted = value < 2 ? kVariantNames[value] : "";
    return hash_name32(wanted) == params->directory()->hash(params->raw(k));
}

bool SelectionContext::has_marker(const BlobParamList* params) {
    if (!params || params->count() == 0) return false;
    // find_param needs somewhere to write the kind and value, but only the presence of the marker
    // matters here.
    int32_t kind = 0, value = 0;
    return params->find_param(kMarkerKey, &kind, &value);
}

// Adds the children in group order and stops at the first refusal. Once the list is full, the
// remaining children are left out without any report to the caller.
void BlobGroup::append_children(WeightedList* list) const {
    for (int32_t k = 0; k < child_count(); ++k)
        if (!list->add(child(k))) return;
}

// ---------------------------------------------------------------------------------------------
// Script classes.

LuaBoundClass g_weighted_list_class;
LuaBoundClass g_selection_context_class;
LuaBoundClass g_selection_profile_class;
LuaBoundClass g_variant_kind_class;

// group.weighted_list: a new list named after the group and filled with its children.
int blob_group_weighted_list(lua_State* L) {
    auto* group = static_cast<const BlobGroup*>(LuaBinding::to_native(L, &g_blob_group_class.descriptor, 1, nullptr));
    // The list is constructed inside memory allocated by the script binding, so its lifetime
    // follows the script object, and the destructor named in kListSpec releases what it holds.
    void* memory = LuaBinding::new_instance(L, &g_weighted_list_class.descriptor, sizeof(WeightedList), 0);
    // The interned name reference passes to the list, which releases it in its destructor.
    auto* list = new (memory) WeightedList(StringPool::instance().intern(group->name()));
    group->append_children(list);
    return 1;
}

namespace {

WeightedList* list_self(lua_State* L) { return lua_self<WeightedList>(L, g_weighted_list_class); }
void push_entry(lua_State* L, const BlobEntry* entry) { LuaBinding::push_object(L, &g_blob_entry_class.descriptor, entry); }
// The enum converter writes a 32-bit value, which is narrowed to the byte the list and context
// methods take.
uint8_t enum_byte(lua_State* L, LuaBoundClass& bound, int arg) {
    int32_t value = 0;
    bound.descriptor.to_native(L, &bound.descriptor, arg, &value);
    return static_cast<uint8_t>(value);
}
SelectionContext* context_arg(lua_State* L, int arg) {
    return static_cast<SelectionContext*>(LuaBinding::to_native(L, &g_selection_context_class.descriptor, arg, nullptr));
}
const BlobParamList* params_arg(lua_State* L, int arg) {
    return static_cast<const BlobParamList*>(LuaBinding::to_native(L, &g_blob_param_list_class.descriptor, arg, nullptr));
}

int list_find_by_id(lua_State* L) {
    WeightedList* list = list_self(L);
    push_entry(L, list->find_by_id(static_cast<uint32_t>(lua_check_bits32(L, 2))));
    return 1;
}
int list_filter(lua_State* L) {
    WeightedList* list = list_self(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    list->filter(2);
    return 0;
}
int list_filter_or_keep(lua_State* L) {
    WeightedList* list = list_self(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    // The script gets false when the filter rejected everything and the earlier entries were put
    // back.
    lua_pushboolean(L, list->filter_or_keep(2));
    return 1;
}
int list_keep_selector(lua_State* L) {
    WeightedList* list = list_self(L);
    // The context argument is converted but its result is not used; the value to keep is read from
    // argument 3.
    context_arg(L, 2);
    list->keep_selector(enum_byte(L, g_selector_kind_enum, 3));
    return 0;
}
int list_keep_variant(lua_State* L) {
    WeightedList* list = list_self(L);
    context_arg(L, 2);
    list->keep_variant(enum_byte(L, g_variant_kind_class, 3));
    return 0;
}
int list_weigh(lua_State* L) {
    WeightedList* list = list_self(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    list->weigh(2);
    return 0;
}
int list_contains(lua_State* L) {
    WeightedList* list = list_self(L);
    lua_pushboolean(L, list->contains(luaL_checkstring(L, 2)));
    return 1;
}
int list_pick(lua_State* L) {
    push_entry(L, list_self(L)->pick());
    return 1;
}
int list_find(lua_State* L) {
    WeightedList* list = list_self(L);
    push_entry(L, list->find_by_name(luaL_checkstring(L, 2)));
    return 1;
}
int list_count(lua_State* L) {
    lua_pushinteger(L, list_self(L)->count);
    return 1;
}
// Builds a new table on each read. Unnamed entries are skipped, so the result can be shorter than
// count and its positions need not line up with those of entries.
int list_names(lua_State* L) {
    WeightedList* list = list_self(L);
    lua_createtable(L, 10, 0);
    for (int32_t i = 0; i < list->count; ++i)
        if (const char* n = list->items[i].entry->name()) {
            lua_pushstring(L, n);
            // The length is taken while the string is on top and the table is at -2, and adding 1
            // appends without leaving holes.
            lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
        }
    return 1;
}
// The table is a snapshot: changing it in a script does not change the list.
int list_entries(lua_State* L) {
    WeightedList* list = list_self(L);
    lua_createtable(L, 10, 0);
    for (int32_t i = 0; i < list->count; ++i) {
        push_entry(L, list->items[i].entry);
        lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    }
    return 1;
}

constexpr LuaMethod kListMethods[] = {{"find_by_id", list_find_by_id},   {"filter", list_filter},
                                      {"filter_or_keep", list_filter_or_keep}, {"keep_selector", list_keep_selector},
                                      {"keep_variant", list_keep_variant}, {"weigh", list_weigh},
                                      {"contains", list_contains},       {"pick", list_pick},
                                      {"find", list_find}};
constexpr LuaProperty kListProperties[] = {
    {"count", list_count, nullptr}, {"names", list_names, nullptr}, {"entries", list_entries, nullptr}};
// The name is read-only because the list holds the reference that its destructor releases.
void list_members(LuaClassBuilder& b) { b.field_readonly("name", &WeightedList::name); }

// Unlike the context and profile specs, this one names no constructor; a script gets a list from a
// group, through blob_group_weighted_list.
const LuaClassSpec kListSpec{.name = "WeightedList",
                             .bound = &g_weighted_list_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<WeightedList>,
                             .destruct = lua_destruct<WeightedList>,
                             .methods = kListMethods,
                             .properties = kListProperties,
                             .members = list_members};
LUA_REGISTER_CLASS(kListSpec);

// Selection context.
SelectionContext* ctx_self(lua_State* L) { return context_arg(L, 1); }
int ctx_has_marker(lua_State* L) {
    ctx_self(L);
    lua_pushboolean(L, SelectionContext::has_marker(params_arg(L, 2)));
    return 1;
}
// Reads its arguments and then answers true whatever they hold. luaL_checkinteger still raises an
// error if argument 2 is not a number.
int ctx_accept_default(lua_State* L) {
    ctx_self(L);
    luaL_checkinteger(L, 2);
    params_arg(L, 3);
    LuaBinding::to_native(L, &g_blob_entry_class.descriptor, 4, nullptr);
    lua_pushboolean(L, 1);
    return 1;
}
// Constant false. The method table registers it under two names, so a change here affects both.
int ctx_reject_default(lua_State* L) {
    ctx_self(L);
    luaL_checkinteger(L, 2);
    params_arg(L, 3);
    lua_pushboolean(L, 0);
    return 1;
}
int ctx_passes_range(lua_State* L) {
    SelectionContext* c = ctx_self(L);
    lua_pushboolean(L, c->passes_range_conditions(params_arg(L, 2)));
    return 1;
}
int ctx_score_default(lua_State* L) {
    ctx_self(L);
    luaL_checkinteger(L, 2);
    params_arg(L, 3);
    lua_pushnumber(L, 0.0);
    return 1;
}
int ctx_flag_default(lua_State* L) {
    ctx_self(L);
    luaL_checkinteger(L, 2);
    params_arg(L, 3);
    // Requires a real boolean: nil or a number raises an error here, although the value does not
    // affect the result.
    luaL_checktype(L, 4, LUA_TBOOLEAN);
    lua_pushboolean(L, 0);
    return 1;
}
int ctx_in_bounds(lua_State* L) {
    ctx_self(L);
    const BlobParamList* p = params_arg(L, 2);
    lua_pushboolean(L, SelectionContext::in_bounds(p, static_cast<float>(luaL_checknumber(L, 3))));
    return 1;
}
int ctx_selector_is(lua_State* L) {
    ctx_self(L);
    const BlobParamList* p = params_arg(L, 2);
    lua_pushboolean(L, SelectionContext::selector_is(p, enum_byte(L, g_selector_kind_enum, 3)));
    return 1;
}
int ctx_variant_is(lua_State* L) {
    ctx_self(L);
    const BlobParamList* p = params_arg(L, 2);
    lua_pushboolean(L, SelectionContext::variant_is(p, enum_byte(L, g_variant_kind_class, 3)));
    return 1;
}
int ctx_set_tolerance(lua_State* L) {
    ctx_self(L)->tolerance = static_cast<float>(luaL_checknumber(L, 2));
    return 0;
}

// profile: the pointer for the engine and a registry reference that keeps the script value alive.
int set_profile(lua_State* L, int arg, void* field) {
    // The binding passes the address of the profile field, so the owning context is found by
    // subtracting that field's offset. Both this and push_profile depend on being bound to exactly
    // that member.
    auto* c = reinterpret_cast<SelectionContext*>(static_cast<unsigned char*>(field) - offsetof(SelectionContext, profile));
    SelectionProfile* p = lua_isnoneornil(L, arg) ? nullptr
                                                  : static_cast<SelectionProfile*>(LuaBinding::to_native(
                                                        L, &g_selection_profile_class.descriptor, arg, nullptr));
    // The new value is converted before the old reference is dropped, and the old one is released
    // before its slot is overwritten, which would otherwise leak it. Assigning the same profile
    // again works because the argument on the stack keeps it alive in between. Nil leaves the
    // context without a profile.
    LuaBinding::release_ref(L, &c->profile_ref);
    if (p) LuaBinding::store_ref(L, arg, &c->profile_ref);
    c->profile = p;
    return 0;
}
int push_profile(lua_State* L, const void* field) {
    const auto* c = reinterpret_cast<const SelectionContext*>(static_cast<const unsigned char*>(field) -
                                                              offsetof(SelectionContext, profile));
    // Pushes the script value that was assigned, not a new wrapper around the pointer, so scripts
    // get the same object back.
    LuaBinding::push_ref(L, c->profile_ref);
    return 1;
}

constexpr LuaMethod kContextMethods[] = {
    {"has_marker", ctx_has_marker},     {"accept_default", ctx_accept_default},
    {"reject_default", ctx_reject_default}, {"passes_range_conditions", ctx_passes_range},
    {"score_default", ctx_score_default}, {"flag_default", ctx_flag_default},
    {"reject_default_b", ctx_reject_default}, {"in_bounds", ctx_in_bounds},
    {"selector_is", ctx_selector_is},   {"variant_is", ctx_variant_is},
    {"set_tolerance", ctx_set_tolerance}};
// The profile needs its own setter and getter because its pointer and its reference must change
// together; the other script values are held by reference alone.
void context_members(LuaClassBuilder& b) {
    b.add_script_ref_field("subject", offsetof(SelectionContext, subject_ref))
        .add_script_ref_field("vector", offsetof(SelectionContext, vector_ref))
        .add_member("profile", &SelectionContext::profile, set_profile, push_profile)
        .add_script_ref_field("extra", offsetof(SelectionContext, extra_ref))
        .field("magnitude", &SelectionContext::magnitude)
        .field("tolerance", &SelectionContext::tolerance);
}
const LuaClassSpec kContextSpec{.name = "SelectionContext",
                                .bound = &g_selection_context_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<SelectionContext>,
                                .construct = lua_construct_default<SelectionContext>,
                                .destruct = lua_destruct<SelectionContext>,
                                .methods = kContextMethods,
                                .members = context_members};
LUA_REGISTER_CLASS(kContextSpec);

void profile_members(LuaClassBuilder& b) {
    // The offsets are those of four consecutive 4-byte floats and must follow the layout of
    // SelectionProfile::quantity: quantity_3 at offset 8 is quantity[2], the same pairing
    // quantity_named uses.
    b.add_float_field("quantity_1", 0).add_float_field("quantity_2", 4).add_float_field("quantity_3", 8).add_float_field("quantity_4", 12);
}
const LuaClassSpec kProfileSpec{.name = "SelectionProfile",
                                .bound = &g_selection_profile_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<SelectionProfile>,
                                .construct = lua_construct_default<SelectionProfile>,
                                .destruct = lua_destruct<SelectionProfile>,
                                .members = profile_members};
LUA_REGISTER_CLASS(kProfileSpec);

// These numbers index kVariantNames in variant_is, so a new value needs a matching name there and
// a wider range check.
const LuaEnumValue kVariantValues[] = {{"base", 0}, {"alternate", 1}};
const LuaClassSpec kVariantSpec{.name = "VariantKind", .bound = &g_variant_kind_class, .storage = kLuaStorageEnum,
                                .alignment = 4, .enum_values = kVariantValues, .enum_default = &kVariantValues[0]};
LUA_REGISTER_CLASS(kVariantSpec);

}  // namespace
