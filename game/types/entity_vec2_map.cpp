// The entity-keyed point map and its script class.
#include "game/types/entity_vec2_map.h"

#include <algorithm>
#include <cstring>

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

// Example with capacity 32: entity 1, code 3 gives (16 + 3) mod 32 = 19. Code 255 is read as -1,
// so entity 0 with it gives 8 - 1 = 7. From entity 29 to 31 the shift pushes the 8 out of the
// 32-bit word and only the code counts. The capacity must not be 0, since it is the divisor;
// find_slot and set test it first.
uint32_t EntityVec2Map::start_slot(uint8_t entity, uint8_t code, int32_t capacity) {
    const uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(code)));
    return ((8u << (entity % 32u)) + c) % static_cast<uint32_t>(capacity);
}

void EntityVec2Map::create() {
    std::memset(this, 0, sizeof(*this));
    // Must be set before reserve, which stamps this value into the slots. The zeroes left by
    // memset would read as the real key (entity 0, code 0).
    empty_key = kEmptyKey;
    slot_size = sizeof(EntityVec2Slot);
    reserve(kMaxCount);
    clear();
}

void EntityVec2Map::reserve(int32_t n) {
    // Aims at three quarters full with at least one spare slot: n = 24 gives max(25, 32) = 32, n =
    // 1 gives max(2, 1) = 2. The spare slot ends the probe for an absent key. Resetting the keys
    // drops whatever was stored, and count is left to clear.
    capacity = std::min(std::max(n + 1, n * 100 / 75), kSlots);
    for (int32_t i = 0; i < capacity; ++i) slots[i].key = empty_key;
    max_count = n;
}

// Only the keys are reset; old points stay in memory but cannot be reached, because lookups go by
// key.
void EntityVec2Map::clear() {
    for (int32_t i = 0; i < capacity; ++i) slots[i].key = empty_key;
    count = 0;
}

void EntityVec2Map::destroy() {
    // Runs before capacity is zeroed, as clear loops up to it. With capacity 0, find_slot and set
    // then return at once.
    clear();
    capacity = max_count = 0;
}

int32_t EntityVec2Map::find_slot(uint8_t entity, uint8_t code) const {
    if (capacity <= 0) return -1;
    const uint16_t key = make_key(entity, code);
    // Unused slots hold this value, so a search for it would match a free slot as if it were an
    // entry.
    if (key == empty_key) return -1;
    int32_t i = static_cast<int32_t>(start_slot(entity, code, capacity));
    for (int32_t n = 0; n < capacity; ++n, i = (i + 1) % capacity) {
        if (slots[i].key == key) return i;
        // A free slot proves the key absent, since set fills the first free slot of the run. This
        // holds only because erase closes the holes it makes.
        if (slots[i].key == empty_key) return -1;
    }
    return -1;
}

bool EntityVec2Map::set(uint8_t entity, uint8_t code, float x, float y) {
    const uint16_t key = make_key(entity, code);
    if (key == empty_key || capacity <= 0) return false;
    int32_t i = static_cast<int32_t>(start_slot(entity, code, capacity));
    for (int32_t n = 0; n < capacity; ++n, i = (i + 1) % capacity) {
        if (slots[i].key == key) {
            slots[i].x = x, slots[i].y = y;
            return true;
        }
        if (slots[i].key == empty_key) {
            // Tested only when a new slot would be taken, so a full map still accepts new points
            // for the keys it holds.
            if (count >= max_count) return false;
            slots[i].key = key;
            slots[i].x = x, slots[i].y = y;
            ++count;
            return true;
        }
    }
    return false;
}

void EntityVec2Map::get(uint8_t entity, uint8_t code, float* x, float* y) const {
    const int32_t i = find_slot(entity, code);
    *x = i >= 0 ? slots[i].x : 0.0f;
    *y = i >= 0 ? slots[i].y : 0.0f;
}

bool EntityVec2Map::remove(uint8_t entity, uint8_t code) {
    const int32_t i = find_slot(entity, code);
    if (i < 0) return false;
    erase(i);
    return true;
}

// The slot must hold an entry. Clearing it alone would cut the probe run and hide later entries,
// so the loop walks to the end of the run and pulls back each entry that may legally sit in the
// gap.
void EntityVec2Map::erase(int32_t gap) {
    int32_t j = gap;
    for (int32_t n = 1; n < capacity; ++n) {
        j = (j + 1) % capacity;
        if (slots[j].key == empty_key) break;
        // The home slot is recomputed from the key's two bytes, entity low and code high, as
        // make_key packed them.
        const auto home = static_cast<int32_t>(
            start_slot(static_cast<uint8_t>(slots[j].key & 0xFF), static_cast<uint8_t>(slots[j].key >> 8), capacity));
        // The entry stays when its home lies cyclically in (gap, j].
        const bool stays = gap < j ? (home > gap && home <= j) : (home > gap || home <= j);
        // With gap 5 and j 7, an entry with home 6 stays, because moved to 5 it would lie before
        // its home; one with home 4 moves. Across the wrap, with gap 30 and j 1, home 31 stays and
        // home 30 moves.
        if (stays) continue;
        slots[gap] = slots[j];
        // The moved entry leaves a new hole at j, which the rest of the run must be checked
        // against.
        gap = j;
    }
    slots[gap].key = empty_key;
    --count;
}

// ---------------------------------------------------------------------------------------------

LuaBoundClass g_entity_vec2_map_class;

namespace {

EntityVec2Map* self_map(lua_State* L) { return lua_self<EntityVec2Map>(L, g_entity_vec2_map_class); }

// A missing or nil argument and a negative number all become 128, the "no entity" byte. Other
// numbers keep their low byte: 300 becomes 44.
uint8_t entity_arg(lua_State* L, int arg) {
    if (lua_type(L, arg) <= LUA_TNIL) return 128;
    const lua_Integer v = luaL_checkinteger(L, arg);
    return v < 0 ? uint8_t{128} : static_cast<uint8_t>(v & 0xFF);
}
uint8_t code_arg(lua_State* L, int arg) { return static_cast<uint8_t>(luaL_checkinteger(L, arg) & 0xFF); }

void construct_map(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<EntityVec2Map*>(object)->create();
}
void destruct_map(LuaClassDescriptor*, void* object) { static_cast<EntityVec2Map*>(object)->destroy(); }

int map_copy_from(lua_State* L) {
    EntityVec2Map* a = self_map(L);
    const auto* b = static_cast<const EntityVec2Map*>(LuaBinding::to_native(L, &g_entity_vec2_map_class.descriptor, 2, nullptr));
    // A plain byte copy is enough because the slots lie inside the record and it holds no
    // pointers. The test avoids memcpy on overlapping memory when a map is copied onto itself.
    if (a != b) std::memcpy(a, b, sizeof(EntityVec2Map));
    return 0;
}
int map_clear(lua_State* L) {
    self_map(L)->clear();
    return 0;
}
int map_remove(lua_State* L) {
    EntityVec2Map* m = self_map(L);
    m->remove(entity_arg(L, 2), code_arg(L, 3));
    return 0;
}
int map_set(lua_State* L) {
    EntityVec2Map* m = self_map(L);
    const uint8_t e = entity_arg(L, 2), c = code_arg(L, 3);
    const auto* p = static_cast<const Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, 4, nullptr));
    // set also returns false for this key, so it is ruled out first; otherwise the script would be
    // told that the map is full.
    if (EntityVec2Map::make_key(e, c) == EntityVec2Map::kEmptyKey)
        luaL_error(L, "EntityVec2Map: the key (no entity, code 0) cannot be stored");
    if (!m->set(e, c, p->x, p->y)) luaL_error(L, "EntityVec2Map: the map is full (%d keys)", int(EntityVec2Map::kMaxCount));
    return 0;
}
// An absent key yields the point (0, 0), just like a stored (0, 0); has tells the two apart.
int map_get(lua_State* L) {
    const EntityVec2Map* m = self_map(L);
    Float2ValueA v{};
    m->get(entity_arg(L, 2), code_arg(L, 3), &v.x, &v.y);
    g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &v);
    return 1;
}
int map_has(lua_State* L) {
    const EntityVec2Map* m = self_map(L);
    lua_pushboolean(L, m->contains(entity_arg(L, 2), code_arg(L, 3)));
    return 1;
}
int map_count(lua_State* L) {
    lua_pushinteger(L, self_map(L)->count);
    return 1;
}

const LuaMethod kMapMethods[] = {{"copy_from", map_copy_from}, {"clear", map_clear}, {"remove", map_remove},
                                 {"set", map_set},             {"get", map_get},     {"has", map_has}};
const LuaProperty kMapProperties[] = {{"count", map_count, nullptr}};
LuaBoundClass* const kMapPrerequisites[] = {&g_float2_value_class};

const LuaClassSpec kEntityVec2MapSpec{.name = "EntityVec2Map",
                                      .bound = &g_entity_vec2_map_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 4,
                                      .size_of = lua_size_of<EntityVec2Map>,
                                      .construct = construct_map,
                                      .destruct = destruct_map,
                                      .methods = kMapMethods,
                                      .properties = kMapProperties,
                                      .prerequisites = kMapPrerequisites,
                                      .size_method = true};
LUA_REGISTER_CLASS(kEntityVec2MapSpec);

}  // namespace
