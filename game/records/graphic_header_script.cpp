// The script class of the document link: a plain value, so a pushed link is a copy that scripts
// may read and edit without touching the record it came from.
#include <cstring>

#include "game/records/graphic_header.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_graphic_header_class;

namespace {

int push_tail(lua_State* L, const void* field) {
    const auto* t = static_cast<const uint8_t*>(field);
    lua_createtable(L, 3, 0);
    for (int i = 0; i < 3; ++i) {
        lua_pushinteger(L, t[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
// tail = {a, b, c}: three bytes (0 to 255 each); a missing entry or one no byte holds is a script
// error, and the tail keeps its bytes.
int set_tail(lua_State* L, int arg, void* field) {
    luaL_checktype(L, arg, LUA_TTABLE);
    uint8_t bytes[3];
    for (int i = 0; i < 3; ++i) {
        lua_rawgeti(L, arg, i + 1);
        if (!lua_isnumber(L, -1)) luaL_argerror(L, arg, "table of three byte values expected");
        bytes[i] = static_cast<uint8_t>(lua_check_member_integer(L, lua_gettop(L), 0, 255, "tail"));
        lua_pop(L, 1);
    }
    std::memcpy(field, bytes, 3);
    return 0;
}

void members(LuaClassBuilder& b) {
    b.field("linked", &GraphicHeader::linked)
        .field("ref_a", &GraphicHeader::ref_a)
        .field("ref_b", &GraphicHeader::ref_b)
        .field("document_id", &GraphicHeader::document_id)
        .field("b0", &GraphicHeader::b0)
        .field("b1", &GraphicHeader::b1)
        .field("b2", &GraphicHeader::b2)
        .field("b3", &GraphicHeader::b3)
        .add_member("tail", &GraphicHeader::tail, set_tail, push_tail);
}

GraphicHeader* self(lua_State* L) {
    return static_cast<GraphicHeader*>(LuaBinding::to_native(L, &g_graphic_header_class.descriptor, 1, nullptr));
}
int in_force(lua_State* L) {
    lua_pushboolean(L, self(L)->in_force());
    return 1;
}
// The linked document's id, or -1 while no link is in force.
int published_id(lua_State* L) {
    const GraphicHeader* h = self(L);
    lua_pushinteger(L, h->in_force() ? h->document_id : -1);
    return 1;
}
int reset(lua_State* L) {
    self(L)->init();
    return 0;
}

const LuaProperty kProperties[] = {{"in_force", in_force, nullptr}, {"published_id", published_id, nullptr}};
const LuaMethod kMethods[] = {{"reset", reset}};

void construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<GraphicHeader*>(object)->init();
}
void init_default(uintptr_t, void* object) { static_cast<GraphicHeader*>(object)->init(); }

const LuaClassSpec kHeaderSpec = lua_value_class<GraphicHeader>(
    {.name = "GraphicHeader",
     .bound = &g_graphic_header_class,
     .alignment = 4,
     .construct = construct,
     .init_default = init_default,
     .methods = kMethods,
     .properties = kProperties,
     .members = members});
LUA_REGISTER_CLASS(kHeaderSpec);

}  // namespace

int push_graphic_header(lua_State* L, const GraphicHeader* header) {
    if (!header) {
        lua_pushnil(L);
        return 1;
    }
    return g_graphic_header_class.descriptor.push(L, &g_graphic_header_class.descriptor, header);
}

int push_graphic_header_member(lua_State* L, const void* field) {
    return push_graphic_header(L, static_cast<const GraphicHeader*>(field));
}
