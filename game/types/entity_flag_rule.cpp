/*
 * Tests and writes one flag byte per entity in a world table found by name, and exposes this rule
 * to Lua next to a system whose update changes nothing. Both rule operations go through the same
 * lookup, and both report false when it yields no byte. The rule holds just an entity and two bit
 * numbers, so the flags themselves live in the world. The shared value is one global for all
 * rules, and neither test nor apply reads it.
 */
#include "game/types/entity_flag_rule.h"

#include <cstring>
#include <new>

#include "game/state/visitor.h"
#include "game/types/orders/entity_orders.h"
#include "script/binding/heap.h"
#include "script/binding/member_kinds.h"
#include "script/hosting/component_table_script.h"
#include "script/hosting/entity_world.h"
#include "script/hosting/pose_libraries.h"

extern LuaBoundClass g_collision_world_class;

namespace {
int32_t g_flag_rule_shared_value = 0;

// The table is looked up on every call, so no pointer into it is kept between calls. A null result
// covers a missing world and a table refused by the check.
uint8_t* flag_byte(const EntityWorld* world, EntityIndex e) {
    if (!world) return nullptr;
    // The apply writes the flag byte: only into a table of numbers.
    ComponentTable* t = number_record_table(world->find_table(NameArg(kEntityFlagTableName)), 1, &g_flag_byte_class.descriptor);
    return t ? static_cast<uint8_t*>(t->element(e)) : nullptr;
}
}  // namespace

int32_t EntityFlagRule::shared_value() { return g_flag_rule_shared_value; }
void EntityFlagRule::set_shared_value(int32_t v) { g_flag_rule_shared_value = v; }

// The destructor runs before the memory goes back, so the rule must have come from engine_heap,
// and nothing may touch it after this call.
void EntityFlagRule::on_script_released() {
    this->~EntityFlagRule();
    engine_heap().free(this);
}

bool EntityFlagRule::test(const void*, const EntityWorld* world) const {
    const uint8_t* b = flag_byte(world, entity);
    if (!b) return false;
    // The mask keeps the shift in range for any stored number: 33 acts as bit 1, and -1 becomes
    // 31. Bits 8 to 31 do not exist in the byte, so they test as false.
    const int32_t bit = test_bit & 31;
    return bit < 8 && ((*b >> bit) & 1) != 0;
}

bool EntityFlagRule::apply(const void*, EntityWorld* world) const {
    uint8_t* b = flag_byte(world, entity);
    if (!b) return false;
    // The whole byte is replaced, not merged: with set_bit 1, a byte of 5 becomes 2. A set_bit of
    // -1 masks to 31 and clears the byte, which still counts as a write and returns true.
    const int32_t bit = set_bit & 31;
    *b = bit < 8 ? static_cast<uint8_t>(1u << bit) : 0;
    return true;
}

void EntityFlagRule::visit_fields(Visitor* v) {
    // The range is one larger than kNoEntity so that the "none" value can be visited too. A
    // negative result is stored as none.
    const int32_t e = v->visit_ranged(entity, kNoEntity + 1, nullptr);
    entity = e < 0 ? kNoEntity : static_cast<EntityIndex>(e & 0xFF);
    // The bit numbers travel as their 32-bit patterns (-1 included).
    for (int32_t* bit : {&set_bit, &test_bit}) {
        // Casting to 32 bits first keeps -1 at 4294967295, within the range given below; widening
        // it directly would fill all 64 bits and exceed that range.
        uint64_t word = static_cast<uint32_t>(*bit);
        v->visit_u64(&word, uint64_t{1} << 32);
        *bit = static_cast<int32_t>(static_cast<uint32_t>(word));
    }
}

LuaBoundClass g_entity_flag_rule_class;
LuaBoundClass g_idle_system_class;

namespace {

using namespace member_kinds;

// EntityFlagRule(): scripts make rules and configure their entity and bits.
void construct_rule(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) EntityFlagRule(); }
void rule_members(LuaClassBuilder& b) {
    add_entity_field(b, static_cast<int32_t>(offsetof(EntityFlagRule, entity)), "entity");
    b.field("set_bit", &EntityFlagRule::set_bit);
    b.field("test_bit", &EntityFlagRule::test_bit);
}
EntityFlagRule* rule_self(lua_State* L) { return lua_self<EntityFlagRule>(L, g_entity_flag_rule_class); }
EntityWorld* world_arg(lua_State* L, int arg, JobValueUse use) {
    return lua_world_arg(L, arg, use);
}
// rule:test(world) -> bool; rule:apply(world) -> whether it wrote.
int rule_test(lua_State* L) {
    const EntityFlagRule* r = rule_self(L);
    lua_pushboolean(L, r->test(nullptr, world_arg(L, 2, JobValueUse::kRead)));
    return 1;
}
int rule_apply(lua_State* L) {
    const EntityFlagRule* r = rule_self(L);
    lua_pushboolean(L, r->apply(nullptr, world_arg(L, 2, JobValueUse::kWrite)));
    return 1;
}
const LuaMethod kRuleMethods[] = {{"test", rule_test}, {"apply", rule_apply}};
LuaBoundClass* const kRulePrerequisites[] = {&g_entity_world_class};
const LuaClassSpec kRuleSpec{.name = "EntityFlagRule",
                             .bound = &g_entity_flag_rule_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 8,
                             .size_of = lua_size_of<EntityFlagRule>,
                             .construct = construct_rule,
                             .methods = kRuleMethods,
                             .members = rule_members,
                             .prerequisites = kRulePrerequisites};
LUA_REGISTER_CLASS(kRuleSpec);

// Zero bytes are the whole initial state, so no constructor runs, unlike for the rule above.
void construct_idle(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(IdleSystem));
}
void default_idle(uintptr_t, void* object) { std::memset(object, 0, sizeof(IdleSystem)); }
void idle_members(LuaClassBuilder& b) {
    add_bound_object_ref_field(b, offsetof(IdleSystem, keyed_object), "keyed_object");
    add_object_ref_or_nil_field<g_collision_world_class>(b, offsetof(IdleSystem, collision_world), "collision_world");
    add_object_ref_or_nil_field<g_component_table_class>(b, offsetof(IdleSystem, linked_object), "linked_object");
}
// update(self, context, now, queue): the arguments are checked; nothing changes.
int idle_update(lua_State* L) {
    lua_self<IdleSystem>(L, g_idle_system_class);
    lua_any_bound_arg(L, 2, false);
    lua_check_int64(L, 3);
    LuaBinding::to_native(L, &g_order_queue_class.descriptor, 4, nullptr);
    return 0;
}
const LuaMethod kIdleMethods[] = {{"update", idle_update}};
// Lists the classes that the members and update's queue argument refer to.
LuaBoundClass* const kIdlePrerequisites[] = {&g_collision_world_class, &g_component_table_class, &g_order_queue_class};
const LuaClassSpec kIdleSpec{.name = "IdleSystem",
                             .bound = &g_idle_system_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .size_of = lua_size_of<IdleSystem>,
                             .construct = construct_idle,
                             .init_default = default_idle,
                             .trivial = true,
                             .methods = kIdleMethods,
                             .members = idle_members,
                             .prerequisites = kIdlePrerequisites};
LUA_REGISTER_CLASS(kIdleSpec);

}  // namespace
