// Scripts see a record's two-slot entry list through three classes: the list itself (count,
// indexed access, a table of its entries, iteration, append, set, insert, clear), a view whose
// only member is a list held elsewhere, and a box that scripts create and that owns one list.
// Indexes are 1-based; an index outside the list gives nil (get) or a script argument error.
#include <cstddef>
#include <cstring>
#include <new>

#include "game/bindings/entry_list_script.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_record_array.h"

// Fills in one static spec for each script class and registers it. Script calls on a list run
// through the TextEntryArray template, for which TextEntryListTraits supplies the count, the
// argument checks and the changes to the list. Lists, views and entries go out to scripts by
// reference, so a change made through such a value lands in the record or box that holds it.
// Values coming in from scripts are copied. The specs build on each other: the view names the list
// as a prerequisite, and the box names the view.
extern LuaBoundClass g_entry_record_class;
extern LuaBoundClass g_match_record_class;
LuaBoundClass g_text_entry_list_class;
LuaBoundClass g_entry_list_view_class;
LuaBoundClass g_entry_list_box_class;

// The body runs before content is destroyed, so the list is still whole when it is emptied.
// Script-created boxes get here through box_destruct.
EntryListBox::~EntryListBox() { content.list.clear(); }

// The script value does not own the list, so the record or box that holds it must outlive the
// script's use of it.
int push_text_entry_list(lua_State* L, TextEntryList* list) {
    return LuaBinding::push_object(L, &g_text_entry_list_class.descriptor, list);
}

int push_entry_record(lua_State* L, EntryRecord* e) {
    if (!e) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_object(L, &g_entry_record_class.descriptor, e);
}

namespace {

// ---- the list --------------------------------------------------------------------------------

const EntryRecord* entry_arg(lua_State* L, int arg) {
    // Points at the script value's own record. The list functions below copy from it within the
    // same call, so the pointer need not live longer.
    return static_cast<const EntryRecord*>(LuaBinding::to_native(L, &g_entry_record_class.descriptor, arg, nullptr));
}

// Entries are copied in; a full list refuses one, which append and insert answer with false.
struct TextEntryListTraits {
    using View = TextEntryList;
    using Element = const EntryRecord*;
    static constexpr const char* kName = "TextEntryList";
    static constexpr bool kInsertAnswers = true;
    static constexpr bool kGetOutsideGivesNil = true;
    static LuaBoundClass& bound() { return g_text_entry_list_class; }
    static int32_t count(const View& list) { return list.count; }
    static int32_t position(lua_State* L, int arg, int32_t last) {
        const lua_Integer i = luaL_checkinteger(L, arg);
        // The check runs on the full lua_Integer before narrowing, so 4294967297 is refused and
        // not cut to 1. With last 2, script index 1 gives 0 and 2 gives 1, while 0 and 3 raise an
        // error. With last 0 no index passes.
        luaL_argcheck(L, i >= 1 && i <= last, arg, "entry index out of range");
        return static_cast<int32_t>(i - 1);
    }
    // Pushes the slot, not a copy of it: a later set, insert or clear can change what the script's
    // value shows. There is no range check here, so i must already be valid.
    static void push(lua_State* L, View& list, int32_t i) { push_entry_record(L, &list.entries[i]); }
    static Element take(lua_State* L, int arg) { return entry_arg(L, arg); }
    static bool insert(View& list, int32_t i, Element e) {
        // A position equal to the count means "after the last entry" and goes to append_copy. With
        // one entry held, i = 1 appends and i = 0 puts the new entry in front of it.
        if (i == list.count) return list.append_copy(*e);
        return list.insert_copy(*e, i) != nullptr;
    }
    static void set(View& list, int32_t i, Element e) { list.set_at(i, *e); }
    static void clear(View& list) { list.clear(); }
};
using TextEntryArray = ScriptRecordArray<TextEntryListTraits>;

// TextEntryList.of_record(record): the entry list of a match record's set-up.
int list_of_record(lua_State* L) {
    // The record is argument 1 because scripts call this on the class with a dot, not on a list.
    // The result is the list inside the record, so edits through it change the match set-up.
    auto* r = static_cast<MatchRecord*>(LuaBinding::to_native(L, &g_match_record_class.descriptor, 1, nullptr));
    return push_text_entry_list(L, &r->setup.texts);
}

// The binding supplies the storage, and init makes it a valid list before a method can use it.
void list_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<TextEntryList*>(object)->init();
}
void list_destruct(LuaClassDescriptor*, void* object) { static_cast<TextEntryList*>(object)->clear(); }

// "at" and "get" are the same function. "of_record" is the one entry that takes a match record and
// not a list as its first argument.
const LuaMethod kListMethods[] = {{"get", TextEntryArray::get},       {"iterate", TextEntryArray::iterate},
                                  {"at", TextEntryArray::get},        {"append", TextEntryArray::append},
                                  {"set", TextEntryArray::set},       {"insert", TextEntryArray::insert},
                                  {"clear", TextEntryArray::clear},   {"of_record", list_of_record}};
LuaBoundClass* const kListPrerequisites[] = {&g_entry_record_class, &g_match_record_class};
const LuaClassSpec kTextEntryListSpec{.name = "TextEntryList",
                                      .bound = &g_text_entry_list_class,
                                      .alignment = 4,
                                      .size_of = lua_size_of<TextEntryList>,
                                      .construct = list_construct,
                                      .destruct = list_destruct,
                                      .methods = kListMethods,
                                      .properties = TextEntryArray::kProperties,
                                      .prerequisites = kListPrerequisites};
LUA_REGISTER_CLASS(kTextEntryListSpec);

// ---- the view and the box ----------------------------------------------------------------------

// A list given by a script is copied into the field.
int set_list(lua_State* L, int arg, void* field) {
    const auto* src =
        static_cast<const TextEntryList*>(LuaBinding::to_native(L, &g_text_entry_list_class.descriptor, arg, nullptr));
    // Copies the contents, so the field and the script's list stay independent afterwards.
    static_cast<TextEntryList*>(field)->assign(*src);
    return 0;
}
// The binding hands the field over as const, but scripts may append to or clear the list they get,
// so the const is cast away.
int push_list(lua_State* L, const void* field) {
    return push_text_entry_list(L, static_cast<TextEntryList*>(const_cast<void*>(field)));
}
int view_count(lua_State* L) {
    lua_pushinteger(L, lua_self<EntryListView>(L, g_entry_list_view_class)->list.count);
    return 1;
}
void view_members(LuaClassBuilder& b) { b.add_member("list", &EntryListView::list, set_list, push_list); }
const LuaProperty kViewProperties[] = {{"count", view_count, nullptr}};
LuaBoundClass* const kViewPrerequisites[] = {&g_text_entry_list_class};
// Unlike the list and the box, this spec sets no size, construct or destruct, since a view is a
// way to reach storage that something else owns.
const LuaClassSpec kEntryListViewSpec{.name = "EntryListView",
                                      .bound = &g_entry_list_view_class,
                                      .alignment = 4,
                                      .properties = kViewProperties,
                                      .members = view_members,
                                      .prerequisites = kViewPrerequisites};
LUA_REGISTER_CLASS(kEntryListViewSpec);

int set_view(lua_State* L, int arg, void* field) {
    const auto* src =
        static_cast<const EntryListView*>(LuaBinding::to_native(L, &g_entry_list_view_class.descriptor, arg, nullptr));
    static_cast<EntryListView*>(field)->list.assign(src->list);
    return 0;
}
int push_view(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_entry_list_view_class.descriptor, field);
}
void box_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // Placement new is needed, not just init on the list: it also sets the virtual table pointer,
    // which the virtual destructor call in box_destruct relies on.
    new (object) EntryListBox();
}
// The virtual destructor without freeing: the script value's storage is the binding's.
void box_destruct(LuaClassDescriptor*, void* object) { static_cast<EntryListBox*>(object)->~EntryListBox(); }
void box_members(LuaClassBuilder& b) { b.add_member("content", &EntryListBox::content, set_view, push_view); }
LuaBoundClass* const kBoxPrerequisites[] = {&g_entry_list_view_class};
// Alignment is 8 because of that pointer: 8 bytes for it and 4,496 for the view make the 4,504
// bytes of a box.
const LuaClassSpec kEntryListBoxSpec{.name = "EntryListBox",
                                     .bound = &g_entry_list_box_class,
                                     .alignment = 8,
                                     .size_of = lua_size_of<EntryListBox>,
                                     .construct = box_construct,
                                     .destruct = box_destruct,
                                     .members = box_members,
                                     .prerequisites = kBoxPrerequisites};
LUA_REGISTER_CLASS(kEntryListBoxSpec);

}  // namespace
