// Script classes of the surfaces: SurfaceSample, SurfaceGroupSettings (with its flag names),
// SurfacePoint, SurfaceGroupSet and SurfaceLibrary.
#include <cstring>
#include <new>
#include <unordered_set>

#include "game/state/jobs/job_system_script.h"
#include "game/types/surfaces/surface_library.h"
#include "script/binding/kept_values.h"
#include "script/hosting/component_table_script.h"
#include "script/binding/value_classes.h"

// Each of these is tied to its class by the bound entry of a spec below. They have external
// linkage so that other sources can name them in an extern declaration, as is done here for the
// mesh class.
LuaBoundClass g_surface_sample_class;
LuaBoundClass g_surface_settings_class;
LuaBoundClass g_surface_point_class;
LuaBoundClass g_surface_group_set_class;
LuaBoundClass g_surface_library_class;

extern LuaBoundClass g_tri_mesh_class;

namespace {

// Names set from scripts are interned and kept for the life of the process: samples, the fitted
// groups and points, and every copy of a point a script holds borrow them without references. A
// name is kept once: setting a name the field holds already, or one kept before, takes no further
// reference.
int set_static_name(lua_State* L, int arg, void* field) {
    // Stays null when the argument is nil or absent, which is how a script clears a name field.
    NameHandle* n = nullptr;
    if (!lua_isnoneornil(L, arg)) {
        size_t len = 0;
        const char* text = luaL_checklstring(L, arg, &len);
        n = LuaBinding::intern_script_name(L, text, len);
        // One set serves every field that uses this setter, and it is allocated without ever being
        // freed, so it outlasts all objects that borrow the names.
        static auto* kept = new std::unordered_set<const NameHandle*>();
        // The first time a name comes through, the reference from interning stays with the set.
        // Setting the same name again makes insert report false, and the extra reference is given
        // back, leaving exactly one held here.
        if (!kept->insert(n).second) name_release(n);
    }
    *static_cast<NameHandle**>(field) = n;
    return 0;
}
// Mirrors set_static_name: a null field reads as nil, and a name as a Lua string rather than as a
// handle.
int push_name(lua_State* L, const void* field) {
    const NameHandle* n = *static_cast<NameHandle* const*>(field);
    if (n)
        lua_pushstring(L, n->c_str());
    else
        lua_pushnil(L);
    return 1;
}
// Copies four floats out of the script's value, so the field keeps no tie to it. Fields bound with
// this setter must be at least 16 bytes long.
int set_vec4(lua_State* L, int arg, void* field) {
    const auto* v = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, arg, nullptr));
    std::memcpy(field, v, 16);
    return 0;
}
int push_vec4(lua_State* L, const void* field) {
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, field);
}
int push_vec2(lua_State* L, const void* field) {
    return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, field);
}
// Writes 8 bytes from the field's address. For plane_coordinates that address is u, so v has to
// stay directly behind it in SurfacePoint.
int set_vec2(lua_State* L, int arg, void* field) {
    const auto* v = static_cast<const Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, arg, nullptr));
    std::memcpy(field, v, 8);
    return 0;
}
// The vector members below are read and written through these two descriptors, so classes with
// such members list them as prerequisites.
LuaBoundClass* const kVectorPrerequisites[] = {&g_float4_value_class, &g_float2_value_class};

// ---- SurfaceSample ---------------------------------------------------------------------------

void construct_sample(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    surface_sample_defaults(static_cast<SurfaceSample*>(object));
}
void init_sample(uintptr_t, void* object) { surface_sample_defaults(static_cast<SurfaceSample*>(object)); }
// Both names go through set_static_name, so a sample owns no references and can be copied or moved
// as plain bytes when the library's list grows.
void sample_members(LuaClassBuilder& b) {
    b.add_member("tag_name", &SurfaceSample::tag, set_static_name, push_name);
    b.add_member("group_name", &SurfaceSample::group, set_static_name, push_name);
    b.field("lead_steps", &SurfaceSample::lead_steps);
    b.field("code_a", &SurfaceSample::code_a);
    b.field("code_b", &SurfaceSample::code_b);
    b.add_member("position", &SurfaceSample::position, set_vec4, push_vec4);
    b.add_member("normal_hint", &SurfaceSample::normal_hint, set_vec4, push_vec4);
    b.add_member("offset", &SurfaceSample::offset, set_vec4, push_vec4);
}
const LuaClassSpec kSampleSpec{.name = "SurfaceSample",
                               .bound = &g_surface_sample_class,
                               .alignment = 16,
                               .size_of = lua_size_of<SurfaceSample>,
                               .construct = construct_sample,
                               .init_default = init_sample,
                               .members = sample_members,
                               .prerequisites = kVectorPrerequisites,
                               .size_method = true};
LUA_REGISTER_CLASS(kSampleSpec);

// ---- SurfaceGroupSettings --------------------------------------------------------------------

const char* const kFlagNames[6] = {"bit_a", "bit_b", "bit_c", "bit_d", "bit_e", "bit_f"};

SurfaceGroupSettings* settings_self(lua_State* L) { return lua_self<SurfaceGroupSettings>(L, g_surface_settings_class); }
// Resets the same fields as SurfaceLibrary::settings, with -1 as the starting priority in both; a
// change to one belongs in the other.
void construct_settings(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* s = static_cast<SurfaceGroupSettings*>(object);
    s->flags = 0;
    s->priority = -1;
    std::memset(s->skip_flags, 0, sizeof s->skip_flags);
}
// Returns a new table in which bit i appears under kFlagNames[i]: flags of 0x05 give true for
// bit_a and bit_c and false for the other four. Writing to that table does not change the
// settings; assigning it back to the property does.
int get_flags(lua_State* L) {
    const SurfaceGroupSettings* s = settings_self(L);
    lua_createtable(L, 0, 6);
    for (int i = 0; i < 6; ++i) {
        lua_pushboolean(L, (s->flags >> i) & 1);
        lua_setfield(L, -2, kFlagNames[i]);
    }
    return 1;
}
// Sets the bit of every key that is exactly a flag name and holds true; clears nothing.
int set_flags(lua_State* L) {
    SurfaceGroupSettings* s = settings_self(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    // A nil key tells lua_next to start at the beginning of the table.
    lua_pushnil(L);
    while (lua_next(L, 2)) {
        // The key's type is tested before lua_tolstring, which would turn a number key into a
        // string in place and upset the traversal.
        if (lua_type(L, -2) == LUA_TSTRING && lua_toboolean(L, -1)) {
            size_t len = 0;
            const char* k = lua_tolstring(L, -2, &len);
            // Bits are added to those already set: flags of 0x01 given {bit_b = true, bit_a =
            // false} become 0x03. To drop a bit, a script asks the library for the settings of the
            // name again, which zeroes the flags.
            for (int i = 0; i < 6; ++i)
                if (len == std::strlen(kFlagNames[i]) && std::memcmp(k, kFlagNames[i], len) == 0)
                    s->flags = static_cast<uint8_t>(s->flags | (1u << i));
        }
        // Removes the value and leaves the key, from which the next lua_next continues.
        lua_pop(L, 1);
    }
    return 0;
}
void settings_members(LuaClassBuilder& b) {
    b.field("minimum_extent", &SurfaceGroupSettings::minimum_extent);
    b.field("extent_factor", &SurfaceGroupSettings::extent_factor);
    b.field("extent_margin", &SurfaceGroupSettings::extent_margin);
    b.field("minimum_elapsed", &SurfaceGroupSettings::minimum_elapsed);
    b.field("priority", &SurfaceGroupSettings::priority);
    // The skip flags are elements of one byte array, so they are bound by offset instead of by
    // member pointer. The first five carry the names that groups() uses for the same positions in
    // a fitted group, and the two orders must agree. The sixth has no counterpart there, since
    // SurfaceGroup holds five.
    b.add_bool_field("skip_if_quiet", offsetof(SurfaceGroupSettings, skip_flags) + 0);
    b.add_bool_field("live_only", offsetof(SurfaceGroupSettings, skip_flags) + 1);
    b.add_bool_field("skip_in_phase_three", offsetof(SurfaceGroupSettings, skip_flags) + 2);
    b.add_bool_field("skip_live_kind", offsetof(SurfaceGroupSettings, skip_flags) + 3);
    b.add_bool_field("skip_live_role", offsetof(SurfaceGroupSettings, skip_flags) + 4);
    b.add_bool_field("flag_six", offsetof(SurfaceGroupSettings, skip_flags) + 5);
}
// The flags are a property with its own getter and setter because one byte is shown to scripts as
// a table of six booleans.
const LuaProperty kSettingsProperties[] = {{"flags", get_flags, set_flags}};
const LuaClassSpec kSettingsSpec{.name = "SurfaceGroupSettings",
                                 .bound = &g_surface_settings_class,
                                 .alignment = 4,
                                 .size_of = lua_size_of<SurfaceGroupSettings>,
                                 .construct = construct_settings,
                                 .properties = kSettingsProperties,
                                 .members = settings_members,
                                 .size_method = true};
LUA_REGISTER_CLASS(kSettingsSpec);

// ---- SurfacePoint ----------------------------------------------------------------------------

void init_point(uintptr_t, void* object) {
    auto* p = static_cast<SurfacePoint*>(object);
    std::memset(static_cast<void*>(p), 0, sizeof *p);
    // Zero would be a valid sample index, so -1 marks a point that comes from no sample.
    p->sample_index = -1;
}
void point_members(LuaClassBuilder& b) {
    b.add_member("position", &SurfacePoint::position, set_vec4, push_vec4);
    b.add_member("projected", &SurfacePoint::projected, set_vec4, push_vec4);
    // Bound at u but covering u and v together, as one two-float value.
    b.add_member("plane_coordinates", &SurfacePoint::u, set_vec2, push_vec2);
    b.field("lead_steps", &SurfacePoint::lead_steps);
    b.field("code_a", &SurfacePoint::code_a);
    b.field("code_b", &SurfacePoint::code_b);
    b.field("sample_index", &SurfacePoint::sample_index);
    b.add_member("tag_name", &SurfacePoint::tag, set_static_name, push_name);
}
// Points use value storage, so a script holds its own copy and may keep it after the set is
// refitted or gone. The tag inside the copy stays valid because names set from scripts are kept
// for the whole process.
const LuaClassSpec kPointSpec{.name = "SurfacePoint",
                              .bound = &g_surface_point_class,
                              .storage = kLuaStorageValue,
                              .alignment = 16,
                              .to_native = lua_value_to_native<SurfacePoint>,
                              .push = lua_value_push<SurfacePoint>,
                              .init_default = init_point,
                              .value_size = sizeof(SurfacePoint),
                              .members = point_members,
                              .prerequisites = kVectorPrerequisites};
LUA_REGISTER_CLASS(kPointSpec);

// ---- SurfaceGroupSet -------------------------------------------------------------------------

SurfaceGroupSet* set_self(lua_State* L) { return lua_self<SurfaceGroupSet>(L, g_surface_group_set_class); }
void construct_set(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<SurfaceGroupSet*>(object)->construct();
}
// Does the same emptying as the library's destructor but does not free the block, which this code
// did not allocate.
void destruct_set(LuaClassDescriptor*, void* object) {
    auto* s = static_cast<SurfaceGroupSet*>(object);
    s->clear();
    s->groups.slot_count = 0;
}
// Expects the table to fill on top of the stack. The pushed vector moves that table to -2, and
// lua_setfield pops the vector, so the stack ends as it began.
void push_floats(lua_State* L, const float* v, const char* key) {
    push_vec4(L, v);
    lua_setfield(L, -2, key);
}
// Builds a table from group name to a table of fields. Numbers and points are copied at the time
// of the call, so a later build does not show in a table made earlier. The group's flags and
// lead_time are not passed on.
int set_groups(lua_State* L) {
    SurfaceGroupSet* s = set_self(L);
    lua_newtable(L);
    s->groups.for_each([L](NameHandle* key, SurfaceGroup& g) {
        // Nothing has been pushed for this entry yet, so returning here keeps the stack balanced.
        if (!key) return;
        lua_pushstring(L, key->c_str());
        lua_createtable(L, 0, 14);
        push_floats(L, g.centre, "centre");
        push_floats(L, g.normal, "normal");
        push_floats(L, g.axis_b, "axis_b");
        push_floats(L, g.axis_a, "axis_a");
        lua_pushnumber(L, g.extent);
        lua_setfield(L, -2, "extent");
        lua_pushnumber(L, g.minimum_elapsed);
        lua_setfield(L, -2, "minimum_elapsed");
        lua_pushinteger(L, g.priority);
        lua_setfield(L, -2, "priority");
        const char* const flag_keys[5] = {"skip_if_quiet", "live_only", "skip_in_phase_three", "skip_live_kind",
                                          "skip_live_role"};
        // Position i of flag_keys names skip_flags[i]. The bytes become Lua booleans, so any value
        // other than zero reads as true.
        for (int i = 0; i < 5; ++i) {
            lua_pushboolean(L, g.skip_flags[i]);
            lua_setfield(L, -2, flag_keys[i]);
        }
        lua_createtable(L, g.point_count, 0);
        for (int32_t i = 0; i < g.point_count; ++i) {
            g_surface_point_class.descriptor.push(L, &g_surface_point_class.descriptor, &g.points[i]);
            // Lua lists start at 1, so points[0] is stored at index 1.
            lua_rawseti(L, -2, i + 1);
        }
        lua_setfield(L, -2, "points");
        // The name was pushed before the group's table, so at this point the result table lies at
        // -3, and rawset takes both name and table off the stack.
        lua_rawset(L, -3);
    });
    return 1;
}
void group_set_members(LuaClassBuilder& b) { b.field("scale", &SurfaceGroupSet::scale); }
const LuaMethod kSetMethods[] = {{"groups", set_groups}};
// groups() pushes points and four-float vectors, so both classes have to be usable before a set
// is.
LuaBoundClass* const kSetPrerequisites[] = {&g_surface_point_class, &g_float4_value_class};
const LuaClassSpec kGroupSetSpec{.name = "SurfaceGroupSet",
                                 .bound = &g_surface_group_set_class,
                                 .alignment = 16,
                                 .size_of = lua_size_of<SurfaceGroupSet>,
                                 .construct = construct_set,
                                 .destruct = destruct_set,
                                 .methods = kSetMethods,
                                 .members = group_set_members,
                                 .prerequisites = kSetPrerequisites,
                                 .size_method = true};
LUA_REGISTER_CLASS(kGroupSetSpec);

// ---- SurfaceMeshSet --------------------------------------------------------------------------

LuaBoundClass g_surface_mesh_set_class;
SurfaceMeshSet* mesh_set_self(lua_State* L) { return lua_self<SurfaceMeshSet>(L, g_surface_mesh_set_class); }
void construct_mesh_set(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<SurfaceMeshSet*>(object)->construct();
}
// Releases the meshes but not the block itself; sets made by the library are released through
// free_meshes instead.
void destruct_mesh_set(LuaClassDescriptor*, void* object) { static_cast<SurfaceMeshSet*>(object)->destruct(); }
// meshes(): group name -> the group's mesh, a TriMesh2D referring into the set (valid while the
// set is: a library build replaces its mesh sets).
int mesh_set_meshes(lua_State* L) {
    SurfaceMeshSet* m = mesh_set_self(L);
    lua_newtable(L);
    m->meshes.for_each([L](NameHandle* key, TriMesh2D& mesh) {
        if (!key) return;
        lua_pushstring(L, key->c_str());
        // Pushes the address of the mesh inside the map and copies nothing, unlike the points of
        // groups(), which are values.
        LuaBinding::push_object(L, &g_tri_mesh_class.descriptor, &mesh);
        lua_rawset(L, -3);
    });
    return 1;
}
void mesh_set_members(LuaClassBuilder& b) { b.field("scale", &SurfaceMeshSet::scale); }
const LuaMethod kMeshSetMethods[] = {{"meshes", mesh_set_meshes}};
// meshes() hands out objects of the mesh class, which therefore comes first.
LuaBoundClass* const kMeshSetPrerequisites[] = {&g_tri_mesh_class};
const LuaClassSpec kMeshSetSpec{.name = "SurfaceMeshSet",
                                .bound = &g_surface_mesh_set_class,
                                .alignment = 8,
                                .size_of = lua_size_of<SurfaceMeshSet>,
                                .construct = construct_mesh_set,
                                .destruct = destruct_mesh_set,
                                .methods = kMeshSetMethods,
                                .members = mesh_set_members,
                                .prerequisites = kMeshSetPrerequisites,
                                .size_method = true};
LUA_REGISTER_CLASS(kMeshSetSpec);

// ---- SurfaceLibrary --------------------------------------------------------------------------

SurfaceLibrary* library_self(lua_State* L) { return lua_self<SurfaceLibrary>(L, g_surface_library_class); }
// The object is built in storage the binding provides, and first is the stack position of the job
// system argument. The library stores only a pointer to that job system and uses it in every
// build.
void construct_library(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    new (object) SurfaceLibrary(lua_check_job_system(L, first));
}
// Runs the destructor alone, matching the placement new above; the storage goes back to whoever
// provided it.
void destruct_library(LuaClassDescriptor*, void* object) { static_cast<SurfaceLibrary*>(object)->~SurfaceLibrary(); }

int lib_settings(lua_State* L) {
    SurfaceLibrary* lib = library_self(L);
    NameHandle* name = nullptr;
    // Used here as a converter from argument to handle, writing to a local instead of a field. It
    // also keeps the name for the life of the process, which matters because the settings map
    // stores the bare handle as its key.
    set_static_name(L, 2, &name);
    SurfaceGroupSettings* s = lib->settings(name);
    // Null comes back only for a new name in a full map, so names already present go on working
    // after this error.
    if (!s) return luaL_error(L, "the surface library holds 30 group names already");
    // The settings object is a copy-free view: scripts write through it into the library.
    return g_surface_settings_class.descriptor.push(L, &g_surface_settings_class.descriptor, s);
}
// A sample is a position of the library's list, which the next add_sample moves.
int lib_add_sample(lua_State* L) {
    SurfaceLibrary* lib = library_self(L);
    int32_t index = 0;
    lib->add_sample(&index);
    lua_pushinteger(L, index);
    // Returned along with the zero-based index, which a script can pass to sample() for a new view
    // once the list has moved.
    LuaBinding::push_element_view(L, g_surface_sample_class, lib->samples(), index);
    return 2;
}
int lib_sample(lua_State* L) {
    SurfaceLibrary* lib = library_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // The range is tested on the full Lua integer, before the cast to 32 bits, so a huge index
    // cannot wrap round to a valid one. luaL_argerror does not return.
    if (i < 0 || i >= lib->sample_count()) luaL_argerror(L, 2, "sample index outside the list");
    return LuaBinding::push_element_view(L, g_surface_sample_class, lib->samples(), static_cast<int32_t>(i));
}
// build(scales, seed): scales is a list of numbers.
// build(scales, seed): the scales are the first floats of a component table's 16-byte elements in
// slot order, or a list of numbers.
int lib_build(lua_State* L) {
    SurfaceLibrary* lib = library_self(L);
    std::vector<float> scales;
    if (lua_istable(L, 2)) {
        for (int i = 1, n = static_cast<int>(lua_objlen(L, 2)); i <= n; ++i) {
            lua_rawgeti(L, 2, i);
            // Each entry must be a number or convertible to one; otherwise luaL_checknumber raises
            // an error before the library has been changed.
            scales.push_back(static_cast<float>(luaL_checknumber(L, -1)));
            lua_pop(L, 1);
        }
    } else {
        auto* table = static_cast<ComponentTable*>(LuaBinding::test_native(L, &g_component_table_class.descriptor, 2));
        if (!table) return luaL_typerror(L, 2, "ComponentTable");
        // The loop below reads the first float of every element, and only tables with 16-byte
        // elements are accepted for that.
        if (table->stride != 16) return luaL_argerror(L, 2, "scale elements are 16 bytes");
        // Comes before the first slot is read, and asks for read use only, since the scales are
        // copied out and the table is not written.
        refuse_job_held_table(L, table, JobValueUse::kRead);
        for (int32_t i = 0; i < table->count; ++i) {
            float scale = 0.0f;
            std::memcpy(&scale, table->slot_element(i), sizeof scale);
            scales.push_back(scale);
        }
    }
    const int32_t seed = lua_check_int32(L, 3);
    const int32_t count = static_cast<int32_t>(scales.size());
    // SurfaceLibrary::build ends the process when there are too many keys, so the sum is tested
    // here, where it can still be a script error. With 20 sets held, two new keys make 22 and
    // pass, while three make 23 and are refused. Scales that share a key with a held set add
    // nothing.
    if (lib->group_set_count() + lib->new_scale_keys(scales.data(), count) > surface_constants::kMaxScaleKeys)
        return luaL_error(L, "the surface library holds at most 22 scales");
    // The fits run on the job workers, into sets of SurfaceGroupMap::kReserved groups each.
    if (lib->sample_group_count() > SurfaceGroupMap::kReserved)
        return luaL_error(L, "SurfaceLibrary: the samples name more than %d groups, the most a set holds",
                          SurfaceGroupMap::kReserved);
    // A set's block (1.5 MB for a mesh set) that cannot be had, even after a full collection has
    // given back what dropped values held, is a script error; the library stays usable and a later
    // build makes what this one could not.
    if (!lib->build(scales.data(), count, seed)) {
        // The second attempt takes the same scales and seed. Sets made by the first are found by
        // their keys, so only the missing ones are created, and then every set is fitted and
        // meshed again.
        lua_gc(L, LUA_GCCOLLECT, 0);
        if (!lib->build(scales.data(), count, seed))
            return luaL_error(L, "SurfaceLibrary: not enough memory for the sets of %d scales", lib->group_set_count());
    }
    return 0;
}
// The lookup goes by key, so 0.5 and 0.5004 return the same set. The library keeps ownership, and
// a later build refits that set at the same address instead of replacing it.
int lib_group_set(lua_State* L) {
    SurfaceLibrary* lib = library_self(L);
    SurfaceGroupSet* s = lib->group_set(static_cast<float>(luaL_checknumber(L, 2)));
    if (!s) {
        lua_pushnil(L);
        return 1;
    }
    return g_surface_group_set_class.descriptor.push(L, &g_surface_group_set_class.descriptor, s);
}
// Here a later build does replace the object: it frees the old block and allocates another, so a
// script should ask again after each build.
int lib_mesh_set(lua_State* L) {
    SurfaceLibrary* lib = library_self(L);
    SurfaceMeshSet* s = lib->mesh_set(static_cast<float>(luaL_checknumber(L, 2)));
    if (!s) {
        // Nil means that the scale has no set, or that the last build could not get a block for
        // its meshes.
        lua_pushnil(L);
        return 1;
    }
    return g_surface_mesh_set_class.descriptor.push(L, &g_surface_mesh_set_class.descriptor, s);
}
const LuaMethod kLibraryMethods[] = {{"settings", lib_settings},   {"add_sample", lib_add_sample}, {"sample", lib_sample},
                                     {"build", lib_build},         {"group_set", lib_group_set},   {"mesh_set", lib_mesh_set}};
// The constructor needs the job system class, build accepts a component table, and the other
// methods return objects of the remaining four classes.
LuaBoundClass* const kLibraryPrerequisites[] = {&g_job_system_class, &g_component_table_class, &g_surface_sample_class, &g_surface_settings_class,
                                                &g_surface_group_set_class, &g_surface_mesh_set_class};
const LuaClassSpec kLibrarySpec{.name = "SurfaceLibrary",
                                .bound = &g_surface_library_class,
                                .alignment = 8,
                                .size_of = lua_size_of<SurfaceLibrary>,
                                .construct = construct_library,
                                .ctor_arg_count = 1,
                                .destruct = destruct_library,
                                .methods = kLibraryMethods,
                                .prerequisites = kLibraryPrerequisites,
                                .size_method = true};
LUA_REGISTER_CLASS(kLibrarySpec);

}  // namespace
