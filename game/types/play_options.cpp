// PlayOptions and the three enumerations registered with it: PlaySetting5, PlaySetting3 and
// PlayKind (also the kind of the play records).
#include <cstring>

#include "game/types/play_records.h"
#include "game/types/play_text_members.h"
#include "game/types/services/match_context.h"
#include "script/binding/member_kinds.h"

// Zeroes the whole block first, then sets the defaults that are not zero: setting3 becomes {0, 2,
// 2, 0}, that is low, high, high, low, and all four setting5 entries become 1.
void PlayOptions::construct(PlayOptions* o) {
    std::memset(static_cast<void*>(o), 0, sizeof *o);
    o->setting3[1] = o->setting3[2] = 2;
    for (int32_t& s : o->setting5) s = 1;
}

// The options are copied as plain bytes. The self check matters because memcpy must not be given
// overlapping ranges.
void PlayOptions::copy(PlayOptions* to, const PlayOptions* from) {
    if (to != from) std::memcpy(static_cast<void*>(to), from, sizeof *to);
}

// Clears everything except the two settings arrays, which are saved on the stack around the
// memset. A setting3 of {1, 1, 0, 2} survives this call, whereas construct would turn it into {0,
// 2, 2, 0}.
void PlayOptions::reset(PlayOptions* o) {
    int32_t keep3[4], keep5[4];
    std::memcpy(keep3, o->setting3, sizeof keep3);
    std::memcpy(keep5, o->setting5, sizeof keep5);
    std::memset(static_cast<void*>(o), 0, sizeof *o);
    std::memcpy(o->setting3, keep3, sizeof keep3);
    std::memcpy(o->setting5, keep5, sizeof keep5);
}

LuaBoundClass g_play_setting5_class;
LuaBoundClass g_play_setting3_class;
LuaBoundClass g_play_kind_class;
LuaBoundClass g_play_options_class;

namespace {

// The spec below takes the first entry as default, so a PlaySetting5 value on its own starts at 0,
// while the entries inside a new PlayOptions start at 1.
const LuaEnumValue kSetting5[] = {{"setting_0", 0}, {"setting_1", 1}, {"setting_2", 2}, {"setting_3", 3},
                                  {"setting_4", 4}};
const LuaEnumValue kSetting3[] = {{"low", 0}, {"middle", 1}, {"high", 2}};
// PlayRecord::visit codes a kind with range 5, which covers exactly the values 0 to 4. A further
// kind needs that range raised as well.
const LuaEnumValue kKinds[] = {{"none", 0}, {"kind_1", 1}, {"kind_2", 2}, {"kind_3", 3}, {"kind_4", 4}};

// Goes through the same function as default_options and the script's clear, so the three cannot
// drift apart in their starting values.
void construct_options(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    PlayOptions::construct(static_cast<PlayOptions*>(object));
}
void default_options(uintptr_t, void* object) { PlayOptions::construct(static_cast<PlayOptions*>(object)); }

void options_members(LuaClassBuilder& b) {
    using O = PlayOptions;
    static const char* const kFlags[] = {"flag_1", "flag_2", "flag_3", "flag_4",
                                         "flag_5", "flag_6", "flag_7", "flag_8"};
    // The flags are consecutive bytes, so flag_1 lies at the start of the array and flag_8 seven
    // bytes after it.
    for (int32_t i = 0; i < 8; ++i) b.add_bool_field(kFlags[i], static_cast<int32_t>(offsetof(O, flags) + i));
    b.field("value_a", &O::value_a);
    b.field("value_b", &O::value_b);
    member_kinds::add_class_field<g_play_kind_class>(b, offsetof(O, kind), "kind");
    b.add_value_field_b("vector", offsetof(O, vector));
    member_kinds::add_value8_field(b, offsetof(O, time), "time");
    // The script name of this member comes from the shared context key, not from the field's own
    // name.
    b.add_entity_field(context_keys::kStriker, offsetof(O, role_entity));
    b.field("value_c", &O::value_c);
    b.field("value_d", &O::value_d);
    static const char* const kSettings3[] = {"setting3_1", "setting3_2", "setting3_3", "setting3_4"};
    static const char* const kSettings5[] = {"setting5_1", "setting5_2", "setting5_3", "setting5_4"};
    // Each settings entry is a 4-byte integer, hence the step of 4: setting3_4 lies 12 bytes into
    // its array.
    for (int32_t i = 0; i < 4; ++i) {
        member_kinds::add_class_field<g_play_setting3_class>(b, static_cast<int32_t>(offsetof(O, setting3) + 4 * i),
                                                             kSettings3[i]);
        member_kinds::add_class_field<g_play_setting5_class>(b, static_cast<int32_t>(offsetof(O, setting5) + 4 * i),
                                                             kSettings5[i]);
    }
    b.add_member("short_text", &O::short_text, set_optional_text_member<10>, push_optional_text_member<10>);
    b.add_member("text", &O::text, set_optional_text_member<32>, push_optional_text_member<32>);
    member_kinds::add_value8_field(b, offsetof(O, time_b), "time_b");
    b.add_bool_field("flag_b", offsetof(O, flag_b));
    // Scripts see the label field under the name first_name, so renaming either side must keep
    // this pairing.
    b.add_fixed_text<64>("first_name", offsetof(O, label));
    static const char* const kFlagsC[] = {"flag_c1", "flag_c2", "flag_c3", "flag_c4", "flag_c5"};
    for (int32_t i = 0; i < 5; ++i) b.add_bool_field(kFlagsC[i], static_cast<int32_t>(offsetof(O, flags_c) + i));
    member_kinds::add_optional_vec4_field(b, offsetof(O, optional_a), "optional_a");
    member_kinds::add_optional_vec4_field(b, offsetof(O, optional_b), "optional_b");
    b.add_bool_field("flag_d1", offsetof(O, flags_d));
    b.add_bool_field("flag_d2", offsetof(O, flags_d) + 1);
}

// The result can be null, and each method below checks it before touching the object.
PlayOptions* options_arg(lua_State* L, int arg) {
    return static_cast<PlayOptions*>(LuaBinding::to_native(L, &g_play_options_class.descriptor, arg, nullptr));
}
// Argument 1 is the destination and argument 2 the source. If either does not convert, nothing is
// changed and nothing is returned.
int options_copy_from(lua_State* L) {
    PlayOptions* a = options_arg(L, 1);
    const PlayOptions* b = options_arg(L, 2);
    if (a && b) PlayOptions::copy(a, b);
    return 0;
}
// Brings the settings back to their defaults too, which is the difference from reset.
int options_clear(lua_State* L) {
    if (PlayOptions* a = options_arg(L, 1)) PlayOptions::construct(a);
    return 0;
}
int options_reset(lua_State* L) {
    if (PlayOptions* a = options_arg(L, 1)) PlayOptions::reset(a);
    return 0;
}
// Pushes false when the argument is not a PlayOptions, so the script gets a boolean either way.
int options_kind_is_3(lua_State* L) {
    const PlayOptions* a = options_arg(L, 1);
    lua_pushboolean(L, a && a->kind == 3);
    return 1;
}

// The settings are stored as 4-byte integers and the kind further down as one byte. The alignments
// in these specs follow the fields they are used for.
const LuaClassSpec kSetting5Spec{.name = "PlaySetting5", .bound = &g_play_setting5_class, .storage = kLuaStorageEnum,
                                 .alignment = 4, .enum_values = kSetting5, .enum_default = kSetting5};
const LuaClassSpec kSetting3Spec{.name = "PlaySetting3", .bound = &g_play_setting3_class, .storage = kLuaStorageEnum,
                                 .alignment = 4, .enum_values = kSetting3, .enum_default = kSetting3};
const LuaClassSpec kKindSpec{.name = "PlayKind", .bound = &g_play_kind_class, .storage = kLuaStorageEnum,
                             .alignment = 1, .enum_values = kKinds, .enum_default = kKinds};
const LuaMethod kOptionsMethods[] = {{"copy_from", options_copy_from},
                                     {"clear", options_clear},
                                     {"reset", options_reset},
                                     {"kind_is_3", options_kind_is_3}};
// Includes the three enumerations that options_members refers to. A member of another bound class
// should have its class listed here too.
LuaBoundClass* const kOptionsPrerequisites[] = {&g_play_setting5_class, &g_play_setting3_class, &g_play_kind_class,
                                                &g_float4_value_class, &g_int64_value_class};
// There is no destruct hook, because the options are built, copied and cleared as raw bytes. A
// member that owned something would need one, along with changes to construct, copy and reset.
const LuaClassSpec kOptionsSpec{.name = "PlayOptions",
                                .bound = &g_play_options_class,
                                .storage = kLuaStorageObject,
                                .alignment = 16,
                                .size_of = lua_size_of<PlayOptions>,
                                .construct = construct_options,
                                .init_default = default_options,
                                .methods = kOptionsMethods,
                                .members = options_members,
                                .prerequisites = kOptionsPrerequisites,
                                .size_method = true};
LUA_REGISTER_CLASS(kSetting5Spec);
LUA_REGISTER_CLASS(kSetting3Spec);
LUA_REGISTER_CLASS(kKindSpec);
LUA_REGISTER_CLASS(kOptionsSpec);

}  // namespace
