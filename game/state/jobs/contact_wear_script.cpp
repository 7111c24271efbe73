// Script classes of contact wear: WearParams (one parameter set, every float and flag readable
// and writable), WearLevels (the six levels of an entity), WearController and the two frame
// channels.
#include <new>

#include "game/state/jobs/contact_wear.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table_script.h"

LuaBoundClass g_wear_params_class;
LuaBoundClass g_wear_levels_class;

namespace {

// Adjacent string literals join, so the prefix "min" yields "min_0" to "min_5"; a name's place in
// its array is the index of the float it is bound to.
#define WEAR_NAMES(prefix) {prefix "_0", prefix "_1", prefix "_2", prefix "_3", prefix "_4", prefix "_5"}
const char* const kMinNames[6] = WEAR_NAMES("min");
const char* const kMaxNames[6] = WEAR_NAMES("max");
const char* const kRateNames[6] = WEAR_NAMES("rate");
const char* const kGainNames[6] = WEAR_NAMES("gain");
const char* const kLevelNames[6] = WEAR_NAMES("level");
#undef WEAR_NAMES
const char* const kFlagNames[4] = {"flag_0", "flag_1", "flag_2", "flag_3"};

// Binds each float by its byte offset, so the names follow the layout of WearParams. The blocks
// start at 0, 24, 48 and 72; gain_2, for example, is at 72 + 4 x 2 = 80.
void params_members(LuaClassBuilder& b) {
    struct Block {
        const char* const* names;
        size_t offset;
    };
    const Block blocks[] = {{kMinNames, offsetof(WearParams, min)},
                            {kMaxNames, offsetof(WearParams, max)},
                            {kRateNames, offsetof(WearParams, rate)},
                            {kGainNames, offsetof(WearParams, gain)}};
    for (const Block& block : blocks)
        for (int k = 0; k < 6; ++k) b.add_float_field(block.names[k], static_cast<int32_t>(block.offset + 4 * k));
    // Flags are one byte apart, at 96 to 99, so the index is added without the factor 4 of the
    // floats.
    for (int k = 0; k < 4; ++k) b.add_bool_field(kFlagNames[k], static_cast<int32_t>(offsetof(WearParams, flag) + k));
}
void levels_members(LuaClassBuilder& b) {
    for (int k = 0; k < 6; ++k) b.add_float_field(kLevelNames[k], static_cast<int32_t>(offsetof(WearLevels, level) + 4 * k));
}

// The storage comes from the binding as raw memory, hence the placement new. Script-made sets
// start from the same defaults as the sets inside a new controller.
void construct_params(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    new (object) WearParams(WearParams::make_default());
}
void default_params(uintptr_t, void* object) { new (object) WearParams(WearParams::make_default()); }

// Both creation hooks are given so that either path yields make_default. An all-zero set would
// have max at 0 and so would clamp levels 0 to 4 to zero.
const LuaClassSpec kParamsSpec = lua_value_class<WearParams>(
    {.name = "WearParams",
     .bound = &g_wear_params_class,
     .alignment = 4,
     .construct = construct_params,
     .init_default = default_params,
     .members = params_members});
const LuaClassSpec kLevelsSpec = lua_constructible_value_class<WearLevels>(
    {.name = "WearLevels",
     .bound = &g_wear_levels_class,
     .alignment = 4,
     .members = levels_members});

LUA_REGISTER_CLASS(kParamsSpec);
LUA_REGISTER_CLASS(kLevelsSpec);

}  // namespace

// ---- WearController -----------------------------------------------------------------------------


extern LuaBoundClass g_node_trail_stats_class;
extern LuaBoundClass g_model_link_class;

LuaBoundClass g_wear_controller_class;

namespace {

WearController* controller_self(lua_State* L) { return lua_self<WearController>(L, g_wear_controller_class); }

// Script form: update(list, step) on the controller. The arguments are read and the tables checked
// against running jobs before c->update, so no level changes until those steps have passed.
int controller_update(lua_State* L) {
    WearController* c = controller_self(L);
    const auto* list = static_cast<const EntityList*>(LuaBinding::to_native(L, &g_entity_list_class.descriptor, 2, nullptr));
    const auto step = static_cast<float>(luaL_checknumber(L, 3));
    // The update writes the levels and the trail stats it has counted, and reads the poses' models.
    refuse_job_held_tables(L, 1, {{"levels_table", c->levels_table, JobValueUse::kWrite},
                                  {"stats_table", c->stats_table, JobValueUse::kWrite},
                                  {"pose_table", c->pose_table, JobValueUse::kRead}});
    c->update(*list, step);
    return 0;
}
// Needed after a script edits set_a or set_b: setting the weight to the value it already has does
// not blend again, and update reads only `current`.
int controller_blend(lua_State* L) {
    controller_self(L)->blend();
    return 0;
}
// Only records the request. Level 5 becomes zero in the next update that integrates; one that
// zeroes or holds the levels leaves the request waiting.
int controller_reset_level_5(lua_State* L) {
    controller_self(L)->reset_level_5 = 1;
    return 0;
}
// Returns the weight as stored, without the blend's clamp: after setting 1.5 a script reads 1.5,
// though the blend used 1.
int controller_get_weight(lua_State* L) {
    lua_pushnumber(L, controller_self(L)->weight);
    return 1;
}
// The number is narrowed to float first, so 0.1 does not read back as exactly the same Lua number.
// A NaN leaves the old weight in place.
int controller_set_weight(lua_State* L) {
    controller_self(L)->set_weight(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

// The three parameter sets lie inside the controller and are bound by offset, while the tables are
// pointers that start null. Until levels_table is set, update does nothing; without stats_table it
// steps no levels, and without pose_table it publishes none.
void controller_members(LuaClassBuilder& b) {
    b.add_value_field_readonly<g_wear_params_class>("set_a", offsetof(WearController, set_a))
        .add_value_field_readonly<g_wear_params_class>("set_b", offsetof(WearController, set_b))
        .add_value_field_readonly<g_wear_params_class>("current", offsetof(WearController, current));
    add_table_member<g_node_trail_stats_class>(b, "stats_table", offsetof(WearController, stats_table));
    add_table_member<g_wear_levels_class>(b, "levels_table", offsetof(WearController, levels_table));
    add_table_member<g_model_link_class>(b, "pose_table", offsetof(WearController, pose_table));
}
void construct_controller(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) WearController(); }

const LuaMethod kControllerMethods[] = {
    {"update", controller_update}, {"blend", controller_blend}, {"reset_level_5", controller_reset_level_5}};
// A property rather than a plain float field, so that each assignment goes through set_weight and
// `current` follows the new weight.
const LuaProperty kControllerProperties[] = {{"weight", controller_get_weight, controller_set_weight}};
// These are the classes that the members and update's list argument refer to through their
// descriptors. A new member of another bound class needs its class added here.
LuaBoundClass* const kControllerPrerequisites[] = {&g_wear_params_class, &g_wear_levels_class, &g_node_trail_stats_class,
                                                   &g_model_link_class, &g_entity_list_class};

// No destruct is given: the controller holds plain values and table pointers it does not own, so
// its destructor has nothing to do.
const LuaClassSpec kControllerSpec{.name = "WearController",
                                   .bound = &g_wear_controller_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 8,
                                   .size_of = lua_size_of<WearController>,
                                   .construct = construct_controller,
                                   .methods = kControllerMethods,
                                   .properties = kControllerProperties,
                                   .members = controller_members,
                                   .prerequisites = kControllerPrerequisites};
LUA_REGISTER_CLASS(kControllerSpec);

}  // namespace

// ---- WearLevelsWriter, WearLevelsReader ---------------------------------------------------------

LuaBoundClass g_wear_levels_writer_class;
LuaBoundClass g_wear_levels_reader_class;

namespace {

// Argument 1: the target, any bound object (converted through its own class); argument 2: the name.
void* check_target(lua_State* L, int arg) {
    // The target may be of any bound class, so its own descriptor is looked up and used for the
    // conversion. luaL_argerror does not return, so d is non-null below.
    LuaClassDescriptor* d = LuaBinding::descriptor_of(L, arg);
    if (!d) luaL_argerror(L, arg, "bound object expected");
    return LuaBinding::to_native(L, d, arg, nullptr);
}
template <class Channel>
void construct_channel(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // The target is checked before the name is read, so a bad target raises while no name
    // reference is held yet. The channel is built last, once both arguments are known.
    void* target = check_target(L, first);
    NameHandle* name = nullptr;
    LuaBinding::read_name_arg(L, first + 1, &name);
    new (object) Channel(target, name);  // takes the reference
}
// A template because the writer and the reader have different bases, so the offset of pose_table
// is taken for each class separately. The entity list is not bound as a member here.
template <class Channel>
void channel_members(LuaClassBuilder& b) {
    add_table_member<g_model_link_class>(b, "pose_table", offsetof(Channel, pose_table));
}

LuaBoundClass* const kChannelPrerequisites[] = {&g_model_link_class};

// The two constructor arguments are the target and the name. Unlike the controller, a channel
// needs its destructor run, since it took a reference to the name when it was built.
const LuaClassSpec kWriterSpec{.name = "WearLevelsWriter",
                               .bound = &g_wear_levels_writer_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<WearLevelsWriter>,
                               .construct = construct_channel<WearLevelsWriter>,
                               .ctor_arg_count = 2,
                               .destruct = lua_destruct<WearLevelsWriter>,
                               .members = channel_members<WearLevelsWriter>,
                               .prerequisites = kChannelPrerequisites};
// Mirrors the writer's spec. A reader must list the same number of entities in the same order as
// the writer did, because the frames hold six bare bytes per entity and no ids.
const LuaClassSpec kReaderSpec{.name = "WearLevelsReader",
                               .bound = &g_wear_levels_reader_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<WearLevelsReader>,
                               .construct = construct_channel<WearLevelsReader>,
                               .ctor_arg_count = 2,
                               .destruct = lua_destruct<WearLevelsReader>,
                               .members = channel_members<WearLevelsReader>,
                               .prerequisites = kChannelPrerequisites};
LUA_REGISTER_CLASS(kWriterSpec);
LUA_REGISTER_CLASS(kReaderSpec);

}  // namespace
