// The animation controller's operations and its script class.
#include "game/sim/anim/anim_controller.h"

#include <new>

#include "anim/clip_library.h"
#include "game/bindings/script_args.h"
#include "game/sim/entity_object_map.h"
#include "script/binding/hash.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/member_kinds.h"
#include "script/binding/name_handle.h"
#include "script/hosting/entity_world.h"
#include "script/modules/clip_player.h"

// Scripts reach a controller through this class. Its value starts empty, the constructor fills it,
// and request and state then work on the two lists, where request keeps a clip id in at most one
// of them.
LuaBoundClass g_anim_controller_class;

// Only the two names are owned here; the library, world and object map are borrowed pointers that
// the destructor leaves alone.
AnimController::~AnimController() {
    name_release(name);
    name_release(clip_set);
}

namespace {
// Later entries shift down one place, so request order survives, and the freed last place is
// zeroed. Removing 7 from ids 5, 7, 9 leaves 5, 9 and a count of 2; an id not in the list changes
// nothing.
bool remove_entry(ControllerClipEntry* list, int32_t* count, int32_t id) {
    for (int32_t i = 0; i < *count; ++i)
        if (list[i].clip_id == id) {
            for (int32_t k = i + 1; k < *count; ++k) list[k - 1] = list[k];
            list[--*count] = ControllerClipEntry{};
            return true;
        }
    return false;
}
// Has no bounds check, so the caller must first see that the count is below kMaxClips. Clearing
// the entry makes its state bytes start at zero.
void append_entry(ControllerClipEntry* list, int32_t* count, int32_t id) {
    list[*count] = ControllerClipEntry{};
    list[(*count)++].clip_id = id;
}
}  // namespace

// Ten different known names requested with `load` on an empty controller fill the eight active
// places, and the last two wait in the queue.
void AnimController::request(const char* clip, bool load) {
    if (!library || !clip) return;
    const int32_t id = library->resolve(hash_name_lower32(clip));
    // An active clip ends the request whatever `load` says, so asking without it does not move the
    // clip back to the queue.
    if (id < 0 || holds_active(id)) return;
    // Room is tested before the queue is touched; otherwise a queued clip could lose its place
    // with no active one to take.
    if (load && active_count < kMaxClips) {
        remove_entry(queued, &queued_count, id);
        append_entry(active, &active_count, id);
        return;
    }
    // A load that found the active list full also ends here, and the duplicate test stops it from
    // taking a second place.
    if (!holds_queued(id) && queued_count < kMaxClips) append_entry(queued, &queued_count, id);
}

namespace {

constexpr char kClipsField[] = "clips";

AnimController* self_of(lua_State* L) { return lua_self<AnimController>(L, g_anim_controller_class); }

// The name slots of the argument record, released when construction stops at a script error.
struct CallArgNames {
    // Null once the controller owns the names, which makes the destructor do nothing.
    ControllerCallArgs* args;
    ~CallArgNames() {
        if (!args) return;
        name_release(args->name3);
        name_release(args->name4);
    }
};

// A controller's script value: no payload; the constructor places the heap controller in it once
// its arguments have been read, so a wrong argument leaves nothing to free.
void* new_controller_value(lua_State* L, LuaClassDescriptor* d, int32_t, uintptr_t) {
    LuaBinding::new_instance(L, d, 0, 0);
    // Stays null until construction hands over a controller, so destroying an unfinished value
    // deletes null, which has no effect.
    static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, -1))->object = nullptr;
    return nullptr;
}

// (entity, ClipLibrary, name, clip set name, EntityWorld, EntityObjectMap, description table)
void construct_controller(lua_State* L, LuaClassDescriptor*, void*, uintptr_t, int) {
    // The new value lies on top of the stack; its index is saved because the pushes below move the
    // top.
    const int value = lua_gettop(L);
    ControllerCallArgs args{};
    // The guard stands before the arguments are read, over a zeroed record, so an error halfway
    // finds a name or null in each slot.
    CallArgNames names{&args};
    read_call_args_6(L, &args, &g_entity_world_class.descriptor, &g_entity_object_map_class.descriptor);
    luaL_checktype(L, args.rest.index, LUA_TTABLE);
    lua_getfield(L, args.rest.index, kClipsField);
    const int clips = lua_gettop(L);
    if (!lua_isnil(L, clips) && !lua_istable(L, clips))
        luaL_error(L, "AnimController description: '%s' must be a list of clip names", kClipsField);
    const int clip_count = lua_istable(L, clips) ? static_cast<int>(lua_objlen(L, clips)) : 0;
    // Every entry is checked before anything is allocated. Numbers are refused too, although
    // lua_tostring would convert them.
    for (int i = 1; i <= clip_count; ++i) {
        lua_rawgeti(L, clips, i);
        if (lua_type(L, -1) != LUA_TSTRING)
            luaL_error(L, "AnimController description: %s[%d] must be a clip name, got %s", kClipsField, i, luaL_typename(L, -1));
        lua_pop(L, 1);
    }
    // Nothing from here to the hand-over calls into Lua, so no script error can strand the new
    // controller.
    auto* controller = new AnimController(args.library);
    controller->entity = args.value1;
    controller->name = args.name3;
    controller->clip_set = args.name4;
    // The controller now holds both names; without this line the guard would release them a second
    // time at return.
    names.args = nullptr;
    controller->world = static_cast<EntityWorld*>(args.arg5);
    controller->objects = static_cast<EntityObjectMap*>(args.arg6);
    // From here the script value owns the controller, before any clip is requested.
    static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, value))->object = controller;
    for (int i = 1; i <= clip_count; ++i) {
        lua_rawgeti(L, clips, i);
        // List order decides which clips get the active places. The string is popped only after
        // the call, which keeps its pointer valid meanwhile.
        controller->request(lua_tostring(L, -1), true);
        lua_pop(L, 1);
    }
    lua_settop(L, value);
    // Kept arguments count from 0 and stack indices from 1, so indices 2, 5 and 6 become 1, 4 and
    // 5. The controller has bare pointers to these objects, so they must not be collected before
    // it.
    LuaBinding::keep_constructor_argument(L, 2, kAnimControllerLibraryArgument);
    LuaBinding::keep_constructor_argument(L, 5, 4);
    LuaBinding::keep_constructor_argument(L, 6, 5);
}
void destruct_controller(LuaClassDescriptor*, void* object) { delete static_cast<AnimController*>(object); }

// request(name, load): load defaults to true.
int controller_request(lua_State* L) {
    AnimController* self = self_of(L);
    const char* clip = luaL_checkstring(L, 2);
    // A missing argument is tested first because lua_toboolean alone would read it as false and
    // only queue the clip.
    self->request(clip, lua_isnoneornil(L, 3) ? true : lua_toboolean(L, 3) != 0);
    return 0;
}
// state(name) -> "active", "queued" or nil (not held, or no clip of the name).
int controller_state(lua_State* L) {
    AnimController* self = self_of(L);
    const char* clip = luaL_checkstring(L, 2);
    // Without a library the id is -1, which fails both tests below and gives nil.
    const int32_t id = self->library ? self->library->resolve(hash_name_lower32(clip)) : -1;
    if (id >= 0 && self->holds_active(id)) lua_pushliteral(L, "active");
    else if (id >= 0 && self->holds_queued(id)) lua_pushliteral(L, "queued");
    else lua_pushnil(L);
    return 1;
}
int controller_library(lua_State* L) {
    AnimController* self = self_of(L);
    // The reference kept at construction is tried first; the bare pointer is pushed only when that
    // fails.
    if (LuaBinding::push_kept_reference(L, LuaBinding::kConstructorArgumentKey - kAnimControllerLibraryArgument,
                                        &g_clip_library_class.descriptor, self->library))
        return 1;
    return LuaBinding::push_object(L, &g_clip_library_class.descriptor, self->library);
}
// What the constructor call gave and how full the two lists are, read-only.
void controller_members(LuaClassBuilder& b) {
    using namespace member_kinds;
    b.field_readonly("entity", &AnimController::entity);
    add_nullable_name_field_readonly(b, lua_member_offset(&AnimController::name), "name");
    add_nullable_name_field_readonly(b, lua_member_offset(&AnimController::clip_set), "clip_set");
    b.field_readonly("active_count", &AnimController::active_count);
    b.field_readonly("queued_count", &AnimController::queued_count);
}

constexpr LuaMethod kControllerMethods[] = {{"request", controller_request}, {"state", controller_state}};
constexpr LuaProperty kControllerProperties[] = {{"library", controller_library, nullptr}};
LuaBoundClass* const kControllerPrerequisites[] = {&g_clip_library_class, &g_entity_world_class,
                                                   &g_entity_object_map_class};
const LuaClassSpec kAnimControllerSpec{.name = "AnimController",
                                       .bound = &g_anim_controller_class,
                                       .storage = kLuaStorageObject,
                                       .alignment = 8,
                                       .new_instance = new_controller_value,
                                       .construct = construct_controller,
                                       .ctor_arg_count = 7,
                                       .destruct = destruct_controller,
                                       .methods = kControllerMethods,
                                       .properties = kControllerProperties,
                                       .members = controller_members,
                                       .prerequisites = kControllerPrerequisites};
LUA_REGISTER_CLASS(kAnimControllerSpec);
}  // namespace
