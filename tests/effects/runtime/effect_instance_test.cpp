// Instances, groups, containers and the per-play generator, driven through real plays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "effects/data/effect_model.h"
#include "effects/data/effect_node.h"
#include "tests/effects/runtime/effect_runtime_fixture.h"

using namespace effect_test;

namespace {

// Instances of the container with this draw index, oldest first.
std::vector<EffectInstance*> instances_of(EffectManager* m, int32_t handle, int32_t draw_index) {
    std::vector<EffectInstance*> out;
    const EffectHandleEntry* e = m->find_live(handle);
    if (!e) return out;
    EffectInstanceContainer* c = e->global->containers_by_index[static_cast<size_t>(draw_index)];
    for (EffectInstanceGroup* g = c->groups_head; g; g = g->next)
        for (EffectInstance* i = g->live.head; i; i = i->next) out.push_back(i);
    return out;
}

}  // namespace

TEST(EffectGlobalTest, GeneratorSequenceFromSeven) {
    // Independent: s1 = (7 x 1103515245 + 12345) mod 2^31 = 1282168116, and so on.
    EffectInstanceGlobal g;
    g.random_state = 7;
    const int32_t states[] = {1282168116, 642666333, 712265938};
    const int32_t remainders[] = {28173, 7162, 9659};
    for (int i = 0; i < 3; ++i) {
        const float r = g.random();
        EXPECT_EQ(g.random_state, states[i]);
        EXPECT_FLOAT_EQ(r, remainders[i] / 32767.0f);
    }
    // The largest remainder stays below 1; a range maps it linearly.
    EXPECT_LT(32766 * EffectInstanceGlobal::kRandomScale, 1.0f);
    g.random_state = 7;
    EXPECT_FLOAT_EQ(g.random_range(10.0f, 20.0f), 10.0f + 10.0f * (28173 / 32767.0f));
}

using EffectInstanceTest = RuntimeFixture;

TEST_F(EffectInstanceTest, SeededPlaysDumpTheSameAndSeedsComeFromTheFileOrTheCallback) {
    NodeDesc sprite = plain_node(kEffectNodeSprite, 30);
    sprite.common = {5, 0, 0, 0, 1, 0, 0, {30, 10}, {3.0f, 1.0f}, {0, 0}};
    sprite.translation_kind = 1;  // random motion
    sprite.location_kind = 1;     // sphere
    sprite.colour.kind = 1;
    EffectData* seeded = effect(plain_file({sprite}, 7));
    const int32_t a = manager->play(seeded, {1, 2, 3});
    const int32_t b = manager->play(seeded, {1, 2, 3});
    for (int i = 0; i < 12; ++i) manager->update(1.0f);
    const std::string dump = manager->dump_instances(a);
    EXPECT_GT(std::count(dump.begin(), dump.end(), '\n'), 3);
    EXPECT_EQ(dump, manager->dump_instances(b));
    // Another manager, another run: the same dump.
    EffectManager* other = new EffectManager;
    const int32_t c = other->play(seeded, {1, 2, 3});
    for (int i = 0; i < 12; ++i) other->update(1.0f);
    EXPECT_EQ(dump, other->dump_instances(c));
    other->destroy();

    // Seed -1: the random callback's value.
    manager->set_random([] { return 4321; });
    EffectData* unseeded = effect(plain_file({plain_node(kEffectNodeSprite)}, -1));
    const int32_t h = manager->play(unseeded, {0, 0, 0});
    EXPECT_EQ(manager->find_live(h)->global->random_state, 4321);
    const int32_t s = manager->play(seeded, {0, 0, 0});
    EXPECT_EQ(manager->find_live(s)->global->random_state, 7);
}

TEST_F(EffectInstanceTest, DefaultRandomCallbackStaysInFifteenBits) {
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const int32_t v = manager->get_random()();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
        seen.insert(v);
    }
    EXPECT_GT(seen.size(), 1500u);
    EXPECT_EQ(manager->get_random_max(), 32767);
}

TEST_F(EffectInstanceTest, PoolRefusesTheLastSlot) {
    NodeDesc many = plain_node(kEffectNodeNoDraw, 1000);
    many.common.max_generation = 3000;
    EffectData* e = effect(plain_file({many}));
    const int32_t h = manager->play(e, {0, 0, 0});
    manager->update(1.0f);
    // 1,999 pooled instances plus the heap root; one slot stays free.
    EXPECT_EQ(manager->instance_count(h), 2000);
    EXPECT_EQ(manager->get_free_instance_count(), 1);
    EXPECT_EQ(manager->take_pool_slot(), nullptr);
}

// With the pool full (another play takes what a play's one lasting instance leaves), that
// instance's child, due every frame from frame 1, is refused each time. Given a time far ahead,
// every generation due up to it is lost at once (those at times 1 to T + 1 for its next step),
// the next is due a frame on, and once the pool has room the child is generated again; where the
// generations run out first, or past 2^24 where a frame no longer moves the time, none are left.
TEST_F(EffectInstanceTest, GenerationsAFullPoolRefusesUpToATimeFarAheadAreLostAtOnce) {
    const struct {
        const char* label;
        int32_t max_generation;
        float time;
        int32_t counted;
        float next;  // the next due time, when any is left
        bool generated_again;
    } rows[] = {
        {"time 1e5", INT32_MAX, 1e5f, 100001, 100002.0f, true},
        {"time 1e5, 5,000 generations", 5000, 1e5f, 5000, 0.0f, false},
        {"time 1e30", INT32_MAX, 1e30f, INT32_MAX, 0.0f, false},
    };
    NodeDesc many = plain_node(kEffectNodeNoDraw, 1000000);
    many.common.max_generation = 3000;
    EffectData* filler = effect(plain_file({many}));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        NodeDesc lasting = plain_node(kEffectNodeNoDraw, 1);
        lasting.common.remove_on_life_end = 0;
        NodeDesc child = plain_node(kEffectNodeNoDraw, 1);
        child.common.max_generation = row.max_generation;
        child.common.generation_interval = {1.0f, 1.0f};
        child.common.generation_offset = {1.0f, 1.0f};
        lasting.children.push_back(child);
        EffectData* e = effect(plain_file({lasting}));
        const int32_t h = manager->play(e, {0, 0, 0});
        const int32_t full = manager->play(filler, {0, 0, 0});
        manager->update(1.0f);
        ASSERT_EQ(manager->get_free_instance_count(), 1);
        ASSERT_EQ(manager->instance_count(h), 2);
        manager->set_time(h, row.time, 1.0f);
        manager->update(1.0f);
        const std::vector<EffectInstance*> parent = instances_of(manager, h, 0);
        ASSERT_EQ(parent.size(), 1u);
        EXPECT_EQ(parent[0]->generated_counts[0], row.counted);
        if (row.counted < row.max_generation) {
            EXPECT_EQ(parent[0]->next_generation_times[0], row.next);
        }
        manager->remove(full);
        for (int i = 0; i < 5; ++i) manager->update(1.0f);
        EXPECT_EQ(manager->instance_count(h) > 2, row.generated_again);
        manager->remove(h);
        for (int i = 0; i < 3; ++i) manager->update(1.0f);
    }
}

TEST_F(EffectInstanceTest, DeadInstancesTakeTwoCleanUpsToRelease) {
    // Life 3: the child dies in the update where its age first exceeds 3.
    EffectData* e = effect(plain_file({plain_node(kEffectNodeNoDraw, 3)}));
    const int32_t h = manager->play(e, {0, 0, 0});
    std::vector<float> ages;
    int died_at = -1;
    EffectInstance* child = nullptr;
    for (int update = 1; update <= 8 && died_at < 0; ++update) {
        manager->update(1.0f);
        std::vector<EffectInstance*> live = instances_of(manager, h, 0);
        if (live.empty()) {
            died_at = update;
        } else {
            child = live[0];
            ages.push_back(child->age);
        }
    }
    // First update computes but does not age: ages 0, 1, 2, 3, then 4 > 3 dies.
    EXPECT_EQ(ages, (std::vector<float>{0, 1, 2, 3}));
    ASSERT_EQ(died_at, 5);
    EXPECT_EQ(child->state, EffectInstanceState::kDead);
    EXPECT_EQ(manager->instance_count(h), 2);
    const int32_t free_before = manager->get_free_instance_count();
    manager->update(1.0f);
    EXPECT_EQ(child->state, EffectInstanceState::kReleasing);
    EXPECT_EQ(manager->instance_count(h), 2);
    manager->update(1.0f);
    EXPECT_EQ(manager->instance_count(h), 1);
    EXPECT_EQ(manager->get_free_instance_count(), free_before + 1);
}

TEST_F(EffectInstanceTest, CircleOrderAndDivision) {
    struct Case {
        int32_t division, order;
        std::vector<int32_t> indices;
    };
    const Case cases[] = {{4, 2, {3, 2, 1, 0, 3}}, {4, 1, {0, 1, 2, 3, 0}}, {0, 1, {0, 0, 0}}, {0, 2, {0, 0, 0}}};
    for (const Case& c : cases) {
        NodeDesc n = plain_node(kEffectNodeNoDraw, 100);
        n.common.max_generation = static_cast<int32_t>(c.indices.size());
        n.location_kind = 3;
        // Radius 1, angles 0 to division (one radian per place), no noise, about z.
        const float span = static_cast<float>(std::max(1, c.division));
        n.location_circle = {c.division, {1, 1}, {0, 0}, {span, span}, c.order, 2, {0, 0}};
        EffectData* e = effect(plain_file({n}));
        const int32_t h = manager->play(e, {0, 0, 0});
        manager->update(1.0f);
        std::vector<int32_t> got;
        for (EffectInstance* i : instances_of(manager, h, 0)) {
            // (0, 1, 0) turned about z by a: (-sin a, cos a, 0).
            const float a = std::atan2(-i->global_matrix.m[3][0], i->global_matrix.m[3][1]);
            got.push_back(static_cast<int32_t>(std::lround(a < -0.01f ? a + 2 * 3.14159265f : a)));
        }
        EXPECT_EQ(got, c.indices) << c.division << " " << c.order;
    }
}

TEST_F(EffectInstanceTest, LineFromAPointAndModelWithoutFacesKeepTheIdentity) {
    NodeDesc line = plain_node(kEffectNodeNoDraw, 100);
    line.location_kind = 4;
    line.generation_rotates = 1;
    line.location_line = {4, {{2, 2, 2}, {2, 2, 2}}, {{2, 2, 2}, {2, 2, 2}}, {0, 0}, 1};
    NodeDesc model = plain_node(kEffectNodeNoDraw, 100);
    model.location_kind = 2;
    model.location_model = {0, 3};  // the effect has no model at 0
    EffectData* e = effect(plain_file({line, model}));
    const int32_t h = manager->play(e, {0, 0, 0});
    manager->update(1.0f);
    for (int32_t index : {0, 1}) {
        std::vector<EffectInstance*> live = instances_of(manager, h, index);
        ASSERT_EQ(live.size(), 1u);
        const EffectMat43& m = live[0]->generation_matrix;
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(m.m[r][k], r == k ? 1.0f : 0.0f) << index << r << k;
    }
}

// A model location takes its points from what the model loader says its entry offers: the vertex
// of the generation index (sampling 1) times the magnification. A loader whose entries offer none
// (the engine's, over scene resources) leaves the identity, whatever its entries hold.
TEST_F(EffectInstanceTest, AModelLocationTakesThePointsItsLoaderOffers) {
    struct SurfaceLoader final : EffectModelLoaderInterface {
        const EffectModel* model = nullptr;
        uint8_t entry[64] = {0xFF};  // not a model: read only through surface()
        void* load(const char*) override { return entry; }
        void unload(void*) override {}
        const EffectModel* surface(const void* resource) const override { return resource == entry ? model : nullptr; }
    };
    EffectModelVertex vertices[2] = {};
    vertices[0].position = {1, 2, 3};
    vertices[1].position = {4, 5, 6};
    const int32_t faces[3] = {0, 1, 1};
    const EffectModelFrame frames[] = {{vertices, 2, faces, 1}};
    const EffectModel model{frames, 1};
    for (const bool offers : {true, false}) {
        SCOPED_TRACE(offers ? "points offered" : "none offered");
        SurfaceLoader loader;
        loader.model = offers ? &model : nullptr;
        manager->get_setting()->model_loader = &loader;
        NodeDesc n = plain_node(kEffectNodeNoDraw, 100);
        n.common.max_generation = 2;
        n.common.generation_interval = {1.0f, 1.0f};
        n.location_kind = 2;
        n.location_model = {0, 1};
        FileDesc f = plain_file({n});
        f.lists[4] = {u"model/rock.mdl"};
        f.magnification = 2.0f;
        EffectData* e = make_effect(f, manager);
        const int32_t h = manager->play(e, {0, 0, 0});
        for (int k = 0; k < 3; ++k) manager->update(1.0f);
        const std::vector<EffectInstance*> live = instances_of(manager, h, 0);
        ASSERT_EQ(live.size(), 2u);
        const float expected[2][3] = {{2, 4, 6}, {8, 10, 12}};
        for (size_t i = 0; i < 2; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(live[i]->generation_matrix.m[3][k], offers ? expected[i][k] : 0.0f) << i << " " << k;
        manager->remove_all();
        for (int k = 0; k < 3; ++k) manager->update(1.0f);
        e->release();
        manager->get_setting()->model_loader = nullptr;
    }
}

TEST_F(EffectInstanceTest, SixteenChildrenUseHeapCountersFifteenInline) {
    for (int32_t children : {15, 16}) {
        NodeDesc holder = plain_node(kEffectNodeNoDraw, 5);
        for (int32_t i = 0; i < children; ++i) holder.children.push_back(plain_node(kEffectNodeNoDraw, 2));
        EffectData* e = effect(plain_file({holder}));
        const int32_t h = manager->play(e, {0, 0, 0});
        manager->update(1.0f);
        // Every child generated once at age 0.
        EXPECT_EQ(manager->instance_count(h), 2 + children);
        EffectInstance* i = instances_of(manager, h, 0)[0];
        const auto* begin = reinterpret_cast<const unsigned char*>(i);
        const auto* counts = reinterpret_cast<const unsigned char*>(i->generated_counts);
        const bool inside = counts >= begin && counts < begin + sizeof(EffectInstance);
        EXPECT_EQ(inside, children == 15) << children;
        for (int32_t k = 0; k < children; ++k) EXPECT_EQ(i->generated_counts[k], 1);
    }
}

TEST_F(EffectInstanceTest, DeltaZeroRecomputesWithoutAgingAndSpeedTwoDoubles) {
    NodeDesc moving = plain_node(kEffectNodeNoDraw, 100);
    moving.translation_kind = 1;
    moving.translation_motion = {{{0, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 0, 0}}};
    EffectData* e = effect(plain_file({moving}));
    const int32_t paused = manager->play(e, {0, 0, 0});
    const int32_t fast = manager->play(e, {0, 0, 0});
    manager->set_speed(fast, 2.0f);
    manager->update(1.0f);
    manager->update(1.0f);
    EffectInstance* p = instances_of(manager, paused, 0)[0];
    EffectInstance* f = instances_of(manager, fast, 0)[0];
    EXPECT_FLOAT_EQ(p->age, 1.0f);
    EXPECT_FLOAT_EQ(f->age, 2.0f);
    manager->set_paused(paused, true);
    manager->set_location(paused, 5, 0, 0);  // the root moves; the child follows no binding
    manager->update(1.0f);
    EXPECT_FLOAT_EQ(p->age, 1.0f);
    EXPECT_FLOAT_EQ(p->global_matrix.m[3][0], 1.0f);  // recomputed at age 1: velocity 1 x 1
    EXPECT_FLOAT_EQ(f->age, 4.0f);
    EXPECT_FLOAT_EQ(f->global_matrix.m[3][0], 2.0f);  // computed at age 2, then aged
    EXPECT_FLOAT_EQ(manager->find_live(fast)->global->elapsed, 6.0f);
}

TEST_F(EffectInstanceTest, GenerationScheduleAndDeathWhenChildrenAreGone) {
    NodeDesc parent = plain_node(kEffectNodeNoDraw, 1000);
    parent.common.remove_on_life_end = 0;
    parent.common.remove_when_children_gone = 1;
    NodeDesc child = plain_node(kEffectNodeNoDraw, 2);
    child.common.max_generation = 3;
    child.common.generation_interval = {5, 5};
    parent.children.push_back(child);
    EffectData* e = effect(plain_file({parent}));
    const int32_t h = manager->play(e, {0, 0, 0});
    std::vector<float> generated_at;
    int32_t seen = 0;
    int died = -1;
    for (int update = 1; update <= 20 && died < 0; ++update) {
        manager->update(1.0f);
        std::vector<EffectInstance*> ps = instances_of(manager, h, 0);
        if (ps.empty()) {
            died = update;
            break;
        }
        const int32_t now = ps[0]->generated_counts[0];
        if (now > seen) generated_at.push_back(ps[0]->age), seen = now;
    }
    // Due at parent ages 0, 5 and 10; the parent dies once its age reaches 2 x 5 + 0 + 1 = 11 and
    // the third child (generated at 10, life 2) has died, i.e. past age 13.
    EXPECT_EQ(generated_at, (std::vector<float>{0, 5, 10}));
    EXPECT_GT(died, 12);
    EXPECT_LT(died, 18);
}

TEST_F(EffectInstanceTest, TextureAnimationLoopsBackAndForth) {
    NodeDesc n = plain_node(kEffectNodeNoDraw, 100);
    n.uv_kind = 2;
    n.uv_animation = {0, 0, 0.25f, 0.5f, 1, 4, 2, 2, {0, 0}};
    NodeDesc none = plain_node(kEffectNodeNoDraw, 100);
    none.uv_kind = 2;
    none.uv_animation = {0.5f, 0.25f, 0.25f, 0.5f, 0, 4, 2, 1, {0, 0}};  // frame length 0
    EffectData* e = effect(plain_file({n, none}));
    const int32_t h = manager->play(e, {0, 0, 0});
    manager->update(1.0f);
    EffectInstance* i = instances_of(manager, h, 0)[0];
    std::vector<int32_t> cells;
    for (int age = 0; age < 24; ++age) {
        i->age = static_cast<float>(age);
        float r[4];
        i->uv_rect(r);
        cells.push_back(static_cast<int32_t>(std::lround(r[0] / 0.25f + 4 * r[1] / 0.5f)));
    }
    EXPECT_EQ(cells, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7}));
    float r[4];
    EffectInstance* z = instances_of(manager, h, 1)[0];
    z->age = 7.0f;
    z->uv_rect(r);
    EXPECT_FLOAT_EQ(r[0], 0.5f);
    EXPECT_FLOAT_EQ(r[1], 0.25f);
}

TEST_F(EffectInstanceTest, AttractionFallsOffBetweenMinAndMaxDistance) {
    NodeDesc n = plain_node(kEffectNodeNoDraw, 100);
    n.force_kind = 2;
    n.force[0] = 1.0f;  // force
    n.force[1] = 1.0f;  // control: straight at the target
    n.force[2] = 2.0f;
    n.force[3] = 10.0f;
    EffectData* e = effect(plain_file({n}));
    const int32_t h = manager->play(e, {0, 0, 0});
    manager->update(1.0f);
    EffectInstance* i = instances_of(manager, h, 0)[0];
    const struct {
        float distance, pull;
    } cases[] = {{6, 0.5f}, {10, 0}, {12, 0}, {1, 1.0f}};
    for (const auto& c : cases) {
        manager->set_target_location(h, {c.distance, 0, 0});
        i->previous_position = {0, 0, 0};
        i->velocity = {0, 0, 0};
        i->force_offset = {0, 0, 0};
        i->attraction_velocity = {0, 0, 0};
        EffectMat43 m;
        effect_mat43_identity(&m);
        i->apply_force(1.0f, m);
        EXPECT_NEAR(i->force_offset.x, c.pull, 1e-5f) << c.distance;
        EXPECT_NEAR(m.m[3][0], c.pull, 1e-5f) << c.distance;
        // Delta 0 adds nothing.
        i->force_offset = {0, 0, 0};
        i->attraction_velocity = {0, 0, 0};
        i->apply_force(0.0f, m);
        EXPECT_EQ(i->force_offset.x, 0.0f);
    }
}

TEST_F(EffectInstanceTest, RootInstanceSamplesNothingAndTakesTheHandleMatrix) {
    EffectData* e = effect(plain_file({plain_node(kEffectNodeNoDraw, 100)}, 99));
    const int32_t h = manager->play(e, {4, 5, 6});
    manager->set_location(h, 7, 8, 9);  // before the first flip: the entry's matrix
    manager->update(1.0f);
    const EffectHandleEntry* entry = manager->find_live(h);
    EffectInstance* root = entry->root_container->first_instance();
    EXPECT_EQ(root->global_matrix.m[3][0], 7.0f);
    EXPECT_EQ(root->global_matrix.m[3][2], 9.0f);
    // The child followed no binding: it stays at the origin.
    EXPECT_EQ(instances_of(manager, h, 0)[0]->global_matrix.m[3][0], 0.0f);
}

TEST(EffectKindColourTest, EasingMultiplicationAndBinding) {
    EffectColourParameter easing{};
    easing.init();
    easing.kind = 2;
    easing.easing = {0, 0, 1};
    const uint32_t state[4] = {effect_colour_pack(0, 0, 0, 255), effect_colour_pack(255, 255, 255, 255), 0, 0};
    EXPECT_EQ(effect_colour_at(easing, state, 5.0f, 10.0f), effect_colour_pack(127, 127, 127, 255));
    EXPECT_EQ(effect_colour_at(easing, state, 0.0f, 10.0f), state[0]);
    // (a x b) / 255 per channel, fraction dropped.
    EXPECT_EQ(effect_colour_multiply(effect_colour_pack(255, 128, 3, 255), effect_colour_pack(255, 128, 200, 10)),
              effect_colour_pack(255, 64, 2, 10));
    easing.release();
}

TEST_F(EffectInstanceTest, BoundSpriteTakesItsParentsColour) {
    NodeDesc holder = plain_node(kEffectNodeSprite, 100);
    holder.colour.fixed = effect_colour_pack(255, 0, 0, 255);
    NodeDesc child = plain_node(kEffectNodeSprite, 100);
    child.colour_binding = 1;  // white, bound at generation
    holder.children.push_back(child);
    EffectData* e = effect(plain_file({holder}));
    const int32_t h = manager->play(e, {0, 0, 0});
    manager->update(1.0f);
    manager->update(1.0f);
    EffectInstance* c = instances_of(manager, h, 1)[0];
    EXPECT_EQ(c->inherited_colour, effect_colour_pack(255, 0, 0, 255));
    EXPECT_EQ(c->kind.draw_colour, effect_colour_pack(255, 0, 0, 255));
    EXPECT_EQ(c->kind.current_colour, 0xFFFFFFFFu);
    // A fixed colour takes the red, green and blue of the play's colour option, keeping its alpha.
    manager->set_colour_rgba(h, 10, 20, 30, 40);
    manager->update(1.0f);
    EXPECT_EQ(instances_of(manager, h, 0)[0]->kind.current_colour, effect_colour_pack(10, 20, 30, 255));
}

// The rotation sines and cosines worked out ahead for a batch of instances are the ones each
// matrix would have worked out alone: with the kept values spoiled, the matrices come out the same.
TEST_F(EffectInstanceTest, RotationsWorkedOutAheadGiveTheMatricesOfRotationsWorkedOutAlone) {
    for (int32_t kind : {1, 2}) {
        NodeDesc sprite = plain_node(kEffectNodeSprite, 100);
        sprite.common = {7, 0, 0, 0, 1, 0, 0, {100, 100}, {0, 0}, {0, 0}};  // 7: a batch of 4 and one of 3
        sprite.rotation_kind = kind;
        sprite.rotation_motion = {{{1, 2, 3}, {-4, 5, -6}}, {{0.5f, 0.1f, 0.2f}, {-0.3f, 0.4f, 0.6f}}, {{0, 0, 0}, {0, 0, 0}}};
        sprite.rotation_easing = {{{1, 2, 3}, {-4, 5, -6}}, {{7, 8, 9}, {-1, 1, 2}}, {0.5f, 0.25f, 0.25f}};
        sprite.scale_kind = 0;
        sprite.scale_fixed = {2.0f, 0.5f, 3.0f};
        const int32_t h = manager->play(effect(plain_file({sprite}, 11)), {0, 0, 0});
        for (int i = 0; i < 5; ++i) manager->update(1.0f);
        const std::vector<EffectInstance*> live = instances_of(manager, h, 0);
        ASSERT_EQ(live.size(), 7u);
        for (EffectInstance* i : live) {
            // This frame's angles were worked out ahead (the age has moved on by one step since).
            i->age -= 1.0f;
            const EffectVec3 angles = i->euler_angles();
            i->age += 1.0f;
            EXPECT_EQ(std::memcmp(&angles, &i->rotation_key, sizeof angles), 0) << kind;
            i->age -= 1.0f;
            const EffectMat43 ahead = i->global_matrix;
            i->rotation_key = {std::nanf(""), 0.0f, 0.0f};
            i->matrix_done = false;
            i->calc_matrix(0.0f, nullptr);
            i->age += 1.0f;
            EXPECT_EQ(std::memcmp(&ahead, &i->global_matrix, sizeof ahead), 0) << kind;
        }
    }
}
