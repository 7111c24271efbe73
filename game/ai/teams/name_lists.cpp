// Short name lists and the NameHistory script class over them.
#include "game/ai/teams/name_lists.h"

#include <cstring>
#include <new>

#include "script/binding/lua_class.h"
#include "script/binding/script_record_array.h"

// Clearing the whole field first leaves its last byte zero, since at most 32 characters follow: a
// text of 40 characters keeps its first 32 and still ends in a zero. The zero fill also makes
// equal names equal byte for byte.
void copy_name33(uint8_t* field, const char* text) {
    std::memset(field, 0, Name33Array::kNameBytes);
    const size_t n = text ? strnlen(text, 32) : 0;
    std::memcpy(field, text, n);
}

// Bytes after the first shared zero play no part, so leftovers behind a short name do not matter.
// Names of different lengths differ where the shorter one has its zero.
bool name33_equal(const uint8_t* a, const uint8_t* b) {
    for (int32_t i = 0; i < Name33Array::kNameBytes; ++i) {
        if (a[i] != b[i]) return false;
        if (a[i] == 0) return true;
    }
    return true;
}

namespace {
// The cast is there to call at() on a const list; the entry is handed back as const and just read.
const uint8_t* entry(const Name33Array& list, int32_t i) {
    return static_cast<const uint8_t*>(const_cast<Name33Array&>(list).names.at(i));
}
bool holds(const Name33Array& list, const uint8_t* name) {
    for (int32_t i = 0; i < list.names.count; ++i)
        if (name33_equal(entry(list, i), name)) return true;
    return false;
}
}  // namespace

bool Name33List::contains(const Name33Array& list, const char* text) {
    uint8_t name[Name33Array::kNameBytes];
    // The text is cut in the same way as a stored name, so a text of 40 characters matches the
    // entry once made from it.
    copy_name33(name, text);
    return holds(list, name);
}

// The drop comes before the search. With A B C D E held, adding F gives A B C D F, adding B gives
// A B C D, and adding E drops E and appends it again. A list that is not full keeps all its
// entries, and a name it already holds changes nothing.
void Name33List::add_recent(Name33Array& list, const char* text) {
    uint8_t name[Name33Array::kNameBytes];
    copy_name33(name, text);
    if (list.names.count >= Name33Array::kCapacity) list.names.count -= 1;
    if (!holds(list, name)) list.names.push_back(name);
}

// Initialises the destination before filling it, so it may be fresh storage. Just the entries in
// use are copied, which makes the copy independent of the source.
void Name33List::copy_construct(Name33Array& destination, const Name33Array& source) {
    destination.init();
    destination.names.count = source.names.count;
    std::memcpy(destination.names.elements, source.names.elements,
                static_cast<size_t>(source.names.count) * Name33Array::kNameBytes);
}

// ---------------------------------------------------------------------------------------------
// Name33: a short name as a script value (33 bytes: up to 32 characters, zero-filled).

LuaBoundClass g_name33_class;

// The script value has the layout of one list entry, so its bytes can be passed straight to the
// list operations.
struct Name33 {
    uint8_t bytes[33];
};
static_assert(sizeof(Name33) == 33);

namespace {

void name33_construct(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* n = static_cast<Name33*>(object);
    // A missing or nil argument gives the empty name; a longer string is cut to 32 characters.
    copy_name33(n->bytes, luaL_optstring(L, first, ""));
}
int name33_text(lua_State* L) {
    const auto* n = lua_self<Name33>(L, g_name33_class);
    // The limit of 33 keeps the read inside the field even if it held no zero byte.
    lua_pushlstring(L, reinterpret_cast<const char*>(n->bytes), strnlen(reinterpret_cast<const char*>(n->bytes), 33));
    return 1;
}
int name33_equal_fn(lua_State* L) {
    // Either operand may be a value of another class, so both results are tested for null and such
    // a comparison gives false.
    const auto* a = static_cast<const Name33*>(LuaBinding::test_native(L, &g_name33_class.descriptor, 1));
    const auto* b = static_cast<const Name33*>(LuaBinding::test_native(L, &g_name33_class.descriptor, 2));
    lua_pushboolean(L, a && b && name33_equal(a->bytes, b->bytes));
    return 1;
}
const LuaMethod kName33Methods[] = {{"__tostring", name33_text}, {"__eq", name33_equal_fn}};
const LuaProperty kName33Properties[] = {{"text", name33_text, nullptr}};
const LuaClassSpec kName33Spec = lua_value_class<Name33>(
    {.name = "Name33",
     .bound = &g_name33_class,
     .alignment = 1,
     .construct = name33_construct,
     .ctor_arg_count = 1,
     .methods = kName33Methods,
     .properties = kName33Properties});
LUA_REGISTER_CLASS(kName33Spec);

}  // namespace

// A name argument: a string (cut to 32 characters) or a Name33 value, as zero-terminated text.
static const char* name_text_arg(lua_State* L, int arg, char (&buffer)[34]) {
    // A string is returned whole, and the cut happens later in copy_name33. The pointer belongs to
    // Lua, so it may be used just while the argument stays on the stack. Numbers do not take this
    // path: they go to the Name33 conversion.
    if (lua_type(L, arg) == LUA_TSTRING) return lua_tostring(L, arg);
    const auto* n = static_cast<const Name33*>(LuaBinding::to_native(L, &g_name33_class.descriptor, arg, nullptr));
    // The text of a Name33 lives in the caller's buffer, which must outlast the returned pointer.
    // Its 34th byte guarantees a terminating zero after the 33 copied ones.
    std::memcpy(buffer, n->bytes, 33);
    buffer[33] = 0;
    return buffer;
}

// ---------------------------------------------------------------------------------------------
// NameHistory: a history of distinct recent names for scripts.

LuaBoundClass g_name_history_class;
// Declared ahead of its definition further down, because copy() below creates an instance of that
// class.
extern LuaBoundClass g_name33_array_class;

namespace {

Name33Array* self(lua_State* L) { return lua_self<Name33Array>(L, g_name_history_class); }

// Pushes the characters before the first zero, or at most 33 bytes; Lua makes its own copy, so the
// entry may change afterwards.
void push_name(lua_State* L, const uint8_t* name) {
    lua_pushlstring(L, reinterpret_cast<const char*>(name), strnlen(reinterpret_cast<const char*>(name), 33));
}

int contains(lua_State* L) {
    Name33Array* list = self(L);
    char buffer[34];
    lua_pushboolean(L, Name33List::contains(*list, name_text_arg(L, 2, buffer)));
    return 1;
}
int add(lua_State* L) {
    Name33Array* list = self(L);
    char buffer[34];
    Name33List::add_recent(*list, name_text_arg(L, 2, buffer));
    return 0;
}
// history:copy(): a Name33Array holding a copy of the list.
int copy(lua_State* L) {
    Name33Array* list = self(L);
    LuaClassDescriptor* d = &g_name33_array_class.descriptor;
    auto* out = static_cast<Name33Array*>(d->new_instance(L, d, static_cast<int32_t>(sizeof(Name33Array)), 0));
    // Begins the object's lifetime in the storage of the new instance; copy_construct then
    // initialises and fills it. Later additions to the history do not reach this copy.
    new (out) Name33Array;
    Name33List::copy_construct(*out, *list);
    return 1;
}
int count(lua_State* L) {
    lua_pushinteger(L, self(L)->names.count);
    return 1;
}
// Entry i (1-based); a position outside 1..count is an argument error.
int get(lua_State* L) {
    Name33Array* list = self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Checked as a lua_Integer, before the narrowing below. On an empty list every position fails,
    // and luaL_argerror does not return.
    if (i < 1 || i > list->names.count) luaL_argerror(L, 2, "position out of range");
    push_name(L, entry(*list, static_cast<int32_t>(i - 1)));
    return 1;
}
int to_table(lua_State* L) {
    Name33Array* list = self(L);
    // A new table with the names at 1 to count, presized for them. Changing it leaves the list as
    // it was.
    lua_createtable(L, list->names.count, 0);
    for (int32_t i = 0; i < list->names.count; ++i) {
        push_name(L, entry(*list, i));
        // Takes the name off the stack, so the table is on top again for the next round and for
        // the return.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// The list needs both steps: the placement new creates the object, and init makes it ready for
// use.
void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* list = new (object) Name33Array;
    list->init();
}

const LuaMethod kMethods[] = {{"contains", contains}, {"add", add},           {"count", count},
                               {"get", get},           {"to_table", to_table}, {"copy", copy}};

const LuaClassSpec kNameHistorySpec{.name = "NameHistory",
                                    .bound = &g_name_history_class,
                                    .alignment = 16,
                                    .size_of = lua_size_of<Name33Array>,
                                    .construct = construct,
                                    .methods = kMethods};
LUA_REGISTER_CLASS(kNameHistorySpec);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Name33Array: a list of up to five short names for scripts, with the container methods under
// the names `push` and `items`, `#a` and `ipairs(a)`. A full list and positions outside the list
// are script argument errors; insert takes the name before its position.

LuaBoundClass g_name33_array_class;

namespace {

// Adapts Name33Array to the shared script container: the key names, the argument checks and the
// element access. Script positions count from 1 and are turned into indexes from 0 by position(),
// so the other functions here take indexes.
struct Name33ArrayTraits {
    using View = Name33Array;
    using Element = Name33;
    static constexpr const char* kName = "Name33Array";
    static constexpr const char* kCountKey = "length";
    static constexpr const char* kTableKey = "to_table";
    static constexpr const char* kIterateKey = "items";
    static constexpr const char* kAppendKey = "push";
    static constexpr bool kTakesElementFirst = true;
    static constexpr bool kStepPastEndGivesNothing = true;
    static LuaBoundClass& bound() { return g_name33_array_class; }
    static int32_t count(const View& a) { return a.names.count; }
    // The caller supplies the upper bound. With last = 3, argument 3 gives index 2, while 0 and 4
    // raise an error on that argument.
    static int32_t position(lua_State* L, int arg, int32_t last) {
        const lua_Integer i = luaL_checkinteger(L, arg);
        if (i < 1 || i > last) luaL_argerror(L, arg, "position out of range");
        return static_cast<int32_t>(i - 1);
    }
    // A sixth name is refused here, unlike in add_recent, which gives up the last entry to make
    // room.
    static void room(lua_State* L, const View& a, int arg) {
        if (a.names.count >= Name33Array::kCapacity) luaL_argerror(L, arg, "the name list is full");
    }
    static void push(lua_State* L, const View& a, int32_t i) { push_name(L, entry(a, i)); }
    // Returns the name by value, because the buffer behind the text ends with this call. Accepts a
    // string or a Name33, and cuts a string to 32 characters.
    static Element take(lua_State* L, int arg) {
        char buffer[34];
        Name33 n;
        copy_name33(n.bytes, name_text_arg(L, arg, buffer));
        return n;
    }
    // `room` has checked that the name fits.
    static void insert(View& a, int32_t i, const Element& n) { a.names.insert_value_at(n.bytes, i); }
    // set_at takes the index first, while insert_value_at above takes the value first.
    static void set(View& a, int32_t i, const Element& n) { a.names.set_at(i, n.bytes); }
    // Just the count is reset; the old bytes stay in place, beyond the reach of functions that
    // stop at the count.
    static void clear(View& a) { a.names.count = 0; }
};
using Name33ScriptArray = ScriptRecordArray<Name33ArrayTraits>;

void array_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* a = new (object) Name33Array;
    a->init();
}

const LuaClassSpec kName33ArraySpec{.name = "Name33Array",
                                    .bound = &g_name33_array_class,
                                    .alignment = 16,
                                    .size_of = lua_size_of<Name33Array>,
                                    .construct = array_construct,
                                    .methods = Name33ScriptArray::kSequenceMethods,
                                    .properties = Name33ScriptArray::kProperties};
LUA_REGISTER_CLASS(kName33ArraySpec);

}  // namespace
