#pragma once
// The script classes of a record's two-slot entry list, its view and its script-owned box.
#include <cstddef>

#include "game/records/match_record.h"

struct lua_State;
struct LuaBoundClass;

// A typed view of a list that lives elsewhere: its bytes are the list.
struct EntryListView {
    TextEntryList list;
};
static_assert(sizeof(EntryListView) == 4496);

// A script-created holder of one list: a class identity word (its virtual table), then the view.
// Destruction empties the list.
class EntryListBox {
public:
    EntryListBox() { content.list.init(); }
    virtual ~EntryListBox();
    EntryListBox(const EntryListBox&) = delete;
    EntryListBox& operator=(const EntryListBox&) = delete;

    EntryListView content;
};
static_assert(sizeof(EntryListBox) == 4504 && alignof(EntryListBox) == 8);

extern LuaBoundClass g_text_entry_list_class;
extern LuaBoundClass g_entry_list_view_class;
extern LuaBoundClass g_entry_list_box_class;

// Pushes a list (or an entry) by reference; a null entry pushes nil.
int push_text_entry_list(lua_State* L, TextEntryList* list);
int push_entry_record(lua_State* L, EntryRecord* e);
