// The script class of text entries: scripts that hold an entry (handed out by the text overlay)
// move, recolour, resize and retext it. Scripts do not make entries.
#include "script/binding/lua_class.h"
#include "ui/controls/text_batch_entry.h"

// Binds the entry's setters to Lua: each function finds the C++ entry behind argument 1, reads its
// arguments from index 2 on, calls the matching method and returns nothing to the script. The
// entry's lock is taken inside those methods, after the arguments have been read, so a Lua
// argument error neither leaves the lock held nor changes the entry.
LuaBoundClass g_text_batch_entry_class;

namespace {

TextBatchEntry* entry(lua_State* L) { return lua_self<TextBatchEntry>(L, g_text_batch_entry_class); }

// A 32-bit value, signed or not; past 32 bits the argument error.
int32_t int_arg(lua_State* L, int arg) { return lua_check_bits32(L, arg); }

// Only the element and the parent go; the entry object remains, and later setters still update its
// fields without showing anything.
int entry_destroy(lua_State* L) {
    entry(L)->destroy();
    return 0;
}
int entry_set_text(lua_State* L) {
    TextBatchEntry* e = entry(L);
    NameHandle* text = nullptr;
    LuaBinding::read_name_arg(L, 2, &text);
    e->set_text(text->c_str());
    // set_text has copied the characters into the entry's own string, so the handle is no longer
    // needed.
    name_release(text);
    return 0;
}
int entry_set_position(lua_State* L) {
    TextBatchEntry* e = entry(L);
    const int32_t x = int_arg(L, 2), y = int_arg(L, 3);
    e->set_position(x, y);
    return 0;
}
int entry_set_font_size(lua_State* L) {
    TextBatchEntry* e = entry(L);
    // Narrowed before set_font_size compares it with the stored float, so repeating a size such as
    // 12.1 causes no new layout.
    e->set_font_size(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int entry_set_colour(lua_State* L) {
    TextBatchEntry* e = entry(L);
    const int32_t c0 = int_arg(L, 2), c1 = int_arg(L, 3), c2 = int_arg(L, 4), c3 = int_arg(L, 5);
    // The setter clamps each component: 300 becomes 255 and -5 becomes 0.
    e->set_colour(c0, c1, c2, c3);
    return 0;
}

const LuaMethod kEntryMethods[] = {{"destroy", entry_destroy},
                                   {"set_text", entry_set_text},
                                   {"set_position", entry_set_position},
                                   {"set_font_size", entry_set_font_size},
                                   {"set_colour", entry_set_colour}};
const LuaClassSpec kTextBatchEntrySpec{.name = "TextBatchEntry",
                                       .bound = &g_text_batch_entry_class,
                                       .storage = kLuaStorageObject,
                                       .alignment = 8,
                                       .size_of = lua_size_of<TextBatchEntry>,
                                       .destruct = lua_destruct<TextBatchEntry>,
                                       .methods = kEntryMethods};
LUA_REGISTER_CLASS(kTextBatchEntrySpec);

}  // namespace
