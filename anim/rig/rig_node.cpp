/*
 * Keeps rig nodes in fixed pools, builds and evaluates the cone-weight node, and turns driver
 * items into joint transforms. A create callback takes a zeroed block and fills it; evaluate
 * writes the node's output into a data block; the RigEval passes read weights from that block at
 * each item's offset and accumulate into the item's slot; apply_mean or apply_sum finishes a slot
 * into an output transform. Evaluation therefore has to precede the passes, and the passes the
 * finishing. The passes share one item table grouped by kind, and each returns the index where the
 * next group starts.
 */
#include "anim/rig/rig_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "anim/joint_chains.h"
#include "anim/rig/rig_kinds.h"
#include "anim/rig/rig_math.h"
#include "render/pose.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"
#include "script/binding/vector_math.h"

namespace {
// Threads all blocks onto the free list from last to first, so take hands out block 0 first.
// give_back lowers `live` each time, and the increment after it cancels that, leaving 0.
void fill_free_list(RigNodePool& pool) {
    pool.live = 0;
    pool.high_water = 0;
    pool.free_head = nullptr;
    for (int32_t i = pool.capacity - 1; i >= 0; --i)
        pool.give_back(reinterpret_cast<RigNode*>(reinterpret_cast<uint8_t*>(pool.storage) + pool.element_size * static_cast<size_t>(i))),
            ++pool.live;
}
}  // namespace

void RigNodePool::init(int32_t n, size_t block_size) {
    // Rounds the block up to a multiple of 16 so each node's 16-aligned state stays aligned: 200
    // bytes become 208.
    element_size = (std::max(block_size, sizeof(RigNode)) + 15) & ~size_t{15};
    storage = n > 0 ? static_cast<RigNode*>(engine_heap().allocate(element_size * static_cast<size_t>(n), 16)) : nullptr;
    // A failed or empty allocation leaves capacity 0 and an empty list, so take returns null.
    capacity = storage ? n : 0;
    owns_storage = true;
    fill_free_list(*this);
}

void RigNodePool::init_over(void* memory, size_t bytes, size_t block_size) {
    element_size = (std::max(block_size, sizeof(RigNode)) + 15) & ~size_t{15};
    storage = static_cast<RigNode*>(memory);
    capacity = memory ? static_cast<int32_t>(bytes / element_size) : 0;
    owns_storage = false;
    fill_free_list(*this);
}

// Nodes still in use point into freed memory after this when the pool owns its storage.
// `high_water` keeps its value.
void RigNodePool::release() {
    if (owns_storage) engine_heap().free(storage);
    storage = nullptr;
    free_head = nullptr;
    capacity = live = 0;
}

RigNode* RigNodePool::take() {
    RigNode* node = free_head;
    if (!node) return nullptr;
    // The link has to be read before the memset below wipes it. The memset covers the whole block,
    // including the part of a larger node kind beyond RigNode.
    std::memcpy(&free_head, static_cast<const void*>(node), sizeof free_head);  // a free node holds the next link
    std::memset(static_cast<void*>(node), 0, element_size);
    if (++live > high_water) high_water = live;
    return node;
}

void RigNodePool::give_back(RigNode* node) {
    // The link overwrites the node's first word, which is type.pool, so read nothing from the node
    // afterwards. A name reference held by the node is not dropped here.
    std::memcpy(static_cast<void*>(node), &free_head, sizeof(RigNode*));
    free_head = node;
    --live;
}

uint32_t rig_node_name_hash(const char* text, uint32_t length) {
    uint32_t h = 0x811c9dc5u;
    for (uint32_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // For bytes of 0x80 and up the sign extension sets the upper 24 bits too, so such names
        // hash differently from plain FNV-1a; ASCII names are unaffected.
        h ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        h *= 16777619u;
    }
    return h;
}

namespace {

// Lives in RigNode::state and is copied in bytewise, so it must stay trivially copyable. The
// cosine is stored so that evaluation needs no inverse trigonometry.
struct ConeWeightState {
    float axis[4];
    float cos_half_angle;
    int16_t joint;
};
static_assert(sizeof(ConeWeightState) <= RigNode::kStateSize);

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// The 4-float value at field `key` of the table at `index` into out; false when the field is nil.
bool read_vec4(lua_State* L, int index, const char* key, float out[4]) {
    lua_getfield(L, index, key);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    // The floats are copied out before the pop, while the stack still keeps the value alive. On a
    // nil field `out` is untouched, so callers preload their defaults.
    const auto* v = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, -1, nullptr));
    out[0] = v->x, out[1] = v->y, out[2] = v->z, out[3] = v->w;
    lua_pop(L, 1);
    return true;
}

// The string field `key` (false, out untouched, for any other value).
bool read_name(lua_State* L, int index, const char* key, std::string* out) {
    lua_getfield(L, index, key);
    // Tests the exact type because lua_tostring would also accept a number; a numeric field counts
    // as absent.
    const bool text = lua_type(L, -1) == LUA_TSTRING;
    if (text) *out = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
}

RigNode* cone_create(ParamSet*, NameHandle* name, LuaStackRef node_table, const std::function<Pose*()>& pose_now,
                     RigNodeType* type, int32_t* size_out) {
    // Every field is read (and may raise a script error) before a node is taken from the pool;
    // the joint names are looked up in the pose as it is once the reads' script code ran.
    lua_State* L = node_table.state;
    // Made absolute because each field read pushes onto the stack and would shift a relative
    // index.
    const int t = lua_absindex_compat(L, node_table.index);
    std::string group_name, joint_name;
    const bool has_group = read_name(L, t, "group", &group_name);
    lua_getfield(L, t, "channel");
    const bool has_channel = lua_isnumber(L, -1) != 0;
    // A 16-bit channel index: past it the script error, where 2^16 + 3 was channel 3.
    const auto channel = static_cast<uint16_t>(has_channel ? lua_to_int32(L, -1, "rig node: channel", 0, UINT16_MAX) : 0);
    lua_pop(L, 1);
    ConeWeightState s{};
    const bool has_joint = read_name(L, t, "joint", &joint_name);
    float axis[4] = {0, 1, 0, 0};
    read_vec4(L, t, "axis", axis);
    const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // A zero-length axis falls back to +y rather than dividing by 0; (0, 0, 2) becomes (0, 0, 1).
    for (int k = 0; k < 3; ++k) s.axis[k] = len > 0.0f ? axis[k] / len : (k == 1 ? 1.0f : 0.0f);
    lua_getfield(L, t, "angle");
    const float angle = lua_isnumber(L, -1) ? static_cast<float>(lua_tonumber(L, -1)) : 90.0f;
    lua_pop(L, 1);
    // The angle runs from the axis to the cone's edge, not across the full opening: 60 stores 0.5.
    s.cos_half_angle = std::cos(angle * kDegreesToRadians);
    const Pose* pose = pose_now();
    int16_t group = kRigGroupNone;
    if (has_group && pose) {
        const int16_t g = pose->find_joint(group_name.c_str());
        // An unknown group name is not an error; the node simply stays ungrouped.
        if (g != kInvalidJoint) group = g;
    }
    s.joint = has_joint && pose ? pose->find_joint(joint_name.c_str()) : kInvalidJoint;

    RigNode* node = type->pool ? type->pool->take() : nullptr;
    // Nothing has been referenced or written yet, so a missing or exhausted pool needs no cleanup.
    if (!node) return nullptr;
    node->name = name_add_ref(name);
    node->name_hash = rig_node_name_hash(name->c_str(), name->length());
    node->group_joint = group;
    if (has_channel) {
        node->own_channel = {0, channel};
        // Points into the node itself, so a node must not be copied or moved bytewise. Without a
        // channel the pointer stays null from take's zeroing.
        node->channel = &node->own_channel;
    }
    std::memcpy(node->state, &s, sizeof(s));
    *size_out = 4;
    return node;
}

// The weight is linear in the cosine, not in the angle: with a 60 degree cone, c = 0.75 gives
// (0.75 - 0.5) / 0.5 = 0.5. A missing pose, an invalid joint or a zero-length row writes 0, so the
// output is always set.
void cone_evaluate(Pose* owner, int32_t, RigNode* node, const void*, void* out) {
    const auto* s = reinterpret_cast<const ConeWeightState*>(node->state);
    float w = 0.0f;
    if (owner && owner->valid_joint(s->joint)) {
        // Floats 4 to 6 are the matrix's second row, the joint's y axis; it may carry scale, hence
        // the division by its length.
        const float* y = owner->world_matrix(s->joint) + 4;
        const float len = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
        if (len > 0.0f) {
            const float c = (y[0] * s->axis[0] + y[1] * s->axis[1] + y[2] * s->axis[2]) / len;
            const float span = 1.0f - s->cos_half_angle;
            // At angle 0 the span is 0, and only a direction exactly on the axis counts.
            w = span > 0.0f ? clamp_range((c - s->cos_half_angle) / span, 0.0f, 1.0f) : (c >= 1.0f ? 1.0f : 0.0f);
        }
    }
    std::memcpy(out, &w, 4);
}

void read_item(lua_State* L, int t, DriverItemSpec* item_spec) {
    std::memset(static_cast<void*>(item_spec), 0, sizeof(*item_spec));
    // Presets an identity offset (rotation w of 1, scale of 1), so an item that omits a key
    // contributes nothing for that part.
    item_spec->params[0][3] = 1.0f;
    for (int k = 0; k < 4; ++k) item_spec->params[2][k] = 1.0f;
    read_vec4(L, t, "rotation", item_spec->params[0]);
    read_vec4(L, t, "translation", item_spec->params[1]);
    read_vec4(L, t, "scale", item_spec->params[2]);
    lua_getfield(L, t, "output");
    item_spec->output = lua_isnumber(L, -1) ? lua_to_int32(L, -1, "driver item: output") : 0;
    lua_pop(L, 1);
    lua_getfield(L, t, "factor");
    item_spec->factor = lua_isnumber(L, -1) ? static_cast<float>(lua_tonumber(L, -1)) : 1.0f;
    lua_pop(L, 1);
}

}  // namespace

RigNodeType cone_weight_node_type(RigNodePool* pool, void* context) {
    RigNodeType t{};
    t.pool = pool;
    // The three RigEval passes walk groups 0 to 2, so items of kind 3 are not theirs to
    // accumulate.
    t.kind = 3;
    t.phase = kParamPhaseFirst;
    t.create = cone_create;
    t.evaluate = cone_evaluate;
    t.parse_driver = rig_parse_driver_items;
    t.context = context;
    return t;
}

void rig_parse_driver_items(ParamSet*, const std::function<Pose*()>&, RigNode* node, LuaStackRef driver_table,
                            DrivenJointBuilder* builder) {
    DriverEntry* entry = builder->add_driver(node);
    if (!entry) return;
    lua_State* L = driver_table.state;
    const int t = lua_absindex_compat(L, driver_table.index);
    lua_getfield(L, t, "items");
    // An `items` table is taken as the list even when empty, which yields an entry without items;
    // entries that are not tables are skipped. With anything else there, the driver table is
    // itself the single item.
    if (lua_istable(L, -1)) {
        lua_for_each_pair(L, -1, [&](int, int value) {
            if (!lua_istable(L, value)) return;
            auto* item_spec = static_cast<DriverItemSpec*>(entry->item_specs.insert_at(entry->item_specs.count));
            if (item_spec) read_item(L, value, item_spec);
        });
    } else {
        auto* item_spec = static_cast<DriverItemSpec*>(entry->item_specs.insert_at(entry->item_specs.count));
        if (item_spec) read_item(L, t, item_spec);
    }
    lua_pop(L, 1);
}

namespace {

// The item's weight, or a negative value when it has no entry to read.
float driving_value(const DriverItem& item, const uint8_t* data) {
    // The -1 fails the epsilon test in both weighted passes, so such an item is dropped there.
    if (item.output < 0 || !data || item.value_offset < 0) return -1.0f;
    float v = 0.0f;
    std::memcpy(&v, data + item.value_offset, 4);
    return v;
}

template <typename Apply>
int32_t run_items(DynArray<64>& slots, const DriverItemTable& table, int32_t start, int32_t n, Apply apply) {
    // The returned end ignores skipped items and a short table, which keeps the groups aligned:
    // counts of 2, 3 and 1 from start 0 return 2, 5 and 6.
    const int32_t end = start + n;
    for (int32_t i = start; i < end && i < table.items.count; ++i) {
        const DriverItem& item = table.item(i);
        if (item.slot < 0 || item.slot >= slots.count) continue;
        apply(slots.as<DriverSlot>(item.slot), item, i);
    }
    return end;
}

void add_offsets(DriverSlot& s, const DriverItem& item, float w) {
    for (int k = 0; k < 3; ++k) s.sum.translation[k] += w * item.params[1][k];
    // Only the rotation takes the factor. q and -q are the same rotation, yet at equal weights
    // they would sum to 0; a factor of -1 on one makes them add up. The weight total stays
    // unsigned.
    const float ws = w * item.factor;
    for (int k = 0; k < 4; ++k) s.sum.rotation[k] += ws * item.params[0][k];
    s.weight += w;
}

}  // namespace

namespace RigEval {

int32_t aim_rows_to_local(Pose* pose, int32_t pass, DynArray<64>& slots, const DriverItemTable& table, int32_t start,
                          const uint8_t* data) {
    // Overwrites the slot's sum and leaves its weight alone, so the last item on a slot wins.
    return run_items(slots, table, start, table.counts[0], [&](DriverSlot& s, const DriverItem& item, int32_t i) {
        if (!data || item.value_offset < 0) return;
        const DriverItemRef& ref = table.ref(i);
        // Only aim nodes write the three rows this pass reads.
        if (!ref.node || ref.node->type.evaluate != RigEval::aim_basis) return;
        const float* frame = nullptr;
        if (pass == kParamPhaseSecond) {
            if (pose && pose->valid_joint(ref.joint)) frame = pose->world_matrix(ref.joint);
        } else {
            // The cast is valid only because the evaluate check above proved this is an aim node.
            if (ref.joint != kInvalidJoint) frame = static_cast<const RigAimNode*>(ref.node)->chain_driven.result;
        }
        if (!frame) return;  // no driven joint: nothing to express the rows in
        float rows[3][4], inv[3][4];
        std::memcpy(rows, frame, sizeof(rows));
        mat3_inverse_rows(inv, rows);
        float m[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        const auto* src = reinterpret_cast<const float*>(data + item.value_offset);
        for (int r = 0; r < 3; ++r) {
            float* o = m + 4 * r;
            // Multiplies each row on the right by the inverse frame, so rows equal to the frame
            // come out as the identity.
            for (int k = 0; k < 3; ++k)
                o[k] = src[4 * r] * inv[0][k] + src[4 * r + 1] * inv[1][k] + src[4 * r + 2] * inv[2][k];
            // Removes the frame's scale: a frame scaled by 2 halves the rows, and this restores
            // unit length.
            const float len = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
            if (len > 0.0f)
                for (int k = 0; k < 3; ++k) o[k] /= len;
        }
        s.sum = RigTransform::from_matrix(m);
    });
}

int32_t add_weighted_offsets(Pose*, int32_t, DynArray<64>& slots, const DriverItemTable& table, int32_t start,
                             const uint8_t* data) {
    return run_items(slots, table, start, table.counts[1], [&](DriverSlot& s, const DriverItem& item, int32_t) {
        const float w = driving_value(item, data);
        // The negated test also drops a NaN weight. Weights above 1 count here, unlike in the unit
        // pass.
        if (!(w > kRigWeightEpsilon)) return;
        add_offsets(s, item, w);
        float lg[4], e[4];
        // Raises the scale to the power w: 4 at w = 0.5 has log2 2, halved to 1, and multiplies
        // the slot by 2. The slot's scale has to start at 1, and item scales must not be negative,
        // since those lanes turn NaN.
        vec4_log_approx(lg, item.params[2]);
        for (int k = 0; k < 4; ++k) lg[k] *= w;
        vec4_exp2_approx(e, lg);
        for (int k = 0; k < 4; ++k) s.sum.scale[k] *= e[k];
    });
}

int32_t add_weighted_offsets_unit(Pose*, int32_t, DynArray<64>& slots, const DriverItemTable& table, int32_t start,
                                  const uint8_t* data) {
    return run_items(slots, table, start, table.counts[2], [&](DriverSlot& s, const DriverItem& item, int32_t) {
        const float w = driving_value(item, data);
        // An item above 1 is skipped whole, not clamped to 1.
        if (!(w > kRigWeightEpsilon) || w > 1.0f) return;
        add_offsets(s, item, w);
        // Adds the weighted distance from 1: a scale of 3 at w = 0.5 adds 1.
        for (int k = 0; k < 4; ++k) s.sum.scale[k] += w * (item.params[2][k] - 1.0f);
    });
}

}  // namespace RigEval

namespace RigAccumulator {

// Divides and normalises the slot's sum in place, so call it once per accumulation.
void apply_mean(RigTransform& out, DriverSlot& slot, float total) {
    // Nothing counted: the zero rotation sum would collapse the joint, so it stays as it is.
    if (!(total > 0.0f)) return;
    RigTransform& a = slot.sum;
    {
        for (int k = 0; k < 3; ++k) a.translation[k] /= total;
        float lg[4], e[4];
        vec4_log_approx(lg, a.scale);
        // The slot holds a product of powers, so the root gives a weighted geometric mean: 2 and 8
        // at weight 1 each make 16, and 16^(1/2) is 4.
        for (int k = 0; k < 4; ++k) lg[k] /= total;
        vec4_exp2_approx(e, lg);
        std::memcpy(a.scale, e, sizeof(e));
        // The rotation sum needs no division by the total, since normalising discards its length.
        vec4_normalize(a.rotation);
    }
    for (int k = 0; k < 3; ++k) out.translation[k] += a.translation[k];
    quat_mul(out.rotation, out.rotation, a.rotation);
    for (int k = 0; k < 4; ++k) out.scale[k] += a.scale[k] - 1.0f;
}

void apply_sum(RigTransform& out, const DriverSlot& slot, float total) {
    if (!(total > 0.0f)) return;  // nothing counted (see apply_mean)
    float q[4];
    // Works on a copy because the slot is const here and keeps its sum.
    std::memcpy(q, slot.sum.rotation, sizeof(q));
    if (total > 0.0f && total > 1.0f) vec4_normalize(q);
    for (int k = 0; k < 3; ++k) out.translation[k] += slot.sum.translation[k];
    quat_mul(out.rotation, out.rotation, q);
    // Replaces the scale already in `out`, whereas apply_mean adds to it.
    std::memcpy(out.scale, slot.sum.scale, sizeof(out.scale));
}

}  // namespace RigAccumulator
