/*
 * Checks how clips are drawn from weighted sets that are loaded from Lua tables into a registry.
 * Each test loads its sets by name, builds a request from a set hash and a seed, and asks
 * ClipChoice for a result. Since a draw depends only on the seed and the number of generator
 * steps, drawn() can recompute the expected clip independently. Later tests narrow the candidates
 * by direction, tag and pose, then check that a spread choice avoids codes held by neighbours in a
 * component table.
 */
#include "game/sim/anim/clip_variant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/state/ground_position.h"
#include "geometry/random.h"
#include "script/hosting/component_table.h"
#include "tests/support/script_fixture.h"

namespace {

struct Variant : ScriptFixture {
    std::unique_ptr<ClipRegistry> registry{new ClipRegistry()};
    ClipFilter filter{};

    void SetUp() override {
        ScriptFixture::SetUp();
        // Zeroing must come before init(), because it would wipe whatever init() sets up. The cast
        // to void* tells the compiler that overwriting a class object bytewise is intended.
        std::memset(static_cast<void*>(registry.get()), 0, sizeof(ClipRegistry));
        registry->init();
    }
    void TearDown() override {
        registry->clear();
        ScriptFixture::TearDown();
    }
    void load(const char* name, const std::string& table) {
        // The one result stays on top of the Lua stack, where load_set reads it at index -1. The
        // pop afterwards keeps the stack balanced across repeated loads.
        run("return " + table, 1);
        registry->load_set(L, name, -1);
        lua_pop(L, 1);
    }
    const ClipSet* set(const char* name) const { return registry->find_set(registry_name_hash(name, std::strlen(name))); }
    ClipRequest request(const char* set_name, int32_t seed) const {
        // Value-initialised, so the tag and stored position are zero unless a test fills them in.
        ClipRequest r{};
        r.set_hash = registry_name_hash(set_name, std::strlen(set_name));
        r.seed = seed;
        return r;
    }
    // The clip a weighted draw over the set's clips gives from the state after `steps` steps.
    static const ClipEntry* drawn(const ClipSet* s, int32_t seed, int steps) {
        int32_t state = seed;
        for (int i = 0; i < steps; ++i) state = lcg31_step(state);
        float total = 0.0f;
        for (int32_t i = 0; i < s->clip_count(); ++i) total += s->clip(i).weight;
        const float x = lcg31_unit_of(state) * total;
        float run_sum = 0.0f;
        for (int32_t i = 0; i < s->clip_count(); ++i) {
            run_sum += s->clip(i).weight;
            // With weights 1, 2, 3, 4 and a unit value of 0.35, x is 3.5; the running sums 1, 3, 6
            // first reach it at the third clip.
            if (x <= run_sum) return &s->clip(i);
        }
        // Reached for a set without clips, as the loop above never runs.
        return nullptr;
    }
};

// Unequal weights give shares of 10, 20, 30 and 40 percent.
const char* kClips4 = "{ clips = { a = { weight = 1 }, b = { weight = 2 }, c = { weight = 3 }, d = { weight = 4 } } }";

TEST_F(Variant, SlotsDrawAfterTheirOwnStepsAndUseLinkedAndAlternativeSets) {
    // The set names its link before 'side' is loaded, so the link must still resolve when the
    // slots are drawn.
    load("main", std::string("{ linked = 'side', clips = { a = { weight = 1 }, b = { weight = 2 }, c = { weight = 3 } } }"));
    load("side", std::string("{ alternatives = { 'alt' }, clips = { s1 = { weight = 1 }, s2 = { weight = 1 }, s3 = { weight = 5 } } }"));
    load("alt", kClips4);
    for (int32_t seed : {1, 77, 123456, 99999999}) {
        const ClipRequest r = request("main", seed);
        // Slot 0: the set itself, one step.
        EXPECT_EQ(ClipChoice::choose_variant(r, *registry, 0, filter), drawn(set("main"), seed, 1)) << seed;
        // Slot 1: the linked set, then (odd slot) its alternative: three steps.
        EXPECT_EQ(ClipChoice::choose_variant(r, *registry, 1, filter), drawn(set("alt"), seed, 3)) << seed;
        // Slot 2: the linked set, three steps; slot 3 the alternative again, five.
        EXPECT_EQ(ClipChoice::choose_variant(r, *registry, 2, filter), drawn(set("side"), seed, 3)) << seed;
        EXPECT_EQ(ClipChoice::choose_variant(r, *registry, 3, filter), drawn(set("alt"), seed, 5)) << seed;
    }
}

TEST_F(Variant, FiltersNeverEmptyTheList) {
    // Every clip looks 90 degrees away from where the requester faces: the window is ignored.
    load("s", "{ clips = { x = { weight = 1, angle = 90, half_width = 5 }, y = { weight = 1, angle = -90, half_width = 5 } } }");
    ClipRequest r = request("s", 5);
    const StoredPosition p = encode_ground_position(0.0f, -10.0f, g_position_quantizer);  // origin straight ahead
    std::memcpy(r.stored_position, &p, 16);
    // The windows cover 85 to 95 and -95 to -85 degrees. Neither holds direction 0, so both clips
    // stay in the draw.
    EXPECT_EQ(ClipChoice::choose_variant(r, *registry, 0, filter), drawn(set("s"), 5, 1));
    // A window that holds the direction keeps only its clip.
    load("t", "{ clips = { x = { weight = 1, angle = 90, half_width = 5 }, ahead = { weight = 1, angle = 0, half_width = 5 } } }");
    r = request("t", 5);
    std::memcpy(r.stored_position, &p, 16);
    // Both weights are equal, so an unfiltered draw would be expected to give "x" for some of
    // these 19 seeds.
    for (int32_t seed = 1; seed < 20; ++seed) {
        r.seed = seed;
        const ClipEntry* e = ClipChoice::choose_variant(r, *registry, 0, filter);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name->c_str(), "ahead");
    }
    // A category no clip has changes nothing; a tag filters.
    filter.use_category = 1;
    // The category filter stays on while the tag is tested, so a category without matches must not
    // stop the tag from narrowing the list.
    filter.category = 3;
    load("u", "{ clips = { p = { weight = 1, tag = 2 }, q = { weight = 1, tag = 4 } } }");
    r = request("u", 9);
    r.tag = 4;
    for (int32_t seed = 1; seed < 20; ++seed) {
        r.seed = seed;
        EXPECT_STREQ(ClipChoice::choose_variant(r, *registry, 0, filter)->name->c_str(), "q");
    }
}

TEST_F(Variant, NoEntryForUnknownEmptyOrWeightlessSets) {
    load("empty", "{ clips = {} }");
    // drawn() would return z here, since x and the running sum are both 0. The expected null is
    // therefore written out directly.
    load("zero", "{ clips = { z = { weight = 0 } } }");
    EXPECT_EQ(ClipChoice::choose_variant(request("nothing", 1), *registry, 0, filter), nullptr);
    EXPECT_EQ(ClipChoice::choose_variant(request("empty", 1), *registry, 0, filter), nullptr);
    EXPECT_EQ(ClipChoice::choose_variant(request("zero", 1), *registry, 0, filter), nullptr);
    // Without a linked set, slots above 0 find nothing.
    load("plain", kClips4);
    // Proves that the set itself loads and draws, so the null for slot 2 comes from the missing
    // link.
    EXPECT_NE(ClipChoice::choose_variant(request("plain", 1), *registry, 0, filter), nullptr);
    EXPECT_EQ(ClipChoice::choose_variant(request("plain", 1), *registry, 2, filter), nullptr);
}

TEST_F(Variant, PoseFilterWithOneClusterValueChangesNothing) {
    load("s", kClips4);
    ClipCandidates list;
    const ClipSet* s = set("s");
    // The list is filled by hand because the filters are called directly, without choose_variant
    // building the candidates.
    for (int32_t i = 0; i < s->clip_count(); ++i) list.items[list.count++] = &s->clip(i);
    const float pose[5][4] = {};
    ClipChoice::filter_channels_2_3(&list, pose, *s);
    ClipChoice::filter_channel_4(&list, pose, *s);
    ClipChoice::filter_channels_0_1(&list, pose, *s);
    EXPECT_EQ(list.count, 4);
}

TEST_F(Variant, SpreadAvoidsTheCodesOfNearbyEntitiesButNotItsOwn) {
    // Linking the set to itself lets slots 1 to 3 draw from it too. Without a link they would give
    // null, and reading their codes below would crash.
    load("main", "{ linked = 'main', clips = { a = { weight = 1 }, b = { weight = 1 }, c = { weight = 1 } } }");
    ComponentTable* table = ComponentTable::create(8, sizeof(SpreadElement), 4);
    ASSERT_NE(table, nullptr);
    const StoredPosition here = encode_ground_position(1.0f, 1.0f, g_position_quantizer);
    const StoredPosition near = encode_ground_position(2.0f, 1.0f, g_position_quantizer);
    ClipRequest tmpl = request("main", 42);
    std::memcpy(tmpl.stored_position, &here, 16);
    // The own element, at distance 0, holding exactly the picks of the first candidate.
    const int32_t s1 = lcg31_step(42);
    ClipRequest first = tmpl;
    // Candidates are seeds stepped on from the template's 42, so the first one is a single step
    // away. choose_variant then takes its own steps from that seed.
    first.seed = s1;
    SpreadElement own{};
    for (int i = 0; i < 4; ++i) own.codes[i] = ClipChoice::choose_variant(first, *registry, i, filter)->code;
    std::memcpy(own.stored_position, &here, 16);
    // Index 3 is also passed to choose_spread_variants below, which marks this element as the
    // requester's own.
    std::memcpy(table->insert(3), &own, sizeof own);
    ClipRequest out{};
    ClipChoice::choose_spread_variants(7, *registry, tmpl, tmpl.set_hash, filter, 3, table, &out);
    EXPECT_EQ(out.seed, s1);  // all equal: the first state
    EXPECT_EQ(out.valid, 1);
    EXPECT_EQ(out.owner, 7u);
    // The same picks one metre away count against the first candidate.
    SpreadElement other = own;
    // The copy comes from the local element, so it still holds the first candidate's picks
    // whatever the call above wrote to the table.
    std::memcpy(other.stored_position, &near, 16);
    std::memcpy(table->insert(5), &other, sizeof other);
    ClipChoice::choose_spread_variants(7, *registry, tmpl, tmpl.set_hash, filter, 3, table, &out);
    EXPECT_NE(out.seed, s1);
    // The first candidate repeats all four codes by construction, so the chosen one must repeat
    // three at most.
    int32_t repeats_best = 0, repeats_first = 4;
    for (int i = 0; i < 4; ++i) repeats_best += ClipChoice::choose_variant(out, *registry, i, filter)->code == other.codes[i];
    EXPECT_LT(repeats_best, repeats_first);
    // The entity's element records the chosen codes.
    const auto* mine = static_cast<const SpreadElement*>(table->element(3));
    EXPECT_EQ(mine->codes[0], ClipChoice::choose_variant(out, *registry, 0, filter)->code);
    ComponentTable::destroy(table);
}

TEST_F(Variant, RequestScriptClass) {
    EXPECT_EQ(number("ClipRequest.instance_size()"), 64);
    run("q = ClipRequest()");
    EXPECT_FALSE(truth("q.valid"));
    EXPECT_EQ(number("q.seed"), 0);
    run_error("q.seed = 3");
}

}  // namespace
