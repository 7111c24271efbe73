// The entity ordering kernel: state order, the focus filter and the lead entity's move.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/types/services/match_context.h"
#include "game/types/slots/entity_ordering.h"
#include "game/types/subject.h"

namespace {

// Checks the kernel that gives listed entities their place: engaged ones first, then those with
// priority, then by rising key, with special handling for a lead entity and for a focus phase. The
// fixture is a plain struct, so one test can hold several independent setups. Entities are added,
// the phase or context is adjusted, and run writes to a separate output table from which place
// reads.
struct OrderFixture {
    EntityList list = EntityList::make();
    MatchContext context{};
    Component448 phase{};
    ComponentTable* table = ComponentTable::create(8, sizeof(OrderedElement), 16);
    ComponentTable* output = ComponentTable::create(8, sizeof(OrderedElement), 16);
    OrderFixture() {
        context.clear();
        std::memset(&phase, 0, sizeof phase);
        // Has to follow the memset, which would overwrite it.
        phase.lead_entities[0] = kNoEntity;
    }
    ~OrderFixture() {
        ComponentTable::destroy(table);
        ComponentTable::destroy(output);
    }
    OrderedElement& add(uint8_t e, int32_t key, bool engaged = false, bool priority = false) {
        auto* el = static_cast<OrderedElement*>(table->insert(e));
        std::memset(el, 0, sizeof *el);
        // The engaged mark sits in bit 32, so code that looked at the low 32 bits would miss it.
        // Place 99 marks an element that was not given a place.
        el->key = key, el->engaged = engaged ? 0x100000000ull : 0, el->priority = priority, el->place = 99;
        list.push(e);
        return *el;
    }
    void run(int bad = -1) {
        ComponentRef in[4] = {{144, &list}, {1540, &context}, {448, &phase},
                              {static_cast<int64_t>(table->byte_size()), table}};
        // The pointer stays valid and only the stated size is off by one byte.
        if (bad >= 0) in[bad].size += 1;
        ComponentRef out[1] = {{static_cast<int64_t>(table->byte_size()), output}};
        system_order_entities(0.0f, nullptr, in, nullptr, out);
    }
    int place(uint8_t e) { return static_cast<OrderedElement*>(output->element(e))->place; }
    std::vector<int> places(std::initializer_list<uint8_t> es) {
        std::vector<int> v;
        for (uint8_t e : es) v.push_back(place(e));
        return v;
    }
};

TEST(EntityOrdering, EngagedThenPriorityThenKey) {
    OrderFixture f;
    f.add(1, 30);
    f.add(2, -5);
    f.add(3, 50, false, true);
    f.add(4, 90, true);
    f.add(5, 10);
    f.run();
    // Entity 4 is engaged and takes 0 despite the largest key, 3 has priority and takes 1, then
    // keys -5, 10 and 30 give 2, 3 and 4.
    EXPECT_EQ(f.places({1, 2, 3, 4, 5}), (std::vector<int>{4, 2, 1, 0, 3}));
    EXPECT_EQ(static_cast<OrderedElement*>(f.table->element(1))->place, 99);  // the input is not written
}

TEST(EntityOrdering, LeadEntityMovesToTheFrontUnlessAnEngagedOneLeads) {
    OrderFixture f;
    f.add(1, 10);
    f.add(2, 20);
    f.add(3, 30);
    f.add(4, 40);
    f.phase.lead_entities[0] = 3;
    f.run();
    // The lead is moved, not swapped: 1 and 2 each slip back one place and 4 keeps its own.
    EXPECT_EQ(f.places({1, 2, 3, 4}), (std::vector<int>{1, 2, 0, 3}));

    OrderFixture g;
    g.add(1, 10);
    g.add(2, 20, true);
    g.add(3, 30);
    g.phase.lead_entities[0] = 3;
    g.run();
    // With an engaged entity in front the lead gets no move at all, not even to second place, and
    // stays where key 30 puts it.
    EXPECT_EQ(g.places({1, 2, 3}), (std::vector<int>{1, 0, 2}));
}

TEST(EntityOrdering, FocusPhaseOrdersOnlyTheFocusUnlessItIsNotListed) {
    // Entity 2 is listed and 9 is not. With 2, entity 1 is left out and keeps 99; with 9 the
    // filter is dropped and both are ordered by key.
    for (double focus : {2.0, 9.0}) {
        SCOPED_TRACE(focus);
        OrderFixture f;
        f.add(1, 10);
        f.add(2, 20);
        f.phase.phase = kFocusOrderPhase;
        f.context.set_number(context_keys::kFocusEntity, focus);
        f.run();
        if (focus == 2.0)
            EXPECT_EQ(f.places({1, 2}), (std::vector<int>{99, 0}));
        else
            EXPECT_EQ(f.places({1, 2}), (std::vector<int>{0, 1}));
    }
}

void run_bad(int input) {
    OrderFixture f;
    f.add(1, 1);
    f.run(input);
}

TEST(EntityOrderingDeath, EverySizeIsChecked) {
    for (int input = 0; input < 4; ++input) {
        SCOPED_TRACE(input);
        // The death happens in a child process, so the loop goes on to the next input.
        EXPECT_DEATH(run_bad(input), "");
    }
}

}  // namespace
