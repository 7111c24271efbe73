// The 240-byte record block and its script class.
#include "render/record_block.h"

#include <cstring>

#include "script/binding/heap.h"
#include "script/binding/lua_class.h"

RecordBlock240* RecordBlock240::create(int32_t n) {
    if (n < 0 || n > 255) return nullptr;
    auto* b = static_cast<RecordBlock240*>(engine_heap().allocate(size_for(n)));
    if (!b) return nullptr;
    std::memset(b, 0, size_for(n));
    b->count = static_cast<uint8_t>(n);
    b->flag_a = 0;
    b->flag_b = 1;
    return b;
}

void RecordBlock240::free(RecordBlock240* block) { engine_heap().free(block); }

LuaBoundClass g_record_block_class;

namespace {

// Script blocks are held apart from their script values, which own them: `release` frees a block
// early, the collector otherwise.
RecordBlock240* self(lua_State* L) { return lua_self<RecordBlock240>(L, g_record_block_class); }

// create([...,] count): the count is the last argument; with none at all it is missing argument 1
// (stack index 0 is no argument).
int block_create(lua_State* L) {
    const int arg = lua_gettop(L) > 0 ? lua_gettop(L) : 1;
    const lua_Integer n = luaL_checkinteger(L, arg);
    luaL_argcheck(L, n >= 0 && n <= 255, arg, "a record count 0 to 255 expected");
    return LuaBinding::push_owned(L, &g_record_block_class.descriptor, RecordBlock240::create(static_cast<int32_t>(n)));
}
int block_release(lua_State* L) {
    LuaBinding::release_owned(L, &g_record_block_class.descriptor, 1);
    return 0;
}
void destruct_block(LuaClassDescriptor*, void* object) { RecordBlock240::free(static_cast<RecordBlock240*>(object)); }
int block_set_flag(lua_State* L) {
    RecordBlock240* b = self(L);
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    b->flag_b = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}
int block_size(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(self(L)->size()));
    return 1;
}
const LuaMethod kBlockMethods[] = {{"create", block_create}, {"release", block_release}, {"set_flag", block_set_flag}, {kLuaClassSizeKey, block_size}};
const LuaClassSpec kBlockSpec{.name = "RecordBlock240", .bound = &g_record_block_class, .storage = kLuaStorageObject, .alignment = 1,
                              .destruct = destruct_block, .methods = kBlockMethods};
LUA_REGISTER_CLASS(kBlockSpec);

}  // namespace

LuaBoundClass g_skinned_model_handle_class;

namespace {

const LuaClassSpec kHandleSpec{.name = "SkinnedModelHandle",
                               .bound = &g_skinned_model_handle_class,
                               .storage = kLuaStorageObject,
                               .alignment = 4,
                               .size_of = lua_size_of<SkinnedModelHandle>};
LUA_REGISTER_CLASS(kHandleSpec);

}  // namespace
