// Script class of TrackingRecordList and the tracking evaluation of the action evaluation library.
//
//   list = TrackingRecordList()
//   list:build(blob, rig)   -- blob: a loaded DataBlob (engine.blobs:load(name).blob) or the
//                           --   bytes of a tracking source as a string; rig: a table of functions
//                           --   lookup(clip) -> 0 when the library holds the clip
//                           --   key_time(clip) -> seconds of its key event
//                           --   pose(clip, seconds) -> x, y, z, qx, qy, qz, qw (nil: cannot pose)
//   list:build(blob, library[, marker])
//                           -- rig posed from an AnimLibrary's clips, the marker at the
//                           --   QuatTransform `marker` on its root (default: the root itself)
//   list:build(blob, clip_library, groups, table[, joint[, marker]])
//                           -- rig posed through pooled playbacks of a ClipLibrary's clips (a
//                           --   clip bank's library, ClipGroupTable and ClipTable), the marker
//                           --   at `marker` on the joint `joint` (default "root")
//                           -- each build answers true, or false and a text naming every record
//                           --   with a clip it could not pose (those samples keep no clip)
//   list:find(name), list:count(), list:clear(), for i, r in list:records() do ... end
//   ActionEval.evaluate_tracking(tunables, list, motion, target, scale) -> candidates inside their volume
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "game/bindings/tracking_record.h"
#include "game/bindings/tunables_record.h"
#include "game/sim/plan/candidate_script.h"
#include "game/sim/plan/sim_values.h"
#include "game/sim/anim/anim_library.h"
#include "game/sim/plan/tracking_records.h"
#include "script/binding/bounded_name_set.h"
#include "script/binding/engine_services.h"
#include "script/binding/hash.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"
#include "script/hosting/data_blob.h"
#include "script/modules/clip_player.h"
#include "script/modules/clip_tables.h"

LuaBoundClass g_tracking_record_list_class;
extern LuaBoundClass g_tunables_class;
extern LuaBoundClass g_component2896_class;
extern LuaBoundClass g_anim_library_class;
extern LuaBoundClass g_quat_transform_class;

namespace {

// The rig as the script gives it: a table of the three functions above.
class ScriptRig : public TrackingPoser {
public:
    ScriptRig(lua_State* L, int table) : L_(L), table_(table) {}

    int32_t name_lookup_flag(const char* clip) const override {
        if (!call("lookup", clip, nullptr, 1)) return 1;
        // Only a number that is 0 taken toward zero is 0 (2^32 and NaN are not, as every other
        // result); the flag is read as zero or not.
        const lua_Number n = lua_isnumber(L_, -1) ? lua_tonumber(L_, -1) : 1;
        const int32_t flag = n > -1 && n < 1 ? 0 : 1;
        lua_pop(L_, 1);
        return flag;
    }
    float key_time(const char* clip) const override {
        if (!call("key_time", clip, nullptr, 1)) return 0.0f;
        const float t = lua_isnumber(L_, -1) ? static_cast<float>(lua_tonumber(L_, -1)) : 0.0f;
        lua_pop(L_, 1);
        return t;
    }
    bool pose_at(const char* clip, float seconds, float position[4], float rotation[4]) const override {
        if (!call("pose", clip, &seconds, 7)) return false;
        const int base = lua_gettop(L_) - 6;
        bool ok = true;
        for (int k = 0; k < 7; ++k) ok = ok && lua_isnumber(L_, base + k);
        if (ok) {
            for (int k = 0; k < 3; ++k) position[k] = static_cast<float>(lua_tonumber(L_, base + k));
            position[3] = 0.0f;
            for (int k = 0; k < 4; ++k) rotation[k] = static_cast<float>(lua_tonumber(L_, base + 3 + k));
        }
        lua_pop(L_, 7);
        return ok;
    }

private:
    // Calls rig[name](clip[, seconds]) leaving `results` values; false (nothing left) without
    // such a function.
    bool call(const char* name, const char* clip, const float* seconds, int results) const {
        lua_getfield(L_, table_, name);
        if (!lua_isfunction(L_, -1)) {
            lua_pop(L_, 1);
            return false;
        }
        lua_pushstring(L_, clip);
        if (seconds) lua_pushnumber(L_, *seconds);
        lua_call(L_, seconds ? 2 : 1, results);
        return true;
    }
    lua_State* L_;
    int table_;
};

TrackingRecordList* list_self(lua_State* L) { return lua_self<TrackingRecordList>(L, g_tracking_record_list_class); }
TrackingRecordList* list_arg(lua_State* L, int index) {
    return static_cast<TrackingRecordList*>(LuaBinding::to_native(L, &g_tracking_record_list_class.descriptor, index, nullptr));
}

void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) TrackingRecordList(); }
void destruct_list(LuaClassDescriptor*, void* object) { static_cast<TrackingRecordList*>(object)->clear(); }

// A record is a position of the list, whose block reserve and clear replace.
const void* record_at(const void* list, int32_t i) {
    const auto& l = *static_cast<const TrackingRecordList*>(list);
    return i >= 0 && i < l.count ? &l.records[i] : nullptr;
}
int push_record(lua_State* L, const TrackingRecordList* l, int32_t i) {
    return LuaBinding::push_element_view(L, &g_tracking_record_class.descriptor, l, i, record_at, 1);
}

int list_find(lua_State* L) {
    TrackingRecordList* l = list_self(L);
    const char* name = luaL_checkstring(L, 2);
    const TrackingRecord* r = l->find(name);
    if (!r) {
        lua_pushnil(L);
        return 1;
    }
    return push_record(L, l, static_cast<int32_t>(r - l->records));
}
// The build's answer: true, or false with the text naming each record and the clip it could not
// pose, or how many of its samples it could not keep. A clip the clip library lacks is reported
// through the library (with its bank); any other unposed sample, and a record's samples left out,
// are reported here. Each text is reported once.
int push_build_result(lua_State* L, bool built, const std::vector<TrackingUnposed>& unposed, ClipLibrary* clips,
                      const char* rig) {
    lua_pushboolean(L, built);
    if (built || unposed.empty()) return 1;
    static BoundedNameSet reported;
    std::string text;
    for (const TrackingUnposed& u : unposed) {
        if (u.left_out > 0) {
            const std::string what = "tracking record '" + u.record + "' holds " + std::to_string(kTrackingSampleCapacity) +
                                     " samples: " + std::to_string(u.left_out) + " of its " +
                                     std::to_string(u.left_out + kTrackingSampleCapacity) + " are left out";
            if (reported.insert(what)) engine_report_error("animation: %s; the record keeps its first ones", what.c_str());
            if (!text.empty()) text += "; ";
            text += what;
            continue;
        }
        const std::string what = "tracking record '" + u.record + "' cannot pose its clip '" + u.clip + "'";
        if (clips && clips->resolve(hash_name_lower32(u.clip.c_str())) < 0) {
            clips->report_missing_clip(u.clip.c_str(), ("tracking record '" + u.record + "' is built without its pose").c_str());
        } else if (reported.insert(what + rig)) {
            engine_report_error("animation: %s (%s); the record is built without its pose", what.c_str(), rig);
        }
        if (!text.empty()) text += "; ";
        text += what;
    }
    lua_pushlstring(L, text.data(), text.size());
    return 2;
}

// The build's source: a loaded data blob, or the bytes of a tracking source as a string (anything
// else is refused as a DataBlob expected).
struct BuildSource {
    const DataBlob* blob = nullptr;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    bool build(TrackingRecordList* l, const TrackingPoser& rig, std::vector<TrackingUnposed>* unposed) const {
        return blob ? l->build(rig, nullptr, *blob, unposed) : l->build(rig, nullptr, bytes, size, unposed);
    }
};
BuildSource source_arg(lua_State* L, int arg) {
    BuildSource s;
    if (lua_type(L, arg) == LUA_TSTRING) {
        s.bytes = reinterpret_cast<const uint8_t*>(lua_tolstring(L, arg, &s.size));
        return s;
    }
    s.blob = static_cast<const DataBlob*>(LuaBinding::to_native(L, &g_data_blob_class.descriptor, arg, nullptr));
    return s;
}

int list_build(lua_State* L) {
    TrackingRecordList* l = list_self(L);
    const BuildSource source = source_arg(L, 2);
    std::vector<TrackingUnposed> unposed;
    const LuaClassDescriptor* given = LuaBinding::descriptor_of(L, 3);
    if (given && given->is_a(&g_clip_library_class.descriptor)) {
        auto* library = static_cast<ClipLibrary*>(LuaBinding::to_native(L, &g_clip_library_class.descriptor, 3, nullptr));
        const auto* groups = static_cast<const ClipGroupTable*>(LuaBinding::to_native(L, &g_clip_group_table_class.descriptor, 4, nullptr));
        const auto* table = static_cast<const ClipTable*>(LuaBinding::to_native(L, &g_clip_table_class.descriptor, 5, nullptr));
        const char* joint = luaL_optstring(L, 6, "root");
        QuatTransform marker = QuatTransform::identity();
        if (!lua_isnoneornil(L, 7))
            marker = *static_cast<const QuatTransform*>(LuaBinding::to_native(L, &g_quat_transform_class.descriptor, 7, nullptr));
        const PooledPlaybackPoser rig(library, groups, table, joint, marker);
        const bool built = source.build(l, rig, &unposed);
        return push_build_result(L, built, unposed, library, "its pooled playback did not start");
    }
    if (!lua_istable(L, 3)) {
        const auto* library =
            static_cast<const AnimLibrary*>(LuaBinding::to_native(L, &g_anim_library_class.descriptor, 3, nullptr));
        QuatTransform marker = QuatTransform::identity();
        if (!lua_isnoneornil(L, 4))
            marker = *static_cast<const QuatTransform*>(LuaBinding::to_native(L, &g_quat_transform_class.descriptor, 4, nullptr));
        const LibraryRigPoser rig(library, marker);
        const bool built = source.build(l, rig, &unposed);
        return push_build_result(L, built, unposed, nullptr, "the animation library has no clip of that name");
    }
    const ScriptRig rig(L, 3);
    const bool built = source.build(l, rig, &unposed);
    return push_build_result(L, built, unposed, nullptr, "the script rig's pose gave no pose");
}
int list_count(lua_State* L) {
    lua_pushinteger(L, list_self(L)->count);
    return 1;
}
int list_clear(lua_State* L) {
    list_self(L)->clear();
    return 0;
}
int list_next(lua_State* L) {
    TrackingRecordList* l = list_arg(L, 1);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= l->count) return 0;
    lua_pushinteger(L, i + 1);
    push_record(L, l, static_cast<int32_t>(i));
    return 2;
}
int list_records(lua_State* L) {
    list_self(L);
    return lua_index_iteration(L, list_next);
}

const LuaMethod kListMethods[] = {
    {"find", list_find}, {"build", list_build}, {"count", list_count}, {"clear", list_clear}, {"records", list_records}};
LuaBoundClass* const kListPrerequisites[] = {&g_tracking_record_class};
constexpr LuaClassSpec kListSpec{.name = "TrackingRecordList",
                                 .bound = &g_tracking_record_list_class,
                                 .alignment = 8,
                                 .size_of = lua_size_of<TrackingRecordList>,
                                 .construct = construct_list,
                                 .destruct = destruct_list,
                                 .methods = kListMethods,
                                 .prerequisites = kListPrerequisites,
                                 .size_method = true};
LUA_REGISTER_CLASS(kListSpec);

}  // namespace

// Entered in the action evaluation library beside the definition evaluation.
int evaluate_tracking_records_script(lua_State* L) {
    LuaBinding::to_native(L, &g_tunables_class.descriptor, 1, nullptr);  // checked, not used
    const TrackingRecordList* l = list_arg(L, 2);
    const auto* m = static_cast<const MotionSample*>(LuaBinding::to_native(L, &g_motion_sample_class.descriptor, 3, nullptr));
    const auto* t = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, 4, nullptr));
    const float scale = static_cast<float>(luaL_checknumber(L, 5));
    const float target[4] = {t->x, t->y, t->z, t->w};
    lua_newtable(L);
    const int result = lua_gettop(L);
    int next = 1;
    for (int32_t i = 0; i < l->count; ++i) {
        auto* c = static_cast<Component2896*>(
            LuaBinding::new_instance(L, &g_component2896_class.descriptor, static_cast<int32_t>(sizeof(Component2896)), 0));
        Component2896::init(c);
        fill_tracking_candidate(l->records[i], *m, target, scale, c);
        if (test_tracking_candidate(l->records[i], scale, c)) {
            lua_rawseti(L, result, next++);
        } else {
            lua_pop(L, 1);  // collected with its map storage
        }
    }
    return 1;
}
