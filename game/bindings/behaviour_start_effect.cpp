// The behaviour start effect and its script class.
#include "game/bindings/behaviour_start_effect.h"

#include <cstdio>
#include <cstring>

#include "game/state/visitor.h"
#include "script/binding/heap.h"
#include "script/binding/instance_identity.h"
#include "script/binding/value_classes.h"
#include "script/hosting/bound_records.h"
#include "script/hosting/component_table_script.h"
#include "script/hosting/entity_script.h"

namespace {
// Carries a request to start a behaviour on an entity, usable from scripts and through a
// serializing visitor. test looks up the entity's reference record and reads it; apply looks it up
// again, writes the name and the record, then starts the behaviour. use_alt_tables picks the same
// pair of tables for both. The behaviour is a counted reference that hold swaps, for reading and
// destruction alike.
int32_t g_start_effect_setting = 0;
constexpr const char* kStartEffectTypeName = "behaviour_start_effect";
}  // namespace

// The new behaviour is held before the old one is given back, so holding the same object again
// cannot drop its last reference in between. The destructor passes null to give up the current
// hold.
void BehaviourStartEffect::hold(FlaggedBehaviour* b) {
    FlaggedBehaviour::add_hold(b);
    FlaggedBehaviour* previous = behaviour;
    behaviour = b;
    FlaggedBehaviour::release_hold(previous);
}

// The record size and the descriptor given here are what entitle test and apply to cast an element
// to RegisteredPtr.
ComponentTable* behaviour_ref_table(const EntityWorld* world, const char* name) {
    return number_record_table(world->find_table(NameArg(name)), static_cast<int32_t>(sizeof(RegisteredPtr)),
                               &g_registered_ptr_class.descriptor);
}
// The 32 here must match the number of bytes that apply clears in a name record.
ComponentTable* behaviour_name_table(const EntityWorld* world, const char* name) {
    return number_record_table(world->find_table(NameArg(name)), 32, &g_fixed_name32_class.descriptor);
}

bool BehaviourStartEffect::test(int64_t now, EntityWorld* world) {
    if (!world || !behaviour) return false;
    ComponentTable* refs = behaviour_ref_table(world, use_alt_tables ? kAltRefTableName : kRefTableName);
    auto* ref = refs ? static_cast<RegisteredPtr*>(refs->element(entity)) : nullptr;
    if (!ref) return false;
    // ignore_expected lifts only the id comparison; flag_a blocks the start either way. With
    // expected_id 7 and a record id of 9, the test fails unless ignore_expected is set.
    if ((ref->id != expected_id && !ignore_expected) || ref->flag_a) return false;
    return behaviour->can_start(now, entity, world);
}

// The id and flag_a are not looked at again here, so a caller that depends on them has to run test
// first.
bool BehaviourStartEffect::apply(LuaStackRef a, EntityWorld* world, LuaStackRef b) {
    if (!world || !behaviour) return false;
    ComponentTable* refs = behaviour_ref_table(world, use_alt_tables ? kAltRefTableName : kRefTableName);
    ComponentTable* names = behaviour_name_table(world, use_alt_tables ? kAltAuxTableName : kAuxTableName);
    auto* ref = refs ? static_cast<RegisteredPtr*>(refs->element(entity)) : nullptr;
    if (!ref) return false;
    // The name is optional: without a name table or a record for the entity this block is skipped
    // and the behaviour still starts.
    if (auto* text = names ? static_cast<char*>(names->element(entity)) : nullptr) {
        NameHandle* name = behaviour->entity_name(entity);
        // At most 31 characters are copied into the cleared 32 bytes, so the last byte stays zero.
        // A name of 40 characters keeps its first 31, and a shorter name leaves nothing of a
        // longer one before it.
        const uint32_t length = name ? (name->length() < 31 ? name->length() : 31) : 0;
        std::memset(text, 0, 32);
        if (name) std::memcpy(text, name->c_str(), length);
        name_release(name);
    }
    // The record is written before the start, so the behaviour starts with the entity already
    // registered to it. If start returns false, the name and the record stay as written.
    registered_ptr_reset(ref, owner_id, behaviour, world);
    return behaviour->start(world, entity, a, b);
}

NameHandle* BehaviourStartEffect::describe() {
    NameHandle* text = behaviour ? behaviour->describe_text() : nullptr;
    char buffer[261];
    std::snprintf(buffer, sizeof buffer, "entity %d: %.*s", entity == kNoEntity ? -1 : static_cast<int>(entity),
                  text ? static_cast<int>(text->length()) : 0, text ? text->c_str() : "");
    name_release(text);
    return StringPool::instance().intern(buffer);
}

bool BehaviourStartEffect::serialize(Visitor* visitor, void* extra) {
    // Reading and writing go through the same calls, so their order and ranges are the data
    // format. Any index outside 0 to kNoEntity - 1 becomes kNoEntity.
    const int32_t e = visitor->visit_ranged(entity, 129, extra);
    entity = e < 0 || e >= kNoEntity ? kNoEntity : static_cast<EntityIndex>(e);
    visit_u64_ranged(visitor, &owner_id, ~0ull);
    visit_u64_ranged(visitor, &expected_id, ~0ull);
    use_alt_tables = visitor->visit_ranged(use_alt_tables ? 1 : 0, 2, extra) == 1;
    ignore_expected = visitor->visit_ranged(ignore_expected ? 1 : 0, 2, extra) == 1;
    if (visitor->writing()) {
        const int32_t type = behaviour ? behaviour->serial_type() : -1;
        // The type is shifted by one so that 0 can mean no behaviour: type 5 is written as 6 and
        // read back as 5.
        visitor->visit_ranged(type + 1, 1 << 16, extra);
        if (Visitor::Serializer s = type >= 0 ? visitor->serializer_for(type) : nullptr) s(visitor, behaviour);
        return true;
    }
    const int32_t type = visitor->visit_ranged(0, 1 << 16, extra) - 1;
    Visitor::Serializer s = type >= 0 ? visitor->serializer_for(type) : nullptr;
    // This return leaves the held behaviour alone, though the fields above have already been
    // replaced.
    if (type >= 0 && !s) return false;  // a type the visitor cannot make
    // A stored type of 0 ends up here with null, which drops a behaviour held before the read.
    hold(s ? static_cast<FlaggedBehaviour*>(s(visitor, nullptr)) : nullptr);
    return true;
}

NameHandle* BehaviourStartEffect::type_name() const { return StringPool::instance().intern(kStartEffectTypeName); }
int32_t BehaviourStartEffect::setting() { return g_start_effect_setting; }
void BehaviourStartEffect::set_setting(int32_t value) { g_start_effect_setting = value; }

// The storage goes back to engine_heap, so the effect must have been allocated there. The
// destructor has to run first, because it gives back the behaviour.
void BehaviourStartEffect::destroy(BehaviourStartEffect* effect) {
    effect->~BehaviourStartEffect();
    engine_heap().free(effect);
}

LuaBoundClass g_behaviour_start_effect_class;

namespace {

int push_entity_member(lua_State* L, const void* field) {
    lua_push_entity(L, *static_cast<const EntityIndex*>(field));
    return 1;
}
int push_behaviour_member(lua_State* L, const void* field) {
    // field is the address of the member, itself a pointer, so one dereference yields the
    // behaviour.
    LuaBinding::push_bound(*static_cast<FlaggedBehaviour* const*>(field), L, &g_flagged_behaviour_class.descriptor);
    return 1;
}
void effect_members(LuaClassBuilder& b) {
    b.add_member("entity_id", &BehaviourStartEffect::entity, nullptr, push_entity_member);
    b.add_value_field_readonly<g_int64_value_class>("owner_id", offsetof(BehaviourStartEffect, owner_id));
    b.add_value_field_readonly<g_int64_value_class>("expected_id", offsetof(BehaviourStartEffect, expected_id));
    b.field_readonly("use_alt_tables", &BehaviourStartEffect::use_alt_tables);
    b.field_readonly("ignore_expected", &BehaviourStartEffect::ignore_expected);
    b.add_member("behaviour", &BehaviourStartEffect::behaviour, nullptr, push_behaviour_member);
}
const LuaClassSpec kStartEffectSpec{.name = "BehaviourStartEffect",
                                    .bound = &g_behaviour_start_effect_class,
                                    .base = &g_entity_effect_class,
                                    .storage = kLuaStorageFrameworkRef,
                                    .alignment = 8,
                                    .bound_part_offset = lua_bound_part_offset<BehaviourStartEffect>(),
                                    .identity = LuaTypeIdentity::kFromInstance,
                                    .read_identity = lua_instance_identity<BehaviourStartEffect>,
                                    .members = effect_members};
LUA_REGISTER_CLASS(kStartEffectSpec);

}  // namespace
