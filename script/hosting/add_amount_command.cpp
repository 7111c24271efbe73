// The world-command base class and the add-amount command.
#include "script/hosting/add_amount_command.h"

#include "game/state/visitor.h"
#include "script/binding/heap.h"
#include "script/binding/instance_identity.h"
#include "script/hosting/bound_records.h"
#include "script/hosting/component_table_script.h"
#include "script/hosting/entity_script.h"
#include "script/hosting/entity_world.h"

namespace {
// Implements a world command that changes one entity's number in the kAmountTableName table. The
// amount is kept only as a quantiser bucket: construct_add_amount encodes it, visit passes the
// bucket through a visitor, and both apply and the script's amount property decode it, so scripts
// see the same amount that is applied. Scripts build and apply the command through the class spec
// at the end, and destroy returns its block to the engine heap. The type number is shared by the
// whole class and stays 0 until set.
int32_t g_add_amount_type_number = 0;
}  // namespace

NameHandle* AddAmountCommand::type_name() const { return StringPool::instance().intern("add_amount_command"); }

void AddAmountCommand::visit(Visitor* visitor) {
    // The visited integer may come back negative or too large; either case becomes kNoEntity, so
    // the field never holds a value beyond it.
    const int32_t e = visitor->visit_ranged(entity, 129, nullptr);
    entity = e < 0 || e >= kNoEntity ? kNoEntity : static_cast<EntityIndex>(e);
    // The span of 10 over the step of 0.01 gives n = 1000 steps, so the bound handed on is 1001.
    const uint64_t n = static_cast<uint64_t>((kAmountQuantizer.max - kAmountQuantizer.min) / kAmountQuantizer.step);
    visit_u64_ranged(visitor, &bucket, n + 1);
}

void AddAmountCommand::apply(EntityWorld* world) {
    ComponentTable* table = world ? number_record_table(world->find_table(NameArg(kAmountTableName)), 4, nullptr) : nullptr;
    auto* value = table ? static_cast<float*>(table->element(entity)) : nullptr;
    if (!value) return;
    // The sum is clamped before it is stored: a value of 2 with an amount of -5 gives -3 and is
    // stored as 0.
    const float next = *value + amount();
    *value = next > kClampMax ? kClampMax : (next < 0.0f ? 0.0f : next);
}

int32_t AddAmountCommand::type_number() { return g_add_amount_type_number; }
void AddAmountCommand::set_type_number(int32_t n) { g_add_amount_type_number = n; }

void AddAmountCommand::destroy(AddAmountCommand* command) {
    // owner is read first because the object may not be touched once its destructor has run.
    void* block = command->owner;
    command->~AddAmountCommand();
    engine_heap().free(block);
}

LuaBoundClass g_world_command_class;
LuaBoundClass g_add_amount_command_class;

namespace {

const LuaClassSpec kCommandSpec{.name = "WorldCommand", .bound = &g_world_command_class,
                                .storage = kLuaStorageFrameworkRef, .alignment = 8};
LUA_REGISTER_CLASS(kCommandSpec);

// AddAmountCommand(entity, amount)
void construct_add_amount(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const EntityIndex e = lua_to_entity(L, first);
    // Both arguments are read before the object is built, so a Lua error from a bad number leaves
    // no command constructed in the storage.
    const float amount = static_cast<float>(luaL_checknumber(L, first + 1));
    auto* c = new (object) AddAmountCommand();
    c->entity = e;
    c->bucket = ValueQuantizer::bucket_of(amount, kAmountQuantizer);
}
int command_amount(lua_State* L) {
    auto* c = static_cast<AddAmountCommand*>(LuaBinding::to_native(L, &g_add_amount_command_class.descriptor, 1, nullptr));
    lua_pushnumber(L, c ? c->amount() : 0.0f);
    return 1;
}
int command_apply(lua_State* L) {
    auto* c = static_cast<AddAmountCommand*>(LuaBinding::to_native(L, &g_add_amount_command_class.descriptor, 1, nullptr));
    auto* world = lua_world_arg(L, 2, JobValueUse::kWrite);  // the command writes the amount table
    if (c) c->apply(world);
    return 0;
}
int push_entity_member(lua_State* L, const void* field) {
    // The cast is unchecked, so this may only be paired with EntityIndex members.
    lua_push_entity(L, *static_cast<const EntityIndex*>(field));
    return 1;
}
void command_members(LuaClassBuilder& b) {
    b.add_member("entity", &AddAmountCommand::entity, nullptr, push_entity_member);
}
constexpr LuaMethod kCommandMethods[] = {{"apply", command_apply}};
constexpr LuaProperty kCommandProperties[] = {{"amount", command_amount, nullptr}};
// ctor_arg_count must match the two arguments construct_add_amount reads, at first and first + 1.
const LuaClassSpec kAddAmountSpec{.name = "AddAmountCommand",
                                  .bound = &g_add_amount_command_class,
                                  .base = &g_world_command_class,
                                  .storage = kLuaStorageFrameworkRef,
                                  .alignment = 8,
                                  .size_of = lua_size_of<AddAmountCommand>,
                                  .bound_part_offset = lua_bound_part_offset<AddAmountCommand>(),
                                  .construct = construct_add_amount,
                                  .ctor_arg_count = 2,
                                  .identity = LuaTypeIdentity::kFromInstance,
                                  .read_identity = lua_instance_identity<AddAmountCommand>,
                                  .methods = kCommandMethods,
                                  .properties = kCommandProperties,
                                  .members = command_members};
LUA_REGISTER_CLASS(kAddAmountSpec);

}  // namespace
