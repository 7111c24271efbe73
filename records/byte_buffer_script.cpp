// The byte buffer's script class: size and capacity, the bytes as a string, and a constructor
// with a capacity.
#include "records/byte_buffer_script.h"

#include <new>

#include "records/record_database.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_byte_buffer_class;

namespace {
ByteBuffer* self(lua_State* L) { return lua_self<ByteBuffer>(L, g_byte_buffer_class); }
// ByteBuffer(n): an empty buffer with room for n bytes.
void construct(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* b = static_cast<ByteBuffer*>(object);
    b->init();
    const lua_Integer n = luaL_optinteger(L, first, 0);
    if (n > 0 && n <= INT32_MAX && b->reserve(static_cast<uint32_t>(n))) b->size = 0;
}
void destruct(LuaClassDescriptor*, void* object) { static_cast<ByteBuffer*>(object)->release(); }
// Pushing hands the buffer's contents to a new script value; the source is left empty.
int push(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    auto* source = const_cast<ByteBuffer*>(static_cast<const ByteBuffer*>(object));
    void* p = LuaBinding::new_instance(L, d, sizeof(ByteBuffer), 0);
    *static_cast<ByteBuffer*>(p) = *source;
    source->init();
    return 1;
}
int buffer_bytes(lua_State* L) {
    ByteBuffer* b = self(L);
    lua_pushlstring(L, b->data ? reinterpret_cast<const char*>(b->data) : "", b->data ? b->size : 0);
    return 1;
}
void members(LuaClassBuilder& b) {
    b.add_member("size", &ByteBuffer::size, nullptr, push_uint32_field);
    b.add_member("capacity", &ByteBuffer::capacity, nullptr, push_uint32_field);
}
const LuaMethod kMethods[] = {{"bytes", buffer_bytes}};
const LuaClassSpec kByteBufferClass{.name = "ByteBuffer",
                                    .bound = &g_byte_buffer_class,
                                    .size_of = lua_size_of<ByteBuffer>,
                                    .push = push,
                                    .construct = construct,
                                    .ctor_arg_count = 1,
                                    .destruct = destruct,
                                    .methods = kMethods,
                                    .members = members};
LUA_REGISTER_CLASS(kByteBufferClass);
}  // namespace
