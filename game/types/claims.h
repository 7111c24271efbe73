#pragma once
// Claims: an entity's hold on a ground position with a kind, a time and flags, the per-entity set
// of three claims, and the kernel that ranks the taking-part claims of listed entities and
// suppresses those that conflict with a kept claim ranked before them. FixedNameTag is a small
// class whose every value holds the one pinned claim-tag name.
#include <cstddef>
#include <cstdint>

#include "game/types/orders/motion_plan.h"
#include "script/binding/arena.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table.h"

enum ClaimKindValue : int32_t { kClaimNone = 0, kClaimHold = 1, kClaimCover = 2, kClaimOccupy = 3 };

struct Claim {
    PlanVec2 position;
    NameHandle* name;
    NameHandle* tag;
    int32_t priority;
    uint8_t blocked;
    int32_t kind;
    int64_t time;       // ticks; -1: none. Smaller ranks first.
    int64_t order_key;
    uint8_t suppressed;
    EntityIndex entity;
    float score;
    uint8_t compete_a;  // kind 1: also suppresses a later kind-2 claim of the same entity
    uint8_t compete_b;  // the claim takes part in the resolution
    uint8_t rank_by_time;  // kind 2: ranks against kind-1 claims by time, suppresses their later ones
    uint8_t present;
    uint8_t reserved[12];

    static void init_default(Claim* c);
    // -1 when a ranks first, else 1 (never 0). `context` is a ClaimSortContext or null.
    static int compare_priority(const void* a, const void* b, void* context);
};
static_assert(sizeof(Claim) == 80 && alignof(Claim) == 8);
static_assert(offsetof(Claim, name) == 8 && offsetof(Claim, tag) == 16 && offsetof(Claim, priority) == 24 &&
              offsetof(Claim, blocked) == 28 && offsetof(Claim, kind) == 32 && offsetof(Claim, time) == 40 &&
              offsetof(Claim, order_key) == 48 && offsetof(Claim, suppressed) == 56 && offsetof(Claim, entity) == 57 &&
              offsetof(Claim, score) == 60 && offsetof(Claim, compete_a) == 64 && offsetof(Claim, compete_b) == 65 &&
              offsetof(Claim, rank_by_time) == 66 && offsetof(Claim, present) == 67);

// The per-entity claim component: three claims.
struct ClaimSet {
    Claim first, second, third;
    // Defaults in all three; the byte after compete_b is kept.
    static void init(ClaimSet* s);
};
static_assert(sizeof(ClaimSet) == 240);

// One value: the pinned claim-tag name.
struct FixedNameTag {
    NameHandle* name;
    // Stores the one pinned handle (interned on first use) without adding a reference.
    static void fixed_name(NameHandle** out);
};
static_assert(sizeof(FixedNameTag) == 8);
// The fixed text of FixedNameTag and of ClaimKind value 3.
inline constexpr const char* kClaimTagName = "occupied";

// The ranking switch of the sort: when `gate` holds, claims of `preferred` rank first.
struct ClaimSortContext {
    bool gate;
    EntityIndex preferred;
};

namespace claim_constants {
inline constexpr float kClaimSpacingSq = 4.0f;  // claims nearer than 2 ground units are near
inline constexpr int32_t kMaxClaims = 128;
inline constexpr int32_t kGatePhase = 3;
}  // namespace claim_constants

// Inputs: 0 Component16 (unused), 1 EntityList, 2 Component448, 3 MatchContext, 4 ComponentTable
// of ClaimSets. Output 0: the same table, a copy of input 4 resolved in place. The claim list is
// taken from the scope.
void resolve_claims_run(ArenaScope* scope, const ComponentRef* in, ComponentRef* out);
// The job kernel: resolve_claims_run over a scratch arena in its own frame.
void resolve_claims_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
extern const JobTypeDescriptor g_resolve_claims_job_type;

extern LuaBoundClass g_claim_class;
extern LuaBoundClass g_claim_kind_enum;
extern LuaBoundClass g_fixed_name_tag_class;
extern LuaBoundClass g_claim_set_class;
