// Small records of the role kernels: FloatQuad (four unset floats), Int32Record (one integer),
// the Component124 tuning record, and the scored entity with its fixed list (whose pair class,
// two lists side by side, start-up enters beside it).
#include "game/types/roles/role_records.h"

#include <cstddef>
#include <cstdio>

#include "game/types/float_records.h"
#include "game/types/gameplay_constants.h"
#include "vector/value_pair.h"

LuaBoundClass g_float_quad_class;
LuaBoundClass g_int32_record_class;
LuaBoundClass g_component124_class;
LuaBoundClass g_scored_entity_class;
LuaBoundClass g_scored_entity_list_class;

// Resets the counters and the index only. The entries in items keep whatever bytes they held, so a
// reader has to stop at count. Index key 128 is the same number a default ScoredEntity holds as
// its entity.
void ScoredEntityList::init() {
    count = 0;
    capacity = kScoredEntityCapacity;
    for (ScoredEntityIndexSlot& slot : index) slot = {128, {}, 0};
    // Equals the length of the index array declared in the header, so the two have to change
    // together.
    index_capacity = 14;
    index_limit = kScoredEntityCapacity;
    index_count = 0;
}

// Differs from init in that index_limit drops to 0 instead of being set to 11. The slot values,
// the items and both capacities stay as they were.
void ScoredEntityList::clear() {
    for (ScoredEntityIndexSlot& slot : index) slot.key = 128;
    index_count = index_limit = 0;
    count = 0;
}

// Returns what snprintf returns: the length of the full text without its terminator, which exceeds
// size when the text was cut. The indices are printed as stored, so a default entity gives "entity
// 128 (plain) score 0 indices -1 -1", while the script fields show both indices one higher.
int32_t ScoredEntity::format(const ScoredEntity& e, char* out, size_t size) {
    return std::snprintf(out, size, "entity %d (%s) score %g indices %d %d", int(e.entity),
                         e.flag ? "flagged" : "plain", double(e.score), int(e.first_index), int(e.second_index));
}

namespace {

using FloatQuad = float_records::Floats<4>;
struct Int32Record {
    int32_t value;
};
static_assert(sizeof(FloatQuad) == 16 && sizeof(Int32Record) == 4);

void construct_quad(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    for (float& v : static_cast<FloatQuad*>(object)->values) v = gameplay_constants::kUnsetFloat;
}
void construct_int(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<Int32Record*>(object)->value = 0;
}
// The offset is written as 0, so value has to stay the first member of Int32Record.
void int_members(LuaClassBuilder& b) { b.add_int32_field("value", 0); }

const LuaClassSpec kFloatQuadSpec{.name = "FloatQuad",
                                  .bound = &g_float_quad_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 4,
                                  .size_of = lua_size_of<FloatQuad>,
                                  .construct = construct_quad,
                                  .members = float_records::add_members<4>,
                                  .size_method = true};
const LuaClassSpec kInt32RecordSpec{.name = "Int32Record",
                                    .bound = &g_int32_record_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 4,
                                    .size_of = lua_size_of<Int32Record>,
                                    .construct = construct_int,
                                    .members = int_members,
                                    .size_method = true};
LUA_REGISTER_CLASS(kFloatQuadSpec);
LUA_REGISTER_CLASS(kInt32RecordSpec);

// Component124: member i (1-based) at its offset; the names are game content except the last five.
void component124_members(LuaClassBuilder& b) {
    // Static, so the pointers handed to the builder stay valid after this function returns.
    // Positions 1 to 27 take one buffer each, and the longest text, "field_27", fits in 12 bytes
    // with its terminator.
    static char names[27][12];
    int32_t offset = 0, n = 0;
    auto next_name = [&](int32_t position) {
        std::snprintf(names[n], sizeof names[n], "field_%d", position);
        return names[n++];
    };
    // Rebuilds the struct layout by counting bytes. Positions 1 and 2 land at 0 and 4, the bools 3
    // and 4 at 8 and 9, floats 5 to 11 from 12, bool 12 at 40, floats 13 to 27 from 44 and the
    // last five from 104. Moving or retyping a member of Component124 means changing this loop
    // too.
    for (int32_t position = 1; position <= 32; ++position) {
        const bool is_bool = position == 3 || position == 4 || position == 12;
        if (is_bool) {
            b.add_bool_field(next_name(position), offset);
            offset += 1;
            continue;
        }
        // Rounds up to the next multiple of 4, as the compiler pads a float after a bool: 10
        // becomes 12 and 41 becomes 44.
        offset = (offset + 3) & ~3;
        static const char* const kLast[5] = {"scale_factor", "offset_angle", "offset_distance", "near_threshold",
                                             "far_threshold"};
        // Only the chosen branch runs, so positions 28 to 32 use up no buffer in names.
        b.add_float_field(position > 27 ? kLast[position - 28] : next_name(position), offset);
        offset += 4;
    }
}
// The loop above ends at the same figure: position 32 sits at 120 and takes 4 bytes.
static_assert(sizeof(Component124) == 124);

const LuaClassSpec kComponent124Spec{.name = "Component124",
                                     .bound = &g_component124_class,
                                     .storage = kLuaStorageObject,
                                     .alignment = 4,
                                     .size_of = lua_size_of<Component124>,
                                     .construct = lua_construct_default<Component124>,
                                     .members = component124_members,
                                     .size_method = true};
LUA_REGISTER_CLASS(kComponent124Spec);

// 128 stands for no entity and reads as nil; other ids go to the script unchanged, counted from 0.
int push_entity(lua_State* L, const void* field) {
    const uint8_t e = *static_cast<const uint8_t*>(field);
    if (e == 128) lua_pushnil(L);
    else lua_pushinteger(L, e);
    return 1;
}
int push_flag(lua_State* L, const void* field) {
    lua_pushboolean(L, *static_cast<const uint8_t*>(field) != 0);
    return 1;
}
// Script indices count from 1, so a stored 0 reads as 1 and the unset -1 reads as 0. The value is
// widened to lua_Integer before the addition.
int push_index(lua_State* L, const void* field) {
    lua_pushinteger(L, lua_Integer{*static_cast<const int32_t*>(field)} + 1);
    return 1;
}
void scored_entity_members(LuaClassBuilder& b) {
    b.add_member("entity", int32_t(offsetof(ScoredEntity, entity)), nullptr, push_entity);
    b.add_member("flag", int32_t(offsetof(ScoredEntity, flag)), nullptr, push_flag);
    b.add_member("first_index", int32_t(offsetof(ScoredEntity, first_index)), nullptr, push_index);
    b.add_member("second_index", int32_t(offsetof(ScoredEntity, second_index)), nullptr, push_index);
}
void construct_scored_entity(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    new (object) ScoredEntity();
}
int scored_entity_describe(lua_State* L) {
    const auto* e = static_cast<const ScoredEntity*>(LuaBinding::to_native(L, &g_scored_entity_class.descriptor, 1, nullptr));
    char text[261];
    // snprintf ends the text inside the buffer even when it has to cut it, which lua_pushstring
    // relies on to find the end.
    ScoredEntity::format(*e, text, sizeof text);
    lua_pushstring(L, text);
    return 1;
}
const LuaMethod kScoredEntityMethods[] = {{"describe", scored_entity_describe}};
const LuaClassSpec kScoredEntitySpec = lua_value_class<ScoredEntity>(
    {.name = "ScoredEntity",
     .bound = &g_scored_entity_class,
     .alignment = 4,
     .construct = construct_scored_entity,
     .methods = kScoredEntityMethods,
     .members = scored_entity_members});
LUA_REGISTER_CLASS(kScoredEntitySpec);

void construct_list(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<ScoredEntityList*>(object)->init();
}
// The list owns no heap memory, so clear has nothing to free and only empties it.
void destruct_list(LuaClassDescriptor*, void* object) { static_cast<ScoredEntityList*>(object)->clear(); }
int list_entries(lua_State* L) {
    const auto* list = lua_self<ScoredEntityList>(L, g_scored_entity_list_class);
    // Clamps a stored count to the array, so -2 reads as 0 and 13 as 11, and the loop stays inside
    // items.
    const int32_t n = list->count < 0 ? 0 : (list->count > kScoredEntityCapacity ? kScoredEntityCapacity : list->count);
    lua_createtable(L, n, 0);
    LuaClassDescriptor* d = &g_scored_entity_class.descriptor;
    for (int32_t i = 0; i < n; ++i) {
        // The push leaves the value on top of the table, hence index -2 in the next call, which
        // also pops the value.
        d->push(L, d, &list->items[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
const LuaProperty kListProperties[] = {{"entries", list_entries, nullptr}};
// list_entries pushes its items through the ScoredEntity descriptor, so that class is named as a
// prerequisite.
LuaBoundClass* const kListPrerequisites[] = {&g_scored_entity_class};
const LuaClassSpec kScoredEntityListSpec{.name = "ScoredEntityList",
                                         .bound = &g_scored_entity_list_class,
                                         .storage = kLuaStorageObject,
                                         .alignment = 4,
                                         .size_of = lua_size_of<ScoredEntityList>,
                                         .construct = construct_list,
                                         .destruct = destruct_list,
                                         .properties = kListProperties,
                                         .prerequisites = kListPrerequisites,
                                         .size_method = true};
LUA_REGISTER_CLASS(kScoredEntityListSpec);

}  // namespace

VALUE_PAIR_CLASS(g_scored_entity_list_class, g_scored_entity_list_pair_class);
