/*
 * Reads a character file's skeleton and cloth pieces out of Lua and builds the pose that the cloth
 * host is stepped on. load() runs the chunk, then has read_protected() copy the joints into C++
 * under a protected call, makes a Pose from them and keeps the pieces table through a registry
 * reference. step() does nothing until that pose exists. unload() has to run while the Lua state
 * is open, and it gives back only the reference, so the pose stays until destruction.
 */
#include "anim/appearance/engine_character_rig.h"

#include <cstring>
#include <vector>

#include "render/pose.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/binding/script_state.h"
#include "script/binding/value_classes.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

constexpr int32_t kMaxJoints = 256;

struct SkeletonJoint {
    std::string name;
    int16_t parent = -1;
    float position[3] = {0, 0, 0};
};

// A field of the table at `t`, read raw: the character file is data and runs no metamethods.
int raw_field(lua_State* L, int t, const char* key) {
    // The push moves the stack top, so `t` must be an absolute index; a negative one would name
    // another slot. The value stays on the stack, and the caller pops it.
    lua_pushstring(L, key);
    lua_rawget(L, t);
    return lua_type(L, -1);
}

// The skeleton list at `list` into `out`; false with the reason.
bool read_skeleton(lua_State* L, int list, std::vector<SkeletonJoint>* out, std::string* error) {
    const int n = static_cast<int>(lua_objlen(L, list));
    if (n < 1 || n > kMaxJoints) {
        *error = "skeleton: a list of 1 to " + std::to_string(kMaxJoints) + " joints expected";
        return false;
    }
    for (int i = 1; i <= n; ++i) {
        const std::string where = "skeleton[" + std::to_string(i) + "]";
        lua_rawgeti(L, list, i);
        const int joint = lua_gettop(L);
        if (!lua_istable(L, joint)) {
            *error = where + ": a table expected";
            return false;
        }
        SkeletonJoint entry;
        // lua_type is compared rather than lua_isstring used, so a number is refused as a name.
        // The length test refuses an empty string.
        if (raw_field(L, joint, "name") != LUA_TSTRING || lua_objlen(L, -1) == 0) {
            *error = where + ": a joint name expected";
            return false;
        }
        entry.name = lua_tostring(L, -1);
        lua_pop(L, 1);
        // Names are unique so that the parent search below can match one joint at most.
        for (const SkeletonJoint& earlier : *out)
            if (earlier.name == entry.name) {
                *error = where + ": the joint '" + entry.name + "' is named twice";
                return false;
            }
        const int parent_type = raw_field(L, joint, "parent");
        if (parent_type == LUA_TSTRING) {
            const char* parent = lua_tostring(L, -1);
            // Only joints already in `out` are searched, so a parent's index is below its child's
            // and a joint cannot name itself. With 'root' stored at 0, a 'spine' whose parent is
            // 'root' gets parent 0.
            for (size_t k = 0; k < out->size() && entry.parent < 0; ++k)
                if ((*out)[k].name == parent) entry.parent = static_cast<int16_t>(k);
            if (entry.parent < 0) {
                *error = where + ": the parent '" + parent + "' is not a joint before it";
                return false;
            }
        } else if (parent_type != LUA_TNIL) {
            *error = where + ": the parent is named by a string";
            return false;
        }
        lua_pop(L, 1);
        if (raw_field(L, joint, "position") != LUA_TNIL) {
            // Anything that is not userdata gives null here and is reported below like a wrong
            // class.
            const auto* v = static_cast<const Float4ValueA*>(
                lua_isuserdata(L, -1) ? LuaBinding::to_native(L, &g_float4_value_class.descriptor, -1, nullptr) : nullptr);
            if (!v) {
                *error = where + ": the position is a Float4ValueA";
                return false;
            }
            entry.position[0] = v->x, entry.position[1] = v->y, entry.position[2] = v->z;
        }
        lua_pop(L, 1);
        out->push_back(entry);
        // Drops the joint's table, so the stack stays level over up to 256 joints.
        lua_settop(L, joint - 1);
    }
    return true;
}

// Runs under a protected call with the chunk's result as argument 1; the skeleton read leaves the
// joints in the upvalue's list. A result that is no table raises.
struct ReadCall {
    // An empty `error` after the call means success, so load() clears it beforehand.
    std::vector<SkeletonJoint>* joints;
    std::string* error;
};
// Bad data is reported through `error` with a normal return; only errors raised by Lua itself
// reach lua_pcall's status.
int read_protected(lua_State* L) {
    auto* call = static_cast<ReadCall*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (!lua_istable(L, 1)) {
        *call->error = "a table expected as the file's result";
        return 0;
    }
    if (raw_field(L, 1, "skeleton") != LUA_TTABLE) {
        *call->error = "skeleton: a list of joints expected";
        return 0;
    }
    if (!read_skeleton(L, lua_gettop(L), call->joints, call->error)) return 0;
    lua_settop(L, 1);
    // Only the type is checked here; load() fetches the table again when it takes the reference.
    if (raw_field(L, 1, "pieces") != LUA_TTABLE) *call->error = "pieces: a table of cloth pieces expected";
    return 0;
}

}  // namespace

EngineCharacterRig::EngineCharacterRig() {
    host_.adopt_component(std::make_unique<ClothSystem>());
    rig_ = std::make_unique<ClothHostRig>(&host_, nullptr, -1, nullptr);
}

EngineCharacterRig::~EngineCharacterRig() {
    // The rig was built on a pointer to host_, so it goes first, and the pose is freed after both.
    // No Lua call is made here.
    rig_.reset();
    host_.clear();
    Pose::free(pose_);
}

bool EngineCharacterRig::load(lua_State* L, const char* bytes, size_t size, const char* chunk_name, std::string* error) {
    // unload() keeps pose_, so a rig that was unloaded refuses a second load too.
    if (pose_) {
        *error = "is not loaded (the rig has its skeleton already)";
        return false;
    }
    const int top = lua_gettop(L);
    // Expects the Lua error message on top of the stack. The text is copied into `error` before
    // lua_settop drops it.
    const auto fail = [&](const char* what, const char* otherwise) {
        *error = std::string(what) + " (" + (lua_tostring(L, -1) ? lua_tostring(L, -1) : otherwise) + ")";
        lua_settop(L, top);
        return false;
    };
    if (script_load_text(L, bytes, size, chunk_name) != 0) return fail("is malformed", "the file does not load");
    // A data chunk: it runs within its bound, with the data library and the value class its
    // positions are made with.
    static constexpr const char* kChunkGlobals[] = {"Float4ValueA"};
    if (script_run_data_chunk(L, 1, kChunkGlobals, 1) != 0) return fail("cannot be run", "the file raised an error");
    const int result = lua_gettop(L);
    std::vector<SkeletonJoint> joints;
    error->clear();
    ReadCall call{&joints, error};
    // `call` lives on this stack frame, which is enough because the closure runs only inside the
    // lua_pcall below.
    lua_pushlightuserdata(L, &call);
    lua_pushcclosure(L, read_protected, 1);
    lua_pushvalue(L, result);
    if (lua_pcall(L, 1, 0, 0) != 0) return fail("is malformed", "the file is malformed");
    if (!error->empty()) {
        *error = "is malformed (" + *error + ")";
        lua_settop(L, top);
        return false;
    }

    // These pointers refer to the strings inside `joints`, which must not change until
    // Pose::create returns.
    std::vector<const char*> names;
    std::vector<int16_t> parents;
    for (const SkeletonJoint& j : joints) {
        names.push_back(j.name.c_str());
        parents.push_back(j.parent);
    }
    Pose* pose = Pose::create(NameArg("character"), static_cast<int32_t>(joints.size()), names.data(), parents.data(),
                              nullptr, false);
    if (!pose) {
        *error = "is malformed (skeleton: the pose cannot be made)";
        lua_settop(L, top);
        return false;
    }
    for (size_t i = 0; i < joints.size(); ++i) {
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Elements 12 to 14 hold the translation: position (0, 1, 0) sets m[13] to 1 and leaves
        // the rest identity.
        std::memcpy(m + 12, joints[i].position, sizeof joints[i].position);
        pose->set_local_transform(static_cast<int32_t>(i), m);
    }
    pose->update_world_transforms();

    lua_pushstring(L, "pieces");
    lua_rawget(L, result);
    // luaL_ref pops the table and keeps it from being collected until unload().
    pieces_ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, top);
    // L may be a coroutine that is collected later, so the main thread is kept for unload().
    L_ = ScriptState::main_thread(L);
    // Set only after the last step that can fail, so a failed load can be tried again. The rig
    // object is then assigned in place, which keeps pointers to it valid.
    pose_ = pose;
    *rig_ = ClothHostRig(&host_, L_, pieces_ref_, pose_);
    return true;
}

void EngineCharacterRig::unload() {
    // A repeated call finds L_ null and releases nothing twice.
    if (L_ && pieces_ref_ >= 0) luaL_unref(L_, LUA_REGISTRYINDEX, pieces_ref_);
    pieces_ref_ = -1;
    L_ = nullptr;
    // The rig object scripts hold stays; it loads nothing from now on.
    *rig_ = ClothHostRig(&host_, nullptr, -1, pose_);
}

void EngineCharacterRig::step(float dt) {
    if (!pose_) return;
    for (int32_t i = 0; i < host_.count(); ++i) {
        ClothSystem* c = host_.components[i];
        if (c->is_settle_pending()) c->settle(nullptr, pose_, dt);
        else c->update(nullptr, pose_, dt);
    }
}
