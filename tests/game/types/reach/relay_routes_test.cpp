// Relay routes: next-hop tables from the least-cost routes over the candidate ratings.
#include <gtest/gtest.h>

#include <cstring>

#include <memory>

#include "game/types/reach/candidate_choice.h"
#include "game/types/reach/relay_routes.h"
#include "game/types/services/world_inputs.h"
#include "game/types/subject.h"
#include "tests/support/script_fixture.h"

namespace {

// Builds a small graph of entities, runs the route kernel on it and reads back the next hops.
// Entities enter through member(), which gives each one an element in the tables; edge() then
// fills the rating list of its starting entity, so both ends should be members first. run() passes
// the inputs and the output map table by position, and hop() looks a destination up in the map of
// one entity. Routes start at the first lead entity, which is 1 unless a test changes it. The
// RelayMap and script tests at the end need none of this.
struct RelayFixture : testing::Test {
    std::unique_ptr<Component448> subject = std::make_unique<Component448>();
    SidePair<EntityList> sides = SidePair<EntityList>::make(EntityList::make(), EntityList::make());
    ComponentTable* side_table = ComponentTable::create(4, 4, 16);
    ChoiceParams params{};
    ComponentTable* lists = ComponentTable::create(16, sizeof(RatedCandidateList), 16);
    ComponentTable* previous = ComponentTable::create(16, sizeof(RelayMap), 16);
    ComponentTable* maps = ComponentTable::create(16, sizeof(RelayMap), 16);

    RelayFixture() {
        Component448::init_default(0, subject.get());
        subject->lead_entities[0] = 1;
        params.rating_low = params.rating_high = 10;  // the middle term is 0
    }
    // The fixture owns the four tables through raw pointers, so a table added to it must also join
    // this list.
    ~RelayFixture() override {
        for (ComponentTable* t : {side_table, lists, previous, maps}) ComponentTable::destroy(t);
    }
    void member(uint8_t e) {
        sides.elements[0].push(e);
        *static_cast<uint8_t*>(side_table->insert(e)) = 1;
        static_cast<RatedCandidateList*>(lists->insert(e))->construct();
        static_cast<RelayMap*>(previous->insert(e))->construct();
        // The new map is not constructed here because the kernel first copies the previous maps
        // over the output.
        maps->insert(e);
    }
    // An edge from -> to of cost 1 - distance term (base term a 1, base term c 0).
    void edge(uint8_t from, uint8_t to, float distance_term) {
        // The list is looked up, not created, so member(from) has to run before this.
        auto* l = static_cast<RatedCandidateList*>(lists->element(from));
        RatedCandidate& c = l->entries[l->count++];
        c.construct();
        c.entity = to;
        c.distance_term = distance_term;
        c.base_term_a = 1;
    }
    void run() {
        ComponentRef in[6] = {{sizeof(Component448), subject.get()},
                              {sizeof sides, &sides},
                              {static_cast<int64_t>(side_table->byte_size()), side_table},
                              {sizeof params, &params},
                              {static_cast<int64_t>(lists->byte_size()), lists},
                              {static_cast<int64_t>(previous->byte_size()), previous}};
        ComponentRef out[1] = {{static_cast<int64_t>(maps->byte_size()), maps}};
        relay_route_kernel(0.0f, nullptr, in, nullptr, out);
    }
    // Gives null when the map has no entry for the destination, because find() reports a missing
    // key by returning the capacity, which is one past the last slot.
    const RelayHop* hop(uint8_t at, uint8_t destination) {
        const auto* m = static_cast<const RelayMap*>(maps->element(at));
        const int32_t slot = m->find(destination);
        return slot < m->capacity() ? &m->slot(slot).hop : nullptr;
    }
};

TEST_F(RelayFixture, RoutesTakeTheCheaperRelayAndShareMaps) {
    member(1), member(2), member(3), member(4);
    edge(1, 2, 0.8f);  // cost 0.2
    edge(1, 3, 0.0f);  // cost 1.0
    edge(2, 3, 0.7f);  // cost 0.3: 1 -> 2 -> 3 costs 0.5
    run();
    ASSERT_NE(hop(1, 3), nullptr);
    EXPECT_EQ(hop(1, 3)->via, 2);
    // The stored cost is that of the route from the source up to the relay named in the hop, not
    // the cost still to go: 0.2 on reaching 2, then 0.2 + 0.3 = 0.5 on reaching 3.
    EXPECT_FLOAT_EQ(hop(1, 3)->cost, 0.2f);
    EXPECT_EQ(hop(2, 3)->via, 3);
    EXPECT_FLOAT_EQ(hop(2, 3)->cost, 0.5f);
    EXPECT_EQ(hop(1, 2)->via, 2);  // a second destination in the same map
    EXPECT_EQ(static_cast<const RelayMap*>(maps->element(1))->count(), 3);  // 2, 3, and 4 (unreached)
    for (uint8_t at : {1, 2, 3, 4}) {
        const auto* m = static_cast<const RelayMap*>(maps->element(at));
        // Walks the raw slots instead of asking for known keys, so that an unexpected entry is
        // caught too. A key of -1 marks an empty slot, whose hop means nothing.
        for (int32_t i = 0; i < m->capacity(); ++i) {
            if (m->slot(i).key != -1) {
                EXPECT_NE(m->slot(i).hop.via, 4) << int(at);  // 4 is in no list
            }
        }
    }
}

// Both runs start from a previous map that holds key 7. Without a source the copy stays as it is;
// with source 1 and no other member the copied entry has to be gone afterwards, which shows that
// clearing comes after copying.
TEST_F(RelayFixture, ASourceAloneOnlyClearsItsMapAndNoSourceChangesNothing) {
    member(1);
    static_cast<RelayMap*>(previous->element(1))->find_or_insert(7)->via = 3;
    subject->lead_entities[0] = kNoEntity;
    run();
    EXPECT_NE(hop(1, 7), nullptr);  // the copy of the previous maps
    subject->lead_entities[0] = 1;
    run();
    EXPECT_EQ(hop(1, 7), nullptr);
    EXPECT_EQ(static_cast<const RelayMap*>(maps->element(1))->count(), 0);
}

// The map refuses a new key before its 14 slots are full: 11 keys are held and the next insert
// returns null, leaving the count and the held entries as they were. Callers must therefore check
// the pointer they get from an insert.
TEST(RelayMap, ElevenKeysFitATwelfthIsRefused) {
    RelayMap m;
    m.construct();
    EXPECT_EQ(m.capacity(), 14);
    for (int32_t k = 0; k < 11; ++k) m.find_or_insert(k)->cost = static_cast<float>(k);
    for (int32_t k = 0; k < 11; ++k) EXPECT_EQ(m.slot(m.find(k)).hop.cost, static_cast<float>(k));
    EXPECT_EQ(m.find(128), m.capacity());
    EXPECT_EQ(m.find_or_insert(11), nullptr);
    EXPECT_EQ(m.count(), 11);
    EXPECT_EQ(m.find(11), m.capacity());
    ASSERT_NE(m.find_or_insert(4), nullptr);  // a held key is still found
    EXPECT_EQ(m.find_or_insert(4)->cost, 4.0f);
    // The bytes are the whole map: a copy answers the same.
    RelayMap copy;
    // The copy is never constructed, so its answers can come only from the copied bytes.
    std::memcpy(static_cast<void*>(&copy), &m, sizeof m);
    EXPECT_EQ(copy.slot(copy.find(7)).hop.cost, 7.0f);
}

using RelayScript = ScriptFixture;
// A missing argument and a key that an empty map does not hold both give nil instead of an error.
// The size check ties the script class to a map of 480 bytes.
TEST_F(RelayScript, HopForWithoutDestinationIsNil) {
    run("m = RelayMap() q = FloatQuadMax()");
    EXPECT_TRUE(truth("m:hop_for() == nil and m:hop_for(3) == nil"));
    EXPECT_TRUE(truth("q.first > 1e38 and m:instance_size() == 480"));
}

}  // namespace
