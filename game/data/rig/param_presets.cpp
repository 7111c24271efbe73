// Joint-offset and factor presets: loading from a script table and applying a weighted mix.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/rig/param_set.h"
#include "render/pose.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

namespace {

// Orders pairs by ascending id. The sort is not stable, so pairs that share an id may come out in
// either order. A list without storage is left alone.
void sort_by_id(DynArray<8>& list) {
    auto* first = static_cast<FactorPair*>(list.data);
    if (first) std::sort(first, first + list.count, [](const FactorPair& a, const FactorPair& b) { return a.id < b.id; });
}

// The list of a preset name in the map, emptied when it was there, new (grow step -1) otherwise.
template <size_t Size>
DynArray<Size>* fresh_list(NameHashMap& map, NameHandle* name) {
    // The slot is looked up by name. An old list gives its storage back before init resets it, or
    // that block would be lost. A new slot takes its own reference on the name as its key, while a
    // found slot already has one. A negative slot means that the map took no entry, and the caller
    // gets null.
    bool found = false;
    const int32_t slot = map.find_or_insert(NameArg(name), &found);
    if (slot < 0) return nullptr;
    auto* list = reinterpret_cast<DynArray<Size>*>(map.value_at(slot));
    if (found) {
        list->release();
    } else {
        map.key_at(slot) = name_add_ref(name);
    }
    list->init(-1);
    return list;
}

// Carries the arguments of load_presets through lua_pcall as a light userdata. It lives on that
// method's stack and holds plain pointers, so it must not be kept after the call.
struct PresetLoad {
    ParamPresets* presets;
    // The pose, asked for after script code ran (the table's metamethods may free it).
    const std::function<Pose*()>* pose_now;
};

// One preset table as read: its label, its joint offsets (bone name, offset) and its factor
// pairs, each list with the length its table gave.
struct PresetDesc {
    Name label;
    // The table's length and the number of pairs walked can differ: a table with two array entries
    // and one string key has length 2 but gives three offsets. load_preset presizes by the length
    // and pushes what goes beyond it.
    int32_t offset_length = 0;
    std::vector<std::pair<std::string, JointOffset>> offsets;  // the joint is looked up at the load
    // Tells a missing factors field from an empty table: with nil, load_preset keeps the factor
    // list already stored under the label, while an empty table replaces it with an empty list.
    bool has_factors = false;
    int32_t factor_length = 0;
    std::vector<FactorPair> factors;
};

// Fills d from the table at stack index preset and raises a Lua error on the first wrong field. It
// writes to d alone, so an error here cannot leave the presets half changed. Each field read is
// popped again before the next one.
void read_preset(lua_State* L, int preset, PresetDesc& d) {
    if (!lua_istable(L, preset)) luaL_error(L, "presets: preset table expected, got %s", luaL_typename(L, preset));
    lua_getfield(L, preset, "label");
    size_t label_length = 0;
    // The type is tested before lua_tolstring because that call would accept a number and turn it
    // into a string. A numeric label is refused here.
    const char* label = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &label_length) : nullptr;
    // The empty name marks the free slots of the preset maps: no preset takes it.
    if (!label || label_length == 0) luaL_error(L, "presets: label (a name of one character or more) expected");
    d.label = Name(label, static_cast<uint32_t>(label_length));
    lua_pop(L, 1);
    lua_getfield(L, preset, "offsets");
    const int offsets = lua_gettop(L);
    if (!lua_istable(L, offsets)) luaL_error(L, "offsets: table expected, got %s", luaL_typename(L, offsets));
    d.offset_length = LuaStackRef{L, offsets}.length();
    lua_for_each_pair(L, offsets, [&](int, int entry) {
        if (!lua_istable(L, entry)) luaL_error(L, "offsets: joint-offset table expected");
        lua_getfield(L, entry, "bone");
        lua_getfield(L, entry, "offset");
        if (lua_type(L, -2) != LUA_TSTRING) luaL_error(L, "bone: string expected");
        if (lua_isnil(L, -1)) luaL_error(L, "offset: Float4ValueA expected, got nil");
        const auto* v = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, -1, nullptr));
        JointOffset o{};
        // All four components are scaled to rig units, though apply uses only the first three. The
        // joint stays zero until load_preset looks the bone up.
        o.offset[0] = v->x / kRigUnitDivisor, o.offset[1] = v->y / kRigUnitDivisor;
        o.offset[2] = v->z / kRigUnitDivisor, o.offset[3] = v->w / kRigUnitDivisor;
        size_t len = 0;
        const char* bone = lua_tolstring(L, -2, &len);
        d.offsets.emplace_back(std::string(bone, len), o);
    });
    lua_pop(L, 1);
    lua_getfield(L, preset, "factors");
    const int factors = lua_gettop(L);
    d.has_factors = !lua_isnil(L, factors);
    if (d.has_factors) {
        if (!lua_istable(L, factors)) luaL_error(L, "factors: table expected, got %s", luaL_typename(L, factors));
        d.factor_length = LuaStackRef{L, factors}.length();
        lua_for_each_pair(L, factors, [&](int, int entry) {
            if (!lua_istable(L, entry)) luaL_error(L, "factors: factor table expected");
            lua_getfield(L, entry, "id");
            lua_getfield(L, entry, "value");
            if (!lua_isnumber(L, -2)) luaL_error(L, "id: integer expected");
            if (!lua_isnumber(L, -1)) luaL_error(L, "value: number expected");
            // The complement is stored, so that a weight can fade the factor in from 1. A script
            // value of 0.25 is kept as 0.75; apply computes 1 - 0.75 * w, which gives 0.25 at
            // weight 1, 0.625 at weight 0.5 and 1 at weight 0.
            d.factors.push_back(FactorPair{lua_to_int32(L, -2, "factors: id"), 1.0f - static_cast<float>(lua_tonumber(L, -1))});
        });
    }
    lua_pop(L, 1);
}

// Writes one read preset: its offset list replaced (grown to the length its table gave, the
// entries in the order read), its factor list replaced when it had one.
void load_preset(ParamPresets& presets, const Pose* pose, const PresetDesc& d) {
    // The caller counted the room: the name has a slot.
    NameHandle* name = d.label.get();
    DynArray<20>* joints = fresh_list<20>(presets.offsets, name);
    const int32_t n = d.offset_length;
    // Sizing the list once avoids growth during the loop. When the length is zero or the reserve
    // fails, the count stays as init left it and the loop below pushes each entry instead.
    if (n > 0 && joints->reserve(n)) {
        std::memset(joints->data, 0, static_cast<size_t>(n) * sizeof(JointOffset));
        joints->count = n;
    }
    int32_t next = 0;
    for (const auto& [bone, offset] : d.offsets) {
        JointOffset o = offset;
        const Name bone_name(bone.c_str(), static_cast<uint32_t>(bone.size()));
        // Bones become joint indices now, against the pose of this load. Without a pose each entry
        // gets kInvalidJoint; apply tests every joint with valid_joint before it uses it.
        o.joint = pose ? pose->find_joint_by_name_handle(bone_name.get()) : kInvalidJoint;
        if (next < joints->count)
            joints->as<JointOffset>(next) = o;
        else
            joints->push(o);
        ++next;
    }
    if (!d.has_factors) return;
    DynArray<8>* pairs = fresh_list<8>(presets.factor_presets, name);
    if (!pairs) return;
    const int32_t m = d.factor_length;
    if (m > 0 && pairs->reserve(m)) {
        // Slots that no entry overwrites stay neutral: a stored value of 0 gives 1 - 0 * w = 1 at
        // whatever weight.
        for (int32_t i = 0; i < m; ++i) pairs->as<FactorPair>(i) = FactorPair{-1, 0.0f};
        pairs->count = m;
    }
    int32_t k = 0;
    for (const FactorPair& p : d.factors) {
        if (k < pairs->count)
            pairs->as<FactorPair>(k) = p;
        else
            pairs->push(p);
        ++k;
    }
    sort_by_id(*pairs);
}

// The presets list is read whole (walked once, every label, offset and factor copied) before the
// presets change: its script code cannot make the load add more names than were counted, and
// every refusal leaves the presets as they were. The pose is asked for once the reads are done.
int load_presets_protected(lua_State* L) {
    // Runs under lua_pcall with the PresetLoad at index 1 and the script value at index 2, so that
    // errors raised here return to load_presets.
    auto* c = static_cast<PresetLoad*>(lua_touserdata(L, 1));
    if (!lua_istable(L, 2)) luaL_error(L, "presets: table expected, got %s", luaL_typename(L, 2));
    lua_getfield(L, 2, "presets");
    const int list = lua_gettop(L);
    if (!lua_istable(L, list)) luaL_error(L, "presets: table expected, got %s", luaL_typename(L, list));
    std::vector<PresetDesc> read;
    lua_for_each_pair(L, list, [&](int, int preset) { read_preset(L, preset, read.emplace_back()); });
    // Collects the labels that will need a new slot, each once. With A already stored and a script
    // list of A, B, B, only B is counted, so the limit is tested against the old count plus one. A
    // find result at or above capacity means that the name is absent.
    std::vector<NameHandle*> fresh;
    for (const PresetDesc& d : read)
        if (c->presets->offsets.find(NameArg(d.label.get())) >= c->presets->offsets.capacity &&
            std::find(fresh.begin(), fresh.end(), d.label.get()) == fresh.end())
            fresh.push_back(d.label.get());
    if (c->presets->offsets.count + static_cast<int32_t>(fresh.size()) > ParamPresets::kMaxOffsetPresets)
        luaL_error(L, "presets: more than %d offset presets", ParamPresets::kMaxOffsetPresets);
    const Pose* pose = (*c->pose_now)();
    // When two presets share a label, the later one replaces the offsets. The factors of the
    // earlier one remain if the later has no factors field.
    for (const PresetDesc& d : read) load_preset(*c->presets, pose, d);
    return 0;
}

}  // namespace

// Wraps the load in a protected call so that the loading flag is cleared on failure as well as on
// success. After an error the message is raised again, and presets.loaded keeps its former value.
void ParamSet::load_presets(const std::function<Pose*()>& pose_now, LuaStackRef ref) {
    lua_State* L = ref.state;
    param_refuse_nested_load(L, *this);
    // The index is made absolute because the pushes below would shift a negative one.
    const int value = lua_absindex_compat(L, ref.index);
    const int top = lua_gettop(L);
    PresetLoad c{&presets, &pose_now};
    lua_pushcfunction(L, load_presets_protected);
    lua_pushlightuserdata(L, &c);
    lua_pushvalue(L, value);
    // While this is set, apply_to_rig returns at once; otherwise script code run by the load could
    // empty the presets being filled.
    loading = 1;
    const int status = lua_pcall(L, 2, 0, 0);
    loading = 0;
    if (status != 0) lua_error(L);
    presets.loaded = 1;
    lua_settop(L, top);
}

// Adds each active preset to the pose, scaled by its weight, and merges its factors into the
// shared factor list. Offsets are measured against the preset named kReferenceName; without it or
// without a pose only the factors are handled. The change is added to the current local matrices,
// so a second call on the same pose adds it again.
void ParamPresets::apply(Pose* pose, const HeapIntHashMap& socket_offsets, const NameHashMap& active, DynArray<80>& out) {
    const int32_t ref_slot = offsets.find(NameArg(kReferenceName));
    const DynArray<20>* reference =
        ref_slot < offsets.capacity ? reinterpret_cast<const DynArray<20>*>(offsets.value_at(ref_slot)) : nullptr;
    int16_t touched[kTouchedCapacity];
    int32_t touched_count = 0;
    for (int32_t a = 0; a < active.capacity; ++a) {
        if (!active.is_live(a)) continue;
        NameHandle* name = active.key_at(a);
        float w = 0.0f;
        std::memcpy(&w, active.value_at(a), 4);
        const int32_t o_slot = offsets.find(NameArg(name));
        if (o_slot < offsets.capacity && reference && pose) {
            const auto* list = reinterpret_cast<const DynArray<20>*>(offsets.value_at(o_slot));
            for (int32_t i = 0; i < list->count; ++i) {
                const JointOffset& o = list->as<JointOffset>(i);
                if (!pose->valid_joint(o.joint)) continue;
                const JointOffset* r = nullptr;
                // The first reference entry for the joint is the base. A joint that the reference
                // does not list is not moved.
                for (int32_t k = 0; k < reference->count && !r; ++k)
                    if (reference->as<JointOffset>(k).joint == o.joint) r = &reference->as<JointOffset>(k);
                if (!r) continue;
                float s[4] = {0, 0, 0, 0};
                const int32_t s_slot = socket_offsets.find(o.joint);
                // The three floats start after the first four bytes of the entry. Without an entry
                // the offset stays zero.
                if (s_slot < socket_offsets.fields.capacity) std::memcpy(s, socket_offsets.slot(s_slot) + 4, 12);
                float* t = pose->local_matrix(o.joint) + 12;
                // The socket offset is taken out and put back, so it cancels apart from rounding
                // and the result is t + w * (o - r). With t 1.0, s 0.2, w 0.5, o 0.6 and r 0.2
                // this is 0.8 + (0.2 + 0.2) = 1.2.
                for (int k = 0; k < 3; ++k) t[k] = (t[k] - s[k]) + (s[k] + w * (o.offset[k] - r->offset[k]));
                pose->world_dirty = 1;
                bool seen = false;
                for (int32_t k = 0; k < touched_count && !seen; ++k) seen = touched[k] == o.joint;
                // Each joint is recorded once, however many presets move it. Past kTouchedCapacity
                // joints are still moved but no longer reported in out.
                if (!seen && touched_count < kTouchedCapacity) touched[touched_count++] = o.joint;
            }
        }
        const int32_t f_slot = factor_presets.find(NameArg(name));
        if (f_slot < factor_presets.capacity) {
            const auto* list = reinterpret_cast<const DynArray<8>*>(factor_presets.value_at(f_slot));
            for (int32_t i = 0; i < list->count; ++i) {
                const FactorPair& p = list->as<FactorPair>(i);
                const float x = 1.0f - p.value * w;
                bool found = false;
                for (int32_t k = 0; k < factors.count && !found; ++k) {
                    FactorPair& q = factors.as<FactorPair>(k);
                    if (q.id == p.id) {
                        // The smallest factor wins when presets share an id: 0.625 and 0.4 give
                        // 0.4. The list is not emptied at the start of apply, so values left from
                        // an earlier call take part too.
                        q.value = std::min(q.value, x);
                        found = true;
                    }
                }
                if (!found) factors.push(FactorPair{p.id, x});
            }
        }
    }
    sort_by_id(factors);
    // Matrices are copied only after all presets are mixed, so out receives final values. Records
    // are appended to what out already holds, and a failed insert ends the copying. Without a pose
    // nothing was touched and the loop does not run.
    for (int32_t k = 0; k < touched_count; ++k) {
        auto* rec = static_cast<TouchedJoint*>(out.insert_at(out.count));
        if (!rec) break;
        std::memset(static_cast<void*>(rec), 0, sizeof(*rec));
        rec->joint = touched[k];
        std::memcpy(rec->local, pose->local_matrix(touched[k]), 64);
    }
}

// An id without an entry yields 1, the neutral factor.
float ParamPresets::factor(int32_t id) const {
    for (int32_t k = 0; k < factors.count; ++k)
        if (factors.as<FactorPair>(k).id == id) return factors.as<FactorPair>(k).value;
    return 1.0f;
}
