/*
 * Turns Lua description tables into pooled rig nodes, evaluates the nodes into blocks of floats
 * and blends those floats into joint transforms. A create callback takes a node, resolves its
 * joints and entries and reports the byte size of its output block, which the evaluator later
 * fills from pose matrices or chain results. A link callback reads a driver table and ties its
 * records to output slots by matching ids, so the node's own entries must be read first. The apply
 * functions weight those records by the outputs. An evaluator without the joint frames it needs
 * returns before writing, and its block keeps the old values.
 */
#include "anim/rig/rig_kinds.h"

#include <cmath>
#include <cstring>

#include "anim/rig/rig_math.h"
#include "anim/rig/rig_param_hooks.h"
#include "render/pose.h"
#include "script/binding/lua_class.h"
#include "script/binding/matrix4.h"
#include "script/binding/value_classes.h"
#include "script/binding/vector_math.h"

namespace {

// Gives the node back to its pool unless the creation completed (a script error unwinds past it).
struct NodeGuard {
    RigNodePool* pool;
    RigNode* node;
    ~NodeGuard() {
        if (!node) return;
        name_release_and_clear(node->name);
        pool->give_back(node);
    }
    // Clearing the member disarms the destructor, so the create functions call this last: an error
    // raised by a table read before then still drops the name reference and returns the node.
    RigNode* commit() {
        RigNode* n = node;
        node = nullptr;
        return n;
    }
};

RigNode* take_node(lua_State* L, RigNodeType* type) {
    // A type without a pool ends in the same error as an empty pool, so callers get a non-null
    // node or no return at all.
    RigNode* node = type->pool ? type->pool->take() : nullptr;
    if (!node) luaL_error(L, "rig node: the node pool is exhausted");
    return node;
}

// Runs straight after the node is taken, with no table read in between, because the guard releases
// the name on failure and the reference has to exist by then.
void init_head(RigNode* node, NameHandle* name) {
    node->name = name_add_ref(name);
    node->name_hash = rig_node_name_hash(name->c_str(), name->length());
    node->group_joint = kRigGroupNone;
    node->data_offset = -1;
}

// An absent optional key leaves `out` untouched and returns false, so the caller must put the
// default there first. An absent required key raises.
bool read_vec4(lua_State* L, int t, const char* key, float out[4], bool required) {
    lua_getfield(L, t, key);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        if (required) luaL_error(L, "rig node: '%s' (a 4-float value) is required", key);
        return false;
    }
    const auto* v = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, -1, nullptr));
    out[0] = v->x, out[1] = v->y, out[2] = v->z, out[3] = v->w;
    lua_pop(L, 1);
    return true;
}

// The joint named by field `key`, looked up in the pose as it is after the field's read.
int16_t read_joint(lua_State* L, int t, const char* key, const std::function<Pose*()>& pose_now) {
    lua_getfield(L, t, key);
    int16_t j = kInvalidJoint;
    if (!lua_isnil(L, -1)) {
        // Tests the exact type because lua_isstring would accept numbers too.
        if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "rig node: '%s' must be a joint name string", key);
        // The lookup comes before the pop, since the string pointer is only guaranteed while the
        // value is on the stack. Without a pose the joint stays kInvalidJoint and no error is
        // raised.
        if (const Pose* pose = pose_now()) j = pose->find_joint(lua_tostring(L, -1));
    }
    lua_pop(L, 1);
    return j;
}

int32_t read_int(lua_State* L, int t, const char* key) {
    lua_getfield(L, t, key);
    // lua_isnumber also accepts strings that convert to a number, so "12" passes this test.
    if (!lua_isnumber(L, -1)) luaL_error(L, "rig node: '%s' (an integer) is required", key);
    const int32_t v = lua_to_int32(L, -1, key);
    lua_pop(L, 1);
    return v;
}

float read_number(lua_State* L, int t, const char* key, float fallback, bool required) {
    lua_getfield(L, t, key);
    float v = fallback;
    if (lua_isnumber(L, -1))
        v = static_cast<float>(lua_tonumber(L, -1));
    else if (required || !lua_isnil(L, -1))
        luaL_error(L, "rig node: '%s' must be a number", key);
    lua_pop(L, 1);
    return v;
}

// Pushes the list at key (required) and returns its length.
int32_t push_list(lua_State* L, int t, const char* key) {
    // The list stays on the stack for the caller, who indexes it by its absolute position and pops
    // it when done.
    lua_getfield(L, t, key);
    if (!lua_istable(L, -1)) luaL_error(L, "rig node: '%s' (a list) is required", key);
    return static_cast<int32_t>(lua_objlen(L, -1));
}

// Fills the offset frame shared by the node kinds that have an origin. The angles are read
// straight into the record with no default set here, so without "offset_angles" the values already
// in the pooled node are used.
void build_frame(lua_State* L, int t, RigOffsetFrame& f) {
    float v[4] = {0, 0, 0, 0};
    read_vec4(L, t, "offset_position", v, false);
    for (int k = 0; k < 3; ++k) f.position[k] = v[k] / kRigOffsetScale;
    f.position[3] = 1.0f;
    read_vec4(L, t, "offset_angles", f.angles, false);
    float r[4] = {f.angles[0] * kRigAngleScale, f.angles[1] * kRigAngleScale, f.angles[2] * kRigAngleScale, 0};
    mat4_from_euler(f.matrix, r);
    // Elements 12 to 14 are the translation row of the row-vector layout. They are written after
    // mat4_from_euler, which fills the matrix.
    for (int k = 0; k < 3; ++k) f.matrix[12 + k] = f.position[k];
    float p[4] = {0, 0, 0, 0};
    read_vec4(L, t, "target_point", p, false);
    for (int k = 0; k < 3; ++k) f.target[k] = p[k] / kRigOffsetScale;
    f.target[3] = 1.0f;
}

// The result is a point with w = 1, not a unit vector. cone_weight transforms it and takes its
// direction from the frame's origin, so its length does not affect the angle. An absent key gives
// the zero point, for which cone_weight returns false.
void read_direction(lua_State* L, int t, float out[4]) {
    float v[4] = {0, 0, 0, 0};
    read_vec4(L, t, "direction", v, false);
    for (int k = 0; k < 3; ++k) out[k] = v[k] / kRigOffsetScale;
    out[3] = 1.0f;
}

// Chains are made only for categories 0 and 2, which evaluate outside the pose's world matrices.
bool wants_chains(const RigNodeType* type) { return type->phase == kParamPhaseFirst || type->phase == kParamPhaseBoth; }

// The owning set's chains, or null without a set.
JointChainSet* chains_of(ParamSet* set) { return set ? g_rig_param_set_hooks.chains(set) : nullptr; }

void check_chain_room(lua_State* L, ParamSet* set, const RigNodeType* type, int32_t needed) {
    // `needed` is an upper bound, as add_chain makes nothing for an invalid joint. With two slots
    // left, a request for 3 raises even if one of the joints turns out to be missing. The check
    // runs before a node is taken.
    if (wants_chains(type) && set && chains_of(set)->count + needed > JointChainSet::kCapacity)
        luaL_error(L, "rig node: more than %d joint chains", JointChainSet::kCapacity);
}

JointChainSlot add_chain(ParamSet* set, const Pose* pose, int16_t joint) {
    // An empty slot stands for "no chain"; joint_frame tests the joint index before it looks at
    // the slot.
    if (!set || joint == kInvalidJoint) return JointChainSlot{nullptr, 0};
    return chains_of(set)->add_chain(nullptr, pose, joint);
}

RigNode* create_aim(ParamSet* set, NameHandle* name, LuaStackRef ref, const std::function<Pose*()>& pose_now,
                    RigNodeType* type, int32_t* size) {
    lua_State* L = ref.state;
    const int t = lua_absindex_compat(L, ref.index);
    check_chain_room(L, set, type, 3);
    NodeGuard g{type->pool, take_node(L, type)};
    auto* n = static_cast<RigAimNode*>(g.node);
    init_head(n, name);
    // Table reads can run script through metamethods, so a pose pointer is not kept across them:
    // each lookup asks pose_now again, and so does the chain step below.
    n->joint_a = read_joint(L, t, "aim_joint", pose_now);
    n->joint_d = read_joint(L, t, "up_joint", pose_now);
    n->joint_b = read_joint(L, t, "origin_joint", pose_now);
    read_vec4(L, t, "aim_axis", n->aim, true);
    read_vec4(L, t, "up_axis", n->up, true);
    build_frame(L, t, n->frame);
    n->codes[0] = rig_axis_code(n->aim);
    n->codes[1] = rig_axis_code(n->up);
    // The third axis is aim x up. For aim (1,0,0) and up (0,1,0) this gives (0,0,1); for aim
    // (0,0,1) and up (0,1,0) it gives (-1,0,0).
    float c[4] = {n->aim[1] * n->up[2] - n->aim[2] * n->up[1], n->aim[2] * n->up[0] - n->aim[0] * n->up[2],
                  n->aim[0] * n->up[1] - n->aim[1] * n->up[0], 0.0f};
    const float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    // Rounding removes the small error of the division so that the result can match an exact axis.
    // Parallel axes have a zero cross product, and the length test keeps that from dividing by
    // zero.
    for (int k = 0; k < 3; ++k) c[k] = len > 0.0f ? std::round(c[k] / len) : 0.0f;
    n->codes[2] = rig_axis_code(c);
    for (uint16_t code : n->codes)
        if (code == kRigAxisNone) luaL_error(L, "rig node: aim and up axes must be unit axes, at right angles");
    // aim_basis uses the three axis indices as row numbers, so two equal ones would write one row
    // twice and leave another unset.
    if (rig_axis_index(n->codes[0]) == rig_axis_index(n->codes[1]))
        luaL_error(L, "rig node: aim and up axes must differ");
    if (wants_chains(type)) {
        const Pose* pose = pose_now();
        n->frame.chain_b = add_chain(set, pose, n->joint_b);
        n->chain_d = add_chain(set, pose, n->joint_d);
        n->frame.chain_a = add_chain(set, pose, n->joint_a);
    }
    *size = 48;
    return g.commit();
}

void read_entries(lua_State* L, int t, RigEntryNode* n, bool cone) {
    const int32_t count = push_list(L, t, "entries");
    if (count > RigEntryNode::kCapacity) luaL_error(L, "rig node: more than %d entries", RigEntryNode::kCapacity);
    const int list = lua_gettop(L);
    for (int32_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, list, i);
        if (!lua_istable(L, -1)) luaL_error(L, "rig node: entry %d must be a table", i);
        const int e = lua_gettop(L);
        // Entries are appended at n->count, which is not reset here, so the count must be 0 in the
        // node that the pool hands out. The capacity check above relies on that as well.
        RigConeEntry& entry = n->entries[n->count];
        entry.id = read_int(L, e, "id");
        if (cone) {
            entry.width = read_number(L, e, "width", 0.0f, false);
            read_direction(L, e, entry.direction);
        }
        // Counted once its fields are read, so the count covers complete entries only. The final
        // value sets the size of the output block: 5 entries take 20 bytes.
        ++n->count;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

RigNode* create_linked(ParamSet* set, NameHandle* name, LuaStackRef ref, const std::function<Pose*()>& pose_now,
                       RigNodeType* type, int32_t* size) {
    lua_State* L = ref.state;
    const int t = lua_absindex_compat(L, ref.index);
    check_chain_room(L, set, type, 2);
    NodeGuard g{type->pool, take_node(L, type)};
    auto* n = static_cast<RigEntryNode*>(g.node);
    init_head(n, name);
    n->capacity = RigEntryNode::kCapacity;
    n->joint_b = read_joint(L, t, "origin_joint", pose_now);
    n->joint_a = read_joint(L, t, "target_joint", pose_now);
    build_frame(L, t, n->frame);
    read_entries(L, t, n, true);
    // The pose is fetched only now, after the last table read, and both chains are built from that
    // one pointer.
    if (wants_chains(type)) {
        const Pose* pose = pose_now();
        n->frame.chain_b = add_chain(set, pose, n->joint_b);
        n->frame.chain_a = add_chain(set, pose, n->joint_a);
    }
    *size = n->count * 4;
    return g.commit();
}

// Makes no chains and ignores the set: joint_channels reads the pose's channel values whatever the
// mode is. The origin is marked invalid and the frame is just an identity matrix.
RigNode* create_channel(ParamSet*, NameHandle* name, LuaStackRef ref, const std::function<Pose*()>& pose_now,
                        RigNodeType* type, int32_t* size) {
    lua_State* L = ref.state;
    const int t = lua_absindex_compat(L, ref.index);
    NodeGuard g{type->pool, take_node(L, type)};
    auto* n = static_cast<RigEntryNode*>(g.node);
    init_head(n, name);
    n->capacity = RigEntryNode::kCapacity;
    n->joint_b = kInvalidJoint;
    n->joint_a = read_joint(L, t, "target_joint", pose_now);
    const Mat4 identity = Mat4::identity();  // reads the same in the frame's row-vector layout
    std::memcpy(n->frame.matrix, identity.m, 64);
    read_entries(L, t, n, false);
    *size = n->count * 4;
    return g.commit();
}

// Output slots follow the order of the "entries" list, and link_records later finds a slot by the
// target's id. Channel sums come after the target weights in the same block.
RigNode* create_large(ParamSet* set, NameHandle* name, LuaStackRef ref, const std::function<Pose*()>& pose_now,
                      RigNodeType* type, int32_t* size) {
    lua_State* L = ref.state;
    const int t = lua_absindex_compat(L, ref.index);
    check_chain_room(L, set, type, 1);
    NodeGuard g{type->pool, take_node(L, type)};
    auto* n = static_cast<RigConeNode*>(g.node);
    init_head(n, name);
    n->target_capacity = RigConeNode::kTargetCapacity;
    n->channel_capacity = RigConeNode::kChannelCapacity;
    n->joint_b = read_joint(L, t, "origin_joint", pose_now);
    build_frame(L, t, n->frame);
    const int32_t count = push_list(L, t, "entries");
    if (count > RigConeNode::kTargetCapacity) luaL_error(L, "rig node: more than %d targets", RigConeNode::kTargetCapacity);
    const int list = lua_gettop(L);
    for (int32_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, list, i);
        if (!lua_istable(L, -1)) luaL_error(L, "rig node: entry %d must be a table", i);
        const int e = lua_gettop(L);
        RigConeTarget& target = n->targets[i - 1];
        target.id = read_int(L, e, "id");
        target.width = read_number(L, e, "width", 0.0f, false);
        read_direction(L, e, target.direction);
        lua_getfield(L, e, "channels");
        if (lua_istable(L, -1)) {
            const int ch = lua_gettop(L);
            const auto pairs = static_cast<int32_t>(lua_objlen(L, ch));
            if (pairs > RigConeTarget::kChannelCapacity)
                luaL_error(L, "rig node: more than %d channels in one target", RigConeTarget::kChannelCapacity);
            for (int32_t k = 1; k <= pairs; ++k) {
                lua_rawgeti(L, ch, k);
                if (!lua_istable(L, -1)) luaL_error(L, "rig node: channel %d must be a table", k);
                const int pair = lua_gettop(L);
                const int32_t id = read_int(L, pair, "id");
                target.values[k - 1] = read_number(L, pair, "value", 0.0f, true);
                // Linear search for the id among the channels met so far. If one target lists ids
                // 7 and 9 and the next lists 9 and 4, the node ends with 7, 9, 4, so the node's
                // limit counts distinct ids while the limit above counts pairs in one target.
                int32_t c = 0;
                while (c < n->channel_count && n->channels[c] != id) ++c;
                if (c == n->channel_count) {
                    if (n->channel_count >= RigConeNode::kChannelCapacity)
                        luaL_error(L, "rig node: more than %d channels", RigConeNode::kChannelCapacity);
                    n->channels[n->channel_count++] = id;
                }
                lua_pop(L, 1);
            }
            target.value_count = pairs;
        }
        // Removes the "channels" value, which is on the stack even when it is nil, together with
        // the entry table.
        lua_pop(L, 2);
    }
    n->target_count = count;
    lua_pop(L, 1);
    if (wants_chains(type)) n->frame.chain_b = add_chain(set, pose_now(), n->joint_b);
    *size = (n->target_count * 4 + n->channel_count * 4 + 15) & ~15;
    return g.commit();
}

// The frame of a joint: pose world matrix in mode 1, else the chain result; null for none.
const float* joint_frame(const Pose* pose, int32_t mode, int16_t joint, const JointChainSlot& chain) {
    if (joint == kInvalidJoint) return nullptr;
    if (mode == kParamPhaseSecond) return pose && pose->valid_joint(joint) ? pose->world_matrix(joint) : nullptr;
    return chain.result;
}

// Treats p as a point: the translation row is added in full and p[3] is not read.
void transform_point(const float m[16], const float p[4], float out[4]) {
    for (int k = 0; k < 4; ++k) out[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
}

bool origin_frame(const Pose* pose, int32_t mode, int16_t joint_b, const RigOffsetFrame& f, float out[16]) {
    const float* b = joint_frame(pose, mode, joint_b, f.chain_b);
    if (!b) return false;
    // The offset matrix is the left factor, so in the row-vector layout the offset applies in the
    // joint's own axes before the joint's frame carries it on.
    mat4_product(out, f.matrix, b);
    return true;
}

// Works component by component, so `d` may be the same array as `to`; aim_basis uses that, with a
// zero `from`, to normalize in place. On false, d holds the unscaled difference.
bool unit_toward(const float from[4], const float to[4], float d[4]) {
    for (int k = 0; k < 3; ++k) d[k] = to[k] - from[k];
    d[3] = 0.0f;
    const float sq = vec3_dot(d, d);
    // Written as a negated comparison so that a NaN distance fails too, along with a zero one.
    if (!(sq > 0.0f)) return false;
    const float inv = 1.0f / std::sqrt(sq);
    for (int k = 0; k < 3; ++k) d[k] *= inv;
    return true;
}

float weight_of(const DriverItemSpec& r, const float* outputs) {
    // A record with no output slot, or a node with no outputs, gets -1, which the apply functions
    // drop with their epsilon test.
    return r.output >= 0 && outputs ? outputs[r.output] : -1.0f;
}

}  // namespace

namespace RigEval {

// On false, *out is not written and the slot keeps its earlier value. The weight depends on the
// cosine between d and the direction seen from the frame's origin, so `width` is measured in 1 -
// cosine, not in degrees.
bool cone_weight(const float frame[16], const float d[4], const float q[4], float width, float* out) {
    float p[4], m[4];
    transform_point(frame, q, p);
    if (!unit_toward(frame + 12, p, m)) return false;
    const float dm = vec3_dot(d, m);
    float w;
    if (width == 0.0f)
        w = dm >= 1.0f ? 1.0f : 0.0f;
    else
        w = clamp_range(1.0f - (1.0f - dm) / width, 0.0f, 1.0f);
    *out = w * w;
    return true;
}

// Builds three perpendicular unit rows from the origin P, the aim target A and the up joint D.
// Coinciding points, or a D on the line through P and A, give no basis; the function then returns
// before its first write, so the block never holds a half-written one.
void aim_basis(Pose* pose, int32_t mode, RigNode* node, const void*, void* out) {
    auto* n = static_cast<RigAimNode*>(node);
    float o[16];
    if (!origin_frame(pose, mode, n->joint_b, n->frame, o)) return;
    const float* fa = joint_frame(pose, mode, n->joint_a, n->frame.chain_a);
    const float* fd = joint_frame(pose, mode, n->joint_d, n->chain_d);
    if (!fa || !fd) return;
    const float* P = o + 12;
    const float* A = fa + 12;
    const float* D = fd + 12;
    float u[4], a[4];
    if (!unit_toward(A, P, u) || !unit_toward(P, A, a)) return;
    const float du = vec3_dot(D, u), pu = vec3_dot(P, u);
    // This is D - P with its part along the aim line removed. For P = (0,0,0), A = (2,0,0), D =
    // (1,3,0): u = (-1,0,0), du = -1, pu = 0, so v = (0,3,0), which normalizes to (0,1,0).
    float v[4] = {D[0] - u[0] * du + u[0] * pu - P[0], D[1] - u[1] * du + u[1] * pu - P[1],
                  D[2] - u[2] * du + u[2] * pu - P[2], 0.0f};
    const float zero[4] = {0, 0, 0, 0};
    if (!unit_toward(zero, v, v)) return;
    float w[4] = {0, 0, 0, 0};
    vec3_cross(w, v, a);
    if (!unit_toward(zero, w, w)) return;
    // An aim along negative X flips the aim row and the third row together. Two sign changes keep
    // the handedness of the basis.
    const bool mirrored = rig_axis_index(n->codes[0]) == 0 && rig_axis_negative(n->codes[0]);
    float* rows = static_cast<float*>(out);
    const float s = mirrored ? -1.0f : 1.0f;
    float* ra = rows + 4 * rig_axis_index(n->codes[0]);
    float* ru = rows + 4 * rig_axis_index(n->codes[1]);
    float* rw = rows + 4 * rig_axis_index(n->codes[2]);
    // The up row is -v, so it points away from the up joint. That agrees with w = v x a, which
    // equals a x (-v), the same aim x up order create_aim used for the third code.
    for (int k = 0; k < 3; ++k) ra[k] = s * a[k], ru[k] = -v[k], rw[k] = s * w[k];
    ra[3] = ru[3] = rw[3] = 0.0f;
}

void cone_reader_weights(Pose* pose, int32_t mode, RigNode* node, const void*, void* out) {
    auto* n = static_cast<RigEntryNode*>(node);
    float o[16];
    if (!origin_frame(pose, mode, n->joint_b, n->frame, o)) return;
    const float* fa = joint_frame(pose, mode, n->joint_a, n->frame.chain_a);
    if (!fa) return;
    float target[4], d[4];
    // The target point is an offset in joint_a's space, so it moves and turns with that joint.
    transform_point(fa, n->frame.target, target);
    if (!unit_toward(o + 12, target, d)) return;
    auto* w = static_cast<float*>(out);
    for (int32_t i = 0; i < n->count; ++i) cone_weight(o, d, n->entries[i].direction, n->entries[i].width, &w[i]);
}

void joint_channels(Pose* pose, int32_t, RigNode* node, const void* context, void* out) {
    auto* n = static_cast<RigEntryNode*>(node);
    if (!pose || !pose->valid_joint(n->joint_a) || !pose->channel_values) return;
    const PoseChannelRange r = pose->channel_ranges()[n->joint_a];
    // Rejects a range that runs past the pose's value array before anything is copied.
    if (r.first_channel + r.channel_count > pose->channel_value_count) return;
    auto* o = static_cast<float*>(out);
    // The output block holds one float per entry: the channels past it stay out.
    const int32_t count = r.channel_count < n->count ? r.channel_count : n->count;
    // Output i is the joint's i-th channel; the entry ids play no part here and matter only when
    // drivers are linked. With 6 channels and 4 entries, 4 values are copied. With fewer channels
    // than entries, the remaining slots are not written.
    std::memcpy(o, pose->channel_values + r.first_channel, 4 * static_cast<size_t>(count));
    const auto* factors = static_cast<const DynArray<8>*>(context);
    if (!factors) return;
    for (int32_t i = 0; i < factors->count; ++i) {
        const FactorPair& f = factors->as<FactorPair>(i);
        // A factor's id is an index into the copied values. Factors that are zero or negative, or
        // that point past the copied count, are skipped and leave the channel unscaled.
        if (f.value > 0.0f && f.id >= 0 && f.id < count) o[f.id] *= f.value;
    }
}

void cone_weights(Pose* pose, int32_t mode, RigNode* node, const void*, void* out) {
    auto* n = static_cast<RigConeNode*>(node);
    // The context comes from the node's own copy of the type, not from the callback's argument. A
    // disabled context leaves the whole block as it was.
    const auto* ctx = static_cast<const RigConeContext*>(n->type.context);
    if (!ctx || !ctx->enabled) return;
    float o[16];
    if (!origin_frame(pose, mode, n->joint_b, n->frame, o)) return;
    auto* w = static_cast<float*>(out);
    float d[4];
    if (unit_toward(o + 12, ctx->target, d))
        for (int32_t i = 0; i < n->target_count; ++i)
            cone_weight(o, d, n->targets[i].direction, n->targets[i].width, &w[i]);
    // Runs after the weights because it reads them back from the same block. The sum for channel c
    // goes to slot target_count + c.
    for (int32_t c = 0; c < n->channel_count; ++c) {
        float sum = 0.0f;
        for (int32_t i = 0; i < n->target_count; ++i)
            if (w[i] > kRigWeightEpsilon && c < n->targets[i].value_count) sum += w[i] * n->targets[i].values[c];
        w[n->target_count + c] = sum;
    }
}

// Weighted sum: each counted record adds its share of the offset, so small weights give small
// offsets. Records weighing more than 1 are skipped, not clamped.
void apply_offsets_sum(const DriverEntry& entry, const float* outputs, RigTransform& target) {
    float t[4] = {0, 0, 0, 0}, q[4] = {0, 0, 0, 0}, s[4] = {1, 1, 1, 1}, total = 0.0f;
    for (int32_t i = 0; i < entry.item_specs.count; ++i) {
        const DriverItemSpec& r = entry.item_specs.as<DriverItemSpec>(i);
        const float w = weight_of(r, outputs);
        if (!(w > kRigWeightEpsilon) || w > 1.0f) continue;
        // Scale is summed as a distance from 1, so a record at rest adds nothing: weight 0.5 and
        // scale 1.4 give 1 + 0.5 * 0.4 = 1.2.
        for (int k = 0; k < 3; ++k) t[k] += w * r.params[1][k], s[k] += w * (r.params[2][k] - 1.0f);
        // `factor` is the sign set by link_records. q and -q are the same rotation, and without a
        // common sign two similar rotations could cancel in the sum.
        for (int k = 0; k < 4; ++k) q[k] += w * r.factor * r.params[0][k];
        total += w;
    }
    if (!(total > 0.0f)) return;  // nothing counted: a zero rotation sum would collapse the target
    if (total > 1.0f) vec4_normalize(q);
    for (int k = 0; k < 3; ++k) target.translation[k] += t[k], target.scale[k] = s[k];
    quat_mul(target.rotation, target.rotation, q);
}

// Weighted mean: dividing by the total makes only the ratio of the weights matter, so a single
// record of weight 0.1 applies its full offset.
void apply_offsets_mean(const DriverEntry& entry, const float* outputs, RigTransform& target) {
    float t[4] = {0, 0, 0, 0}, q[4] = {0, 0, 0, 0};
    double s[3] = {1, 1, 1};
    float total = 0.0f;
    for (int32_t i = 0; i < entry.item_specs.count; ++i) {
        const DriverItemSpec& r = entry.item_specs.as<DriverItemSpec>(i);
        const float w = weight_of(r, outputs);
        if (!(w > kRigWeightEpsilon)) continue;
        for (int k = 0; k < 3; ++k) t[k] += w * r.params[1][k], s[k] *= std::pow(static_cast<double>(r.params[2][k]), w);
        for (int k = 0; k < 4; ++k) q[k] += w * r.factor * r.params[0][k];
        total += w;
    }
    if (!(total > 0.0f)) return;
    // The scale is a weighted geometric mean. Scales 4 and 1 at weight 0.25 each give a product of
    // 4^0.25, about 1.414, and raising it to 1 / 0.5 gives 2. The same weights turn translations
    // 10 and 2 into 3 / 0.5 = 6.
    for (int k = 0; k < 3; ++k) t[k] /= total, s[k] = std::pow(s[k], 1.0 / total);
    vec4_normalize(q);
    // The scale is added as its difference from 1, so a mean scale of 1 leaves the target's scale
    // unchanged.
    for (int k = 0; k < 3; ++k) target.translation[k] += t[k], target.scale[k] += static_cast<float>(s[k]) - 1.0f;
    quat_mul(target.rotation, target.rotation, q);
}

void apply_rotations(const DriverEntry& entry, const float* outputs, RigTransform& target) {
    float q[4] = {0, 0, 0, 0}, total = 0.0f;
    const float* first = entry.item_specs.count > 0 ? entry.item_specs.as<DriverItemSpec>(0).params[0] : nullptr;
    for (int32_t i = 0; i < entry.item_specs.count; ++i) {
        const DriverItemSpec& r = entry.item_specs.as<DriverItemSpec>(i);
        const float w = weight_of(r, outputs);
        if (!(w > kRigWeightEpsilon)) continue;
        const float dot = r.params[0][0] * first[0] + r.params[0][1] * first[1] + r.params[0][2] * first[2] +
                          r.params[0][3] * first[3];
        // Works out the sign against the first record on the spot and does not read `factor`. The
        // first record is the reference even when its own weight is too small to count.
        const float sw = i > 0 && dot < 0.0f ? -w : w;
        for (int k = 0; k < 4; ++k) q[k] += sw * r.params[0][k];
        total += w;
    }
    if (!(total > 0.0f)) return;
    if (total > 1.0f) vec4_normalize(q);
    quat_mul(target.rotation, target.rotation, q);
}

}  // namespace RigEval

namespace {

// Reads the driver list into records; `offsets` reads translation and scale too.
void link_records(RigNode* node, LuaStackRef ref, DrivenJointBuilder* builder, bool offsets,
                  const int32_t* ids, int32_t id_count) {
    lua_State* L = ref.state;
    const int t = lua_absindex_compat(L, ref.index);
    const int32_t count = push_list(L, t, "entries");
    DriverEntry* entry = builder->add_driver(node);
    if (!entry) luaL_error(L, "rig driver: more than %d drivers on one joint", DrivenJointBuilder::kDriverCapacity);
    // Reserves room for at least one record, since an empty list still adds one. A failed
    // allocation is reported here, because add() uses the inserted record without a null test.
    if (!entry->item_specs.reserve(count > 0 ? count : 1)) luaL_error(L, "rig driver: out of memory");
    auto add = [&]() {
        auto* r = static_cast<DriverItemSpec*>(entry->item_specs.insert_at(entry->item_specs.count));
        // Starts from zeros, then sets an identity rotation, unit scale and positive sign. The
        // output index stays 0, which is how the record for an empty list follows the first
        // output.
        std::memset(static_cast<void*>(r), 0, sizeof(*r));
        r->params[0][3] = 1.0f;
        for (int k = 0; k < 4; ++k) r->params[2][k] = 1.0f;
        r->factor = 1.0f;
        return r;
    };
    if (count == 0) add();
    const int list = lua_gettop(L);
    for (int32_t i = 1; i <= count; ++i) {
        lua_rawgeti(L, list, i);
        if (!lua_istable(L, -1)) luaL_error(L, "rig driver: entry %d must be a table", i);
        const int e = lua_gettop(L);
        const int32_t id = read_int(L, e, "id");
        float angles[4] = {0, 0, 0, 0}, tr[4] = {0, 0, 0, 0}, sc[4] = {1, 1, 1, 1};
        if (offsets) {
            read_vec4(L, e, "translation", tr, true);
            read_vec4(L, e, "rotation", angles, true);
            read_vec4(L, e, "scale", sc, true);
        } else {
            read_vec4(L, e, "rotation", angles, true);
        }
        DriverItemSpec* r = add();
        // An id the node does not have leaves -1, and such a record never contributes. With
        // duplicate ids the first match wins: for node ids 5, 8, 8, a driver id of 8 gets slot 1.
        r->output = -1;
        for (int32_t k = 0; k < id_count; ++k)
            if (ids[k] == id) {
                r->output = k;
                break;
            }
        if (offsets) {
            for (int k = 0; k < 3; ++k) {
                r->params[1][k] = tr[k] / kRigOffsetScale;
                // A zero scale is replaced by kRigMinScale, so the records carry no zero factor
                // into the product in apply_offsets_mean.
                r->params[2][k] = sc[k] == 0.0f ? kRigMinScale : sc[k];
            }
            r->params[2][3] = sc[3];
        }
        float rad[4] = {angles[0] * kRigAngleScale, angles[1] * kRigAngleScale, angles[2] * kRigAngleScale, 0};
        float m[16];
        mat4_from_euler(m, rad);
        const RigTransform x = RigTransform::from_matrix(m);
        std::memcpy(r->params[0], x.rotation, sizeof(x.rotation));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // Record 0 exists even for an empty list, thanks to the add() above.
    const float* q0 = entry->item_specs.as<DriverItemSpec>(0).params[0];
    for (int32_t i = 1; i < entry->item_specs.count; ++i) {
        DriverItemSpec& r = entry->item_specs.as<DriverItemSpec>(i);
        const float dot = r.params[0][0] * q0[0] + r.params[0][1] * q0[1] + r.params[0][2] * q0[2] + r.params[0][3] * q0[3];
        // Gives each later rotation the sign that puts it on the same side as the first, which
        // keeps its factor of 1. The two offset apply functions rely on this.
        r.factor = dot >= 0.0f ? 1.0f : -1.0f;
    }
}

}  // namespace

namespace RigLink {

void aim(ParamSet* set, const std::function<Pose*()>& pose_now, RigNode* node, LuaStackRef ref,
         DrivenJointBuilder* builder) {
    auto* n = static_cast<RigAimNode*>(node);
    // Needs one chain whatever the type's phase is, so it tests the room itself instead of calling
    // check_chain_room, and does so before a driver is added.
    if (set && chains_of(set)->count >= JointChainSet::kCapacity)
        luaL_error(ref.state, "rig driver: more than %d joint chains", JointChainSet::kCapacity);
    DriverEntry* entry = builder->add_driver(node);
    if (!entry) luaL_error(ref.state, "rig driver: more than %d drivers on one joint", DrivenJointBuilder::kDriverCapacity);
    auto* r = static_cast<DriverItemSpec*>(entry->item_specs.insert_at(0));
    if (!r) luaL_error(ref.state, "rig driver: out of memory");
    std::memset(static_cast<void*>(r), 0, sizeof(*r));
    // The chain belongs to the driven joint, which is known only at link time, and is stored in
    // the node itself. Linking the node again replaces the slot.
    n->chain_driven = add_chain(set, pose_now(), builder->joint);
}

void offsets_from_table(ParamSet*, const std::function<Pose*()>&, RigNode* node, LuaStackRef ref,
                        DrivenJointBuilder* builder) {
    auto* n = static_cast<RigEntryNode*>(node);
    int32_t ids[RigEntryNode::kCapacity];
    // Copied in entry order, so the index link_records finds is also the index of the float the
    // evaluator writes.
    for (int32_t i = 0; i < n->count; ++i) ids[i] = n->entries[i].id;
    link_records(node, ref, builder, true, ids, n->count);
}

void rotations_from_table(ParamSet*, const std::function<Pose*()>&, RigNode* node, LuaStackRef ref,
                          DrivenJointBuilder* builder) {
    auto* n = static_cast<RigConeNode*>(node);
    int32_t ids[RigConeNode::kTargetCapacity];
    // Only target ids are offered for matching. A driver entry therefore cannot select one of the
    // channel sums that follow the target weights.
    for (int32_t i = 0; i < n->target_count; ++i) ids[i] = n->targets[i].id;
    link_records(node, ref, builder, false, ids, n->target_count);
}

}  // namespace RigLink

namespace {

RigNodeType make_type(RigNodePool* pool, int32_t mode, RigNodeCreateFn create, RigNodeEvaluateFn evaluate,
                      RigNodeParseDriverFn link, void* context) {
    // Value-initialized, so fields not assigned below start at zero.
    RigNodeType t{};
    t.pool = pool;
    t.kind = mode;
    t.phase = kParamPhaseSecond;
    t.create = create;
    t.evaluate = evaluate;
    t.parse_driver = link;
    t.context = context;
    return t;
}

}  // namespace

RigNodeType rig_aim_node_type(RigNodePool* pool) {
    return make_type(pool, 0, create_aim, RigEval::aim_basis, RigLink::aim, nullptr);
}
// Takes the same record type as the channel kind, so both can be served by a pool from
// rig_entry_pool_init.
RigNodeType rig_cone_reader_node_type(RigNodePool* pool) {
    return make_type(pool, 1, create_linked, RigEval::cone_reader_weights, RigLink::offsets_from_table, nullptr);
}
RigNodeType rig_channel_node_type(RigNodePool* pool) {
    return make_type(pool, 2, create_channel, RigEval::joint_channels, RigLink::offsets_from_table, nullptr);
}
RigNodeType rig_cone_node_type(RigNodePool* pool, RigConeContext* context) {
    return make_type(pool, 2, create_large, RigEval::cone_weights, RigLink::rotations_from_table, context);
}
// The create callbacks cast a pool's records to their node type without a check, so the record
// size set here must match the kind that uses the pool.
void rig_aim_pool_init(RigNodePool& pool, int32_t n) { pool.init(n, sizeof(RigAimNode)); }
void rig_entry_pool_init(RigNodePool& pool, int32_t n) { pool.init(n, sizeof(RigEntryNode)); }
void rig_cone_pool_init(RigNodePool& pool, int32_t n) { pool.init(n, sizeof(RigConeNode)); }
