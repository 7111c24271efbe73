// The script class of the message template set: load, clear the categories, and generate
// messages into a match's statistics.
#include <new>

#include "game/data/defs/match_stats.h"
#include "game/data/defs/script_args.h"
#include "game/data/tags/data_script.h"
#include "game/records/match_record.h"
#include "game/state/feed/message_generation.h"
#include "platform/text/text_table.h"
#include "script/binding/stack_ref.h"

// Bound classes defined elsewhere; here they check and convert script arguments and are named as
// prerequisites of the set's class.
extern LuaBoundClass g_entry_kind_enum;
extern LuaBoundClass g_template_key_a_enum;
extern LuaBoundClass g_template_key_b_enum;
extern LuaBoundClass g_template_level_a_enum;
extern LuaBoundClass g_template_level_b_enum;
extern LuaBoundClass g_packed_date_class;
extern LuaBoundClass g_match_stats_class;

LuaBoundClass g_message_template_set_class;
LuaBoundClass g_message_enum_a;
LuaBoundClass g_message_enum_b;

namespace {

MessageTemplateSet* set_self(lua_State* L) { return lua_self<MessageTemplateSet>(L, g_message_template_set_class); }

void construct_set(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Prepares the raw script storage; release in destruct_set is its counterpart.
    static_cast<MessageTemplateSet*>(object)->init();
}
void destruct_set(LuaClassDescriptor*, void* object) { static_cast<MessageTemplateSet*>(object)->release(); }

int set_load(lua_State* L) {
    set_self(L)->load_files(check_device_map(L, 2));
    return 0;
}
int set_clear_categories(lua_State* L) {
    set_self(L)->clear_entries();
    return 0;
}
int set_category_count(lua_State* L) {
    const MessageTemplateSet* s = set_self(L);
    // The limit of 256 keeps the value within a byte, so the cast loses nothing.
    lua_pushinteger(L, s->count_of_kind(static_cast<uint8_t>(check_enum_arg(L, 2, g_entry_kind_enum, 256, "category from 0 to 255 expected"))));
    return 1;
}
int set_template_count(lua_State* L) {
    lua_pushinteger(L, set_self(L)->templates.count);
    return 1;
}

// Stack positions of generate's two table arguments. They are absolute, so they stay valid while
// elements are pushed above them.
constexpr int kPlaceholders = 9;
constexpr int kCategories = 10;

// Every placeholder element is a table whose [1] and [2] are strings, and every category element
// converts to a byte; checked before anything is changed or allocated.
void check_tables(lua_State* L) {
    luaL_checktype(L, kPlaceholders, LUA_TTABLE);
    luaL_checktype(L, kCategories, LUA_TTABLE);
    const int32_t pairs = LuaStackRef{L, kPlaceholders}.length();
    for (int32_t i = 1; i <= pairs; ++i) {
        // The length may come from a length metamethod, but elements are read raw. A proxy table
        // that reports a length without holding the elements itself is refused here.
        lua_rawgeti(L, kPlaceholders, i);
        if (!lua_istable(L, -1)) luaL_argerror(L, kPlaceholders, "placeholder pairs {name, value} expected");
        lua_rawgeti(L, -1, 1);
        // The pair has moved to -2, because its first string now lies on top of it.
        lua_rawgeti(L, -2, 2);
        // Compares the exact type because lua_isstring would also accept numbers.
        if (lua_type(L, -2) != LUA_TSTRING || lua_type(L, -1) != LUA_TSTRING)
            luaL_argerror(L, kPlaceholders, "placeholder pairs of two strings expected");
        // Drops both strings and the pair, so the stack does not grow with the number of pairs.
        lua_pop(L, 3);
    }
    const int32_t n = LuaStackRef{L, kCategories}.length();
    for (int32_t i = 1; i <= n; ++i) {
        lua_rawgeti(L, kCategories, i);
        if (lua_isnil(L, -1)) luaL_argerror(L, kCategories, "category codes expected, not nil");
        // The element is on top of the stack, and lua_gettop gives its absolute position.
        check_enum_arg(L, lua_gettop(L), g_entry_kind_enum, 256, "category codes from 0 to 255 expected");
        lua_pop(L, 1);
    }
}

// generate(set, flag, date, group, level, first level, second level, stats, placeholders,
// categories): returns nothing.
int set_generate(lua_State* L) {
    // Works in two phases: first every argument is converted or checked, which may raise a script
    // error, then the placeholder map and code array are built, used and freed by hand. A new
    // argument check belongs in the first phase, since an error raised after the allocations would
    // skip the calls that free them.
    const MessageTemplateSet* s = set_self(L);
    MessageRequest request{};
    // Follows script truth: nil or a missing argument is false, while 0 is true.
    request.script_flag = lua_toboolean(L, 2) != 0;
    PackedDate date;
    date.init();
    // A missing or nil date keeps the value that init gave it.
    if (!lua_isnoneornil(L, 3)) g_packed_date_class.descriptor.to_native(L, &g_packed_date_class.descriptor, 3, &date);
    // Group comes before level in the argument list. The group uses the key_b enum and the level
    // the key_a enum, matching the key_b and key_a fields that generate fills in the message.
    request.group = static_cast<uint8_t>(check_enum_arg(L, 4, g_template_key_b_enum, 16, "message group from 0 to 15 expected"));
    // The level also sets the number of attempts, level + 1, so a script call makes at most four
    // messages.
    request.level = static_cast<uint8_t>(check_enum_arg(L, 5, g_template_key_a_enum, 4, "message level from 0 to 3 expected"));
    request.first_level =
        static_cast<uint8_t>(check_enum_arg(L, 6, g_template_level_a_enum, 5, "first level from 0 to 4 expected"));
    request.second_level =
        static_cast<uint8_t>(check_enum_arg(L, 7, g_template_level_b_enum, 5, "second level from 0 to 4 expected"));
    // The messages go straight into the feed of this statistics object.
    auto* stats = static_cast<MatchStats*>(LuaBinding::to_native(L, &g_match_stats_class.descriptor, 8, nullptr));
    check_tables(L);

    TextArgMap placeholders;
    placeholders.init();
    const int32_t pairs = LuaStackRef{L, kPlaceholders}.length();
    for (int32_t i = 1; i <= pairs; ++i) {
        lua_rawgeti(L, kPlaceholders, i);
        lua_rawgeti(L, -1, 1);
        lua_rawgeti(L, -2, 2);
        // The strings are still on the stack during the call, which keeps their characters alive;
        // the pop has to come afterwards.
        placeholders.set(NameArg(lua_tostring(L, -2)), NameArg(lua_tostring(L, -1)));  // a later name replaces
        lua_pop(L, 3);
    }
    DynArray<1> codes;
    codes.init(-1);
    const int32_t n = LuaStackRef{L, kCategories}.length();
    for (int32_t i = 1; i <= n; ++i) {
        lua_rawgeti(L, kCategories, i);
        // Already passed in check_tables; called again here to get the number.
        const int32_t code = check_enum_arg(L, lua_gettop(L), g_entry_kind_enum, 256, "category codes from 0 to 255 expected");
        lua_pop(L, 1);
        void* slot = codes.insert_at(codes.count);
        // Repeated codes are kept and weigh the draw: with 3, 3 and 5, category 3 holds two of the
        // three positions. A code whose insertion fails is left out.
        if (slot) *static_cast<uint8_t*>(slot) = static_cast<uint8_t>(code);
    }
    // With no seed function given, generate uses the clock seed. The number of messages made is
    // not passed on to the script.
    MessageGeneration::generate(*s, stats->feed, request, date, placeholders, codes);
    // generate only reads the codes and the placeholders, so both are still owned here and are
    // freed after it returns.
    codes.release();
    placeholders.destroy_entries();
    return 0;
}

const LuaMethod kSetMethods[] = {{"load", set_load},
                                 {"clear_categories", set_clear_categories},
                                 {"category_count", set_category_count},
                                 {"template_count", set_template_count},
                                 {"generate", set_generate}};
// The enums check the arguments of category_count and generate; the last two classes convert its
// date and statistics.
LuaBoundClass* const kSetFirst[] = {&g_entry_kind_enum,       &g_template_key_a_enum,   &g_template_key_b_enum,
                                    &g_template_level_a_enum, &g_template_level_b_enum, &g_packed_date_class,
                                    &g_match_stats_class};
const LuaClassSpec kSetSpec{.name = "MessageTemplateSet",
                            .bound = &g_message_template_set_class,
                            .alignment = 8,
                            .size_of = lua_size_of<MessageTemplateSet>,
                            .construct = construct_set,
                            .destruct = destruct_set,
                            .methods = kSetMethods,
                            .prerequisites = kSetFirst,
                            .size_method = true};

// The first value of each of the two enums, 0, is also its default, taken by address from the
// array.
const LuaEnumValue kEnumAValues[] = {{"First", 0}, {"Second", 1}, {"Third", 2}};
const LuaEnumValue kEnumBValues[] = {{"Near", 0}, {"Middle", 1}, {"Far", 2}};
const LuaClassSpec kEnumASpec{.name = "MessageEnumA", .bound = &g_message_enum_a, .storage = kLuaStorageEnum,
                              .alignment = 4, .to_native = value4_to_native, .enum_values = kEnumAValues,
                              .enum_default = &kEnumAValues[0]};
const LuaClassSpec kEnumBSpec{.name = "MessageEnumB", .bound = &g_message_enum_b, .storage = kLuaStorageEnum,
                              .alignment = 4, .to_native = value4_to_native, .enum_values = kEnumBValues,
                              .enum_default = &kEnumBValues[0]};

LUA_REGISTER_CLASS(kSetSpec);
LUA_REGISTER_CLASS(kEnumASpec);
LUA_REGISTER_CLASS(kEnumBSpec);

}  // namespace
