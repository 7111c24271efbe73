// Script classes of the frame recorder and player: constructed from a target object and a name
// (the bases' rule); the writer has a check function that raises the script type error for an
// argument of another class. The objects are engine-held otherwise: their slots are set by the
// code that owns the world's tables.
#include "game/sim/frames/world_frame.h"

#include "script/binding/lua_class.h"
#include "script/modules/target_refs.h"

LuaBoundClass g_world_frame_writer_class;
LuaBoundClass g_world_frame_reader_class;

namespace {

int writer_check(lua_State* L) {
    LuaBinding::to_native(L, &g_world_frame_writer_class.descriptor, 1, nullptr);
    return 0;
}
int slots_ready(lua_State* L) {
    if (auto* w = static_cast<WorldFrameWriter*>(LuaBinding::test_native(L, &g_world_frame_writer_class.descriptor, 1))) {
        lua_pushboolean(L, w->check());
        return 1;
    }
    lua_pushboolean(L, lua_self<WorldFrameReader>(L, g_world_frame_reader_class)->check());
    return 1;
}

const LuaMethod kWriterMethods[] = {{"check", writer_check}, {"slots_ready", slots_ready}};
const LuaMethod kReaderMethods[] = {{"slots_ready", slots_ready}};

template <class T>
constexpr LuaClassSpec frame_class(const char* name, LuaBoundClass* bound, LuaBoundClass* base, std::span<const LuaMethod> methods) {
    return LuaClassSpec{.name = name,
                        .bound = bound,
                        .base = base,
                        .storage = kLuaStorageObject,
                        .alignment = 8,
                        .size_of = lua_size_of<T>,
                        .construct = construct_target_ref<T>,
                        .ctor_arg_count = 2,
                        .destruct = destruct_target_ref<T>,
                        .methods = methods};
}
const LuaClassSpec kWriterSpec =
    frame_class<WorldFrameWriter>("WorldFrameWriter", &g_world_frame_writer_class, &g_named_target_ref_class, kWriterMethods);
const LuaClassSpec kReaderSpec =
    frame_class<WorldFrameReader>("WorldFrameReader", &g_world_frame_reader_class, &g_named_target_ref_ex_class, kReaderMethods);
LUA_REGISTER_CLASS(kWriterSpec);
LUA_REGISTER_CLASS(kReaderSpec);

}  // namespace
