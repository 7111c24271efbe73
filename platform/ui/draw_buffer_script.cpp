// The draw buffer's script class.
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/ui/draw_buffer.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_draw_buffer_class;

namespace {

// DrawBuffer(label, block_size): the buffer copies the label, so the script's string may go. A
// block that cannot be had, even after a full collection has given back what dropped values
// held, is a script error.
void construct_draw_buffer(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const char* label = luaL_checkstring(L, first);
    const lua_Integer size = luaL_checkinteger(L, first + 1);
    luaL_argcheck(L, size > 0 && size <= 0x40000000, first + 1, "block size must be between 1 and 1 GiB");
    auto* buffer = new (object) DrawBuffer(label, static_cast<int32_t>(size));
    if (buffer->has_block() && buffer->label()) return;
    lua_gc(L, LUA_GCCOLLECT, 0);
    if (!buffer->label()) {
        buffer->~DrawBuffer();
        buffer = new (object) DrawBuffer(label, static_cast<int32_t>(size));
        if (!buffer->label()) {
            char length[24];
            std::snprintf(length, sizeof length, "%zu", std::strlen(label));
            buffer->~DrawBuffer();
            luaL_error(L, "DrawBuffer: not enough memory for its label of %s bytes", length);
        }
    }
    if (buffer->take_block()) return;
    buffer->~DrawBuffer();
    luaL_error(L, "DrawBuffer: not enough memory for its block of %d bytes", static_cast<int>(size));
}

int draw_buffer_flush(lua_State* L) {
    lua_self<DrawBuffer>(L, g_draw_buffer_class)->flush();
    return 0;
}

int draw_buffer_label(lua_State* L) {
    lua_pushstring(L, lua_self<DrawBuffer>(L, g_draw_buffer_class)->label());
    return 1;
}

constexpr LuaMethod kDrawBufferMethods[] = {{"flush", draw_buffer_flush}};
constexpr LuaProperty kDrawBufferProperties[] = {{"label", draw_buffer_label, nullptr}};

const LuaClassSpec kDrawBufferSpec{.name = "DrawBuffer",
                                   .bound = &g_draw_buffer_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 8,
                                   .size_of = lua_size_of<DrawBuffer>,
                                   .construct = construct_draw_buffer,
                                   .ctor_arg_count = 2,
                                   .destruct = lua_destruct<DrawBuffer>,
                                   .methods = kDrawBufferMethods,
                                   .properties = kDrawBufferProperties};
LUA_REGISTER_CLASS(kDrawBufferSpec);

}  // namespace
