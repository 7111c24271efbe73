// Claims: defaults and script access, the shared tag name, and the resolution kernel's ranking
// and suppression rules over a hand-built claim table.
#include "game/types/claims.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/types/services/match_context.h"
#include "game/types/subject.h"
#include "tests/support/script_fixture.h"

namespace {

using ClaimScript = ScriptFixture;

TEST_F(ClaimScript, DefaultsAndOnlyTheCompeteFlagsAreWritable) {
    run("c = Claim()");
    EXPECT_EQ(number("c.priority"), 10);
    EXPECT_EQ(number("c.time:to_number()"), -1);
    EXPECT_TRUE(truth("c.name == nil and c.tag == nil"));
    EXPECT_TRUE(truth("not c.blocked and not c.suppressed and not c.present and not c.compete_a and not c.compete_b"));
    EXPECT_TRUE(truth("c.kind == ClaimKind.none"));
    EXPECT_TRUE(truth("c.position.x == 0"));

    Claim claim;
    Claim::init_default(&claim);
    LuaBinding::push_object(L, &g_claim_class.descriptor, &claim);
    lua_setglobal(L, "k");
    Claim before = claim;
    run("k.compete_a = true");
    EXPECT_EQ(claim.compete_a, 1);
    before.compete_a = 1;
    EXPECT_EQ(std::memcmp(&before, &claim, sizeof claim), 0);
    for (const char* m : {"priority", "time", "kind", "suppressed", "present", "score", "position"})
        run_error(std::string("k.") + m + " = 1");
}

TEST_F(ClaimScript, KindThreeSharesTheTagName) {
    EXPECT_TRUE(truth("ClaimKind." + std::string(kClaimTagName) + " ~= nil"));
    run("t1 = FixedNameTag() t2 = FixedNameTag()");
    EXPECT_EQ(text("t1.name"), "occupied");
    EXPECT_EQ(number("t1:instance_size()"), 8);

    NameHandle* a = nullptr;
    NameHandle* b = nullptr;
    FixedNameTag::fixed_name(&a);
    const int32_t count = a->count.load();
    run("for i = 1, 50 do local t = FixedNameTag() end");
    collect();
    FixedNameTag::fixed_name(&b);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a->pinned());
    EXPECT_EQ(a->count.load(), count);
}

TEST_F(ClaimScript, ClaimsByNameSkipsNamelessClaims) {
    ClaimSet set;
    ClaimSet::init(&set);
    set.first.name = StringPool::instance().intern("alpha");
    set.third.name = StringPool::instance().intern("gamma");
    set.third.priority = 3;
    LuaBinding::push_object(L, &g_claim_set_class.descriptor, &set);
    lua_setglobal(L, "s");
    EXPECT_EQ(number("s:instance_size()"), 240);
    EXPECT_EQ(number("s:claims_by_name().gamma.priority"), 3);
    EXPECT_TRUE(truth("s:claims_by_name().alpha ~= nil"));
    EXPECT_EQ(number("(function() local n = 0 for _ in pairs(s:claims_by_name()) do n = n + 1 end return n end)()"), 2);
    EXPECT_EQ(text("s:first_claim().name"), "alpha");
    name_release(set.first.name);
    name_release(set.third.name);
}

// A world of claim sets for entities 0..3 and the kernel's inputs.
struct ClaimWorld {
    ComponentTable* table = ComponentTable::create(8, sizeof(ClaimSet), 8);
    EntityList list = EntityList::make();
    Component448 subject{};
    MatchContext context{};
    alignas(16) unsigned char word16[16] = {};

    ClaimWorld() {
        context.clear();
        for (EntityIndex e = 0; e < 4; ++e) {
            void* element = table->insert(e);
            std::memset(element, 0, sizeof(ClaimSet));  // init keeps the byte after compete_b
            ClaimSet::init(static_cast<ClaimSet*>(element));
            list.push(e);
        }
    }
    ~ClaimWorld() { ComponentTable::destroy(table); }
    ClaimSet& set(EntityIndex e) { return *static_cast<ClaimSet*>(table->element(e)); }
    Claim& add(EntityIndex e, int which, int32_t kind, int64_t time, float x, float z = 0.0f) {
        ClaimSet& s = set(e);
        Claim& c = which == 0 ? s.first : which == 1 ? s.second : s.third;
        c.entity = e;
        c.kind = kind;
        c.time = time;
        c.position = {x, z};
        c.compete_b = 1;
        return c;
    }
    void resolve() {
        const int32_t size = static_cast<int32_t>(table->byte_size());
        ComponentRef in[5] = {{16, word16}, {sizeof list, &list}, {sizeof subject, &subject}, {sizeof context, &context},
                              {size, table}};
        ComponentRef out[1] = {{size, table}};
        resolve_claims_kernel(0.0f, nullptr, in, nullptr, out);
    }
};

TEST(ClaimResolution, KindThreeExcludesEveryLaterKindThreeAtAnyDistance) {
    ClaimWorld w;
    Claim& early = w.add(0, 0, kClaimOccupy, 5, 0.0f);
    Claim& late = w.add(1, 0, kClaimOccupy, 9, 500.0f);
    w.resolve();
    EXPECT_FALSE(early.suppressed);
    EXPECT_TRUE(late.suppressed);
}

TEST(ClaimResolution, KindThreeSuppressesHoldsOfItsEntityOrNearIt) {
    struct Case {
        EntityIndex holder;
        float x;
        bool suppressed;
    };
    // Spacing is 2 units (squared 4): 1.9 is near, 2.0 is not.
    const Case cases[] = {{1, 1.9f, true}, {1, 2.0f, false}, {1, 300.0f, false}, {0, 300.0f, true}};
    for (const Case& c : cases) {
        ClaimWorld w;
        Claim& occupy = w.add(0, 0, kClaimOccupy, 5, 0.0f);
        Claim& hold = w.add(c.holder, 1, kClaimHold, 1, c.x);
        Claim& cover = w.add(2, 0, kClaimCover, 0, 0.0f, 1.0f);  // near the kind-3 claim, far from every hold
        w.resolve();
        EXPECT_FALSE(occupy.suppressed);
        EXPECT_EQ(hold.suppressed != 0, c.suppressed) << int(c.holder) << " " << c.x;
        EXPECT_FALSE(cover.suppressed);
    }
}

TEST(ClaimResolution, SameEntityHoldSuppressesCoverOnlyWithCompeteA) {
    for (const bool compete : {false, true}) {
        ClaimWorld w;
        Claim& hold = w.add(0, 0, kClaimHold, 1, 0.0f);
        Claim& cover = w.add(0, 1, kClaimCover, 2, 100.0f);
        hold.compete_a = compete;
        w.resolve();
        EXPECT_FALSE(hold.suppressed);
        EXPECT_EQ(cover.suppressed != 0, compete) << compete;
    }
}

TEST(ClaimResolution, SuppressedClaimSuppressesNothing) {
    // Ranked: hold A (t1) suppresses hold B (t2); B would suppress the near cover of entity 2,
    // but a suppressed claim takes no turn. A is far from the cover.
    ClaimWorld w;
    Claim& a = w.add(0, 0, kClaimHold, 1, -100.0f);
    Claim& b = w.add(1, 0, kClaimHold, 2, 50.0f);
    Claim& cover = w.add(2, 0, kClaimCover, 3, 50.5f);
    w.resolve();
    EXPECT_FALSE(a.suppressed);
    EXPECT_TRUE(b.suppressed);
    EXPECT_FALSE(cover.suppressed);
}

TEST(ClaimResolution, OnlyTakingPartClaimsAreCollectedFirstThirdSecond) {
    ClaimWorld w;
    // Entity 0: second and third take part; equal kinds rank by time, so the collection order
    // only shows through the sort of equal times. Entity 1's first claim is present but not taking part.
    Claim& second = w.add(0, 1, kClaimHold, 4, 0.0f);
    Claim& third = w.add(0, 2, kClaimHold, 3, 0.0f);
    Claim& idle = w.add(1, 0, kClaimOccupy, 0, 0.0f);
    idle.compete_b = 0;
    idle.present = 1;
    w.resolve();
    EXPECT_FALSE(third.suppressed);  // earlier time ranks first
    EXPECT_TRUE(second.suppressed);
    EXPECT_FALSE(idle.suppressed);   // never collected: it suppresses nothing and is never suppressed
}

TEST(ClaimResolution, CompareNeverAnswersZero) {
    Claim a, b;
    Claim::init_default(&a);
    Claim::init_default(&b);
    a.kind = b.kind = kClaimHold;
    a.time = b.time = 7;
    const Claim* pa = &a;
    const Claim* pb = &b;
    EXPECT_EQ(Claim::compare_priority(&pa, &pb, nullptr), 1);
    EXPECT_EQ(Claim::compare_priority(&pb, &pa, nullptr), 1);

    struct Case {
        int32_t ka, kb;
        int64_t ta, tb;
        uint8_t a_by_time, b_by_time;
        int expected;
    };
    const Case cases[] = {
        {kClaimCover, kClaimOccupy, 0, 9, 0, 0, 1},   // kind 3 first whatever the time
        {kClaimOccupy, kClaimHold, 9, 0, 0, 0, -1},
        {kClaimHold, kClaimCover, 9, 0, 0, 0, -1},    // cover not ranking by time: hold first
        {kClaimHold, kClaimCover, 9, 0, 0, 1, 1},     // cover ranks by time and is earlier
        {kClaimHold, kClaimCover, 5, 5, 0, 1, -1},    // equal times: hold first
        {kClaimCover, kClaimHold, 0, 9, 0, 0, 1},
        {kClaimCover, kClaimHold, 0, 9, 1, 0, -1},
        {kClaimCover, kClaimHold, 5, 5, 1, 0, 1},
    };
    for (const Case& c : cases) {
        a.kind = c.ka;
        b.kind = c.kb;
        a.time = c.ta;
        b.time = c.tb;
        a.rank_by_time = c.a_by_time;
        b.rank_by_time = c.b_by_time;
        EXPECT_EQ(Claim::compare_priority(&pa, &pb, nullptr), c.expected) << c.ka << " " << c.kb << " " << c.ta;
    }
}

TEST(ClaimResolution, GateRanksThePreferredEntityFirst) {
    ClaimWorld w;
    Claim& late = w.add(2, 0, kClaimHold, 50, 0.0f);
    Claim& early = w.add(1, 0, kClaimHold, 1, 0.5f);
    w.subject.phase = 3;
    w.subject.lead_entities[2] = 7;
    w.context.set_number(context_keys::kGateEntity, 7);
    w.context.set_number(context_keys::kPriorityEntity, 2);
    w.resolve();
    EXPECT_FALSE(late.suppressed);
    EXPECT_TRUE(early.suppressed);

    // Without the gate (another phase) time decides again.
    ClaimWorld v;
    Claim& late2 = v.add(2, 0, kClaimHold, 50, 0.0f);
    Claim& early2 = v.add(1, 0, kClaimHold, 1, 0.5f);
    v.subject.phase = 2;
    v.subject.lead_entities[2] = 7;
    v.context.set_number(context_keys::kGateEntity, 7);
    v.context.set_number(context_keys::kPriorityEntity, 2);
    v.resolve();
    EXPECT_TRUE(late2.suppressed);
    EXPECT_FALSE(early2.suppressed);
}

void resolve_with_short_table(ClaimWorld& w) {
    const int32_t size = static_cast<int32_t>(w.table->byte_size());
    ComponentRef in[5] = {{16, w.word16}, {sizeof w.list, &w.list}, {}, {}, {size - 8, w.table}};
    ComponentRef out[1] = {{size, w.table}};
    resolve_claims_kernel(0.0f, nullptr, in, nullptr, out);
}
TEST(ClaimResolutionDeath, TableSizeMismatchIsFatal) {
    ClaimWorld w;
    EXPECT_DEATH(resolve_with_short_table(w), "");
}

}  // namespace
