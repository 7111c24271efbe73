// The FeedMessage script class and the seven enumerations registered with it.
#include <cstring>

#include "game/data/defs/feed_message.h"
#include "script/binding/lua_class.h"

// Makes FeedMessage a Lua value class that scripts can construct, and gives its byte-sized codes
// named values. Each spec points at one of these class objects through its bound member, and the
// field list names the same objects, which ties a byte in the message to its enumeration. The text
// has its own pair of accessors because it is a bounded character array, while the other fields
// are registered by offset or member pointer.
LuaBoundClass g_feed_message_class;
LuaBoundClass g_entry_kind_enum;
LuaBoundClass g_template_key_a_enum;
LuaBoundClass g_template_level_a_enum;
LuaBoundClass g_template_level_b_enum;
LuaBoundClass g_feed_tag_a_enum;
LuaBoundClass g_feed_tag_b_enum;
LuaBoundClass g_template_key_b_enum;

namespace {

int set_text(lua_State* L, int arg, void* field) {
    size_t length = 0;
    const char* s = luaL_checklstring(L, arg, &length);
    // The field address is that of the text member, so its offset is taken off to get back to the
    // message. With text at offset 0 the two addresses are equal; the subtraction keeps this right
    // if the member moves.
    reinterpret_cast<FeedMessage*>(static_cast<char*>(field) - offsetof(FeedMessage, text))->set_text(s, length);
    return 0;
}
int push_text(lua_State* L, const void* field) {
    const char* text = static_cast<const char*>(field);
    // strnlen stops at 140 bytes, so a text without a terminator is not read past its array. A
    // zero byte ends the string: an array starting a, b, 0 reaches the script as two characters.
    lua_pushlstring(L, text, strnlen(text, FeedMessage::kTextBytes));
    return 1;
}

void members(LuaClassBuilder& b) {
    b.add_member("text", &FeedMessage::text, set_text, push_text)
        .add_value_field<g_feed_tag_a_enum>("tag_a", offsetof(FeedMessage, tag_a))
        .add_value_field<g_feed_tag_b_enum>("tag_b", offsetof(FeedMessage, tag_b))
        .add_value_field<g_template_key_a_enum>("key_a", offsetof(FeedMessage, key_a))
        .add_value_field<g_template_key_b_enum>("key_b", offsetof(FeedMessage, key_b))
        .add_bool_field("marked", offsetof(FeedMessage, marked))
        .field("day", &FeedMessage::day)
        .field("month", &FeedMessage::month)
        .field("year", &FeedMessage::year)
        .field("entry_index", &FeedMessage::entry_index)
        .add_value_field<g_entry_kind_enum>("kind", offsetof(FeedMessage, kind))
        .field("template_index", &FeedMessage::template_index);
}

const LuaEnumValue kEntryKinds[] = {{"Player", 0}, {"Team", 1},   {"Match", 2}, {"Ground", 3},
                                    {"Competition", 4}, {"Record", 5}, {"Other", 6}};
const LuaEnumValue kTemplateKeysA[] = {{"General", 0}, {"Batting", 1}, {"Bowling", 2}, {"Fielding", 3}};
// Shared by both level enumerations, so a change here alters the two together.
const LuaEnumValue kLevels[] = {{"Lowest", 0}, {"Low", 1}, {"Middle", 2}, {"High", 3}, {"Highest", 4}};
const LuaEnumValue kTagsA[] = {{"None", 0}, {"Notice", 1}, {"Highlight", 2}};
const LuaEnumValue kTagsB[] = {{"None", 0}, {"Home", 1}, {"Away", 2}, {"Neutral", 3}};
const LuaEnumValue kTemplateKeysB[] = {
    {"Key00", 0}, {"Key01", 1}, {"Key02", 2},   {"Key03", 3},   {"Key04", 4},   {"Key05", 5},
    {"Key06", 6}, {"Key07", 7}, {"Key08", 8},   {"Key09", 9},   {"Key10", 10},  {"Key11", 11},
    {"Key12", 12}, {"Key13", 13}, {"Key14", 14}, {"Key15", 15}};

// The spec keeps a view of the array and a pointer to its first element, so the array must outlive
// it and cannot be empty. The first row is the default; in each table above it has the value 0,
// the same as a zeroed byte.
constexpr LuaClassSpec enum_spec(const char* name, LuaBoundClass* bound, std::span<const LuaEnumValue> values) {
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageEnum, .alignment = 1,
                        .enum_values = values, .enum_default = &values[0]};
}
const LuaClassSpec kEntryKindSpec = enum_spec("EntryKind", &g_entry_kind_enum, kEntryKinds);
const LuaClassSpec kTemplateKeyASpec = enum_spec("TemplateKeyA", &g_template_key_a_enum, kTemplateKeysA);
const LuaClassSpec kTemplateLevelASpec = enum_spec("TemplateLevelA", &g_template_level_a_enum, kLevels);
const LuaClassSpec kTemplateLevelBSpec = enum_spec("TemplateLevelB", &g_template_level_b_enum, kLevels);
const LuaClassSpec kFeedTagASpec = enum_spec("FeedTagA", &g_feed_tag_a_enum, kTagsA);
const LuaClassSpec kFeedTagBSpec = enum_spec("FeedTagB", &g_feed_tag_b_enum, kTagsB);
const LuaClassSpec kTemplateKeyBSpec = enum_spec("TemplateKeyB", &g_template_key_b_enum, kTemplateKeysB);

// These are the enumerations that the field list names; a field of a new enumeration type needs
// its entry here too.
LuaBoundClass* const kPrerequisites[] = {&g_entry_kind_enum, &g_template_key_a_enum, &g_template_key_b_enum,
                                         &g_feed_tag_a_enum, &g_feed_tag_b_enum};
const LuaClassSpec kFeedMessageSpec = lua_constructible_value_class<FeedMessage>(
    {.name = "FeedMessage",
     .bound = &g_feed_message_class,
     .alignment = 4,
     .members = members,
     .prerequisites = kPrerequisites,
     .size_method = true});

LUA_REGISTER_CLASS(kEntryKindSpec);
LUA_REGISTER_CLASS(kTemplateKeyASpec);
LUA_REGISTER_CLASS(kTemplateLevelASpec);
LUA_REGISTER_CLASS(kTemplateLevelBSpec);
LUA_REGISTER_CLASS(kFeedTagASpec);
LUA_REGISTER_CLASS(kFeedTagBSpec);
LUA_REGISTER_CLASS(kTemplateKeyBSpec);
LUA_REGISTER_CLASS(kFeedMessageSpec);

}  // namespace
