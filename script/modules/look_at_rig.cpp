/*
 * Turns a Lua configuration table into a look-at rig and drives a pose with it once per update.
 * Configuration first copies the table into plain values, then resolves joint names, builds chains
 * and points both targets straight ahead of the aim joint. An update poses the driven joints from
 * parameter values, bends the follow-linked joints by how far the target lies off the forward
 * axis, and writes look angles as channel values. Chain results are matrices read through
 * pointers, so world transforms and chains must be refreshed after joints move and before they are
 * read. The targets stay the caller's and must outlive the updates.
 */
#include "script/modules/look_at_rig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <lauxlib.h>
}

#include "render/pose.h"
#include "render/pose_jobs.h"
#include "script/binding/fatal_error.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/lcg31.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"
#include "script/binding/vector_math.h"

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = 180.0f / kPi;
float rsqrt(float x) { return rsqrt_newton(x, 1); }
// Reads three floats and writes four; the zero in the fourth lets the result be copied as a whole
// matrix row.
void unit(const float* v, float* out) {
    const float r = rsqrt(vec3_dot(v, v));
    out[0] = v[0] * r, out[1] = v[1] * r, out[2] = v[2] * r, out[3] = 0.0f;
}
// Rounding can push the dot product of two unit vectors just past 1, where acos would give NaN,
// hence the clamp.
float acos_deg(float x) { return std::acos(clamp_range(x, -1.0f, 1.0f)) * kDeg; }
// A chain for a joint of the pose; no chain (a null result) for a joint the pose lacks, so that
// the rig leaves out what depends on it.
JointChainSlot chain_of(JointChainSet& set, const Pose* pose, int16_t joint) {
    return pose->valid_joint(joint) ? set.add_chain(nullptr, pose, joint) : JointChainSlot{nullptr, 0};
}

// Builds a local matrix from a transform: rotation row r scaled by the scale's component r.
void matrix_of(const QuatTransform& t, float* m) {
    mat4_from_quat_translation(m, t.rotation, t.translation);
    // The scale touches the three rotation rows alone: a scale of {2, 1, 1} doubles m[0] to m[2]
    // and leaves the translation in m[12] to m[14] as it was.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) m[r * 4 + k] *= t.scale[r];
}
}  // namespace

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where a plain floor(x +
// 0.5) would give -2.
float round_half_away(float x) { return x < 0.0f ? -std::floor(-x + 0.5f) : std::floor(x + 0.5f); }

// ---- Int16KeyTable ----
template <int32_t N, typename Value>
void Int16KeyTable<N, Value>::reserve(int32_t n) {
    capacity = int_hash_capacity_for(n);
    if (capacity > N) capacity = N;
    // The limit stays below the capacity, so at least one slot remains empty and a probe for an
    // absent key can stop there. With n and capacity both 21 the limit is 20.
    limit = n < capacity ? n : capacity - 1;
    clear();
}
template <int32_t N, typename Value>
void Int16KeyTable<N, Value>::clear() {
    // Resets the keys of all N slots, not just those within the capacity. Values keep their old
    // contents, so whoever inserts a key must fill in its value.
    for (int32_t i = 0; i < N; ++i) entries[i].key = empty_key;
    count = 0;
}
template <int32_t N, typename Value>
int32_t Int16KeyTable<N, Value>::find(int16_t key) const {
    // An unreserved table has no slots, and the modulo below would divide by zero.
    if (capacity <= 0) return -1;
    int32_t i = static_cast<int32_t>(int_hash_start(static_cast<int32_t>(key)) % static_cast<uint32_t>(capacity));
    for (int32_t n = 0; n < capacity; ++n) {
        if (entries[i].key == key) return i;
        // Linear probing places a key in the first free slot after its start, and single keys are
        // never removed, so an empty slot proves the key absent.
        if (entries[i].key == empty_key) return -1;
        i = i + 1 == capacity ? 0 : i + 1;
    }
    return -1;
}
template <int32_t N, typename Value>
int32_t Int16KeyTable<N, Value>::find_or_insert(int16_t key, bool* found) {
    if (capacity <= 0) fatal_error("look-at rig: a map with no slots");
    int32_t i = static_cast<int32_t>(int_hash_start(static_cast<int32_t>(key)) % static_cast<uint32_t>(capacity));
    for (int32_t n = 0; n < capacity; ++n) {
        if (entries[i].key == key) {
            *found = true;
            return i;
        }
        if (entries[i].key == empty_key) {
            // The limit is tested for new keys alone; a key already present is still found in a
            // full table. Callers that want an error instead of a fatal stop must check count
            // against limit first, as configure does.
            if (count >= limit) fatal_error("look-at rig: the inline map is full");
            entries[i].key = key;
            ++count;
            *found = false;
            return i;
        }
        i = i + 1 == capacity ? 0 : i + 1;
    }
    fatal_error("look-at rig: no free slot left");
}
// The member bodies are visible in this source alone, so any other size or value type needs its
// own instantiation here to link.
template struct Int16KeyTable<21, FollowLink>;

// ---- Rig ----
void LookJoint::init() {
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(basis, id, 64);
    chain = JointChainSlot{nullptr, 0};
    joint = 0;
    output_count = 0;
    output_capacity = kMaxOutputs;
    reserved = 0;
    for (LookOutput& o : outputs) o = LookOutput{};
    limit = -1.0f;
}

void LookAtRig::reset() {
    // With no smoothed target, update still applies the parameters but skips following and
    // looking. A successful configure later replaces the smoothing and mode set here with 0.1 and
    // 1.
    aim_joint = origin_joint = kInvalidJoint;
    follow_links.reserve(kMaxFollowLinks);
    target_smoothing = 1.0f;
    target_mode = 2;
    smoothed_target = nullptr;
    params = RigFirstPass{};
    mode_param = nullptr;
    chains.clear();
}

// mode_param points into the value block of the current view, so it has to be found again whenever
// params is replaced; a kept pointer could refer to a block that has moved.
void LookAtRig::refresh_params() {
    // A rig without a set keeps the view its owner gave it.
    if (param_set && g_rig_param_set_hooks.first_pass) params = g_rig_param_set_hooks.first_pass(param_set);
    // An entry of kind 15 whose index lies outside the block (or a set without one) gives no mode
    // parameter rather than a pointer beside the block.
    mode_param = nullptr;
    for (int32_t i = 0; i < params.layout.count && params.values; ++i) {
        const ParamLayoutEntry& e = params.layout.entries[i];
        if (e.kind != kParamKindMode) continue;
        if (e.base >= 0 && e.base < params.value_count) mode_param = params.values + e.base;
        // The first entry of this kind decides, even when its index was refused; later ones are
        // not tried.
        break;
    }
}

namespace {

// Reads typed fields from Lua tables by stack index. Messages are string literals, so the error
// pointer stays good after the reader and the Lua stack are gone.
struct Reader {
    lua_State* L;
    const char* error = nullptr;

    bool fail(const char* message) {
        // The first message wins, so a precise one such as "a number expected" is not replaced by
        // the general one that each() adds on the way out.
        if (!error) error = message;
        return false;
    }
    // Pushes t[key].
    void field(int t, const char* key) { lua_getfield(L, t, key); }
    // A copy: the field's string may be one a metamethod made, which the next read may collect.
    bool name(int t, const char* key, std::string* out) {
        field(t, key);
        // The strict type test refuses numbers, which lua_tolstring would otherwise accept and
        // convert in place.
        const bool ok = lua_type(L, -1) == LUA_TSTRING;
        if (ok) {
            size_t n = 0;
            const char* s = lua_tolstring(L, -1, &n);
            out->assign(s, n);
        }
        lua_pop(L, 1);
        return ok || fail("a joint name string expected");
    }
    bool number(int t, const char* key, float* out) {
        field(t, key);
        const bool ok = lua_type(L, -1) == LUA_TNUMBER;
        if (ok) *out = static_cast<float>(lua_tonumber(L, -1));
        lua_pop(L, 1);
        return ok || fail("a number expected");
    }
    // A value class of n floats, or a table of n numbers.
    bool floats(int index, float* out, int n, LuaBoundClass& value_class) {
        // The copy takes 4 * n bytes from the native value, so the class passed in must hold at
        // least n floats.
        if (void* v = LuaBinding::test_native(L, &value_class.descriptor, index)) {
            std::memcpy(out, v, 4 * static_cast<size_t>(n));
            return true;
        }
        if (!lua_istable(L, index)) return fail("a vector value expected");
        for (int i = 0; i < n; ++i) {
            lua_rawgeti(L, index, i + 1);
            // Elements are not type-checked: a missing or non-numeric one reads as 0, so {1} read
            // with n = 2 gives {1, 0}.
            out[i] = static_cast<float>(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        return true;
    }
    // Calls fn with each element (a table, on top of the stack) in traversal order: the pairs
    // metamethod when the value has one, else the raw traversal.
    bool each(int t, const std::function<bool(int)>& fn) {
        // The pushes below would shift what a negative index refers to.
        t = lua_absindex_compat(L, t);
        if (luaL_getmetafield(L, t, "__pairs")) {
            lua_pushvalue(L, t);
            lua_call(L, 1, 3);  // iterator, state, first key
            // base holds the iterator, base + 1 the state and base + 2 the control key. They stay
            // in place for the whole walk, and copies are pushed for each step because lua_call
            // consumes its function and arguments.
            const int base = lua_gettop(L) - 2;
            for (;;) {
                lua_pushvalue(L, base);
                lua_pushvalue(L, base + 1);
                lua_pushvalue(L, base + 2);
                lua_call(L, 2, 2);
                // The call leaves the key at -2 and the value at -1; a nil key ends the walk.
                if (lua_isnil(L, -2)) {
                    lua_settop(L, base - 1);
                    return true;
                }
                lua_pushvalue(L, -2);
                lua_replace(L, base + 2);  // the key for the next call
                if (!lua_istable(L, -1) || !fn(lua_gettop(L))) {
                    lua_settop(L, base - 1);
                    return fail("an array of tables expected");
                }
                lua_pop(L, 2);
            }
        }
        lua_pushnil(L);
        while (lua_next(L, t)) {
            if (!lua_istable(L, -1) || !fn(lua_gettop(L))) {
                lua_pop(L, 2);
                return fail("an array of tables expected");
            }
            // Pops the value but leaves the key, which lua_next needs to find the following entry.
            lua_pop(L, 1);
        }
        return true;
    }
};

// What a configuration table gives, read whole before the rig is touched: its fields and walks
// may run script code (`__index`, `__pairs`) that configures the same rig again or yields other
// entries on a second walk, so the table is walked once and checked as it is read.
struct LookOutputDesc {
    float channel = 0.0f;
    float axis[4] = {0, 0, 0, 0};
};
struct LookJointDesc {
    std::string joint;
    float limit = -1.0f;
    // Tells a missing list from an empty one: without a list the joint keeps the outputs it has,
    // while an empty list sets their count to zero.
    bool has_outputs = false;
    std::vector<LookOutputDesc> outputs;
};
struct LookAtConfig {
    std::string aim_joint, origin_joint;
    std::vector<std::pair<std::string, std::string>> follow_links;  // driver, driven
    float jitter_chance = 0.0f;
    float jitter_duration[2] = {0, 0};
    float jitter_size[2] = {0, 0};
    bool has_look_joints = false;
    std::vector<LookJointDesc> look_joints;
};

// Expects e as an absolute index, since fields are pushed while it is in use. An outputs field
// that is not a table is passed over without an error.
bool read_look_joint(Reader& r, int e, LookJointDesc& j) {
    lua_State* L = r.L;
    if (!r.name(e, "joint", &j.joint)) return false;
    if (!r.number(e, "limit", &j.limit)) return false;
    lua_getfield(L, e, "outputs");
    const int outs = lua_gettop(L);
    bool ok = true;
    if (lua_istable(L, outs)) {
        j.has_outputs = true;
        ok = r.each(outs, [&](int oe) {
            // Checked before the push, because configure copies these entries into the joint's
            // fixed array without testing the size again.
            if (static_cast<int32_t>(j.outputs.size()) >= LookJoint::kMaxOutputs)
                return r.fail("at most four outputs per look joint");
            LookOutputDesc out;
            if (!r.number(oe, "channel", &out.channel)) return false;
            lua_getfield(L, oe, "axis");
            const bool axis_ok = r.floats(lua_gettop(L), out.axis, 4, g_float4_value_class);
            lua_pop(L, 1);
            if (!axis_ok) return false;
            j.outputs.push_back(out);
            return true;
        });
    }
    lua_settop(L, outs - 1);
    return ok;
}

// Needs an absolute index. The joints and look tables are required, while follow_links and
// look_joints may be absent. It can return with values left on the stack; configure restores the
// top.
bool read_config(Reader& r, int index, LookAtConfig& c) {
    lua_State* L = r.L;
    if (!lua_istable(L, index)) return r.fail("a configuration table expected");
    // Joints.
    lua_getfield(L, index, "joints");
    const int joints = lua_gettop(L);
    if (!lua_istable(L, joints)) return r.fail("the joints table is missing");
    if (!r.name(joints, "aim_joint", &c.aim_joint)) return false;
    if (!r.name(joints, "origin_joint", &c.origin_joint)) return false;
    lua_getfield(L, joints, "follow_links");
    if (lua_istable(L, -1)) {
        const bool ok = r.each(lua_gettop(L), [&](int e) {
            std::pair<std::string, std::string> link;
            if (!r.name(e, "driver", &link.first) || !r.name(e, "driven", &link.second)) return false;
            // Repeated drivers are kept here; configure merges them by joint, and the last driven
            // joint named wins.
            c.follow_links.push_back(std::move(link));
            return true;
        });
        if (!ok) return false;
    }
    lua_settop(L, joints - 1);
    // Look.
    lua_getfield(L, index, "look");
    const int look = lua_gettop(L);
    if (!lua_istable(L, look)) return r.fail("the look table is missing");
    if (!r.number(look, "jitter_chance", &c.jitter_chance)) return false;
    lua_getfield(L, look, "jitter_duration");
    if (!r.floats(lua_gettop(L), c.jitter_duration, 2, g_float2_value_class)) return false;
    lua_getfield(L, look, "jitter_size");
    if (!r.floats(lua_gettop(L), c.jitter_size, 2, g_float2_value_class)) return false;
    lua_settop(L, look);
    lua_getfield(L, look, "look_joints");
    const int list = lua_gettop(L);
    if (lua_istable(L, list)) {
        c.has_look_joints = true;
        const bool ok = r.each(list, [&](int e) {
            if (static_cast<int32_t>(c.look_joints.size()) >= LookAtRig::kMaxLookJoints)
                return r.fail("at most two look joints");
            c.look_joints.emplace_back();
            return read_look_joint(r, e, c.look_joints.back());
        });
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool LookAtRig::configure(lua_State* L, int index, Pose* pose, LookTarget* smoothed, LookTarget* raw, const char** error) {
    return configure(L, index, [pose] { return pose; }, smoothed, raw, error);
}

// Takes a function for the pose because reading the table can run script code that changes which
// pose is current. The function is called after the last read.
bool LookAtRig::configure(lua_State* L, int index, const std::function<Pose*()>& pose_now, LookTarget* smoothed,
                          LookTarget* raw, const char** error) {
    const int top = lua_gettop(L);
    index = lua_absindex_compat(L, index);
    Reader r{L};
    LookAtConfig c;
    const bool read = read_config(r, index, c);
    lua_settop(L, top);
    // Null after a successful read, so the caller can test the message as well as the result.
    if (error) *error = r.error;
    if (!read) return false;
    // No script code runs from here on; the pose is taken now, after it ran.
    Pose* pose = pose_now();
    smoothed_target = smoothed;
    raw_target = raw;
    aim_joint = pose->find_joint(c.aim_joint.c_str());
    origin_joint = pose->find_joint(c.origin_joint.c_str());
    for (const auto& [driver, driven] : c.follow_links) {
        const int16_t d = pose->find_joint(driver.c_str()), v = pose->find_joint(driven.c_str());
        bool found = false;
        // Tested before inserting, because find_or_insert ends in a fatal error on a full map,
        // while a script with too many links should get a message. A driver already in the map
        // needs no new slot.
        if (follow_links.find(d) < 0 && follow_links.count >= follow_links.limit) {
            if (error) *error = "too many follow drivers";
            return false;
        }
        const int32_t slot = follow_links.find_or_insert(d, &found);
        FollowLink& link = follow_links.entries[slot].value;
        // A fresh slot may still hold a value from before the map was cleared.
        if (!found) link = FollowLink{v, QuatTransform::identity()};
        link.driven = v;
        // Starts the blend from the driven joint's present local pose, so the first follow step
        // has a real pose to mix from.
        link.remembered = pose->valid_joint(v) ? QuatTransform::from_matrix(pose->local_matrix(v)) : QuatTransform::identity();
    }
    // The mode parameter: the first layout entry of kind 15; none without one.
    refresh_params();
    aim_matrix = chain_of(chains, pose, aim_joint);
    origin_matrix = chain_of(chains, pose, origin_joint);
    look_chains.clear();
    // update starts a jitter when a random value exceeds this threshold: a chance of 0.02 gives
    // 0.98. The chance applies per update without a running jitter, not per second.
    jitter_threshold = 1.0f - c.jitter_chance;
    std::memcpy(jitter_duration_range, c.jitter_duration, sizeof jitter_duration_range);
    std::memcpy(jitter_size_range, c.jitter_size, sizeof jitter_size_range);
    if (c.has_look_joints) {
        const int n = static_cast<int>(c.look_joints.size());
        // Joints newly taken into use start from their defaults, and those no longer used lose
        // their outputs. Joints in use before and after keep their basis and any outputs not
        // replaced below.
        for (int i = look_joint_count; i < n; ++i) look_joints[i].init();
        for (int i = n; i < look_joint_count; ++i) look_joints[i].output_count = 0;
        look_joint_count = n;
        for (int k = 0; k < n; ++k) {
            const LookJointDesc& d = c.look_joints[static_cast<size_t>(k)];
            LookJoint& j = look_joints[k];
            j.joint = pose->find_joint(d.joint.c_str());
            j.chain = chain_of(look_chains, pose, j.joint);
            j.limit = d.limit;
            if (!d.has_outputs) continue;
            const int m = static_cast<int>(d.outputs.size());
            for (int o = j.output_count; o < m; ++o) j.outputs[o] = LookOutput{};
            j.output_count = m;
            for (int q = 0; q < m; ++q) {
                const LookOutputDesc& od = d.outputs[static_cast<size_t>(q)];
                LookOutput& out = j.outputs[q];
                // The cast drops the fraction: 3.7 selects channel 3.
                out.channel = static_cast<int8_t>(od.channel);
                // The first component that does not round to zero picks the angle, and its rounded
                // value becomes the full scale. An axis of {0.4, -30, 10} gives angle 1 and full
                // scale -30; the 10 is ignored. Zero is never stored here, as aim_look_joints
                // divides by the scale.
                for (int a = 0; a < 3; ++a) {
                    const float v = round_half_away(od.axis[a]);
                    if (v != 0.0f) {
                        out.angle = static_cast<int8_t>(a);
                        out.full_scale = v;
                        break;
                    }
                }
            }
        }
    }
    // Look straight ahead.
    pose->update_world_transforms();
    chains.update(pose);
    float p[4] = {0, 0, 0, 1};
    if (aim_matrix.result) {
        const float* w = aim_matrix.result;
        // Row 3 of the matrix is the position and row 2 the forward axis, so the point lies one
        // forward axis length ahead of the aim joint. Without an aim chain it stays at the origin.
        for (int k = 0; k < 3; ++k) p[k] = w[12 + k] + w[8 + k];
    }
    for (LookTarget* t : {smoothed_target, raw_target})
        if (t) {
            std::memcpy(t->position, p, 16);
            t->valid = 1;
        }
    std::memcpy(look_point, p, 16);
    target_smoothing = 0.1f;
    target_mode = 1;
    return true;
}

// One minus the cosine between the aim joint's forward axis and the direction from the origin
// joint to the target: 0 straight ahead, 0.5 at 60 degrees, 1 from 90 degrees on. Reads the chain
// results as they stand, so the chains must be updated first.
float LookAtRig::follow_weight(const float target[4]) const {
    if (!aim_matrix.result || !origin_matrix.result) return 0.0f;
    const float* o = origin_matrix.result + 12;
    float f[4], d[4];
    unit(aim_matrix.result + 8, f);
    const float diff[3] = {target[0] - o[0], target[1] - o[1], target[2] - o[2]};
    unit(diff, d);
    return 1.0f - clamp_range(vec3_dot(f, d), 0.0f, 1.0f);
}

void LookAtRig::update(Pose* pose, float dt) {
    if (!enabled || !pose) return;
    // The set's tables may have moved with a load since the last update.
    refresh_params();
    if (params.chains) params.chains->update(pose);
    if (param_set && g_rig_param_set_hooks.apply_first_bindings) g_rig_param_set_hooks.apply_first_bindings(param_set, pose);
    apply_params(pose);
    // The chains start from their root's world matrix: the turned rig joints reach it first.
    pose->update_world_transforms();
    if (smoothed_target && smoothed_target->valid && aim_matrix.result && origin_matrix.result) {
        chains.update(pose);
        const float* o = origin_matrix.result + 12;
        float t = follow_weight(smoothed_target->position);
        // The clamp bounds how much of the weight the mode parameter may remove: all of it in
        // target mode 0, at most kLookModeCap of it in the others.
        if (mode_param && *mode_param > 0.0f) t *= 1.0f - clamp_range(*mode_param * kLookModeFactor, 0.0f, target_mode == 0 ? 1.0f : kLookModeCap);
        // Facing test.
        if (raw_target) {
            float dir[4];
            const float diff[3] = {raw_target->position[0] - o[0], raw_target->position[1] - o[1], raw_target->position[2] - o[2]};
            unit(diff, dir);
            const float d = vec3_dot(aim_matrix.result + 8, dir);
            bool accepted = true;
            if (facing_test && target_mode == 0) {
                // Refuses a target behind the aim joint or inside the band between the two facing
                // limits.
                accepted = !(d < 0.0f || (d > kLookFacingLow && d < kLookFacingHigh));
                if (!accepted && target_accepted_before) {
                    const float* a = aim_matrix.result + 12;
                    // When a target is refused after an accepted one, the smoothed target jumps to
                    // a point at unit distance from the aim joint towards the raw target. The
                    // weight t was computed before this jump and is not recomputed.
                    for (int c = 0; c < 3; ++c) smoothed_target->position[c] = a[c] + dir[c];
                    smoothed_target->valid = 1;
                    std::memcpy(look_point, smoothed_target->position, 16);
                    // Inside the band, a value above 0.5 still counts as accepted, so the jump
                    // repeats on following updates while it lasts; otherwise the flag turns false
                    // and the jump happens once.
                    if (d > 0.0f) accepted = d > 0.5f;
                }
            }
            target_accepted = accepted;
            target_accepted_before = accepted;
        }
        // Follow links.
        const int32_t rig_joint_count = params.driven ? params.driven->count : 0;
        // Walks the driven joints of the parameter set, so a link whose driver is not among them
        // has no effect.
        for (int32_t i = 0; i < rig_joint_count; ++i) {
            const int16_t j = params.driven->as<DrivenJoint>(i).joint;
            const int32_t slot = follow_links.find(j);
            if (slot < 0 || !pose->valid_joint(j)) continue;
            FollowLink& link = follow_links.entries[slot].value;
            if (!pose->valid_joint(link.driven)) continue;
            float* dm = pose->local_matrix(link.driven);
            const QuatTransform dq = QuatTransform::from_matrix(dm);
            const QuatTransform jq = QuatTransform::from_matrix(pose->local_matrix(j));
            float q[4], m[16];
            // At t = 0 the driven joint keeps its own rotation, at t = 1 it takes the driver's.
            // Its own translation is kept either way.
            for (int c = 0; c < 4; ++c) q[c] = dq.rotation[c] + (jq.rotation[c] - dq.rotation[c]) * t;
            const float tr[4] = {dm[12], dm[13], dm[14], 0};
            mat4_from_quat_translation(m, q, tr);
            const QuatTransform r = QuatTransform::from_matrix(m);
            QuatTransform out;
            // Mixes the pose remembered at the end of the previous update with the new one, so
            // that a lowered follow_blend eases the change in over several updates.
            QuatTransform::interpolate(&out, follow_blend, link.remembered, r);
            matrix_of(out, dm);
            pose->world_dirty = 1;
        }
        last_follow_weight = t;
        // Jitter, then the look joints.
        if (raw_target && raw_target->valid) {
            if (jitter_timer > 0.0f) {
                jitter_timer -= dt;
                if (jitter_timer < 0.0f) {
                    std::memset(jitter_offset, 0, 16);
                    jitter_size = 0.0f;
                }
            } else if (lcg31_shared_unit() > jitter_threshold) {
                // Maps a random 0 to 1 onto -1 to 1 per axis: 0.75 gives 0.5. The offset is held
                // until the timer runs out, then cleared.
                for (int c = 0; c < 3; ++c) jitter_offset[c] = 2.0f * lcg31_shared_unit() - 1.0f;
                jitter_offset[3] = 0.0f;
                jitter_timer = lcg31_shared_unit() * (jitter_duration_range[1] - jitter_duration_range[0]) + jitter_duration_range[0];
                jitter_size = lcg31_shared_unit() * (jitter_size_range[1] - jitter_size_range[0]) + jitter_size_range[0];
            }
            float v[4];
            // The look joints aim at the raw target plus jitter, whereas the follow weight above
            // used the smoothed target.
            const float diff[3] = {raw_target->position[0] + jitter_offset[0] * jitter_size - o[0],
                                   raw_target->position[1] + jitter_offset[1] * jitter_size - o[1],
                                   raw_target->position[2] + jitter_offset[2] * jitter_size - o[2]};
            unit(diff, v);
            aim_look_joints(pose, v);
        }
    }
    // Runs even when following was skipped, so the next blend starts from the latest pose. Keys
    // are scattered by hash, so all slots up to the capacity are visited.
    for (int32_t i = 0; i < follow_links.capacity; ++i) {
        auto& e = follow_links.entries[i];
        if (e.key == follow_links.empty_key || !pose->valid_joint(e.value.driven)) continue;
        e.value.remembered = QuatTransform::from_matrix(pose->local_matrix(e.value.driven));
    }
    if (follow_blend < 1.0f) follow_blend = clamp_range(follow_blend + kLookFollowStep, 0.0f, 1.0f);
}

// v is the unit direction from the origin joint to the jittered target. Each joint's offset from
// its forward axis is split into two angles, which are scaled into channel values.
void LookAtRig::aim_look_joints(Pose* pose, const float v[4]) {
    // Follow links may have moved joints above the look joints since the last world update.
    pose->update_world_transforms();
    look_chains.update(pose);
    for (int32_t i = 0; i < look_joint_count; ++i) {
        LookJoint& lj = look_joints[i];
        if (!lj.chain.result) continue;
        const float* m = lj.chain.result;
        const float* e = m + 12;
        const float a[4] = {m[8], m[9], m[10], 0.0f};
        float p[3];
        for (int c = 0; c < 3; ++c) p[c] = e[c] + kLookReach * v[c];
        const float aa = vec3_dot(a, a);
        // Written as a negation so that a NaN length is skipped along with a zero one.
        if (!(aa > 0.0f)) continue;
        const float ap = vec3_dot(a, p) / aa, ae = vec3_dot(a, e);
        float d[3];
        // For a unit forward axis this is the part of the reach vector perpendicular to it, the
        // sideways direction in which the joint has to turn. It vanishes when the target lies
        // exactly along the axis; the channels then keep their values.
        for (int c = 0; c < 3; ++c) d[c] = p[c] - a[c] * ap + ae * a[c] - e[c];
        if (vec3_dot(d, d) == 0.0f) continue;
        float u[4], w[4];
        unit(d, u);
        const float pe[3] = {p[0] - e[0], p[1] - e[1], p[2] - e[2]};
        unit(pe, w);
        // When the target direction is itself perpendicular to the axis, the cross product below
        // would be zero and could not be normalised.
        if (u[0] == w[0] && u[1] == w[1] && u[2] == w[2]) continue;
        float uw[3], uwn[4];
        vec3_cross(uw, u, w);
        unit(uw, uwn);
        std::memcpy(lj.basis, u, 16);
        std::memcpy(lj.basis + 4, uwn, 16);
        std::memcpy(lj.basis + 8, a, 16);
        // The lower clamp of 0 makes a target behind the joint count as 90 degrees, before
        // kLookMaxAngle caps it.
        float theta = acos_deg(clamp_range(vec3_dot(v, a), 0.0f, 1.0f));
        if (theta > kLookMaxAngle) theta = kLookMaxAngle;
        if (theta < 0.0f) theta = 0.0f;
        theta /= kDeg;
        float a2[3];
        // Turns the forward axis by theta towards u, which gives the capped look direction.
        for (int c = 0; c < 3; ++c) a2[c] = a[c] * std::cos(theta) + u[c] * std::sin(theta);
        // Angles are measured against the joint's own rows 1 and 0. A dot product of 0.5 with row
        // 1 gives 60 - 90 = -30, and 0.5 with row 0 gives 90 - 60 = 30. The third angle is fixed
        // at zero.
        const float angles[3] = {acos_deg(vec3_dot(m + 4, a2)) - 90.0f, 90.0f - acos_deg(vec3_dot(m, a2)), 0.0f};
        for (int32_t k = 0; k < lj.output_count; ++k) {
            const LookOutput& o = lj.outputs[k];
            if (o.angle < 0 || o.angle > 2 || o.channel < 0 || o.channel >= pose->channel_value_count || !pose->channel_values) continue;
            // The sign of the full scale picks the side a channel answers to: -30 over -45 gives
            // 0.67, while 30 over -45 is negative and ends as 0. Two channels with opposite scales
            // thus cover both directions.
            float value = angles[static_cast<int>(o.angle)] / o.full_scale;
            value = value > 1.0f ? 1.0f : value;
            // A NaN fails this comparison and becomes 0.
            value = value > 0.0f ? value : 0.0f;
            std::memcpy(&pose->channel_values[static_cast<int>(o.channel)], &value, 4);
        }
    }
}

// Clears the slots, sums the weighted contributions into them, turns the driven joints by those
// sums and writes the results to the pose. It leaves the pose alone when a table is missing.
void LookAtRig::apply_params(Pose* pose) {
    if (!params.items || !params.slots || !params.driven) return;
    DynArray<64>& slots = *params.slots;
    DynArray<80>& driven = *params.driven;
    for (int32_t i = 0; i < slots.count; ++i) {
        DriverSlot& a = slots.as<DriverSlot>(i);
        std::memset(a.sum.rotation, 0, sizeof a.sum.rotation);
        std::memset(a.sum.translation, 0, sizeof a.sum.translation);
        for (float& s : a.sum.scale) s = 1.0f;
        a.weight = 0.0f;
    }
    // Transforms are rebuilt from identity on each call, so nothing accumulates between updates; a
    // driven joint that no kind-3 slot refers to is written to the pose as identity.
    for (int32_t i = 0; i < driven.count; ++i) driven.as<DrivenJoint>(i).transform = QuatTransform::identity();
    // The contributions: the items of kind-3 nodes, which follow the other kinds' groups.
    const DriverItemTable& table = *params.items;
    // Items are grouped by kind: counts of {2, 1, 0, 4} place the kind-3 items at 3 to 6. The end
    // is capped by the number of items present.
    const int32_t first = table.counts[0] + table.counts[1] + table.counts[2];
    const int32_t end = std::min(first + table.counts[3], table.items.count);
    for (int32_t i = first; i < end; ++i) {
        const DriverItem& c = table.item(i);
        // An offset outside the value block has no value to read.
        if (!params.values || c.slot < 0 || c.slot >= slots.count || c.value_offset < 0 || c.value_offset % 4 != 0 ||
            c.value_offset / 4 >= params.value_count)
            continue;
        // Offsets are in bytes, so an offset of 12 reads values[3].
        const float v = params.values[c.value_offset / 4];
        // Values above 1 are dropped, not clamped, and a NaN is dropped too.
        if (!(v > kLookParamEpsilon && v <= 1.0f)) continue;
        DriverSlot& a = slots.as<DriverSlot>(c.slot);
        // The factor scales the rotation but not the weight: v = 0.5 with a factor of 0.2 adds a
        // tenth of the rotation and 0.5 to the weight.
        for (int k = 0; k < 4; ++k) a.sum.rotation[k] += c.params[0][k] * (v * c.factor);
        a.weight += v;
    }
    for (int32_t i = 0; i < slots.count; ++i) {
        const DriverSlot& a = slots.as<DriverSlot>(i);
        // driven_joint is an index into the driven table, not a pose joint; the pose joint is
        // looked up from that entry below.
        if (a.kind == 3 && a.driven_joint >= 0 && a.driven_joint < driven.count)
            rotation_smooth_step(driven.as<DrivenJoint>(a.driven_joint).transform.rotation, a.sum.rotation, a.weight);
    }
    for (int32_t i = 0; i < driven.count; ++i) {
        const DrivenJoint& r = driven.as<DrivenJoint>(i);
        if (!pose->valid_joint(r.joint)) continue;
        matrix_of(r.transform, pose->local_matrix(r.joint));
        pose->world_dirty = 1;
    }
}
