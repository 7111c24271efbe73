// Loading a parameter set's target from a script description.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "game/data/rig/param_set.h"
#include "render/pose.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

namespace {

// The script's angle unit (degrees) in radians.
constexpr float kAngleScale = 3.14159265358979f / 180.0f;

// Running offsets of grouped nodes: 16-bit joint keys probed like an int map, 6 slots for 5 groups.
struct GroupOffsetMap {
    static constexpr int32_t kSlots = 6;
    // One slot fewer than the table has, so an empty slot remains and ends the search for an
    // absent key.
    static constexpr int32_t kLimit = 5;
    // Marks a free slot, so 32767 cannot serve as a group's joint.
    static constexpr int16_t kEmpty = 0x7fff;
    int16_t keys[kSlots];
    int32_t offsets[kSlots];
    int32_t count;

    // Has to run before the first lookup: the context starts zeroed, and a zero key reads as a
    // slot taken by joint 0, not as a free one.
    void clear() {
        for (auto& k : keys) k = kEmpty;
        count = 0;
    }
    // The running offset of the group, a new one starting at 0; null when a sixth group would be needed.
    int32_t* find_or_insert(int16_t key) {
        // Linear probing with wrap-around: a start of 5 that is taken by another key continues at
        // slot 0.
        uint32_t i = int_hash_start(static_cast<int32_t>(key)) % kSlots;
        for (int32_t probes = 0; probes < kSlots; ++probes) {
            if (keys[i] == key) return &offsets[i];
            if (keys[i] == kEmpty) {
                if (count >= kLimit) return nullptr;
                keys[i] = key;
                offsets[i] = 0;
                ++count;
                return &offsets[i];
            }
            i = (i + 1) % kSlots;
        }
        return nullptr;
    }
};

// A socket offset as it was before a load first changed it.
struct SocketChange {
    int32_t joint;
    // False when the joint had no entry, in which case undoing the change means erasing it.
    bool existed;
    // The whole map entry: the 4-byte joint key and four floats.
    unsigned char entry[20];
};

// What a set held before a load, so that a load that fails on a script error leaves the set as
// it was: the lengths of every list and table the load appends to, the data block's bytes and the
// socket offsets it changed.
struct LoadMark {
    // Counts are enough for the lists because the load appends at their ends; roll_back cuts them
    // back to these lengths.
    int32_t first_nodes, second_nodes;
    int32_t first_driven, second_driven, first_slots, second_slots;
    int32_t first_items, first_refs, second_items, second_refs;
    std::vector<uint8_t> data;

    explicit LoadMark(const ParamTarget& t)
        : first_nodes(t.first_nodes.count),
          second_nodes(t.second_nodes.count),
          first_driven(t.first_driven.count),
          second_driven(t.second_driven.count),
          first_slots(t.first_slots.count),
          second_slots(t.second_slots.count),
          first_items(t.first_items.items.count),
          first_refs(t.first_items.refs.count),
          second_items(t.second_items.items.count),
          second_refs(t.second_items.refs.count) {
        // The full capacity is saved, because the load zeroes the full capacity. A target without
        // a block leaves the copy empty, which roll_back takes as nothing to restore.
        if (t.data.data && t.data.capacity > 0) {
            const auto* bytes = static_cast<const uint8_t*>(t.data.data);
            data.assign(bytes, bytes + t.data.capacity);
        }
    }
};

struct LoadContext {
    ParamSet* set;
    // The pose, asked for after script code ran (the table's metamethods may free it).
    const std::function<Pose*()>* pose_now;
    GroupOffsetMap groups;
    // Where the next node outside any group puts its output.
    int32_t total;
    // Passed by address to each type's create function, then used as the byte size of the new
    // node's output.
    int32_t size;
    int32_t data_end;  // the end of the furthest output block, grouped ones included
    DrivenJointBuilder builder;
    // Set while the builder may own memory, so that a failed load knows whether to free it.
    bool builder_live;
    std::vector<SocketChange> socket_changes;  // first change of each joint, in order
};

// Gives back what a failed load added to the set: the nodes it appended (each once, a phase-2
// node sits in both lists), its driven joints, slots and items, the data block's bytes and the
// socket offsets it set, newest first.
void roll_back(ParamSet& set, const LoadMark& mark, const LoadContext& c) {
    ParamTarget& t = *set.target;
    std::vector<RigNode*> added;
    const auto collect = [&](ParamBindingList& list, int32_t from) {
        for (int32_t i = from; i < list.count; ++i)
            if (std::find(added.begin(), added.end(), list.nodes[i]) == added.end()) added.push_back(list.nodes[i]);
        list.count = from;
    };
    collect(t.first_nodes, mark.first_nodes);
    collect(t.second_nodes, mark.second_nodes);
    for (RigNode* node : added) {
        RigNodePool* pool = node->type.pool;
        // The name goes first, while the node still belongs to this set; after give_back the pool
        // may hand the node out again.
        name_release_and_clear(node->name);
        if (pool) pool->give_back(node);
    }
    const auto truncate_driven = [](DynArray<80>& driven, int32_t from) {
        // Each driven joint owns its subtree array, and once the count is cut nothing refers to it
        // any more, so it is released beforehand.
        for (int32_t i = driven.count - 1; i >= from; --i) driven.as<DrivenJoint>(i).subtree.release();
        driven.count = from;
    };
    truncate_driven(t.first_driven, mark.first_driven);
    truncate_driven(t.second_driven, mark.second_driven);
    t.first_slots.count = mark.first_slots;
    t.second_slots.count = mark.second_slots;
    t.first_items.items.count = mark.first_items;
    t.first_items.refs.count = mark.first_refs;
    t.second_items.items.count = mark.second_items;
    t.second_items.refs.count = mark.second_refs;
    // The block may have grown during the load. The old bytes still fit at its start, and what
    // lies beyond them is left as it is.
    if (!mark.data.empty() && t.data.data && t.data.capacity >= static_cast<int32_t>(mark.data.size()))
        std::memcpy(t.data.data, mark.data.data(), mark.data.size());
    for (auto it = c.socket_changes.rbegin(); it != c.socket_changes.rend(); ++it) {
        // Looked up again by joint because inserts made since the change was recorded may have
        // moved the entry.
        const int32_t slot = set.socket_offsets.find(it->joint);
        if (slot >= set.socket_offsets.capacity()) continue;
        if (it->existed) std::memcpy(set.socket_offsets.slot(slot), it->entry, sizeof it->entry);
        else set.socket_offsets.erase_at(slot);
    }
}

// Runs after a successful commit and after a failed load alike. commit copies what it needs, so
// nothing in the tables points into the builder.
void free_builder(DrivenJointBuilder& b) {
    for (int32_t i = b.driver_count - 1; i >= 0; --i) b.drivers[i].item_specs.release();
    b.driver_count = 0;
    b.subtree.release();
}

// A string field interned (null when the field is not a string).
NameHandle* intern_field(lua_State* L, int t, const char* key) {
    lua_getfield(L, t, key);
    NameHandle* h = nullptr;
    // Tests the exact type because a number would otherwise pass as a string and be converted. The
    // interning comes before the pop, while the stack still keeps the text alive. The caller owns
    // the returned reference.
    if (lua_type(L, -1) == LUA_TSTRING) {
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        h = StringPool::instance().intern(s, static_cast<uint32_t>(n));
    }
    lua_pop(L, 1);
    return h;
}

// The phase named by the table's `phase` field into out (left as it is without one).
void read_phase(lua_State* L, int t, int32_t* out) {
    lua_getfield(L, t, "phase");
    if (!lua_isnil(L, -1)) {
        // A value that is not a string is looked up as null and shows as '?' in the message.
        const char* text = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        if (!param_phase_lookup(text, out)) luaL_error(L, "phase: unknown phase name '%s'", text ? text : "?");
    }
    lua_pop(L, 1);
}

void read_vec4(lua_State* L, int t, const char* key, float out[4]) {
    lua_getfield(L, t, key);
    if (lua_isnil(L, -1)) luaL_error(L, "%s: Float4ValueA expected, got nil", key);
    const auto* v = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, -1, nullptr));
    // Copied out before the pop, after which the stack no longer keeps the value alive.
    out[0] = v->x, out[1] = v->y, out[2] = v->z, out[3] = v->w;
    lua_pop(L, 1);
}

// Creates one node from its description: finds the type, lets it build the node from a pool,
// assigns the output offset and appends the node to the list of its phase. Until that append
// roll_back cannot see the node, so each earlier exit has to give it back itself.
void load_node(LoadContext& c, lua_State* L, int t) {
    if (!lua_istable(L, t)) luaL_error(L, "source: node table expected, got %s", luaL_typename(L, t));
    ParamSet* set = c.set;
    ParamTarget* target = set->target;
    lua_getfield(L, t, "type");
    lua_getfield(L, t, "name");
    if (lua_type(L, -2) != LUA_TSTRING) luaL_error(L, "node type: string expected");
    if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "node name: string expected");
    const RigNodeType* type = set->find_type(lua_tostring(L, -2));
    lua_pop(L, 2);
    if (!type) return;  // an unknown type skips the node
    // The phase field may override the type's own phase, and working on a copy keeps that change
    // from reaching other nodes of the type.
    RigNodeType copy = *type;
    read_phase(L, t, &copy.phase);
    // The lists' room holds across the node table's script code: only this load appends to them
    // (a load inside it is refused).
    if (copy.phase >= kParamPhaseFirst && copy.phase <= kParamPhaseBoth) {
        const int32_t needed = copy.phase == kParamPhaseBoth ? 1 : 0;
        if (target->first_nodes.count + needed >= ParamBindingList::kCapacity ||
            target->second_nodes.count + needed >= ParamBindingList::kCapacity)
            luaL_error(L, "source: more than %d nodes in one pass", ParamBindingList::kCapacity);
    }
    NameHandle* name = intern_field(L, t, "name");
    RigNode* node = copy.create ? copy.create(set, name, LuaStackRef{L, t}, *c.pose_now, &copy, &c.size) : nullptr;
    // Gives up the reference from intern_field, whether or not a node was made. The node's own
    // reference in its name field is released separately when the node is given back.
    name_release(name);
    if (!node) luaL_error(L, "source: the node type could not create a node (its pool is empty)");
    // Ungrouped nodes are packed one after another: sizes 16 and 12 get offsets 0 and 16 and leave
    // the total at 28. Each group counts from 0 on its own, so its first node gets offset 0 and,
    // if that takes 4 bytes, the second gets 4.
    if (node->group_joint == kRigGroupNone) {
        node->data_offset = c.total;
        c.total += c.size;
    } else {
        int32_t* running = c.groups.find_or_insert(node->group_joint);
        if (!running) {
            // The node is in no list yet, so it is returned here before the error leaves the
            // function.
            name_release_and_clear(node->name);
            if (copy.pool) copy.pool->give_back(node);
            luaL_error(L, "source: more than %d node groups", GroupOffsetMap::kLimit);
        }
        node->data_offset = *running;
        *running += c.size;
    }
    // A group can reach past the ungrouped total: with a total of 28 and a group ending at 40, the
    // block needs 40 bytes.
    c.data_end = std::max(c.data_end, node->data_offset + c.size);
    // Stores the copy with the phase finally chosen; load_driven reads that phase later, and
    // roll_back reads the pool from here.
    node->type = copy;
    switch (copy.phase) {
    case kParamPhaseFirst: target->first_nodes.append(node); break;
    case kParamPhaseSecond: target->second_nodes.append(node); break;
    case kParamPhaseBoth:
        target->second_nodes.append(node);
        target->first_nodes.append(node);
        break;
    default:
        // In neither list: nothing would return it to its pool.
        name_release_and_clear(node->name);
        if (copy.pool) copy.pool->give_back(node);
        break;
    }
}

// Gathers the descendants with deeper ones first and leaves out the joint itself. If joint 1 has
// children 2 and 3, and 2 has child 4, the result is 4, 2, 3. Each level of the recursion releases
// its own child list.
void collect_subtree(const Pose* pose, int16_t joint, DynArray<2>& out) {
    DynArray<2> children;
    children.init(-1);
    pose->collect_children(joint, children);
    for (int32_t i = 0; i < children.count; ++i) collect_subtree(pose, children.as<int16_t>(i), out);
    for (int32_t i = 0; i < children.count; ++i) out.push(children.as<int16_t>(i));
    children.release();
}

// A joint whose rows cannot all be had is taken back whole (the tables as they were, their rows
// in step) and the load fails with std::bad_alloc.
void commit(ParamTarget* target, const DrivenJointBuilder& b, DynArray<80>& driven, DynArray<64>& slots,
            DriverItemTable& table) {
    // Taken before the first insert, so that take_back can cut all four tables to the same earlier
    // state.
    const int32_t driven_before = driven.count, slots_before = slots.count;
    const int32_t refs_before = table.refs.count, items_before = table.items.count;
    auto* e = static_cast<DrivenJoint*>(driven.insert_at(driven.count));
    if (!e) throw std::bad_alloc();
    auto take_back = [&] {
        // Found by index, and released before the count drops, because the subtree is the one
        // allocation the new row owns.
        driven.as<DrivenJoint>(driven_before).subtree.release();
        driven.count = driven_before;
        slots.count = slots_before;
        table.refs.count = refs_before;
        table.items.count = items_before;
        throw std::bad_alloc();
    };
    // The new row is cleared and given its defaults before anything can fail, so take_back finds a
    // valid subtree to release.
    std::memset(static_cast<void*>(e), 0, sizeof(*e));
    e->transform = RigTransform::identity();
    e->joint = b.joint;
    e->subtree.init(-1);
    if (b.subtree.count > 0 && e->subtree.reserve(b.subtree.count)) {
        std::memcpy(e->subtree.data, b.subtree.data, static_cast<size_t>(b.subtree.count) * 2);
        e->subtree.count = b.subtree.count;
    }
    const int32_t driven_index = driven.count - 1;
    (void)target;
    for (int32_t d = 0; d < b.driver_count; ++d) {
        const DriverEntry& entry = b.drivers[d];
        auto* slot = static_cast<DriverSlot*>(slots.insert_at(slots.count));
        if (!slot) take_back();
        std::memset(static_cast<void*>(slot), 0, sizeof(*slot));
        slot->item_count = static_cast<uint8_t>(entry.item_specs.count);
        slot->driven_joint = driven_index;
        // Decides in evaluate_pass how the slot's sum is combined into the driven joint.
        slot->kind = entry.node->type.kind;
        const int32_t slot_index = slots.count - 1;
        for (int32_t s = 0; s < entry.item_specs.count; ++s) {
            const DriverItemSpec& item_spec = entry.item_specs.as<DriverItemSpec>(s);
            const DriverItemRef ref{entry.node, -1, b.joint, b.parent_joint};
            DriverItem item{};
            std::memcpy(item.params, item_spec.params, sizeof(item.params));
            item.output = item_spec.output;
            item.factor = item_spec.factor;
            // Outputs are 4 bytes each: output 2 of a node at offset 16 is read at byte 24.
            item.value_offset = entry.node->data_offset + 4 * item_spec.output;
            // Stored as an index, not a pointer, so it stays valid when the slot array grows.
            item.slot = slot_index;
            // Entry i of both arrays describes the same item. If the second push fails, the refs
            // are one longer, and take_back brings them level again.
            if (!table.refs.push(ref) || !table.items.push(item)) take_back();
        }
    }
}

// Reads one driven joint, places it in the pose, lets its drivers fill the shared builder and
// commits the result to the tables of its phase. The nodes have to be loaded already, since
// drivers refer to them by name.
void load_driven(LoadContext& c, lua_State* L, int t) {
    if (!lua_istable(L, t)) luaL_error(L, "driven: driven-joint table expected, got %s", luaL_typename(L, t));
    lua_getfield(L, t, "drivers");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    // The drivers table stays at this stack index until the end of the function, because the loop
    // below walks it after the other fields are read.
    const int drivers = lua_gettop(L);
    ParamSet* set = c.set;
    ParamTarget* target = set->target;
    DrivenJointBuilder& b = c.builder;
    // The builder is reused from joint to joint, so the last one's values are wiped; its memory
    // was freed when that joint finished.
    std::memset(static_cast<void*>(&b), 0, sizeof(b));
    b.offset[0] = b.offset[5] = b.offset[10] = b.offset[15] = 1.0f;
    b.phase = kParamPhaseNone;
    b.driver_capacity = DrivenJointBuilder::kDriverCapacity;
    b.subtree.init(-1);
    const Name joint_name = Name::adopt(intern_field(L, t, "joint"));
    const Name target_name = Name::adopt(intern_field(L, t, "target"));
    if (!joint_name.get() || !target_name.get()) luaL_error(L, "driven joint: joint and target names (strings) expected");
    // The pose is asked for again after every read below: the reads run the table's script code.
    Pose* pose = (*c.pose_now)();
    b.joint = pose->find_joint_by_name_handle(joint_name.get());
    b.target_joint = pose->find_joint_by_name_handle(target_name.get());
    // A name the pose lacks gives no joint to index it with: the definition is skipped.
    if (b.joint == kInvalidJoint || b.target_joint == kInvalidJoint) {
        lua_pop(L, 1);
        return;
    }
    b.parent_joint = pose->parent(b.joint);

    float position[4], angles[4];
    read_vec4(L, t, "position", position);
    read_vec4(L, t, "rotation", angles);
    pose = (*c.pose_now)();
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The joint itself gets no offset of its own: position and rotation go into a matrix that is
    // set on its parent at the end.
    pose->set_local_transform(b.joint, kIdentity);
    pose->world_dirty = 1;
    // Only the three coordinates are scaled; the fourth is 1 because this becomes the translation
    // row.
    for (int k = 0; k < 3; ++k) b.position[k] = position[k] / kRigUnitDivisor;
    b.position[3] = 1.0f;
    for (int k = 0; k < 4; ++k) b.angles[k] = angles[k];
    const float ax = angles[0] * kAngleScale, ay = angles[1] * kAngleScale, az = angles[2] * kAngleScale;
    const float sx = std::sin(ax), cx = std::cos(ax), sy = std::sin(ay), cy = std::cos(ay), sz = std::sin(az),
                cz = std::cos(az);
    // Rows of a rotation about x, then y, then z, for row vectors. Angles of 0, 0 and 90 degrees
    // give the rows (0, 1, 0), (-1, 0, 0) and (0, 0, 1), so the x axis turns onto y.
    const float rows[12] = {cy * cz, cy * sz, -sy, 0,
                            sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy, 0,
                            cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy, 0};
    std::memcpy(b.offset, rows, sizeof(rows));
    std::memcpy(b.offset + 12, b.position, 16);
    if (b.parent_joint != kInvalidJoint) {
        const int32_t key = b.parent_joint;
        // Only the first change of a joint is recorded. A second driven joint under the same
        // parent would otherwise save a value this load had written, and roll_back would restore
        // that.
        const bool seen = std::any_of(c.socket_changes.begin(), c.socket_changes.end(),
                                      [&](const SocketChange& change) { return change.joint == key; });
        if (!seen) {
            SocketChange change{key, false, {}};
            const int32_t before = set->socket_offsets.find(key);
            if (before < set->socket_offsets.capacity()) {
                change.existed = true;
                std::memcpy(change.entry, set->socket_offsets.slot(before), sizeof change.entry);
            }
            c.socket_changes.push_back(change);
        }
        bool found = false;
        const int32_t slot = set->socket_offsets.find_or_insert(&key, &found);
        if (slot >= 0) {
            unsigned char* e = set->socket_offsets.slot(slot);
            // The key is written for found and new entries alike. When several driven joints share
            // a parent, the last one's position stays.
            std::memcpy(e, &key, 4);
            const float socket[4] = {b.position[0], b.position[1], b.position[2], 0.0f};
            std::memcpy(e + 4, socket, 16);
        }
    }
    int32_t given = kParamPhaseNone;
    read_phase(L, t, &given);

    // From here on parse_driver may allocate in the builder, and an error would leave that memory
    // to load_from_script.
    c.builder_live = true;
    lua_for_each_pair(L, drivers, [&](int, int driver) {
        if (!lua_istable(L, driver)) luaL_error(L, "drivers: driver table expected, got %s", luaL_typename(L, driver));
        lua_getfield(L, driver, "source");
        if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "driver source: string expected");
        RigNode* node = set->find_node(lua_tostring(L, -1));
        lua_pop(L, 1);
        // A driver whose source names no node in the set is skipped; the other drivers still
        // count.
        if (!node) return;
        // A phase given in the table wins. Without one, the largest phase value among the drivers'
        // nodes is used.
        b.phase = given != kParamPhaseNone ? given : std::max(b.phase, node->type.phase);
        if (node->type.parse_driver) node->type.parse_driver(set, *c.pose_now, node, LuaStackRef{L, driver}, &b);
    });
    pose = (*c.pose_now)();
    // Taken after the drivers have run, from the pose as it is then, and needed by commit for the
    // row's subtree.
    collect_subtree(pose, b.joint, b.subtree);
    switch (b.phase) {
    case kParamPhaseFirst: commit(target, b, target->first_driven, target->first_slots, target->first_items); break;
    case kParamPhaseSecond: commit(target, b, target->second_driven, target->second_slots, target->second_items); break;
    case kParamPhaseBoth:
        // Each pass gets rows of its own, so the same builder is committed twice; commit leaves it
        // unchanged.
        commit(target, b, target->first_driven, target->first_slots, target->first_items);
        commit(target, b, target->second_driven, target->second_slots, target->second_items);
        break;
    // With no usable driver and no given phase there is nothing to commit, though the parent below
    // is still placed.
    default: break;
    }
    if (b.parent_joint != kInvalidJoint) {
        pose->set_local_transform(b.parent_joint, b.offset);
        pose->world_dirty = 1;
    }
    free_builder(b);
    // Cleared right after the free, so that a later error in the same load does not release the
    // builder again.
    c.builder_live = false;
    lua_pop(L, 1);
}

// Orders the items by node kind 0-3, within a kind by data offset, equal offsets latest first.
void sort_items(DriverItemTable& table) {
    const int32_t n = table.items.count;
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    auto kind_of = [&](int32_t i) {
        const int32_t k = table.ref(i).node->type.kind;
        // Negative kinds and those above 2 share the last group, which keeps the index into the
        // counts between 0 and 3.
        return k >= 0 && k <= 2 ? k : 3;
    };
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const int32_t ka = kind_of(a), kb = kind_of(b);
        if (ka != kb) return ka < kb;
        const int32_t oa = table.item(a).value_offset, ob = table.item(b).value_offset;
        if (oa != ob) return oa < ob;
        // Breaking ties by index gives a full order, so the unstable sort still has one result.
        // Items at 0, 1 and 2 with kind and offset (1, 8), (0, 24) and (1, 8) come out as 1, 2, 0.
        return a > b;
    });
    // Both arrays are copied in the new order first, since writing in place would overwrite rows
    // still to be moved.
    std::vector<DriverItem> items(static_cast<size_t>(n));
    std::vector<DriverItemRef> refs(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        items[static_cast<size_t>(i)] = table.item(order[static_cast<size_t>(i)]);
        refs[static_cast<size_t>(i)] = table.ref(order[static_cast<size_t>(i)]);
    }
    std::memset(table.counts, 0, sizeof(table.counts));
    for (int32_t i = 0; i < n; ++i) {
        table.item(i) = items[static_cast<size_t>(i)];
        table.ref(i) = refs[static_cast<size_t>(i)];
        // Counted after the row is written, because kind_of looks at the ref now stored at i.
        ++table.counts[kind_of(i)];
    }
}

// The body of a load, run under pcall with the context at stack index 1 and the description at 2,
// so an error from any step returns to load_from_script for the undo.
int load_protected(lua_State* L) {
    auto* c = static_cast<LoadContext*>(lua_touserdata(L, 1));
    const int value = 2;
    if (!lua_istable(L, value)) luaL_error(L, "rig description: table expected, got %s", luaL_typename(L, value));
    lua_getfield(L, value, "driver_setup");
    if (!lua_istable(L, -1)) luaL_error(L, "driver_setup: table expected, got %s", luaL_typename(L, -1));
    const int setup = lua_gettop(L);
    lua_getfield(L, setup, "source");
    lua_getfield(L, setup, "driven");
    // The two fields were pushed right after the setup table, which fixes their indices.
    const int source = setup + 1, driven = setup + 2;
    if (!lua_istable(L, source)) luaL_error(L, "source: table expected, got %s", luaL_typename(L, source));
    if (!lua_istable(L, driven)) luaL_error(L, "driven: table expected, got %s", luaL_typename(L, driven));
    c->groups.clear();
    lua_for_each_pair(L, source, [&](int, int node) { load_node(*c, L, node); });
    ParamTarget* target = c->set->target;
    // Sized once all nodes have their offsets, and before driven joints are read.
    const int32_t needed = std::max(c->total, c->data_end);
    if (needed > target->data.capacity && !target->data.reserve(needed)) luaL_error(L, "rig description: out of memory");
    // Outputs start at 0, so that items read no stale bytes before their node has run.
    if (target->data.data) std::memset(target->data.data, 0, static_cast<size_t>(target->data.capacity));
    lua_for_each_pair(L, driven, [&](int, int joint) { load_driven(*c, L, joint); });
    // Runs after the last commit, which appends items joint by joint, and covers items from
    // earlier loads too. evaluate_pass depends on this order.
    sort_items(target->second_items);
    sort_items(target->first_items);
    c->groups.clear();
    return 0;
}

}  // namespace

void param_refuse_nested_load(lua_State* L, const ParamSet& set) {
    // The flag is up while load_protected runs. A nested load would append to the same lists and
    // spoil both the room checked in load_node and the lengths kept for the undo.
    if (set.loading)
        luaL_error(L, "rig parameters: the set is being loaded (script code run by its table cannot load it again)");
}

void ParamSet::load_from_script(const std::function<Pose*()>& pose_now, LuaStackRef ref) {
    lua_State* L = ref.state;
    param_refuse_nested_load(L, *this);
    if (!target || !pose_now()) luaL_error(L, "rig description: the parameter set has no target or pose");
    // Made absolute because the pushes below would shift a relative index.
    const int value = lua_absindex_compat(L, ref.index);
    const int top = lua_gettop(L);
    auto* c = new LoadContext{};
    c->set = this;
    c->pose_now = &pose_now;
    const LoadMark mark(*target);
    lua_pushcfunction(L, load_protected);
    lua_pushlightuserdata(L, c);
    lua_pushvalue(L, value);
    // Raised just around the protected call and lowered before its status is examined, so a failed
    // load does not block later ones.
    loading = 1;
    const int status = lua_pcall(L, 2, 0, 0);
    loading = 0;
    if (status != 0) {
        // The set goes back to what it held before the call; the error goes on to the caller.
        if (c->builder_live) free_builder(c->builder);
        roll_back(*this, mark, *c);
        delete c;
        rebuild_layout();
        // Raises the error value that pcall left on the stack. It does not return, so the context
        // is deleted and the layout rebuilt beforehand.
        lua_error(L);
    }
    delete c;
    lua_settop(L, top);
    rebuild_layout();
}

// Loads the parts that a description contains. The setup comes first, and if it raises an error
// the presets are not reached.
void ParamSet::push_lua(const std::function<Pose*()>& pose_now, LuaStackRef ref) {
    lua_State* L = ref.state;
    const int value = lua_absindex_compat(L, ref.index);
    if (!lua_istable(L, value)) luaL_error(L, "rig parameters: table expected, got %s", luaL_typename(L, value));
    const int top = lua_gettop(L);
    lua_getfield(L, value, "driver_setup");
    const bool has_setup = !lua_isnil(L, -1);
    lua_getfield(L, value, "presets");
    const bool has_presets = !lua_isnil(L, -1);
    // Both fields were fetched just to see whether they exist; the loaders receive the whole table
    // and read it themselves.
    lua_settop(L, top);
    if (has_setup) load_from_script(pose_now, LuaStackRef{L, value});
    if (has_presets) load_presets(pose_now, LuaStackRef{L, value});
}
