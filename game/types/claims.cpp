// Claims, claim sets and their resolution; the FixedNameTag class.
#include "game/types/claims.h"

#include <cstring>
#include <mutex>

#include "game/state/jobs/job_record.h"
#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"
#include "game/types/subject.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/member_kinds.h"
#include "startup/name_constants.h"

// Defined ahead of the registration object below, because objects in one file are initialised in
// the order of their definitions.
const JobTypeDescriptor g_resolve_claims_job_type =
    make_job_type(resolve_claims_kernel, hash_name32("resolve_claims_kernel"));
namespace {
const JobTypeRegistration s_resolve_claims_job(g_resolve_claims_job_type);
}  // namespace

LuaBoundClass g_claim_class;
LuaBoundClass g_claim_kind_enum;
LuaBoundClass g_fixed_name_tag_class;
LuaBoundClass g_claim_set_class;

using namespace claim_constants;

// Zeroes the claim, then sets the fields whose neutral value is not zero. The time of -1 sorts
// ahead of any real tick from 0 up.
void Claim::init_default(Claim* c) {
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    c->priority = 10;
    c->time = -1;
    c->order_key = -1;
    c->entity = kNoEntity;
}

void ClaimSet::init(ClaimSet* s) {
    for (Claim* c : {&s->first, &s->second, &s->third}) {
        // init_default would clear rank_by_time, so it is saved and put back; a reset of the set
        // changes every other field of its claims.
        const uint8_t kept = c->rank_by_time;
        Claim::init_default(c);
        c->rank_by_time = kept;
    }
}

// Interned and pinned when the module starts: the pinned flag keeps releases from ever freeing it,
// so holders share it without counting references.
const PinnedName kFixedClaimTag{NameLiteral(kClaimTagName)};
void FixedNameTag::fixed_name(NameHandle** out) { *out = kFixedClaimTag.get(); }

// Sort order for resolve_claims_run, where a negative result puts a first. The sorted elements are
// themselves Claim pointers, hence the double indirection. The position matters beyond display: a
// claim can only suppress those sorted after it.
int Claim::compare_priority(const void* pa, const void* pb, void* user) {
    const Claim* a = *static_cast<const Claim* const*>(pa);
    const Claim* b = *static_cast<const Claim* const*>(pb);
    const auto* ctx = static_cast<const ClaimSortContext*>(user);
    // With the gate open, the preferred entity's claims go ahead of all others, and among its own
    // a cover claim leads, unlike the usual order of kinds. If neither claim is the preferred
    // entity's, the usual order applies.
    if (ctx && ctx->gate) {
        const bool pa_pref = a->entity == ctx->preferred;
        const bool pb_pref = b->entity == ctx->preferred;
        if (pa_pref) {
            if (!pb_pref) return -1;
            return a->kind == kClaimCover ? -1 : 1;
        }
        if (pb_pref) return 1;
    }
    // Occupy leads the other kinds, and hold leads cover unless the cover claim has rank_by_time,
    // when the earlier time wins and a tie goes to hold. Such a cover at time 90 precedes a hold
    // at 100; at 100 it follows it.
    if (a->kind != b->kind) {
        if (a->kind == kClaimOccupy) return -1;
        if (b->kind == kClaimOccupy) return 1;
        if (a->kind == kClaimHold && b->kind == kClaimCover) {
            if (b->rank_by_time) return b->time >= a->time ? -1 : 1;
            return -1;
        }
        if (a->kind == kClaimCover && b->kind == kClaimHold) {
            if (a->rank_by_time) return a->time < b->time ? -1 : 1;
            return 1;
        }
    }
    // Reached for equal kinds and for pairs not settled above, such as none against hold; the
    // earlier time goes first.
    return a->time < b->time ? -1 : 1;
}

namespace {

// Working list of one run. It owns no claims: the pointers lead into the output table's elements,
// so marking a claim through the list changes the output itself.
struct ClaimList {
    int32_t count;
    Claim* items[kMaxClaims];
};

void clear_claim_list(void* user) { static_cast<ClaimList*>(user)->count = 0; }

// The size argument is ignored because the elements are always Claim pointers; the claims
// themselves stay in place in the table.
void swap_claim_pointers(void* a, void* b, size_t, void*) {
    Claim** x = static_cast<Claim**>(a);
    Claim** y = static_cast<Claim**>(b);
    Claim* t = *x;
    *x = *y;
    *y = t;
}

// Tells whether a, the claim sorted earlier, rules out b. It isn't symmetric, so the argument
// order matters. Distance is compared squared, and claims exactly at the spacing don't count as
// near.
bool suppresses(const Claim& a, const Claim& b) {
    const bool same = a.entity == b.entity;
    const float dx = a.position.x - b.position.x, dz = a.position.z - b.position.z;
    const bool near = dx * dx + dz * dz < kClaimSpacingSq;
    switch (a.kind) {
    // Occupy rules out every later occupy, but a hold only when it is the same entity's or near;
    // cover claims are untouched.
    case kClaimOccupy: return b.kind == kClaimOccupy || (b.kind == kClaimHold && (same || near));
    case kClaimHold:
        // One hold rules out all later holds. A cover by the same entity falls only if this hold
        // has compete_a, and one by another entity only if it is near.
        return b.kind == kClaimHold || (b.kind == kClaimCover && ((same && a.compete_a) || (!same && near)));
    // Cover acts only with rank_by_time, and then on other entities' holds at any distance.
    case kClaimCover: return b.kind == kClaimHold && !same && a.rank_by_time;
    default: return false;
    }
}

}  // namespace

// Copies the previous claim table to the output, gathers the competing claims of the listed
// entities, sorts them and marks the losers in place. Without an output or an entity list it
// returns before writing anything.
void resolve_claims_run(ArenaScope* scope, const ComponentRef* in, ComponentRef* out) {
    kernel_check_size(in[0], 16);
    kernel_check_size(in[1], sizeof(EntityList));
    kernel_check_size(in[2], sizeof(Component448));
    kernel_check_size(in[3], sizeof(MatchContext));
    check_table(in[4]);
    if (!out[0].data || !in[1].data) return;
    // The copy below needs tables of equal size, so a mismatch stops the program first.
    if (in[4].data && out[0].size32() != in[4].size32()) fatal_error("claims: the output table's size differs from its previous value's");
    kernel_copy_output(in[4], out[0]);
    check_table(out[0]);

    const auto* subject = in[2].as<const Component448>();
    const auto* context = in[3].as<const MatchContext>();
    ClaimSortContext sort{};
    // The gate needs both the phase and a match between the context's gate entity and the third
    // lead entity. preferred is filled in either way, but the comparison reads it only when the
    // gate is set.
    sort.gate = subject && subject->phase == kGatePhase &&
                context_entity(context, context_keys::kGateEntity) == subject->lead_entities[2];
    sort.preferred = context_entity(context, context_keys::kPriorityEntity);

    auto* list = static_cast<ClaimList*>(scope->allocate(sizeof(ClaimList), 8));
    list->count = 0;
    scope->add_cleanup(list, clear_claim_list);

    auto* table = out[0].as<ComponentTable>();
    const auto* entities = in[1].as<const EntityList>();
    for (int32_t i = 0; i < entities->size(); ++i) {
        auto* set = static_cast<ClaimSet*>(table->element(entities->entities[i]));
        // A listed entity may have no claim set in the table; it is passed over.
        if (!set) continue;
        // The order first, third, second decides which claims still get a place when the list is
        // nearly full.
        for (Claim* c : {&set->first, &set->third, &set->second}) {
            // The list has room for kMaxClaims; further claims are left out of this run.
            if (c->compete_b && list->count < kMaxClaims) list->items[list->count++] = c;
        }
    }
    // The sort takes inclusive first and last indexes, and lists of zero or one claim need no
    // sorting.
    if (list->count > 1) {
        const SortSwap swapper{swap_claim_pointers};
        quicksort_with_swap(list->items, sizeof(Claim*), Claim::compare_priority, &swapper, 0, list->count - 1, &sort);
    }
    for (int32_t i = 0; i < list->count; ++i) {
        const Claim& a = *list->items[i];
        // A suppressed claim suppresses nothing itself. Take an occupy, a hold near it and another
        // entity's cover near only the hold, sorted in that order: the occupy marks the hold, the
        // hold is skipped, and the cover survives. Flags already set in the copied table count
        // too, since this run only sets them.
        if (a.suppressed) continue;
        for (int32_t j = i + 1; j < list->count; ++j)
            if (suppresses(a, *list->items[j])) list->items[j]->suppressed = 1;
    }
}

void resolve_claims_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    // The frame is sized from ClaimList, so it grows with kMaxClaims. The list lives in this stack
    // memory, and no pointer to it may outlast the call.
    alignas(16) unsigned char frame[sizeof(ClaimList) + 256];
    Arena arena;
    arena.init(frame, sizeof frame);
    ArenaScope scope;
    scope.begin(&arena, 0);
    resolve_claims_run(&scope, in, out);
    scope.end();
}

// ---------------------------------------------------------------------------------------------
// Script classes.
namespace {

using namespace member_kinds;

// The last kind takes its text from the same constant as the fixed tag, so the two can't drift
// apart. The spec's enum_default points at the first entry, which makes "none" the default.
const LuaEnumValue kClaimKinds[] = {{"none", 0}, {"hold", 1}, {"cover", 2}, {kClaimTagName, 3}};
const LuaClassSpec kClaimKindSpec{.name = "ClaimKind",
                                  .bound = &g_claim_kind_enum,
                                  .storage = kLuaStorageEnum,
                                  .alignment = 4,
                                  .enum_values = kClaimKinds,
                                  .enum_default = kClaimKinds};
LUA_REGISTER_CLASS(kClaimKindSpec);

// Scripts may write only compete_a and compete_b, the two switches that steer the resolution; the
// other fields bound here are read-only. entity, order_key and rank_by_time aren't exposed.
void claim_members(LuaClassBuilder& b) {
    add_vec2_field_readonly(b, offsetof(Claim, position), "position");
    b.field_readonly("score", &Claim::score);
    add_nullable_name_field_readonly(b, offsetof(Claim, name), "name");
    add_nullable_name_field_readonly(b, offsetof(Claim, tag), "tag");
    b.field_readonly("priority", &Claim::priority);
    b.add_bool_field_readonly("blocked", offsetof(Claim, blocked));
    add_class_field_readonly<g_claim_kind_enum>(b, offsetof(Claim, kind), "kind");
    b.add_tick_field_readonly("time", offsetof(Claim, time));
    b.add_bool_field_readonly("suppressed", offsetof(Claim, suppressed));
    b.add_bool_field_readonly("present", offsetof(Claim, present));
    b.add_bool_field("compete_b", offsetof(Claim, compete_b));
    b.add_bool_field("compete_a", offsetof(Claim, compete_a));
}
void construct_claim(lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) { Claim::init_default(static_cast<Claim*>(o)); }
void default_claim(uintptr_t, void* o) { Claim::init_default(static_cast<Claim*>(o)); }
LuaBoundClass* const kClaimPrerequisites[] = {&g_claim_kind_enum};
const LuaClassSpec kClaimSpec{.name = "Claim",
                              .bound = &g_claim_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<Claim>,
                              .construct = construct_claim,
                              .init_default = default_claim,
                              .members = claim_members,
                              .prerequisites = kClaimPrerequisites};
LUA_REGISTER_CLASS(kClaimSpec);

// field is the address of the member, not the name itself, so it is dereferenced once. A null name
// becomes nil, and the explicit length keeps the text whole even with zero bytes in it.
int push_tag_name(lua_State* L, const void* field) {
    const NameHandle* n = *static_cast<NameHandle* const*>(field);
    if (n)
        lua_pushlstring(L, n->c_str(), n->length());
    else
        lua_pushnil(L);
    return 1;
}
void tag_members(LuaClassBuilder& b) { b.add_member("name", 0, nullptr, push_tag_name); }
void construct_tag(lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) {
    FixedNameTag::fixed_name(&static_cast<FixedNameTag*>(o)->name);
}
void default_tag(uintptr_t, void* o) { FixedNameTag::fixed_name(&static_cast<FixedNameTag*>(o)->name); }
const LuaClassSpec kTagSpec{.name = "FixedNameTag",
                            .bound = &g_fixed_name_tag_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .size_of = lua_size_of<FixedNameTag>,
                            .construct = construct_tag,
                            .init_default = default_tag,
                            .members = tag_members,
                            .size_method = true};
LUA_REGISTER_CLASS(kTagSpec);

// claims_by_name: name text -> claim, first, second, third. A claim without a name has no key
// and is left out.
int set_claims_by_name(lua_State* L) {
    auto* s = lua_self<ClaimSet>(L, g_claim_set_class);
    // The 10 is only a size hint for the table; at most three entries are stored.
    lua_createtable(L, 0, 10);
    for (Claim* c : {&s->first, &s->second, &s->third}) {
        if (!c->name) continue;
        lua_pushlstring(L, c->name->c_str(), c->name->length());
        g_claim_class.descriptor.push(L, &g_claim_class.descriptor, c);
        // The table lies under the key and the value, hence -3. If two claims share a name, the
        // later one replaces the earlier, so third wins over first.
        lua_rawset(L, -3);
    }
    return 1;
}
int set_first_claim(lua_State* L) {
    auto* s = lua_self<ClaimSet>(L, g_claim_set_class);
    return g_claim_class.descriptor.push(L, &g_claim_class.descriptor, &s->first);
}
void construct_set(lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) { ClaimSet::init(static_cast<ClaimSet*>(o)); }
void default_set(uintptr_t, void* o) { ClaimSet::init(static_cast<ClaimSet*>(o)); }
const LuaMethod kSetMethods[] = {{"claims_by_name", set_claims_by_name}, {"first_claim", set_first_claim}};
// Both methods push claims through the Claim class's descriptor, so that class is a prerequisite.
LuaBoundClass* const kSetPrerequisites[] = {&g_claim_class};
const LuaClassSpec kSetSpec = lua_value_class<ClaimSet>(
    {.name = "ClaimSet",
     .bound = &g_claim_set_class,
     .alignment = 8,
     .construct = construct_set,
     .init_default = default_set,
     .methods = kSetMethods,
     .prerequisites = kSetPrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kSetSpec);

}  // namespace
