// Script classes of the frame recorder and player: constructed from a target object and a name
// (the bases' rule); the writer has a check function that raises the script type error for an
// argument of another class. Scripts fill the 33 reference slots through members:
// - a table of a bound element class (move choices, plan states, member slots, option choices,
//   candidate holders, time windows) takes only a table of that class;
// - any other table is an untyped ComponentTable whose element size must be the section's;
// - a block is given as an AlignedBlock of at least the section's bytes (its storage is used),
//   the path track as a PathTrack; a block member reads back true while set, nil while empty.
// Assigning nil empties a slot. The reader's slots 13 and 14 are the writer's 14 and 15 and it
// has no pose-link member.
#include "game/sim/frames/world_frame.h"

#include <cstdint>
#include <cstring>

#include "game/sim/plan/move_choice.h"
#include "game/sim/plan/option_choice.h"
#include "game/sim/plan/owner_plan.h"
#include "game/sim/plan/sim_values.h"
#include "game/state/path_track_script.h"
#include "script/binding/byte_block.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table_script.h"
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

// Untyped tables of Size-byte elements (0: any element size).
template <int32_t Size>
int set_sized_table(lua_State* L, int arg, void* field) {
    ComponentTable* table = nullptr;
    if (!lua_isnoneornil(L, arg)) {
        table = static_cast<ComponentTable*>(LuaBinding::to_native(L, &g_component_table_class.descriptor, arg, nullptr));
        if (Size > 0 && table->stride != Size)
            luaL_argerror(L, arg, lua_pushfstring(L, "a table of %d-byte elements expected, got %d", int(Size), int(table->stride)));
    }
    *static_cast<void**>(field) = table;
    LuaBinding::keep_member_value(L, arg, field);
    return 0;
}
int push_plain_table(lua_State* L, const void* field) {
    // The table assigned, itself: a reference made here would not keep it once it is replaced.
    if (LuaBinding::push_kept_member(L, field, &g_component_table_class.descriptor, *static_cast<ComponentTable* const*>(field)))
        return 1;
    return LuaBinding::push_object(L, &g_component_table_class.descriptor, *static_cast<ComponentTable* const*>(field));
}
// Blocks of at least Size bytes, given as AlignedBlocks.
template <int32_t Size>
int set_block(lua_State* L, int arg, void* field) {
    void* data = nullptr;
    if (!lua_isnoneornil(L, arg)) {
        const auto* block = static_cast<const AlignedBlock*>(LuaBinding::to_native(L, &g_aligned_block_class.descriptor, arg, nullptr));
        if (!block->data || block->size < Size)
            luaL_argerror(L, arg, lua_pushfstring(L, "an AlignedBlock of at least %d bytes expected", int(Size)));
        data = block->data;
    }
    *static_cast<void**>(field) = data;
    LuaBinding::keep_member_value(L, arg, field);
    return 0;
}
// The block of 16-bit values: a power-of-two alignment word and a count word, the values from
// the first aligned offset after them; the whole block must lie inside the given storage.
int set_short_block(lua_State* L, int arg, void* field) {
    void* data = nullptr;
    if (!lua_isnoneornil(L, arg)) {
        const auto* block = static_cast<const AlignedBlock*>(LuaBinding::to_native(L, &g_aligned_block_class.descriptor, arg, nullptr));
        int32_t header[2] = {0, -1};
        if (block->data && block->size >= 8) std::memcpy(header, block->data, sizeof header);
        const int32_t a = header[0], c = header[1];
        const bool shaped = a >= 1 && a <= 4096 && (a & (a - 1)) == 0 && c >= 0 && c <= (1 << 24);
        const int64_t need = shaped ? ((int64_t{8} + a - 1) / a) * a + 2 * int64_t{c} : INT64_MAX;
        if (need > block->size) luaL_argerror(L, arg, "an AlignedBlock holding its alignment, count and 16-bit values expected");
        data = block->data;
    }
    *static_cast<void**>(field) = data;
    return 0;
}
int set_track_block(lua_State* L, int arg, void* field) {
    *static_cast<const void**>(field) = lua_isnoneornil(L, arg) ? nullptr : path_track_arg(L, arg);
    LuaBinding::keep_member_value(L, arg, field);
    return 0;
}
int push_block_set(lua_State* L, const void* field) {
    if (*static_cast<void* const*>(field))
        lua_pushboolean(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

// One slot member: its name, slot (1-based, own numbering) and how it is set and read.
struct SlotMember {
    const char* name;
    int32_t slot;
    LuaMemberSet set;
    LuaMemberPush push;
};
constexpr int32_t slot_offset(int32_t slot) { return static_cast<int32_t>(sizeof(void*)) * (slot - 1); }

template <LuaBoundClass& C>
constexpr SlotMember typed(const char* name, int32_t slot) {
    return SlotMember{name, slot, set_table_member<C>, push_table_member<C>};
}
template <int32_t Size>
constexpr SlotMember table(const char* name, int32_t slot) {
    return SlotMember{name, slot, set_sized_table<Size>, push_plain_table};
}
template <int32_t Size>
constexpr SlotMember block(const char* name, int32_t slot) {
    return SlotMember{name, slot, set_block<Size>, push_block_set};
}

// The members shared by both objects, by writer slot; the reader's two shifted slots are added
// apart.
const SlotMember kLeadingMembers[] = {
    table<32>("values32", 1),    table<8>("words_a", 2),         table<8>("words_b", 3),
    table<32>("texts_a", 4),     table<16>("values16_a", 5),     table<32>("texts_b", 6),
    table<16>("values16_b", 7),  table<144>("events", 8),        table<8>("words_c", 9),
    table<1640>("records1640", 10), table<4>("values4", 11),     table<224>("pose_targets", 12),
};
const SlotMember kTrailingMembers[] = {
    block<4>("block_i32", 16),
    table<112>("records112_a", 17),
    SlotMember{"path_track", 29, set_track_block, push_block_set},
    typed<g_component38080_class>("plan_states", 18),
    typed<g_member_slot_class>("member_slots", 19),
    typed<g_component5872_class>("option_choices", 20),
    typed<g_component2976_class>("holders", 21),
    typed<g_component3184_class>("time_windows", 22),
    table<112>("records112_b", 23),
    table<560>("records560", 24),
    table<624>("records624", 25),
    block<1616>("block1616", 26),
    block<136>("block136", 30),
    table<8>("pairs8", 31),
    block<32>("block32", 27),
    SlotMember{"block_u16", 28, set_short_block, push_block_set},
    block<80>("block80", 32),
    table<112>("records112_c", 33),
};

// The slots' offset inside an object (the classes are not standard-layout: measured on one).
template <class T>
int32_t slots_offset() {
    static const int32_t offset = [] {
        const T probe{nullptr, nullptr};
        return static_cast<int32_t>(reinterpret_cast<const char*>(&probe.slots) - reinterpret_cast<const char*>(&probe));
    }();
    return offset;
}
void add_slots(LuaClassBuilder& b, int32_t base, std::span<const SlotMember> members) {
    for (const SlotMember& m : members) b.add_member(m.name, base + slot_offset(m.slot), m.set, m.push);
}
void writer_members(LuaClassBuilder& b) {
    const int32_t base = slots_offset<WorldFrameWriter>();
    const SlotMember own[] = {table<8>("pose_links", 13), table<32>("records32", 15),
                              typed<g_move_choice_class>("move_choices", 14)};
    add_slots(b, base, kLeadingMembers);
    add_slots(b, base, own);
    add_slots(b, base, kTrailingMembers);
}
void reader_members(LuaClassBuilder& b) {
    const int32_t base = slots_offset<WorldFrameReader>();
    const SlotMember own[] = {table<32>("records32", 14), typed<g_move_choice_class>("move_choices", 13)};
    add_slots(b, base, kLeadingMembers);
    add_slots(b, base, own);
    add_slots(b, base, kTrailingMembers);
}

const LuaMethod kWriterMethods[] = {{"check", writer_check}, {"slots_ready", slots_ready}};
const LuaMethod kReaderMethods[] = {{"slots_ready", slots_ready}};

LuaBoundClass* const kSlotClasses[] = {&g_component_table_class, &g_aligned_block_class, &g_path_track_class,
                                       &g_component38080_class, &g_member_slot_class,   &g_component5872_class,
                                       &g_component2976_class,  &g_component3184_class, &g_move_choice_class};

const LuaClassSpec kWriterSpec = target_ref_class<WorldFrameWriter>(
    "WorldFrameWriter", &g_world_frame_writer_class, &g_named_target_ref_class, writer_members, kSlotClasses, kWriterMethods);
const LuaClassSpec kReaderSpec = target_ref_class<WorldFrameReader>(
    "WorldFrameReader", &g_world_frame_reader_class, &g_named_target_ref_ex_class, reader_members, kSlotClasses, kReaderMethods);
LUA_REGISTER_CLASS(kWriterSpec);
LUA_REGISTER_CLASS(kReaderSpec);

}  // namespace
