/*
 * Manages the life of a parameter set and the target it drives: set-up, binding, unloading and
 * teardown, plus lookups of nodes, node types, socket offsets and phase names. A set and its
 * target are initialised first, then assign registers the node types and links the two, so that
 * the target points at the set's chains and factor list. Unloading returns the bound nodes to
 * their pools and empties the tables but keeps the storage for the next load. Rig code reaches all
 * this through a table of hooks installed at start-up.
 */
#include "game/data/rig/param_set.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "anim/rig/rig_param_hooks.h"
#include "render/pose.h"
#include "script/binding/heap.h"

// Must stay above s_phase_names: objects in one source file are constructed in order and destroyed
// in reverse, so the map exists both when the names are added and when they are cleared.
NameHashMap g_param_phase_names;

namespace {

// Builds the phase-name table at start-up; at exit every key goes back to the empty name.
struct PhaseNamesInit {
    PhaseNamesInit() {
        g_param_phase_names.init(16, 0);
        g_param_phase_names.rehash(3);
        static const struct {
            const char* name;
            int32_t phase;
        } kNames[] = {{"later", kParamPhaseSecond}, {"early", kParamPhaseFirst}, {"both", kParamPhaseBoth}};
        for (const auto& n : kNames) {
            int32_t* value = g_param_phase_names.int_value_for(NameArg(n.name));
            if (value) *value = n.phase;
        }
    }
    ~PhaseNamesInit() { g_param_phase_names.clear(); }
};
PhaseNamesInit s_phase_names;

// The rig code reaches its owning set through these.
JointChainSet* set_chains(ParamSet* set) { return &set->chains; }
void set_apply_to_rig(ParamSet* set) { set->apply_to_rig(); }
void set_push_lua(ParamSet* set, const std::function<Pose*()>& pose_now, LuaStackRef ref) { set->push_lua(pose_now, ref); }
// Runs the second-phase bindings, then applies the set to the pose. Returns false without a
// target. The value handed back is an address, taken before the pass, not a copy; when no node has
// the name, the caller's pointer is left unchanged.
bool set_apply_second_pass(ParamSet* set, Pose* pose, const char* value_name, const float** value) {
    ParamTarget* target = set->target;
    if (!target) return false;
    uint8_t* base = static_cast<uint8_t*>(target->data.data);
    if (const RigNode* node = set->find_node(value_name))
        *value = reinterpret_cast<const float*>(ParamBindingList::output_of(pose, node, base));
    ParamBindingList::apply(pose, kParamPhaseSecond, target->factors, target->second_nodes, base);
    set->apply_pose(pose);
    return true;
}
// A set made for an owner outside this module (the look-at controller) comes with its graph.
struct OwnedParamSet {
    ParamSet set;
    ParamTarget graph;
};
// destroy_owned casts the set's address back to the whole object, which works only while the set
// is the first member.
static_assert(offsetof(OwnedParamSet, set) == 0);
// Set and graph share one heap object, so the pointers that assign stores between them stay valid
// until destroy_owned. Both need init before assign.
ParamSet* create_owned(const ParamSizes& sizes, const RigNodeRegistration* types, int32_t count) {
    auto* owned = new OwnedParamSet;
    owned->set.init();
    owned->graph.init();
    owned->set.assign(sizes, &owned->graph, types, count);
    return &owned->set;
}
// Accepts null, or a set that came from create_owned. The set goes first, because its unload still
// walks the node lists and tables of the graph.
void destroy_owned(ParamSet* set) {
    if (!set) return;
    auto* owned = reinterpret_cast<OwnedParamSet*>(set);
    owned->set.destroy();
    owned->graph.release();
    delete owned;
}
// Builds a view of raw pointers into the set and its target; it owns nothing and must not outlive
// them. A null set gives a default view, and a set without a target gives only chains and layout.
RigFirstPass first_pass_of(ParamSet* set) {
    RigFirstPass view;
    if (!set) return view;
    view.chains = &set->chains;
    view.layout = set->layout();
    if (ParamTarget* t = set->target) {
        view.values = static_cast<float*>(t->data.data);
        // Capacity is in bytes here and the view counts floats: 64 bytes make 16 values.
        view.value_count = t->data.data ? t->data.capacity / 4 : 0;
        view.items = &t->first_items;
        view.slots = &t->first_slots;
        view.driven = &t->first_driven;
    }
    return view;
}
void apply_first_bindings(ParamSet* set, Pose* pose) {
    if (!set || !set->target) return;
    ParamTarget* t = set->target;
    ParamBindingList::apply(pose, kParamPhaseFirst, t->factors, t->first_nodes, static_cast<uint8_t*>(t->data.data));
}
// The initialiser is run for its effect, filling the hook table at start-up; the flag itself
// carries no information.
[[maybe_unused]] const bool g_rig_hooks_installed = [] {
    g_rig_param_set_hooks = RigParamSetHooks{set_chains,   set_apply_to_rig, set_push_lua,          set_apply_second_pass,
                                             create_owned, destroy_owned,    first_pass_of,         apply_first_bindings};
    return true;
}();

// Readers take the offset from byte 4 of an entry, so a change of this layout must also reach
// socket_offset and ParamPresets::apply.
constexpr int32_t kSocketEntrySize = 20;

}  // namespace

// Writes to out only when the text is a known phase name; null or unknown text returns false and
// leaves it untouched.
bool param_phase_lookup(const char* text, int32_t* out) {
    if (!text) return false;
    bool found = false;
    const int32_t slot = g_param_phase_names.find_slot(StringPool::string_hash(text, std::strlen(text)), NameArg(text), &found);
    if (slot < 0 || !found) return false;
    std::memcpy(out, g_param_phase_names.value_at(slot), 4);
    return true;
}

// Puts all arrays into the empty state that later calls rely on. The chains and factors pointers
// stay null until ParamSet::assign links them.
void ParamTarget::init() {
    chains = nullptr;
    for (DriverItemTable* t : {&second_items, &first_items}) {
        std::memset(t->counts, 0, sizeof(t->counts));
        t->items.init(-1);
        t->refs.init(-1);
    }
    second_slots.init(-1);
    first_slots.init(-1);
    second_driven.init(-1);
    first_driven.init(-1);
    second_nodes.count = first_nodes.count = 0;
    second_nodes.capacity = first_nodes.capacity = ParamBindingList::kCapacity;
    factors = nullptr;
    data.init(-1);
}

// Each driven joint owns a subtree, so those are released before the arrays that hold them. Bound
// nodes are not returned here; the set's unload has to do that first.
void ParamTarget::release() {
    clear_driven(second_driven);
    clear_driven(first_driven);
    for (DriverItemTable* t : {&second_items, &first_items}) {
        t->items.release();
        t->refs.release();
    }
    second_slots.release();
    first_slots.release();
    second_driven.release();
    first_driven.release();
    data.release();
}

// Releases what the entries own but keeps the array's storage for reuse.
void clear_driven(DynArray<80>& driven) {
    for (int32_t i = driven.count - 1; i >= 0; --i) driven.as<DrivenJoint>(i).subtree.release();
    driven.count = 0;
}

void ParamPresets::init() {
    offsets.init(32, 0);
    // Sized up front for the full limit, which the preset load checks before it adds names.
    offsets.rehash(kMaxOffsetPresets);
    factor_presets.init(32, -1);
    factors.init(-1);
    loaded = 0;
}

namespace {
// Only release is called, so one cast serves both the 20-byte and the 8-byte lists. The freed
// lists stay in their slots, so the caller must clear or destroy the map straight after.
void free_lists(NameHashMap& map) {
    for (int32_t i = 0; i < map.capacity; ++i) {
        if (!map.is_live(i)) continue;
        reinterpret_cast<DynArray<1>*>(map.value_at(i))->release();
    }
}
}  // namespace

void ParamPresets::clear_loaded() {
    free_lists(offsets);
    free_lists(factor_presets);
    offsets.clear();
    factor_presets.clear();
    // Only the count is reset, as the target keeps a pointer to this array.
    factors.count = 0;
}

void ParamPresets::destroy() {
    free_lists(offsets);
    free_lists(factor_presets);
    factors.release();
    factor_presets.destroy();
    offsets.destroy();
    loaded = 0;
}

void ParamSet::init() {
    target = nullptr;
    presets.init();
    // An entry holds the name pointer as its key, followed by the node type.
    node_types.init(static_cast<int32_t>(sizeof(NameHandle*) + sizeof(RigNodeType)), 0);
    node_types.rehash(kMaxNodeTypes);
    socket_offsets.init(-1, -1, kSocketEntrySize);
    chains.clear();
    chain_result_count = 0;
    layout_entries.init(-1);
    loading = 0;
}

// Registers the node types, links the target to this set and reserves its tables. A name
// registered before gets its type overwritten but no second reference, since the map holds one
// already. The target keeps addresses inside the set, so the set must not move while linked.
void ParamSet::assign(const ParamSizes& sizes, ParamTarget* t, const RigNodeRegistration* types, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        bool found = false;
        const int32_t slot = node_types.find_or_insert(NameArg(types[i].name), &found);
        if (slot < 0) fatal_error("rig parameters: the node type map cannot take a name");
        if (!found) node_types.key_at(slot) = name_add_ref(types[i].name);
        std::memcpy(node_types.value_at(slot), &types[i].type, sizeof(RigNodeType));
    }
    target = t;
    t->factors = &presets.factors;
    t->chains = &chains;
    auto grow = [](auto& array, int32_t n) {
        if (n > array.capacity) array.reserve(n);
    };
    // Counts come in pairs, second phase before first: items with refs, then slots, then driven
    // joints. A count of 12 at index 0 reserves 12 items and 12 refs. Arrays that are already
    // large enough are left as they are.
    grow(t->second_items.items, sizes.counts[0]);
    grow(t->second_items.refs, sizes.counts[0]);
    grow(t->first_items.items, sizes.counts[1]);
    grow(t->first_items.refs, sizes.counts[1]);
    grow(t->second_slots, sizes.counts[2]);
    grow(t->first_slots, sizes.counts[3]);
    grow(t->second_driven, sizes.counts[4]);
    grow(t->first_driven, sizes.counts[5]);
}

// Takes the set back to its state before a load, but keeps the target, node types and socket
// offsets. With A, B in the first list and B, C in the second, the nodes returned are A, B and C.
void ParamSet::unload() {
    if (target) {
        ParamTarget* t = target;
        // A node of phase 2 is in both lists: each node goes back to its pool once.
        RigNode* seen[2 * ParamBindingList::kCapacity];
        int32_t n = 0;
        for (const ParamBindingList* list : {&t->first_nodes, &t->second_nodes}) {
            for (int32_t i = 0; i < list->count; ++i) {
                RigNode* node = list->nodes[i];
                bool dup = false;
                for (int32_t k = 0; k < n && !dup; ++k) dup = seen[k] == node;
                if (!dup) seen[n++] = node;
            }
        }
        for (int32_t k = 0; k < n; ++k) {
            RigNode* node = seen[k];
            // The pool is read and the name released before give_back, since the node belongs to
            // the pool afterwards.
            RigNodePool* pool = node->type.pool;
            name_release_and_clear(node->name);
            if (pool) pool->give_back(node);
        }
        // The lists still point at returned nodes, so their counts must drop to zero before
        // anything walks them again.
        t->first_nodes.count = t->second_nodes.count = 0;
        for (DriverItemTable* table : {&t->second_items, &t->first_items}) table->items.count = table->refs.count = 0;
        t->second_slots.count = t->first_slots.count = 0;
        clear_driven(t->second_driven);
        clear_driven(t->first_driven);
    }
    if (presets.loaded) {
        presets.clear_loaded();
        presets.loaded = 0;
    }
    chains.clear();
    chain_result_count = 0;
    layout_entries.count = 0;
}

// Lists the first-phase nodes, then those found only in the second phase, so the order of entries
// follows the order of binding.
void ParamSet::rebuild_layout() {
    layout_entries.count = 0;
    if (!target) return;
    // A node of both phases is in both lists: it has one entry.
    const ParamBindingList* lists[] = {&target->first_nodes, &target->second_nodes};
    for (const ParamBindingList* list : lists)
        for (int32_t i = 0; i < list->count; ++i) {
            const RigNode* node = list->nodes[i];
            if (list == lists[1] && std::find(target->first_nodes.nodes, target->first_nodes.nodes + target->first_nodes.count,
                                              node) != target->first_nodes.nodes + target->first_nodes.count)
                continue;
            // Byte offsets become float indices: 24 gives 6. A channel node or one with a negative
            // offset gets -1.
            const ParamLayoutEntry e{node->type.kind, node->channel || node->data_offset < 0 ? -1 : node->data_offset / 4};
            if (!layout_entries.push(e)) throw std::bad_alloc();  // the layout is made again at the next load
        }
}

void ParamSet::apply_to_rig() {
    // Refused during a preset load, because unload would free lists that the load is working on.
    if (!target || loading) return;
    unload();
    target->chains = &chains;
    target->factors = &presets.factors;
}

// The unload comes first, while the target and the node pools must still exist. The target itself
// is not freed, as the set only points at it.
void ParamSet::destroy() {
    unload();
    layout_entries.release();
    chains.clear();
    socket_offsets.release();
    node_types.release_all();
    node_types.destroy();
    presets.destroy();
}

// Returns a pointer into the map's entry, so it should not be held across changes to the map.
// Null, unknown names and an empty map give null.
const RigNodeType* ParamSet::find_type(const char* name) const {
    if (!name || node_types.capacity <= 0) return nullptr;
    bool found = false;
    const int32_t slot = node_types.find_slot(StringPool::string_hash(name, std::strlen(name)), NameArg(name), &found);
    return slot >= 0 && found ? reinterpret_cast<const RigNodeType*>(node_types.value_at(slot)) : nullptr;
}

// Returns null when the joint has no entry; otherwise the pointer leads into the map and shares
// its lifetime.
const float* ParamSet::socket_offset(int32_t joint) const {
    const int32_t slot = socket_offsets.find(joint);
    if (slot >= socket_offsets.fields.capacity) return nullptr;
    return reinterpret_cast<const float*>(socket_offsets.slot(slot) + 4);
}

// Compares hashes only, not the text, so bound names need distinct hashes. The first-phase list is
// searched first and wins when both lists have a match.
RigNode* ParamSet::find_node(const char* name) const {
    if (!target || !name) return nullptr;
    const uint32_t h = rig_node_name_hash(name, static_cast<uint32_t>(std::strlen(name)));
    for (const ParamBindingList* list : {&target->first_nodes, &target->second_nodes})
        for (int32_t i = 0; i < list->count; ++i)
            if (list->nodes[i]->name_hash == h) return list->nodes[i];
    return nullptr;
}
