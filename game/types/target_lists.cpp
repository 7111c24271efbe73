// Target lists, cost rows and the side assignment.
#include "game/types/target_lists.h"

#include <cmath>
#include <cstring>

#include "game/state/jobs/job_record.h"
#include "game/types/gameplay_constants.h"
#include "game/types/services/assignment_solver.h"
#include "game/types/services/world_inputs.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/member_kinds.h"
#include "vector/value_pair.h"

const JobTypeDescriptor g_cost_row_job_type = make_job_type(cost_row_kernel, hash_name32("cost_row_kernel"));
const JobTypeDescriptor g_side_assignment_job_type =
    make_job_type(side_assignment_kernel, hash_name32("side_assignment_kernel"));
namespace {
// Statics in one source file are initialised in order of definition, so the job types these
// objects register must stay defined above them.
const JobTypeRegistration s_cost_row_job(g_cost_row_job_type);
const JobTypeRegistration s_side_assignment_job(g_side_assignment_job_type);
// The interface words of the two list records: the address of their class.
const void* const kAssignmentListInterface = &g_assignment_list_class;
const void* const kTargetSampleListInterface = &g_target_sample_list_class;
}  // namespace

LuaBoundClass g_side_assignment_class;
LuaBoundClass g_assignment_entry_class;
LuaBoundClass g_assignment_list_class;
LuaBoundClass g_cost_row_class;
LuaBoundClass g_target_sample_list_class;
LuaBoundClass g_side_byte_class;

using namespace target_list_constants;
using gameplay_constants::kUnit;

// The entries are not written; count 0 marks them as holding nothing yet, so readers have to go by
// size().
void AssignmentList::init(AssignmentList* l) {
    l->interface = kAssignmentListInterface;
    l->count = 0;
    l->capacity = kCapacity;
    l->word = 0;
}
// The entries lie inside the record, so there is no memory to free.
void AssignmentList::destruct(AssignmentList* l) {
    l->interface = nullptr;
    l->count = 0;
}
bool AssignmentList::append(uint8_t entity, int32_t value) {
    // Tests the raw count, since size() would turn a negative count into 0 and hide it. With count
    // 9 the entry goes to entries[9] and count becomes 10; the next call returns false and changes
    // nothing.
    if (count < 0 || count >= kCapacity) return false;
    entries[count++] = SideAssignment{entity, {}, value};
    return true;
}

void TargetSampleList::init(TargetSampleList* l) {
    // Clears from word to the end of the record, 264 - 16 = 248 bytes, which covers all ten
    // samples. The header fields in front of word are set one by one below.
    std::memset(&l->word, 0, sizeof *l - offsetof(TargetSampleList, word));
    l->count = 0;
    l->capacity = kCapacity;
    l->interface = kTargetSampleListInterface;
}
void TargetSampleList::destruct(TargetSampleList* l) {
    l->interface = nullptr;
    l->count = 0;
}

// Builds the cost row of one actor: one entry for each target of its side, in target order. That
// order is a contract with assign_side, which takes entry k as the cost of target k.
void cost_row_kernel(float, EntityContext* ctx, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(EntityList));
    kernel_check_size(in[1], 16);
    kernel_check_size(in[2], 8);
    kernel_check_size(in[3], 1);
    check_table(in[4]);
    check_side_pair<TargetSampleList>(in[5]);
    kernel_check_size(out[0], sizeof(AssignmentList));
    auto* row = out[0].as<AssignmentList>();
    if (!row) return;
    // Set up before the inputs are looked at, so each early return below leaves a valid, empty
    // row.
    AssignmentList::init(row);
    const uint8_t actor = ctx ? ctx->entity() : kNoEntity;
    const auto* pair = in[5].as<const SidePair<TargetSampleList>>();
    const uint8_t side = in[3].data ? *in[3].as<const uint8_t>() : 0;
    // A side other than 1 or 2 has no targets: the row stays empty.
    const TargetSampleList* targets = pair ? pair->side(side) : nullptr;
    const auto* list = in[0].as<const EntityList>();
    if (!targets || !list) return;
    bool listed = false;
    // An actor missing from the entity list gets no costs, even when its side has targets.
    for (int32_t i = 0; i < list->size() && !listed; ++i) listed = list->entities[i] == actor;
    if (!listed) return;
    // A missing table element counts as threshold mode off.
    const auto* mode_byte = static_cast<const uint8_t*>(table_element(in[4], actor));
    const bool threshold = mode_byte && *mode_byte;
    if (targets->size() == 0) return;
    float p[2] = {0, 0};
    // Only the first two floats of the 16-byte position are used; without a position, distances
    // are measured from (0, 0).
    if (in[1].data) std::memcpy(p, in[1].data, sizeof p);
    for (int32_t j = 0; j < targets->size(); ++j) {
        const TargetSample& t = targets->samples[j];
        const float dx = t.anchor.x - p[0], dy = t.anchor.y - p[1];
        float d = std::sqrt(dx * dx + dy * dy);
        // Keeps the distance between kUnit and 100. fmin returns its other operand when one is
        // NaN, so a NaN distance becomes 100 and does not spread into the cost.
        d = std::fmax(std::fmin(d, kCostDistanceMax), kUnit);
        float a = kCostTermA, b = kCostTermB;
        if (threshold) {
            // With a clamped distance of 12 and radius 5, the cost is 24 + 0.5 + 0.25 = 24.75;
            // with radius 20 it is 0, and with threshold mode off it is 12.75. The test uses the
            // clamped distance, so a radius no larger than kUnit never gives the zero cost.
            if (d >= t.radius) d = 2.0f * d;
            else d = a = b = 0.0f;
        }
        // Float addition depends on grouping, so reordering these terms can change the low bits of
        // the cost.
        const float cost = (b + d) + a;
        int32_t bits;
        std::memcpy(&bits, &cost, 4);
        // The entry carries the float's bit pattern, not a rounded number: 24.75 is stored as
        // 0x41C60000. The entity stays kNoEntity because the entry's position names the target.
        // The append cannot fail, since size() is at most 10 and the row began empty.
        row->append(kNoEntity, bits);
    }
}

namespace {

// Solves one side as a matrix with entities as rows and targets as columns, then turns the chosen
// columns back into entity and target pairs. row_entity remembers which entity each matrix row
// stands for.
void assign_side(const TargetSampleList* targets, const EntityList* entities, const ComponentTable* rows,
                 AssignmentList* out) {
    uint8_t row_entity[kMaxRows];
    // Rows that no entity takes keep the marker, and the last loop skips them.
    std::memset(row_entity, kNoEntity, sizeof row_entity);
    const int32_t n = targets ? targets->size() : 0;
    alignas(AssignmentSolver::Matrix) unsigned char memory[sizeof(AssignmentSolver::Matrix)];
    AssignmentSolver::Matrix* m = AssignmentSolver::init(memory, sizeof memory, kMaxRows, n);
    int32_t r = 0;
    // At most ten entities take rows; one without a cost row is left out.
    for (int32_t i = 0; entities && i < entities->size() && r < kMaxRows; ++i) {
        const uint8_t e = entities->entities[i];
        const auto* cost = static_cast<const AssignmentList*>(rows ? rows->element(e) : nullptr);
        // Skipping does not use up a matrix row, so r can fall behind i. For entities 4, 9, 6 with
        // no cost row for 9, row 0 is 4 and row 1 is 6.
        if (!cost) continue;
        int32_t* cells = m->row(r);
        // Copies the cost bits unchanged; although the field is called assigned_slot, in a cost
        // row it holds a float's bits.
        for (int32_t k = 0; k < n; ++k) cells[k] = cost->entries[k].assigned_slot;
        row_entity[r++] = e;
    }
    int32_t results[kMaxRows];
    // A row for which the solver writes no result stays at -1 and counts as unassigned.
    for (int32_t& v : results) v = -1;
    AssignmentSolver::set_limit(m, kAssignmentLimit);
    AssignmentSolver::solve(m, results);
    // The result is a column, that is, the target's index in the side's list. If row 1 stands for
    // entity 6 and results[1] is 3, the entry is (6, 3). At most ten rows exist, so the output
    // list cannot overflow.
    for (int32_t k = 0; k < kMaxRows; ++k)
        if (row_entity[k] != kNoEntity && results[k] >= 0) out->append(row_entity[k], results[k]);
}

}  // namespace

// Handles the two sides separately: each has its own entities, targets and output list, while both
// read their costs from the same table, indexed by entity.
void side_assignment_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    check_side_pair<EntityList>(in[0]);
    check_side_pair<TargetSampleList>(in[1]);
    check_table(in[2]);
    using Out = SidePair<AssignmentList>;
    // The 8-byte header is padded to 16 so that the first list is 16-byte aligned: 16 + 2 * 112 =
    // 240 bytes.
    kernel_check_size(out[0], static_cast<int32_t>(align_up(8, 16) + 2 * sizeof(AssignmentList)));
    auto* result = out[0].as<Out>();
    if (!result) return;
    result->alignment = 16;
    result->stride = static_cast<int32_t>(sizeof(AssignmentList));
    AssignmentList::init(&result->elements[0]);
    AssignmentList::init(&result->elements[1]);
    const auto* entities = in[0].as<const SidePair<EntityList>>();
    const auto* targets = in[1].as<const SidePair<TargetSampleList>>();
    const auto* rows = in[2].as<const ComponentTable>();
    // Elements of another size cannot be read as cost rows. Dropping the table makes assign_side
    // skip every entity, so both lists end up empty.
    if (rows && rows->stride != static_cast<int32_t>(sizeof(AssignmentList))) rows = nullptr;
    // Sides are numbered from 1, but the output elements from 0: side 1 fills elements[0] and side
    // 2 fills elements[1].
    for (int32_t side = 1; side <= 2; ++side) {
        result->elements[side - 1].count = 0;
        assign_side(targets ? targets->side(side) : nullptr, entities ? entities->side(side) : nullptr, rows,
                    &result->elements[side - 1]);
    }
}

// ---------------------------------------------------------------------------------------------
namespace {

using namespace member_kinds;

// Shared by both entry classes, so scripts see nil and never the marker value 128.
int push_entity_or_nil(lua_State* L, const void* field) {
    const uint8_t e = *static_cast<const uint8_t*>(field);
    if (e == kNoEntity) lua_pushnil(L);
    else lua_pushinteger(L, e);
    return 1;
}
void side_assignment_members(LuaClassBuilder& b) {
    b.add_member("assigned_entity", &SideAssignment::assigned_entity, nullptr, push_entity_or_nil);
    b.field_readonly("assigned_slot", &SideAssignment::assigned_slot);
}
const LuaClassSpec kSideAssignmentSpec = lua_value_class<SideAssignment>(
    {.name = "SideAssignment",
     .bound = &g_side_assignment_class,
     .alignment = 4,
     .members = side_assignment_members});
LUA_REGISTER_CLASS(kSideAssignmentSpec);

// An entry of an assignment list or cost row: the entity (nil for none), the value as an integer
// and, for cost rows, as the float cost it holds.
int push_value_as_cost(lua_State* L, const void* field) {
    // Reverses the memcpy in cost_row_kernel. The result means something only for cost rows; a
    // target index such as 3 would read as a tiny number close to zero.
    float f;
    std::memcpy(&f, field, 4);
    lua_pushnumber(L, f);
    return 1;
}
void entry_members(LuaClassBuilder& b) {
    b.add_member("entity", &SideAssignment::assigned_entity, nullptr, push_entity_or_nil);
    b.field_readonly("value", &SideAssignment::assigned_slot);
    b.add_member("cost", &SideAssignment::assigned_slot, nullptr, push_value_as_cost);
}
// A second script class over the same 8-byte struct as SideAssignment. It shows the 32-bit word
// twice, as the integer value and as the float cost.
const LuaClassSpec kEntrySpec = lua_value_class<SideAssignment>(
    {.name = "AssignmentEntry",
     .bound = &g_assignment_entry_class,
     .alignment = 4,
     .members = entry_members});
LUA_REGISTER_CLASS(kEntrySpec);

// entries(): iterator, list, 0. The iterator (list, i) gives i + 1 and entry i while i < count.
template <class List, LuaBoundClass& ListClass, LuaBoundClass& EntryClass>
int entries_next(lua_State* L) {
    const auto* l = static_cast<const List*>(LuaBinding::to_native(L, &ListClass.descriptor, 1, nullptr));
    const lua_Integer i = luaL_checkinteger(L, 2);
    // The index comes from the script, so it is checked on each call. size() never exceeds the
    // capacity, which keeps the access inside the array even if count is wrong. For a list of two,
    // indexes 0 and 1 give entries, and 2 gives the nil that ends a Lua for loop.
    if (i < 0 || i >= l->size()) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    // The record size picks the array: 112 bytes means entries, anything else samples. The branch
    // not taken is not instantiated, so each list type needs only its own array. A new list type
    // that also measures 112 bytes would take the first branch.
    if constexpr (sizeof(*l) == sizeof(AssignmentList))
        EntryClass.descriptor.push(L, &EntryClass.descriptor, &l->entries[i]);
    else
        EntryClass.descriptor.push(L, &EntryClass.descriptor, &l->samples[i]);
    return 2;
}
template <class List, LuaBoundClass& ListClass, LuaBoundClass& EntryClass>
int entries_method(lua_State* L) {
    LuaBinding::to_native(L, &ListClass.descriptor, 1, nullptr);
    // The extra parentheses keep the commas of the template arguments from splitting the macro's
    // argument.
    lua_pushcfunction(L, (entries_next<List, ListClass, EntryClass>));
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 0);
    return 3;
}

// Also constructs cost rows, whose interface word therefore names the AssignmentList class too.
void construct_assignment_list(lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) {
    AssignmentList::init(static_cast<AssignmentList*>(o));
}
void default_assignment_list(uintptr_t, void* o) { AssignmentList::init(static_cast<AssignmentList*>(o)); }
const LuaMethod kAssignmentListMethods[] = {
    {"entries", entries_method<AssignmentList, g_assignment_list_class, g_assignment_entry_class>}};
LuaBoundClass* const kListPrerequisites[] = {&g_assignment_entry_class, &g_side_assignment_class};
const LuaClassSpec kAssignmentListSpec{
    .name = "AssignmentList",
    .bound = &g_assignment_list_class,
    .storage = kLuaStorageObject,
    .alignment = 16,
    .size_of = lua_size_of<AssignmentList>,
    .construct = construct_assignment_list,
    .destruct = [](LuaClassDescriptor*, void* o) { AssignmentList::destruct(static_cast<AssignmentList*>(o)); },
    .init_default = default_assignment_list,
    .methods = kAssignmentListMethods,
    .prerequisites = kListPrerequisites,
    .size_method = true};
LUA_REGISTER_CLASS(kAssignmentListSpec);

// The same record as AssignmentList, but entries is bound to the CostRow class, so the list
// argument is resolved against that descriptor.
const LuaMethod kCostRowMethods[] = {
    {"entries", entries_method<AssignmentList, g_cost_row_class, g_assignment_entry_class>}};
const LuaClassSpec kCostRowSpec{
    .name = "CostRow",
    .bound = &g_cost_row_class,
    .storage = kLuaStorageObject,
    .alignment = 16,
    .size_of = lua_size_of<AssignmentList>,
    .construct = construct_assignment_list,
    .destruct = [](LuaClassDescriptor*, void* o) { AssignmentList::destruct(static_cast<AssignmentList*>(o)); },
    .init_default = default_assignment_list,
    .methods = kCostRowMethods,
    .prerequisites = kListPrerequisites,
    .size_method = true};
LUA_REGISTER_CLASS(kCostRowSpec);

const LuaMethod kTargetListMethods[] = {
    {"entries", entries_method<TargetSampleList, g_target_sample_list_class, g_target_sample_class>}};
LuaBoundClass* const kTargetListPrerequisites[] = {&g_target_sample_class};
// Needs only 8-byte alignment, as the struct has no alignas(16) like AssignmentList. Construction
// and default setup both clear the samples through init.
const LuaClassSpec kTargetListSpec{
    .name = "TargetSampleList",
    .bound = &g_target_sample_list_class,
    .storage = kLuaStorageObject,
    .alignment = 8,
    .size_of = lua_size_of<TargetSampleList>,
    .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t,
                    int) { TargetSampleList::init(static_cast<TargetSampleList*>(o)); },
    .destruct = [](LuaClassDescriptor*, void* o) { TargetSampleList::destruct(static_cast<TargetSampleList*>(o)); },
    .init_default = [](uintptr_t, void* o) { TargetSampleList::init(static_cast<TargetSampleList*>(o)); },
    .methods = kTargetListMethods,
    .prerequisites = kTargetListPrerequisites,
    .size_method = true};
LUA_REGISTER_CLASS(kTargetListSpec);

// Starts at 0, which is neither side, so cost_row_kernel finds no targets for it until it becomes
// 1 or 2. The size of 1 is what that kernel checks for its side input.
const LuaClassSpec kSideByteSpec{.name = "SideByte",
                                 .bound = &g_side_byte_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 1,
                                 .size_of = [] { return int32_t{1}; },
                                 .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t,
                                                 int) { *static_cast<uint8_t*>(o) = 0; },
                                 .size_method = true};
LUA_REGISTER_CLASS(kSideByteSpec);

}  // namespace

// The side pairs of the lists (PairClass[T] in scripts), as the kernels hand them over.
VALUE_PAIR_CLASS(g_cost_row_class, g_cost_row_pair_class);
// Both kernels take their targets as such a pair: input 5 of cost_row_kernel and input 1 of
// side_assignment_kernel.
VALUE_PAIR_CLASS(g_target_sample_list_class, g_target_sample_list_pair_class);
