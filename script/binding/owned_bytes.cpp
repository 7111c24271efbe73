/*
 * Implements the byte array that scripts see as OwnedBytes, together with its binding. The methods
 * manage one engine heap block per record, and the binding functions reach the record through
 * self, check the script's arguments, then call those methods or index the data directly. The
 * binding functions, not the methods, report native bytes: bytes_resize adds the cost of a new
 * block and destruct_bytes takes it back. The allocating methods touch the record only once the
 * allocation has succeeded.
 */
#include "script/binding/owned_bytes.h"

#include <cstring>

#include "script/binding/heap.h"
#include "script/binding/kept_values.h"

LuaBoundClass g_owned_bytes_class;

// An owned block is never shrunk: going from 100 bytes to 10 keeps capacity 100. Data that is not
// owned goes into a new block even when n is smaller.
bool OwnedBytes::resize(int32_t n) {
    if (n < 0) n = 0;
    if (owned && n <= capacity) {
        length = n;
        return true;
    }
    // An empty array still asks for one byte, so it owns a real block.
    auto* block = static_cast<uint8_t*>(engine_heap().allocate(n == 0 ? 1 : static_cast<size_t>(n)));
    if (!block) return false;
    int32_t keep = length < n ? length : n;
    if (data && keep > 0) std::memcpy(block, data, static_cast<size_t>(keep));
    if (n > keep) std::memset(block + keep, 0, static_cast<size_t>(n - keep));
    if (owned && data) engine_heap().free(data);
    data = block;
    length = n;
    capacity = n;
    owned = 1;
    return true;
}

bool OwnedBytes::assign(const void* bytes, int32_t n) {
    if (n < 0) n = 0;
    if (!owned || capacity < n) {
        auto* block = static_cast<uint8_t*>(engine_heap().allocate(n == 0 ? 1 : static_cast<size_t>(n)));
        if (!block) return false;
        if (owned && data) engine_heap().free(data);
        data = block;
        capacity = n;
        owned = 1;
    }
    if (n > 0) std::memmove(data, bytes, static_cast<size_t>(n));
    length = n;
    return true;
}

// The held block is freed before the new one is stored, so heap_bytes must not be the block this
// record already owns.
void OwnedBytes::adopt(uint8_t* heap_bytes, int32_t n) {
    free();
    data = heap_bytes;
    length = capacity = n;
    owned = 1;
}

void OwnedBytes::free() {
    if (owned && data) engine_heap().free(data);
    data = nullptr;
    length = 0;
    capacity = 0;
    owned = 0;
}

namespace {

OwnedBytes* self(lua_State* L) { return lua_self<OwnedBytes>(L, g_owned_bytes_class); }

int bytes_length(lua_State* L) {
    lua_pushinteger(L, self(L)->length);
    return 1;
}
int bytes_resize(lua_State* L) {
    OwnedBytes* b = self(L);
    lua_Integer n = luaL_checkinteger(L, 2);
    if (n < 0 || n > 0x7FFFFFFF) return luaL_argerror(L, 2, "size out of range");
    LuaBinding::check_native_request(L, 2, static_cast<uint64_t>(n));
    // resize allocates the new block before freeing the old one, so a changed pointer afterwards
    // means that the block was replaced and the count must move by the difference.
    const uint8_t* before = b->owned ? b->data : nullptr;
    const int32_t old_capacity = b->owned ? b->capacity : 0;
    if (!b->resize(static_cast<int32_t>(n))) return luaL_error(L, "out of memory");
    // A block the heap hands out as a small one counts against the script budget all the same.
    if (b->data != before)
        Heap::count_native_bytes(Heap::uncounted_bytes(static_cast<size_t>(b->capacity)) -
                                 (before ? Heap::uncounted_bytes(static_cast<size_t>(old_capacity)) : 0));
    return 0;
}
// get(index) and set(index, byte), 0-based.
int bytes_get(lua_State* L) {
    OwnedBytes* b = self(L);
    lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= b->length) return luaL_argerror(L, 2, "index out of range");
    lua_pushinteger(L, b->data[i]);
    return 1;
}
int bytes_set(lua_State* L) {
    OwnedBytes* b = self(L);
    lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= b->length) return luaL_argerror(L, 2, "index out of range");
    // Only the low 8 bits are stored: 300 becomes 44 and -1 becomes 255.
    b->data[i] = static_cast<uint8_t>(luaL_checkinteger(L, 3));
    return 0;
}
int bytes_len(lua_State* L) { return bytes_length(L); }

void construct_bytes(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(OwnedBytes));
}
void destruct_bytes(LuaClassDescriptor*, void* object) {
    auto* b = static_cast<OwnedBytes*>(object);
    // Must come before free, which clears the capacity this amount is computed from.
    if (b->owned && b->data) Heap::count_native_bytes(-Heap::uncounted_bytes(static_cast<size_t>(b->capacity)));
    b->free();
}

const LuaMethod kOwnedBytesMethods[] = {{"length", bytes_length}, {"resize", bytes_resize}, {"get", bytes_get},
                                        {"set", bytes_set}, {"__len", bytes_len}};

const LuaClassSpec kOwnedBytesSpec{.name = "OwnedBytes", .bound = &g_owned_bytes_class, .storage = kLuaStorageObject,
                                   .alignment = 8, .size_of = lua_size_of<OwnedBytes>, .construct = construct_bytes,
                                   .destruct = destruct_bytes, .methods = kOwnedBytesMethods};

LUA_REGISTER_CLASS(kOwnedBytesSpec);

}  // namespace
