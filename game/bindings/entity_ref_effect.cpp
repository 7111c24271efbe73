// The entity reference effect and its script class.
#include "game/bindings/entity_ref_effect.h"

#include <cstring>

#include "game/bindings/behaviour_start_effect.h"
#include "game/state/visitor.h"
#include "script/binding/instance_identity.h"
#include "script/binding/value_classes.h"
#include "script/hosting/entity_script.h"

namespace {
// Guards and clears one entity's registered reference through the component tables of the entity
// world. The test and the apply step find the element through the same lookup, which gives null
// without a world, a table or an element; both then return false. The test only reads, while
// applying releases the reference first and wipes the entity's name after it. Serializing passes
// the three fields through a visitor, and the script class exposes them to scripts.
RegisteredPtr* element_of(EntityWorld* world, EntityIndex e) {
    ComponentTable* t = world ? behaviour_ref_table(world, kRefTableName) : nullptr;
    return t ? static_cast<RegisteredPtr*>(t->element(e)) : nullptr;
}
}  // namespace

bool EntityRefEffect::test(int64_t, EntityWorld* world) {
    const RegisteredPtr* x = element_of(world, entity);
    return x && x->id == expected && x->flag_a == 0;
}

bool EntityRefEffect::apply(LuaStackRef, EntityWorld* world, LuaStackRef) {
    RegisteredPtr* x = element_of(world, entity);
    if (!x) return false;
    registered_ptr_release(x, world, flag_value);
    // The reference was found, so world is not null here. A missing name table or element is
    // skipped and the result is still true, as the reference has already been released.
    ComponentTable* names = behaviour_name_table(world, kAuxTableName);
    if (void* name = names ? names->element(entity) : nullptr) std::memset(name, 0, 32);
    return true;
}

bool EntityRefEffect::serialize(Visitor* visitor, void* extra) {
    const int32_t e = visitor->visit_ranged(entity, 129, extra);
    // A visited number outside the entity range becomes kNoEntity, -1 and 200 for example, so the
    // narrowing cast sees only 0 to kNoEntity - 1.
    entity = e < 0 || e >= kNoEntity ? kNoEntity : static_cast<EntityIndex>(e);
    visit_u64_ranged(visitor, &expected, ~0ull);
    // The flag travels as a number of range 2, and only 1 reads back as true.
    flag_value = visitor->visit_ranged(flag_value ? 1 : 0, 2, extra) == 1;
    return flag_value;
}

NameHandle* EntityRefEffect::type_name() const { return StringPool::instance().intern("entity_ref_effect"); }

LuaBoundClass g_entity_ref_effect_class;

namespace {
int push_entity_member(lua_State* L, const void* field) {
    lua_push_entity(L, *static_cast<const EntityIndex*>(field));
    return 1;
}
void members(LuaClassBuilder& b) {
    b.add_member("entity_id", &EntityRefEffect::entity, nullptr, push_entity_member);
    b.add_value_field_readonly<g_int64_value_class>("expected", offsetof(EntityRefEffect, expected));
    b.field_readonly("flag_value", &EntityRefEffect::flag_value);
}
const LuaClassSpec kRefEffectSpec{.name = "EntityRefEffect",
                                  .bound = &g_entity_ref_effect_class,
                                  .base = &g_entity_effect_class,
                                  .storage = kLuaStorageFrameworkRef,
                                  .alignment = 8,
                                  .bound_part_offset = lua_bound_part_offset<EntityRefEffect>(),
                                  .identity = LuaTypeIdentity::kFromInstance,
                                  .read_identity = lua_instance_identity<EntityRefEffect>,
                                  .members = members};
LUA_REGISTER_CLASS(kRefEffectSpec);
}  // namespace
