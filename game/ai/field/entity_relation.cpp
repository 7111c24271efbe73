// The relation, context-flag and latch kernels.
#include "game/ai/field/entity_relation.h"

#include <cmath>
#include <cstring>

#include "game/ai/field/field_kernels.h"
#include "game/ai/match_ai/match_ai.h"
#include "game/state/jobs/job_record.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/lua_class.h"

// Three kernels walk an entity list and write a record per listed entity into an output table that
// starts as a copy of its previous value, so entities that are not listed or have no source
// element keep their old record. One measures distance and direction to a reference, one builds
// flags from the match context, and one copies two components unchanged. The rest exposes the
// relation and flag records to scripts and registers a base class with a derived one. The derived
// class can be begun only after the base has its class table.
#define CONTEXT_FLAG_TEXT(name) #name,
// A name's position is its bit number, and the same strings serve as context keys and script field
// names. Reordering or renaming an entry in the list therefore changes all three uses.
const char* const ContextFlags::kNames[kNamedFlags] = {CONTEXT_FLAG_NAMES(CONTEXT_FLAG_TEXT)};
#undef CONTEXT_FLAG_TEXT

namespace {

// A required table whose size must be the one its header gives, and at least `stride` bytes an
// element.
ComponentTable* table_of(const ComponentRef& ref, int32_t stride) {
    // Runs first because it ends the program on a missing table, so the stride can then be read
    // and callers never get null.
    field_kernels::check_table(ref);
    auto* t = ref.as<ComponentTable>();
    if (t->stride < stride) fatal_error("entity relation: a table's stride is too small");
    return t;
}

// The output table, after the copy of its previous value; both must have the size its header gives.
ComponentTable* output_table(const ComponentRef& previous, const ComponentRef& output, int32_t stride) {
    // The previous value is required as well, since it supplies the header and the records of
    // entities this run does not touch. The copy must come before table_of, which checks the
    // header now in the output.
    if (!output.data || !previous.data) fatal_error("entity relation: the output or its previous value is missing");
    kernel_copy_output(previous, output);
    ComponentTable* t = table_of(output, stride);
    if (previous.size32() != output.size32()) fatal_error("entity relation: the output table's size differs from its previous value's");
    return t;
}

// Gives 0 and a null list when the component is absent, so a caller's loop does not run and the
// null list is not read.
int32_t list_of(const ComponentRef& ref, const EntityList** list) {
    kernel_check_size(ref, sizeof(EntityList));
    *list = ref.as<const EntityList>();
    return *list ? (*list)->size() : 0;
}

}  // namespace

// Only adds bits, so the caller must pass cleared flags to be rid of old ones. Bits 0 and 1 are
// not touched here. For example, group 7 in a context whose group_id is 7, with only
// context_switch_3 on, gives bits 2 and 6, that is 4 + 64 = 68.
void ContextFlags::build(ContextFlags& flags, int32_t group, const MatchContext* context) {
    double number = 0;
    // The number is truncated, so 7.9 counts as group 7 and 0.5 as 0. A result of 0 means no
    // context group, and then neither bit 2 nor bit 3 is set.
    const int32_t n = context_number(context, field_keys::kGroupId, &number) ? static_cast<int32_t>(number) : 0;
    if (n != 0 && group == n) flags.words[0] |= uint64_t{1} << 2;
    if (n != 0 && group != n) flags.words[0] |= uint64_t{1} << 3;
    // From kFirstSwitch on, each flag's name is itself the context key that is looked up.
    for (int32_t bit = kFirstSwitch; bit < kNamedFlags; ++bit)
        if (context_flag(context, kNames[bit])) flags.words[0] |= uint64_t{1} << bit;
}

void entity_relation_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    const EntityList* list = nullptr;
    const int32_t n = list_of(in[0], &list);
    kernel_check_size(in[1], sizeof(RelationReference));
    // Eight bytes cover the two floats read from each position.
    ComponentTable* positions = table_of(in[2], 8);
    ComponentTable* relations = output_table(in[3], out[0], sizeof(EntityRelation));
    const auto* reference = in[1].as<const RelationReference>();
    // Without a reference the output stays the copy of the previous table.
    if (!reference) return;
    const float rx = reference->position[0], ry = reference->position[1];
    for (int32_t i = 0; i < n; ++i) {
        const EntityIndex e = list->entities[i];
        auto* o = static_cast<EntityRelation*>(relations->element(e));
        const auto* p = static_cast<const float*>(positions->element(e));
        // An entity lacking an element in either table is passed over and its earlier relation is
        // kept.
        if (!o || !p) continue;
        EntityRelation r{};
        // The reference entity itself keeps distance 0 and a zero direction, whatever its element
        // in the position table says.
        r.is_reference = e == reference->entity;
        if (!r.is_reference) {
            // Differences run from the entity to the reference: with the reference at (3, 4) and
            // the entity at (0, 0), d is 5 and the direction is (0.6, 0.8) times kUnitFactor.
            const float dx = rx - p[0], dy = ry - p[1];
            const float d = std::sqrt(dx * dx + dy * dy);
            r.distance = d;
            // A zero distance would divide by zero, and a NaN would spread into the direction. In
            // both cases the direction stays zero while the distance is stored as computed.
            if (!(d == 0.0f) && !std::isnan(d)) {
                const float k = kUnitFactor / d;
                r.direction[0] = k * dx;
                r.direction[1] = k * dy;
            }
        }
        // Copies the record's 16 bytes, reserved ones included; they are zero because r starts
        // cleared. A wider element keeps its remaining bytes.
        std::memcpy(o, &r, sizeof r);
    }
}

void context_flags_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    const EntityList* list = nullptr;
    const int32_t n = list_of(in[0], &list);
    // Unlike the other two kernels, this one does not accept an absent list as an empty one.
    if (!list) fatal_error("entity relation: the entity list is missing");
    kernel_check_size(in[1], 448);
    kernel_check_size(in[2], kMatchContextSize);
    // Called for its checks alone: the table must be present and match its header, and a minimum
    // stride of 0 accepts elements of any non-negative size.
    table_of(in[3], 0);
    ComponentTable* groups = table_of(in[4], 4);
    ComponentTable* flags = output_table(in[5], out[0], sizeof(ContextFlags));
    const auto* context = in[2].as<const MatchContext>();
    for (int32_t i = 0; i < n; ++i) {
        const EntityIndex e = list->entities[i];
        auto* o = flags->element(e);
        const void* g = groups->element(e);
        if (!o || !g) continue;
        // Starting from zero drops the flags of the previous run, so a switch that has gone off
        // clears its bit. Bits 0 and 1 are therefore written as 0 too.
        ContextFlags f{};
        int32_t group = 0;
        std::memcpy(&group, g, sizeof group);
        ContextFlags::build(f, group, context);
        std::memcpy(o, &f, sizeof f);
    }
}

// Both sources and both outputs are checked before the first element is copied. The two components
// are latched independently: an entity present only in table B still gets its B value, while its A
// copy stays as it was.
void latch_pair_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    const EntityList* list = nullptr;
    const int32_t n = list_of(in[0], &list);
    ComponentTable* source_a = table_of(in[1], 16);
    ComponentTable* source_b = table_of(in[2], 8);
    ComponentTable* copy_a = output_table(in[3], out[0], 16);
    ComponentTable* copy_b = output_table(in[4], out[1], 8);
    for (int32_t i = 0; i < n; ++i) {
        const EntityIndex e = list->entities[i];
        void* o = copy_a->element(e);
        const void* s = source_a->element(e);
        // The 16 bytes match the stride required of both A tables above, so the copy stays within
        // one element on each side.
        if (o && s) std::memcpy(o, s, 16);
    }
    for (int32_t i = 0; i < n; ++i) {
        const EntityIndex e = list->entities[i];
        void* o = copy_b->element(e);
        const void* s = source_b->element(e);
        if (o && s) std::memcpy(o, s, 8);
    }
}

// As with the pairs below, the descriptor is defined before the registration that takes it, which
// fixes their initialisation order.
const JobTypeDescriptor g_entity_relation_job_type =
    make_job_type(entity_relation_kernel, hash_name32("entity_relation_kernel"));
static const JobTypeRegistration s_entity_relation_job(g_entity_relation_job_type);
const JobTypeDescriptor g_context_flags_job_type =
    make_job_type(context_flags_kernel, hash_name32("context_flags_kernel"));
static const JobTypeRegistration s_context_flags_job(g_context_flags_job_type);
const JobTypeDescriptor g_latch_pair_job_type = make_job_type(latch_pair_kernel, hash_name32("latch_pair_kernel"));
static const JobTypeRegistration s_latch_pair_job(g_latch_pair_job_type);

// The relation record as a script class: read-only members.
LuaBoundClass g_entity_relation_class;
// The flag set as a script class: `to_table`, and `fill_flag_numbers` on any table.
LuaBoundClass g_context_flags_class;

namespace {

// Offsets come from the struct itself, so moving a member keeps the script fields right. The
// reserved bytes are not exposed.
void relation_members(LuaClassBuilder& b) {
    b.add_bool_field_readonly("is_reference", offsetof(EntityRelation, is_reference));
    b.field_readonly("distance", &EntityRelation::distance);
    b.add_vec2_field_readonly("direction", offsetof(EntityRelation, direction));
}
void relation_default(uintptr_t, void* object) { std::memset(object, 0, sizeof(EntityRelation)); }
// Arguments passed by the script are ignored: a new object is a zeroed record, with is_reference
// false.
void relation_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { relation_default(0, object); }
const LuaClassSpec kEntityRelationSpec{.name = "EntityRelation",
                                       .bound = &g_entity_relation_class,
                                       .alignment = 4,
                                       .size_of = lua_size_of<EntityRelation>,
                                       .construct = relation_construct,
                                       .init_default = relation_default,
                                       .value_size = sizeof(EntityRelation),
                                       .members = relation_members};
LUA_REGISTER_CLASS(kEntityRelationSpec);

// flags:to_table(): the ten named bits of the first word, each a boolean under its name.
int flags_to_table(lua_State* L) {
    const auto* flags = static_cast<const ContextFlags*>(LuaBinding::to_native(L, &g_context_flags_class.descriptor, 1, nullptr));
    // The ten named bits lie in the low half of the first word, so 32 bits are enough.
    const auto low = static_cast<uint32_t>(flags->words[0]);
    lua_createtable(L, 0, ContextFlags::kNamedFlags);
    for (int32_t n = 0; n < ContextFlags::kNamedFlags; ++n) {
        // A clear bit is stored as false and not left out, so the table has ten entries. With a
        // first word of 68, in_context_group and context_switch_3 are true and the other eight
        // false.
        lua_pushboolean(L, (low >> n) & 1u);
        lua_setfield(L, -2, ContextFlags::kNames[n]);
    }
    return 1;
}
// ContextFlags.fill_flag_numbers(t): stores 1 to 10 under the names in bit order.
int flags_fill_numbers(lua_State* L) {
    // Raises a script error for a non-table. The table is filled in place, so nothing is returned.
    luaL_checktype(L, 1, LUA_TTABLE);
    ContextFlags::fill_flag_numbers(L, 1);
    return 0;
}
// ContextFlags.fill_no_numbers(t): the same entry point for tables that carry no flag numbers.
int flags_fill_none(lua_State* L) {
    // Applies the same argument check but leaves the table unchanged.
    luaL_checktype(L, 1, LUA_TTABLE);
    return 0;
}
// Clears all four words, so a flag set made by a script starts with no flag set.
void flags_default(uintptr_t, void* object) { std::memset(object, 0, sizeof(ContextFlags)); }
void flags_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { flags_default(0, object); }
const LuaMethod kFlagsMethods[] = {{"to_table", flags_to_table},
                                   {"fill_flag_numbers", flags_fill_numbers},
                                   {"fill_no_numbers", flags_fill_none}};
const LuaClassSpec kContextFlagsSpec{.name = "ContextFlags",
                                     .bound = &g_context_flags_class,
                                     .alignment = 8,
                                     .size_of = lua_size_of<ContextFlags>,
                                     .construct = flags_construct,
                                     .init_default = flags_default,
                                     .value_size = sizeof(ContextFlags),
                                     .methods = kFlagsMethods};
LUA_REGISTER_CLASS(kContextFlagsSpec);

// The base of AuxDerivedClass: an object class whose members its registrant adds.
const LuaClassSpec kAuxBaseSpec{.name = "AuxBaseClass", .bound = &g_aux_base_class, .alignment = 8};
LUA_REGISTER_CLASS(kAuxBaseSpec);

}  // namespace

LuaBoundClass g_aux_base_class;
LuaBoundClass g_aux_derived_class;

void ContextFlags::fill_flag_numbers(lua_State* L, int index) {
    // A relative index must be made absolute first: once the number is pushed, -1 would name that
    // number and not the table.
    const int table = lua_absindex_compat(L, index);
    for (int32_t n = 0; n < kNamedFlags; ++n) {
        // Numbers start at 1 while bits start at 0, so in_context_group, bit 2, is stored as 3.
        // Subtract 1 before passing such a number to ContextFlags::test.
        lua_pushinteger(L, n + 1);
        lua_setfield(L, table, kNames[n]);
    }
}

LuaClassBuilder AuxDerivedClass::begin_registration(lua_State* L) {
    LuaClassDescriptor* base = &g_aux_base_class.descriptor;
    LuaClassDescriptor* d = &g_aux_derived_class.descriptor;
    // The namespace table must be on top on entry. Its position is kept as an absolute index
    // because the pushes below would shift a relative one.
    const int ns = lua_gettop(L);
    LuaBinding::push_class_table(L, base);
    if (!lua_istable(L, -1)) fatal_error("entity relation: the base class is not registered");  // the base registration must have run
    d->alignment = 8;
    lua_pushlightuserdata(L, d);
    LuaBinding::begin_class(L, kName, 1);
    d->storage_kind = kLuaStorageObject;
    d->to_native = default_to_native;
    d->push = default_push;
    LuaBinding::finish_class_table(L);
    lua_pushstring(L, kName);
    // With the name just pushed, -2 is the class table. The copy is consumed by the raw store into
    // the namespace, and the original stays on top for the caller to pop.
    lua_pushvalue(L, -2);
    lua_rawset(L, ns);
    // The builder is given the base descriptor as well, as the derived class starts from the
    // base's members.
    return LuaClassBuilder(L, d, base);
}
