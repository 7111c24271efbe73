// Script classes of the definition modules: NamedEntry and its seven kind classes, and the
// MessageFeed.
#include <cstring>
#include <new>

#include "game/data/defs/match_stats.h"
#include "game/data/defs/message_feed.h"
#include "game/data/defs/script_args.h"
#include "game/data/tags/data_script.h"
#include "game/records/match_record.h"
#include "platform/text/text_table.h"
#include "script/binding/kept_values.h"
#include "script/binding/stack_ref.h"

extern LuaBoundClass g_entry_kind_enum;
extern LuaBoundClass g_template_key_a_enum;
extern LuaBoundClass g_template_key_b_enum;
extern LuaBoundClass g_template_level_a_enum;
extern LuaBoundClass g_template_level_b_enum;
extern LuaBoundClass g_feed_message_class;
extern LuaBoundClass g_packed_date_class;
extern LuaBoundClass g_match_stats_class;

// The specs below refer to these objects by address. g_message_feed_class has to stay outside the
// anonymous namespace, because message_feed_service.cpp reaches it through an extern declaration.
LuaBoundClass g_named_entry_class;
// Indexed by the kind value itself, so that slot, template argument and stored kind agree:
// kind_class<3> binds slot 3 and constructs entries of kind 3.
LuaBoundClass g_named_entry_kind_classes[kEntryKindCount];
LuaBoundClass g_message_feed_class;

namespace {

// ---- NamedEntry ----------------------------------------------------------------------------------
void construct_base(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) NamedEntry(0); }
// The construct callback has no parameter for a kind, so the kind is a template argument and each
// kind class gets a function of its own.
template <uint8_t Kind>
void construct_kind(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Places a NamedEntryEx for kinds 3 to 6. The size of the slot comes from kind_class, which
    // asks the same entry_kind_has_extras; if the two disagreed, the larger object would be built
    // in storage sized for the smaller one.
    construct_named_entry(object, Kind);
}
// Serves both entry types because the destructor is virtual. It gives back the two name references
// and leaves the storage itself alone.
void destruct_entry(LuaClassDescriptor*, void* object) { static_cast<NamedEntry*>(object)->~NamedEntry(); }
int32_t entry_size() { return sizeof(NamedEntry); }
int32_t entry_ex_size() { return sizeof(NamedEntryEx); }

// The kind field is bound by byte offset together with its enum class, which is why kEntrySpec
// lists that enum as a prerequisite. The kind classes name this class as their base instead of
// listing these fields again.
void entry_members(LuaClassBuilder& b) {
    b.field("id", &NamedEntry::id)
        .field("value", &NamedEntry::value)
        .field("long_name", &NamedEntry::long_name)
        .field("short_name", &NamedEntry::short_name)
        .field("link_id", &NamedEntry::link_id)
        .add_value_field<g_entry_kind_enum>("kind", offsetof(NamedEntry, kind));
}
void entry_ex_members(LuaClassBuilder& b) {
    b.field_readonly("extra_1", &NamedEntryEx::extra_1)
        .field_readonly("extra_2", &NamedEntryEx::extra_2)
        .field_readonly("extra_3", &NamedEntryEx::extra_3);
}

// An entry is handed out as one value, which reads as destroyed once the feed's clear_entries or
// next load destroys it or moves the tables that hold it.
int push_entry(lua_State* L, const NamedEntry* e) { return LuaBinding::push_handed_out(L, g_named_entry_class, e); }
// Walks the pointers still in the list, so it must run before the call that destroys the entries:
// afterwards the old pointers can no longer be found here to detach the script values made from
// them.
void detach_entries(lua_State* L, const MessageFeed& f) {
    for (int32_t i = 0; i < f.entry_list.count; ++i) LuaBinding::detach_handed_out(L, f.entry_list.slots[i]);
}

// ---- MessageFeed --------------------------------------------------------------------------------
MessageFeed* feed_self(lua_State* L) { return lua_self<MessageFeed>(L, g_message_feed_class); }

int feed_load(lua_State* L) {
    MessageFeed* f = feed_self(L);
    // The argument is read ahead of the detach, so a call that fails here leaves the entries that
    // scripts already hold attached.
    const NameHashMap* devices = check_device_map(L, 2);
    detach_entries(L, *f);
    f->load(devices);
    return 0;
}
int feed_clear_entries(lua_State* L) {
    MessageFeed* f = feed_self(L);
    detach_entries(L, *f);
    f->clear_entries();
    return 0;
}
int feed_message_text(lua_State* L) {
    const MessageFeed* f = feed_self(L);
    const int32_t i = check_data_position(L, 2, f->messages.count);
    NameHandle* text = f->message_text(i);
    if (!text) luaL_argerror(L, 2, "the message's template is not loaded");
    // Lua takes its own copy of the bytes, so the handle can be released right after this call,
    // but not before it. Passing the length keeps text with embedded zero bytes whole.
    lua_pushlstring(L, text->c_str(), text->length());
    name_release(text);
    return 1;
}
int feed_entry_count(lua_State* L) {
    lua_pushinteger(L, feed_self(L)->entry_list.count);
    return 1;
}
int feed_entry_at(lua_State* L) {
    const MessageFeed* f = feed_self(L);
    return push_entry(L, f->entry_at(check_data_position(L, 2, f->entry_list.count)));
}
int feed_message_count(lua_State* L) {
    lua_pushinteger(L, feed_self(L)->messages.count);
    return 1;
}
int feed_message_at(lua_State* L) {
    MessageFeed* f = feed_self(L);
    FeedMessage* m = f->message_at(check_data_position(L, 2, f->messages.count));
    return LuaBinding::push_object(L, &g_feed_message_class.descriptor, m);
}
int feed_import(lua_State* L) {
    MessageFeed* f = feed_self(L);
    const auto* stats =
        static_cast<const MatchStats*>(LuaBinding::to_native(L, &g_match_stats_class.descriptor, 2, nullptr));
    f->import_from_stats(*stats);
    return 0;
}

// The lists of `post` are script tables, read for elements 1 to their length (their elements
// through lua_gettable, so a table's __index may answer for the missing ones). A userdata is
// never read as a table, whatever its metatable: it is the script type error of a table expected.
void check_list(lua_State* L, int arg, const char* what) {
    if (!lua_istable(L, arg)) luaL_argerror(L, arg, lua_pushfstring(L, "%s: table expected, got %s", what, luaL_typename(L, arg)));
}
// The list index must be absolute: the key is pushed before lua_gettable runs, so a relative index
// such as -1 would by then name the key. The element replaces the key, a net gain of one stack
// value that the caller has to pop.
void push_element(lua_State* L, int list, int32_t i) {
    lua_pushinteger(L, i);
    lua_gettable(L, list);
}
// post(flag, date, key_b, key_a, level_a, level_b, placeholders, kinds): posts with three attempts.
int feed_post(lua_State* L) {
    MessageFeed* f = feed_self(L);
    // Lua truth applies: nil, false and a missing argument give false, while the number 0 gives
    // true.
    const bool flag = lua_toboolean(L, 2) != 0;
    PackedDate date;
    date.init();
    // The date may be nil or left out; it then stays as init set it, which is why init comes
    // first.
    if (!lua_isnoneornil(L, 3)) g_packed_date_class.descriptor.to_native(L, &g_packed_date_class.descriptor, 3, &date);
    const uint8_t key_b = static_cast<uint8_t>(check_enum_arg(L, 4, g_template_key_b_enum, 16, "template key b from 0 to 15 expected"));
    check_enum_arg(L, 5, g_template_key_a_enum, 4, "template key a from 0 to 3 expected");
    const uint8_t level_a =
        static_cast<uint8_t>(check_enum_arg(L, 6, g_template_level_a_enum, 5, "template level a from 0 to 4 expected"));
    const uint8_t level_b =
        static_cast<uint8_t>(check_enum_arg(L, 7, g_template_level_b_enum, 5, "template level b from 0 to 4 expected"));
    // The feed itself is at stack index 1, so the script's seventh and eighth arguments are at 8
    // and 9. Both are absolute indices, as push_element needs.
    const int pairs_arg = 8, kinds_arg = 9;
    check_list(L, pairs_arg, "placeholder pairs");
    check_list(L, kinds_arg, "entry kinds");
    // Freed however the reads end: an element's script error or a refused kind leaves nothing held.
    struct Lists {
        TextArgMap placeholders;
        DynArray<1> kinds;
        Lists() {
            placeholders.init();
            kinds.init(-1);
        }
        // Cleanup on a script error relies on Lua raising errors as C++ exceptions; a longjmp
        // would pass this destructor by.
        ~Lists() {
            placeholders.destroy_entries();
            kinds.release();
        }
    } lists;
    // Elements that are not tables are passed over, except that a userdata is an error. With
    // {{"a", "b"}, 5, {"c"}} the first pair is set, the 5 is skipped, and the third adds nothing
    // because its second element is nil.
    const int32_t pairs = LuaStackRef{L, pairs_arg}.length();
    for (int32_t i = 1; i <= pairs; ++i) {
        push_element(L, pairs_arg, i);
        const int pair = lua_gettop(L);
        if (lua_isuserdata(L, pair))
            luaL_error(L, "placeholder pair %d: table expected, got %s", static_cast<int>(i), luaL_typename(L, pair));
        if (lua_istable(L, pair)) {
            push_element(L, pair, 1);
            push_element(L, pair, 2);
            // lua_isstring accepts numbers too, and lua_tostring then converts the value in place.
            // That changes just the copy on the stack, not the script's table.
            if (lua_isstring(L, -2) && lua_isstring(L, -1))
                lists.placeholders.set(NameArg(lua_tostring(L, -2)), NameArg(lua_tostring(L, -1)));
            lua_pop(L, 2);
        }
        // Together with the pop of the two strings this restores the stack level of the loop's
        // start, so the stack does not grow with the number of pairs.
        lua_pop(L, 1);
    }
    // The kinds array grows by the elements read, never by the length alone (a table's length may
    // lie far past its elements): a kind it cannot take is refused, not skipped.
    const int32_t n = LuaStackRef{L, kinds_arg}.length();
    for (int32_t i = 1; i <= n; ++i) {
        push_element(L, kinds_arg, i);
        const int top = lua_gettop(L);
        const int32_t kind = check_enum_arg(L, top, g_entry_kind_enum, kEntryKindCount, "entry kinds from 0 to 6 expected");
        lua_pop(L, 1);
        // Inserting at the current count appends, so the kinds keep the order of the script's
        // list. The element was checked before its slot is made, and the byte is written at once,
        // so no slot stays unset.
        void* slot = lists.kinds.insert_at(lists.kinds.count);
        if (!slot) luaL_error(L, "entry kinds: not enough memory for %d kinds", static_cast<int>(i));
        *static_cast<uint8_t*>(slot) = static_cast<uint8_t>(kind);
    }
    f->post_random(flag, date, key_b, 2, level_a, level_b, lists.kinds, lists.placeholders);
    return 0;
}
// Builds a new table on each call, so a script that loops over the entries does better to keep the
// result in a local. Changing the table does not change the feed's own list.
int feed_entries(lua_State* L) {
    const MessageFeed* f = feed_self(L);
    lua_createtable(L, f->entry_list.count, 0);
    for (int32_t i = 0; i < f->entry_list.count; ++i) {
        push_entry(L, f->entry_list.slots[i]);
        // Storing pops the entry and leaves the table on top, so the table is at -2 again on the
        // next turn. List position 0 becomes Lua index 1.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int feed_messages(lua_State* L) {
    MessageFeed* f = feed_self(L);
    lua_createtable(L, f->messages.count, 0);
    for (int32_t i = 0; i < f->messages.count; ++i) {
        // Unlike entry_list, which holds pointers, messages holds the objects themselves, so this
        // passes the address of an element inside the feed's own array.
        LuaBinding::push_view(L, g_feed_message_class, &f->messages.entries[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// ---- descriptions --------------------------------------------------------------------------------
LuaBoundClass* const kEntryFirst[] = {&g_entry_kind_enum};
const LuaClassSpec kEntrySpec{.name = "NamedEntry", .bound = &g_named_entry_class, .alignment = 8,
                              .size_of = entry_size, .construct = construct_base, .destruct = destruct_entry,
                              .members = entry_members, .prerequisites = kEntryFirst};

// One place decides size, constructor and members for a kind. Kind 2 gets entry_size and no
// members of its own; kind 3 gets entry_ex_size and the three read-only extras.
template <uint8_t Kind>
constexpr LuaClassSpec kind_class(const char* name) {
    const bool ex = entry_kind_has_extras(Kind);
    return LuaClassSpec{.name = name, .bound = &g_named_entry_kind_classes[Kind], .base = &g_named_entry_class,
                        .alignment = 8, .size_of = ex ? entry_ex_size : entry_size,
                        .construct = construct_kind<Kind>, .destruct = destruct_entry,
                        .members = ex ? entry_ex_members : nullptr};
}
const LuaClassSpec kKind0 = kind_class<0>("NamedEntryK0");
const LuaClassSpec kKind1 = kind_class<1>("NamedEntryK1");
const LuaClassSpec kKind2 = kind_class<2>("NamedEntryK2");
const LuaClassSpec kKind3 = kind_class<3>("NamedEntryK3");
const LuaClassSpec kKind4 = kind_class<4>("NamedEntryK4");
const LuaClassSpec kKind5 = kind_class<5>("NamedEntryK5");
const LuaClassSpec kKind6 = kind_class<6>("NamedEntryK6");

const LuaMethod kFeedMethods[] = {{"load", feed_load},
                                  {"clear_entries", feed_clear_entries},
                                  {"message_text", feed_message_text},
                                  {"entry_count", feed_entry_count},
                                  {"entry_at", feed_entry_at},
                                  {"message_count", feed_message_count},
                                  {"message_at", feed_message_at},
                                  {"import_from_stats", feed_import},
                                  {"post", feed_post}};
const LuaProperty kFeedProperties[] = {{"entries", feed_entries, nullptr}, {"messages", feed_messages, nullptr}};
// The feed's methods and properties push entries and messages and read dates and match stats, so
// these four classes are named as prerequisites.
LuaBoundClass* const kFeedFirst[] = {&g_named_entry_class, &g_feed_message_class, &g_packed_date_class,
                                     &g_match_stats_class};
// No construct or destruct is given: the feed's lifetime stays with the service, which creates it
// in feed_start and deletes it in feed_stop.
const LuaClassSpec kFeedSpec{.name = "MessageFeed", .bound = &g_message_feed_class, .alignment = 8,
                             .methods = kFeedMethods, .properties = kFeedProperties, .prerequisites = kFeedFirst};

LUA_REGISTER_CLASS(kEntrySpec);
LUA_REGISTER_CLASS(kKind0);
LUA_REGISTER_CLASS(kKind1);
LUA_REGISTER_CLASS(kKind2);
LUA_REGISTER_CLASS(kKind3);
LUA_REGISTER_CLASS(kKind4);
LUA_REGISTER_CLASS(kKind5);
LUA_REGISTER_CLASS(kKind6);
LUA_REGISTER_CLASS(kFeedSpec);

}  // namespace
