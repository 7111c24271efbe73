/*
 * Makes the clip registry, its sets, the animation library and the clip request record available
 * to Lua. Each binding function checks its self object, converts its arguments, and forwards to
 * the native method or reads a field. The specs tie these functions to class records, and the
 * registration macros hand the specs over. A script typically fills a library with add_clip, loads
 * sets, sets the error limits and then calls build_clusters, as cluster data stays zero until
 * then. The registry destructor also resets the global current registry if it points at the object
 * being destroyed.
 */
#include "game/sim/anim/clip_registry_script.h"

#include <cstring>
#include <new>

#include "game/sim/anim/anim_library.h"
#include "game/sim/anim/clip_registry.h"
#include "script/binding/value_classes.h"
#include "script/modules/clip_tables.h"

// Each spec below names one of these records as its bound class, and the functions use the same
// records to check and convert script values.
LuaBoundClass g_anim_library_class;
LuaBoundClass g_clip_registry_class;
LuaBoundClass g_clip_set_class;
LuaBoundClass g_clip_category_enum;
LuaBoundClass g_clip_shared_mode_enum;
// Also read by the set loader, which checks its storage kind before using it to build flag keys.
LuaBoundClass g_clip_set_flag_enum;

namespace {

// The two low bits of a clip's category byte, as scripts see them.
const LuaEnumValue kClipCategories[] = {{"C0", 0}, {"C1", 1}, {"C2", 2}, {"C3", 3}};
// Stored as one byte. The values 0 to 3 cover what set_category can return, since it masks the
// category with 3.
const LuaClassSpec kClipCategorySpec{.name = "ClipCategory", .bound = &g_clip_category_enum,
                                     .storage = kLuaStorageEnum, .alignment = 1, .to_native = value1_to_native,
                                     .push = value1_push, .enum_values = kClipCategories,
                                     .enum_default = &kClipCategories[0]};
// The byte a registry publishes to the code sharing its lock record.
const LuaEnumValue kClipSharedModes[] = {{"None", 0}, {"First", 1}, {"Second", 2}, {"Third", 3}};
// registry_set_shared_int converts its argument through this enumeration before it stores the
// value.
const LuaClassSpec kClipSharedModeSpec{.name = "ClipSharedMode", .bound = &g_clip_shared_mode_enum,
                                       .storage = kLuaStorageEnum, .alignment = 1, .to_native = value1_to_native,
                                       .push = value1_push, .enum_values = kClipSharedModes,
                                       .enum_default = &kClipSharedModes[0]};
// The keys of a set's flag table.
const LuaEnumValue kClipSetFlags[] = {{"None", 0}, {"First", 1}, {"Second", 2}};
// The set loader looks up only the values 1 and 2 as keys, so "None" never sets a bit.
const LuaClassSpec kClipSetFlagSpec{.name = "ClipSetFlag", .bound = &g_clip_set_flag_enum, .storage = kLuaStorageEnum,
                                    .alignment = 1, .to_native = value1_to_native, .push = value1_push,
                                    .enum_values = kClipSetFlags, .enum_default = &kClipSetFlags[0]};
LUA_REGISTER_CLASS(kClipSetFlagSpec);
LUA_REGISTER_CLASS(kClipCategorySpec);
LUA_REGISTER_CLASS(kClipSharedModeSpec);

// The spec wants its size as a function, so this turns a compile-time size into one that can be
// named in an initializer.
template <size_t N>
int32_t constant_size() {
    return static_cast<int32_t>(N);
}

// AnimLibrary: add_clip(name, duration[, looping[, category[, {five packed words}]]]) -> id;
// clip_id(name) -> id or -1.
AnimLibrary* library_self(lua_State* L) { return lua_self<AnimLibrary>(L, g_anim_library_class); }
// Returns the library at a given argument position, whereas library_self is for the object a
// method is called on.
const AnimLibrary* library_arg(lua_State* L, int arg) {
    return static_cast<const AnimLibrary*>(LuaBinding::to_native(L, &g_anim_library_class.descriptor, arg, nullptr));
}
int library_add_clip(lua_State* L) {
    AnimLibrary* lib = library_self(L);
    const char* name = luaL_checkstring(L, 2);
    const float duration = static_cast<float>(luaL_checknumber(L, 3));
    // Arguments 4 to 6 are optional: left out, the clip does not loop, has category 0 and has five
    // zero words.
    const uint8_t flags = lua_toboolean(L, 4) ? kClipLooping : 0;
    const auto category = static_cast<uint8_t>(lua_opt_int32(L, 5, 0, 0, UINT8_MAX));
    uint32_t packed[5] = {};
    if (lua_istable(L, 6))
        for (int k = 0; k < 5; ++k) {
            // Lua tables count from 1. The range allows both signed and unsigned spellings, so -1
            // and 4294967295 give the same word, 0xFFFFFFFF. A missing entry reads as 0, so a
            // short table leaves the remaining words zero.
            lua_rawgeti(L, 6, k + 1);
            // A packed word is a 32-bit pattern, signed or not; wider is no word (2^32 was 0).
            packed[k] = static_cast<uint32_t>(lua_number_to_integer(L, "add_clip: packed word", lua_tonumber(L, -1), INT32_MIN, UINT32_MAX));
            lua_pop(L, 1);
        }
    // The clip record is built from the duration, flags, category and words alone, without
    // animation tracks, and the script gets back the id the library gave it.
    lua_pushinteger(L, lib->add_clip(name, write_trackless_clip(duration, flags, category, packed, 0)));
    return 1;
}
// set_event(clip, event, seconds) -> false when the library does not hold the clip.
int library_set_event(lua_State* L) {
    AnimLibrary* lib = library_self(L);
    const char* clip = luaL_checkstring(L, 2);
    const char* event = luaL_checkstring(L, 3);
    lua_pushboolean(L, lib->set_event(clip, event, static_cast<float>(luaL_checknumber(L, 4))));
    return 1;
}
int library_clip_id(lua_State* L) {
    AnimLibrary* lib = library_self(L);
    // The library is searched by hash, so the name is hashed here, with letter case folded.
    lua_pushinteger(L, lib->clip_id(hash_name_lower32(luaL_checkstring(L, 2))));
    return 1;
}
// Lua supplies the memory, so the object is built in place; the matching function runs the
// destructor and does not free anything.
void construct_library(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) AnimLibrary(); }
void destruct_library(LuaClassDescriptor*, void* object) { static_cast<AnimLibrary*>(object)->~AnimLibrary(); }
constexpr LuaMethod kLibraryMethods[] = {
    {"add_clip", library_add_clip}, {"clip_id", library_clip_id}, {"set_event", library_set_event}};

// ClipSet: read-only name, clip count, and the i-th clip's key name and code.
ClipSet* set_self(lua_State* L) { return lua_self<ClipSet>(L, g_clip_set_class); }
// These members pass no setter, so a script can read but not assign them.
void set_members(LuaClassBuilder& b) {
    b.add_member("name", &ClipSet::name, nullptr, push_name_field)
        .add_member("flags_given", &ClipSet::flags_given, nullptr, push_bool_field)
        .add_member("flag_bits", &ClipSet::flag_bits, nullptr, push_uint16_field);
}
int set_clip_count(lua_State* L) {
    lua_pushinteger(L, set_self(L)->clip_count());
    return 1;
}
// Builds a new table on each call, so changes a script makes to it do not reach the set. category
// and cluster_01 are 0 until build_clusters has run. cluster_01 is passed on packed: 65538 is
// 0x00010002, centre 1 for channel 0 and centre 2 for channel 1.
int set_clip(lua_State* L) {
    ClipSet* s = set_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Scripts count clips from 1, so 1 to clip_count are accepted and one is taken off before the
    // lookup.
    if (i < 1 || i > s->clip_count()) return luaL_argerror(L, 2, "clip index outside the set");
    const ClipEntry& e = s->clip(static_cast<int32_t>(i - 1));
    lua_createtable(L, 0, 8);
    lua_pushstring(L, e.name ? e.name->c_str() : "");
    lua_setfield(L, -2, "name");
    lua_pushinteger(L, e.code);
    lua_setfield(L, -2, "code");
    lua_pushnumber(L, e.weight);
    lua_setfield(L, -2, "weight");
    lua_pushinteger(L, e.angle_half_width);
    lua_setfield(L, -2, "half_width");
    lua_pushboolean(L, e.has_angle);
    lua_setfield(L, -2, "has_angle");
    lua_pushinteger(L, e.category);
    lua_setfield(L, -2, "category");
    lua_pushinteger(L, e.cluster_01);
    lua_setfield(L, -2, "cluster_01");
    return 1;
}
// Channels count from 0 here, unlike the clip index above. The count is 0 before the clusters are
// built.
int set_centre_count(lua_State* L) {
    ClipSet* s = set_self(L);
    const lua_Integer k = luaL_checkinteger(L, 2);
    if (k < 0 || k > 4) return luaL_argerror(L, 2, "channel outside 0..4");
    lua_pushinteger(L, s->points[k].count);
    return 1;
}
constexpr LuaMethod kSetMethods[] = {{"clip_count", set_clip_count}, {"clip", set_clip}, {"centre_count", set_centre_count}};

// ClipRegistry.
ClipRegistry* registry_self(lua_State* L) { return lua_self<ClipRegistry>(L, g_clip_registry_class); }
// Returns nothing; a set that cannot be loaded raises a script error from load_set. The table is
// checked here too, so that a wrong argument is reported by its position.
int registry_load_set(lua_State* L) {
    ClipRegistry* r = registry_self(L);
    const char* name = luaL_checkstring(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    r->load_set(L, name, 3);
    return 0;
}
int registry_set_shared_int(lua_State* L) {
    ClipRegistry* r = registry_self(L);
    // to_native writes the converted value through the last pointer. One byte is enough because
    // the enumeration is stored as a single byte.
    uint8_t mode = 0;
    g_clip_shared_mode_enum.descriptor.to_native(L, &g_clip_shared_mode_enum.descriptor, 2, &mode);
    r->set_shared_int(mode);
    return 0;
}
int registry_set_shared_value(lua_State* L) {
    ClipRegistry* r = registry_self(L);
    const auto* v = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, 2, nullptr));
    // The vector is copied out as 16 raw bytes, because the registry keeps the shared value as
    // bytes and does not interpret it.
    uint8_t bytes[16];
    std::memcpy(bytes, v, sizeof bytes);
    r->set_shared_value(bytes);
    return 0;
}
// Checks its arguments (set name, library, any object, two vectors) and changes nothing.
int registry_inspect_set(lua_State* L) {
    registry_self(L);
    luaL_checkstring(L, 2);
    library_arg(L, 3);
    luaL_checkany(L, 4);
    LuaBinding::to_native(L, &g_float4_value_class.descriptor, 5, nullptr);
    LuaBinding::to_native(L, &g_float4_value_class.descriptor, 6, nullptr);
    return 0;
}
// The name variant table is optional; without it, clips are looked up only under their own name.
// Error limits must be set before this call, as it reads them while clustering.
int registry_build_clusters(lua_State* L) {
    ClipRegistry* r = registry_self(L);
    const AnimLibrary* lib = library_arg(L, 2);
    const NameVariantTable* names = nullptr;
    if (!lua_isnoneornil(L, 3))
        names = static_cast<const NameVariantTable*>(LuaBinding::to_native(L, &g_clip_group_table_class.descriptor, 3, nullptr));
    r->build_clusters(lib, names);
    return 0;
}
// An unknown code gives nil rather than an error. The name is pushed with its length, so it does
// not depend on a terminating zero.
int registry_clip_name(lua_State* L) {
    NameHandle* n = registry_self(L)->clip_name(lua_check_int32(L, 2));
    if (n)
        lua_pushlstring(L, n->c_str(), n->length());
    else
        lua_pushnil(L);
    return 1;
}
// The number becomes a ClipCategory value, so scripts compare it with the enumeration and not with
// plain integers.
int registry_set_category(lua_State* L) {
    ClipRegistry* r = registry_self(L);
    const char* name = luaL_checkstring(L, 2);
    const auto category = static_cast<uint8_t>(r->set_category(name, library_arg(L, 3)));
    return LuaBinding::push_enum_value(L, &g_clip_category_enum.descriptor, category);
}
int registry_flag_get(lua_State* L) {
    lua_pushboolean(L, registry_self(L)->script_flag);
    return 1;
}
int registry_flag_set(lua_State* L) {
    // Whatever the script assigns is reduced to 0 or 1 by Lua truthiness, so 0 and an empty string
    // both store 1.
    registry_self(L)->script_flag = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}
// Succeeds silently when called on a registry; the self check is its whole effect.
int registry_check(lua_State* L) {
    registry_self(L);
    return 0;
}
int registry_find_set(lua_State* L) {
    ClipRegistry* r = registry_self(L);
    // Takes the name hash itself and keeps its low 32 bits, so a hash written as a signed number
    // works too: -5 and 4294967291 both become 0xFFFFFFFB.
    ClipSet* s = r->find_set(static_cast<uint32_t>(static_cast<uint64_t>(luaL_checkinteger(L, 2))));
    return LuaBinding::push_object(L, &g_clip_set_class.descriptor, s);
}
// Hashes the name the way load_set does, so letter case does not matter for A to Z.
int registry_find_set_by_name(lua_State* L) {
    ClipRegistry* r = registry_self(L);
    size_t n = 0;
    const char* name = luaL_checklstring(L, 2, &n);
    return LuaBinding::push_object(L, &g_clip_set_class.descriptor, r->find_set(registry_name_hash(name, n)));
}
// The registry that becomes current is the second argument, not the one the method is called on,
// which is only type-checked.
int registry_make_current(lua_State* L) {
    registry_self(L);
    ClipRegistry::make_current(lua_optional_native<ClipRegistry>(L, g_clip_registry_class, 2));
    return 0;
}
// One step of the iteration: takes the last index, returns the next one and the set at the old
// one. With two loads, 0 gives 1 and the first set, 1 gives 2 and the second, and 2 gives nil,
// which ends the loop. The order is that of loading, and a set loaded twice appears twice.
int registry_step(lua_State* L) {
    ClipRegistry* r = registry_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= r->order_count) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    LuaBinding::push_object(L, &g_clip_set_class.descriptor, r->set_order[i]);
    return 2;
}
int registry_items(lua_State* L) {
    registry_self(L);
    return lua_index_iteration(L, registry_step);
}
void registry_members(LuaClassBuilder& b) {
    b.field("transition_seconds", &ClipRegistry::transition_seconds);
    static const char* const kLimits[5] = {"error_limit_0", "error_limit_1", "error_limit_2", "error_limit_3",
                                           "error_limit_4"};
    // The limits are one float array exposed as five separate fields, each 4 bytes after the last:
    // error_limit_3 lies 12 bytes into the array.
    for (int k = 0; k < 5; ++k)
        b.add_float_field(kLimits[k], static_cast<int32_t>(offsetof(ClipRegistry, cluster_error_limit) + 4 * k));
}
// The memory is cleared before init, which does not write set_order itself. init also sets the
// defaults that scripts may change afterwards.
void construct_registry(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(ClipRegistry));
    static_cast<ClipRegistry*>(object)->init();
}
void destruct_registry(LuaClassDescriptor*, void* object) {
    auto* r = static_cast<ClipRegistry*>(object);
    // Without this, the global would go on pointing at a destroyed registry. It is left alone when
    // another registry is current.
    if (g_current_clip_registry == r) g_current_clip_registry = nullptr;
    r->clear();
}
constexpr LuaMethod kRegistryMethods[] = {
    {"load_set", registry_load_set},         {"set_shared_value", registry_set_shared_value},
    {"set_shared_int", registry_set_shared_int},
    {"build_clusters", registry_build_clusters}, {"clip_name", registry_clip_name},
    {"set_category", registry_set_category}, {"check", registry_check},
    {"inspect_set", registry_inspect_set},
    {"find_set", registry_find_set},         {"find_set_by_name", registry_find_set_by_name},
    {"make_current", registry_make_current}, {"items", registry_items}};
// script_flag is a property and not a field, so that assignments pass through the setter and are
// reduced to 0 or 1.
constexpr LuaProperty kRegistryProperties[] = {{"script_flag", registry_flag_get, registry_flag_set}};

const LuaClassSpec kAnimLibrarySpec{.name = "AnimLibrary", .bound = &g_anim_library_class,
                                    .storage = kLuaStorageObject, .alignment = 8,
                                    .size_of = constant_size<sizeof(AnimLibrary)>, .construct = construct_library,
                                    .destruct = destruct_library, .methods = kLibraryMethods};
// Has no size or constructor: sets are created by load_set inside a registry, and scripts reach
// them through find_set, find_set_by_name or items.
const LuaClassSpec kClipSetSpec{.name = "ClipSet", .bound = &g_clip_set_class, .storage = kLuaStorageObject,
                                .alignment = 8, .methods = kSetMethods, .members = set_members};
// The registry's methods convert to and from these enumerations, so they are listed as
// prerequisites of its class.
LuaBoundClass* const kRegistryPrerequisites[] = {&g_clip_category_enum, &g_clip_shared_mode_enum, &g_clip_set_flag_enum};
// The size is the fixed kByteSize and not sizeof; a static assertion in the header keeps the real
// structure within it. The constructor clears only the structure, not the spare bytes after it.
const LuaClassSpec kClipRegistrySpec{.name = "ClipRegistry", .bound = &g_clip_registry_class,
                                     .storage = kLuaStorageObject, .alignment = 16,
                                     .size_of = constant_size<ClipRegistry::kByteSize>, .construct = construct_registry,
                                     .destruct = destruct_registry, .methods = kRegistryMethods,
                                     .properties = kRegistryProperties, .members = registry_members,
                                     .prerequisites = kRegistryPrerequisites,
                                     .size_method = true};

LUA_REGISTER_CLASS(kAnimLibrarySpec);
LUA_REGISTER_CLASS(kClipSetSpec);
LUA_REGISTER_CLASS(kClipRegistrySpec);

}  // namespace

// ClipRequest: a zeroed 64-byte record with read-only members.
#include "game/sim/anim/clip_variant.h"

// Bound record for ClipRequest, which scripts can create and read but not fill in.
LuaBoundClass g_clip_request_class;

namespace {

// As in ClipSet, no setters are passed, so values can only come from native code.
void request_members(LuaClassBuilder& b) {
    b.add_member("valid", &ClipRequest::valid, nullptr, push_bool_field)
        .add_member("owner", &ClipRequest::owner, nullptr, push_uint64_field)
        .add_member("time", &ClipRequest::time, nullptr, push_int64_field)
        .add_member("set_hash", &ClipRequest::set_hash, nullptr, push_uint32_field)
        .add_member("seed", &ClipRequest::seed, nullptr, push_int32_field);
}
void construct_request(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(ClipRequest));
}
// Gives a default-initialized request the same all-zero state as a constructed one, so valid reads
// false in both cases.
void init_request(uintptr_t, void* object) { std::memset(object, 0, sizeof(ClipRequest)); }

// There is no destructor, as a request is plain memory that is set up by clearing it.
const LuaClassSpec kClipRequestSpec{.name = "ClipRequest", .bound = &g_clip_request_class,
                                    .storage = kLuaStorageObject, .alignment = 8,
                                    .size_of = constant_size<sizeof(ClipRequest)>, .construct = construct_request,
                                    .init_default = init_request, .members = request_members, .size_method = true};
LUA_REGISTER_CLASS(kClipRequestSpec);

}  // namespace
