// Scripts see the buffer block of a match state: its graphic set, its entry list and count, the
// entry operations, the relabelling, the two passes over a vector scene and the copy. Scripts only
// receive blocks (through `BufferBlock.of_state`); they never create one.
#include <cstddef>

#include "game/bindings/buffer_block.h"
#include "game/bindings/entry_list_script.h"
#include "game/records/match_state.h"
#include "script/binding/lua_class.h"
#include "vector/graphics/graphics_script.h"

extern LuaBoundClass g_entry_record_class;
extern LuaBoundClass g_vector_scene_class;
extern LuaBoundClass g_match_state_class;
LuaBoundClass g_buffer_block_class;

namespace {

BufferBlock* self(lua_State* L) { return lua_self<BufferBlock>(L, g_buffer_block_class); }
const EntryRecord* entry_arg(lua_State* L, int arg) {
    return static_cast<const EntryRecord*>(LuaBinding::to_native(L, &g_entry_record_class.descriptor, arg, nullptr));
}
VectorScene* scene_arg(lua_State* L, int arg) {
    return static_cast<VectorScene*>(LuaBinding::to_native(L, &g_vector_scene_class.descriptor, arg, nullptr));
}

// A copy of the entry at the end; false when the list is full.
int block_add_entry(lua_State* L) {
    BufferBlock* b = self(L);
    lua_pushboolean(L, b->append_entry_copy(*entry_arg(L, 2)) != nullptr);
    return 1;
}
int block_clear(lua_State* L) {
    self(L)->texts.clear();
    return 0;
}
// Entry i (1 to count), nil outside.
int block_entry(lua_State* L) {
    BufferBlock* b = self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    return push_entry_record(L, (i >= 1 && i <= b->texts.count) ? b->entry_at(static_cast<int32_t>(i - 1)) : nullptr);
}
int block_relabel(lua_State* L) {
    self(L)->relabel_entries(lua_toboolean(L, 2) != 0);
    return 0;
}
int block_load_graphics(lua_State* L) {
    BufferBlock* b = self(L);
    b->load_graphics(*scene_arg(L, 2), lua_toboolean(L, 3) != 0);
    return 0;
}
int block_collect_graphic_ids(lua_State* L) {
    BufferBlock* b = self(L);
    b->collect_graphic_ids(*scene_arg(L, 2));
    return 0;
}
// A new entry at the end, reset to the entry defaults; nil when the list is full.
int block_new_entry(lua_State* L) {
    BufferBlock* b = self(L);
    EntryRecord* e = b->texts.insert_at(b->texts.count);
    if (e) e->reset();
    return push_entry_record(L, e);
}
int block_assign(lua_State* L) {
    BufferBlock* b = self(L);
    const auto* other = static_cast<const BufferBlock*>(LuaBinding::to_native(L, &g_buffer_block_class.descriptor, 2, nullptr));
    BufferBlock::assign(*b, *other);
    return 0;
}
// BufferBlock.of_state(state): the block of a match state.
int block_of_state(lua_State* L) {
    auto* state = static_cast<MatchState*>(LuaBinding::to_native(L, &g_match_state_class.descriptor, 1, nullptr));
    return LuaBinding::push_object(L, &g_buffer_block_class.descriptor, &state->buffer_block);
}
int block_list(lua_State* L) { return push_text_entry_list(L, &self(L)->texts); }
int block_count(lua_State* L) {
    lua_pushinteger(L, self(L)->texts.count);
    return 1;
}
int push_graphics(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_graphic_set25_class.descriptor, field);
}

void block_members(LuaClassBuilder& b) {
    b.add_member("data_graphics", &BufferBlock::graphics, nullptr, push_graphics);
}
const LuaMethod kBlockMethods[] = {{"add_entry", block_add_entry},
                                   {"clear", block_clear},
                                   {"entry", block_entry},
                                   {"relabel", block_relabel},
                                   {"load_graphics", block_load_graphics},
                                   {"collect_graphic_ids", block_collect_graphic_ids},
                                   {"new_entry", block_new_entry},
                                   {"assign", block_assign},
                                   {"of_state", block_of_state}};
const LuaProperty kBlockProperties[] = {{"list", block_list, nullptr}, {"count", block_count, nullptr}};
LuaBoundClass* const kBlockPrerequisites[] = {&g_text_entry_list_class, &g_entry_record_class, &g_graphic_set25_class,
                                              &g_vector_scene_class, &g_match_state_class};
const LuaClassSpec kBufferBlockSpec{.name = "BufferBlock",
                                    .bound = &g_buffer_block_class,
                                    .alignment = 8,
                                    .methods = kBlockMethods,
                                    .properties = kBlockProperties,
                                    .members = block_members,
                                    .prerequisites = kBlockPrerequisites};
LUA_REGISTER_CLASS(kBufferBlockSpec);

}  // namespace
