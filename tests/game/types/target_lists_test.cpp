// Cost rows, the side assignment with its solver, and the list classes from scripts.
#include "game/types/target_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/types/services/assignment_solver.h"
#include "game/types/services/world_inputs.h"
#include "tests/support/script_fixture.h"

namespace {

// Checks the path from target distances to cost rows, and from cost rows to an assignment of
// entities to targets for each side. A cost row reuses the assignment entry: the slot field holds
// the bits of a float cost, and the helpers here convert in both directions. CostWorld runs the
// first kernel for one actor, while AssignWorld fills the rows by hand and runs the second, so the
// two steps are tested apart. The solver is then tested directly, and the list classes through
// scripts.
float cost_of(const SideAssignment& e) {
    float f;
    std::memcpy(&f, &e.assigned_slot, 4);
    return f;
}
// The inverse of cost_of(). Copying the bytes keeps the exact bit pattern, where a cast would
// round the cost to a whole number.
int32_t bits_of(float f) {
    int32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Actor 3 is listed, stands at the origin and belongs to side 2. Sides count from 1 but the pair's
// elements from 0, so target() adds to elements[1].
struct CostWorld {
    EntityList list = EntityList::make();
    alignas(16) float position[4] = {0, 0, 0, 0};
    alignas(8) unsigned char word8[8] = {};
    uint8_t side = 2;
    ComponentTable* modes = ComponentTable::create(4, 4, 16);
    SidePair<TargetSampleList> targets{};
    AssignmentList row{};
    EntityContext context{};

    CostWorld() {
        targets.alignment = alignof(TargetSampleList);
        targets.stride = sizeof(TargetSampleList);
        TargetSampleList::init(&targets.elements[0]);
        TargetSampleList::init(&targets.elements[1]);
        list.push(3);
        context.argument = 3;
        *static_cast<uint32_t*>(modes->insert(3)) = 0;
    }
    ~CostWorld() { ComponentTable::destroy(modes); }
    void target(float x, float y, float radius) {
        TargetSampleList& t = targets.elements[1];
        t.samples[t.count++] = TargetSample{{x, y}, {1, 0}, radius, 6};
    }
    void run() {
        // The row is filled with a junk pattern before the run, so a count or capacity that the
        // kernel failed to write would show up in the checks.
        std::memset(static_cast<void*>(&row), 0x3C, sizeof row);
        ComponentRef in[6] = {{sizeof list, &list},
                              {16, position},
                              {8, word8},
                              {1, &side},
                              {static_cast<int64_t>(modes->byte_size()), modes},
                              {sizeof targets, &targets}};
        ComponentRef out[1] = {{sizeof row, &row}};
        cost_row_kernel(0.0f, &context, in, nullptr, out);
    }
};

TEST(CostRow, DistanceClampsAndThresholdMode) {
    CostWorld w;
    w.target(0.5f, 0, 0);      // below 1: counts as 1
    w.target(3, 4, 6);         // 5
    w.target(1000, 0, 0);      // beyond the cap: 100
    w.run();
    ASSERT_EQ(w.row.count, 3);
    EXPECT_EQ(w.row.capacity, 10);
    // (b + d) + a with b = 0.5, a = 0.25.
    EXPECT_FLOAT_EQ(cost_of(w.row.entries[0]), 1.75f);
    EXPECT_FLOAT_EQ(cost_of(w.row.entries[1]), 5.75f);
    EXPECT_FLOAT_EQ(cost_of(w.row.entries[2]), 100.75f);
    // No target is taken yet: a cost row leaves the entity empty and uses only the slot field.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w.row.entries[i].assigned_entity, kNoEntity);

    *static_cast<uint8_t*>(w.modes->element(3)) = 1;  // threshold mode
    w.run();
    // Only the distance is doubled, not the whole cost: 0.5 + 2 x 1 + 0.25 = 2.75, where doubling
    // the sum would give 3.5. The clamped distance is what counts, so the far target costs 200.75.
    EXPECT_FLOAT_EQ(cost_of(w.row.entries[0]), 2.75f);   // 1 >= radius 0: doubled
    EXPECT_EQ(cost_of(w.row.entries[1]), 0.0f);          // radius 6 covers 5: free
    EXPECT_FLOAT_EQ(cost_of(w.row.entries[2]), 200.75f);
}

TEST(CostRow, UnlistedActorOrUnknownSideGetsAnEmptyRow) {
    CostWorld w;
    w.target(3, 4, 0);
    w.context.argument = 4;
    w.run();
    EXPECT_EQ(w.row.count, 0);
    // Even a row without entries must have a valid header, so that it can be read or appended to.
    EXPECT_EQ(w.row.capacity, 10);
    w.context.argument = 3;
    // Side 0 stands for no valid side here, since sides count from 1. The kernel must give an
    // empty row without indexing the pair by side - 1.
    w.side = 0;
    w.run();
    EXPECT_EQ(w.row.count, 0);
    w.side = 1;  // side 1 has no targets
    w.run();
    EXPECT_EQ(w.row.count, 0);
}

struct AssignWorld {
    SidePair<EntityList> sides = SidePair<EntityList>::make(EntityList::make(), EntityList::make());
    SidePair<TargetSampleList> targets{};
    ComponentTable* rows = ComponentTable::create(16, sizeof(AssignmentList), 32);
    SidePair<AssignmentList> out{};

    AssignWorld() {
        targets.alignment = alignof(TargetSampleList);
        targets.stride = sizeof(TargetSampleList);
        TargetSampleList::init(&targets.elements[0]);
        TargetSampleList::init(&targets.elements[1]);
    }
    ~AssignWorld() { ComponentTable::destroy(rows); }
    // The side counts from 1. The entity is put on its side's list and gets a row with one cost
    // per target column, in column order.
    void entity(int side, uint8_t e, std::vector<float> costs) {
        sides.elements[side - 1].push(e);
        auto* r = static_cast<AssignmentList*>(rows->insert(e));
        AssignmentList::init(r);
        for (float c : costs) r->append(kNoEntity, bits_of(c));
    }
    // Only the number of targets is set. Their samples stay as initialised, because the costs are
    // already in the rows.
    void targets_of(int side, int n) { targets.elements[side - 1].count = n; }
    void run() {
        std::memset(static_cast<void*>(&out), 0x5A, sizeof out);
        ComponentRef in[3] = {{sizeof sides, &sides},
                              {sizeof targets, &targets},
                              {static_cast<int64_t>(rows->byte_size()), rows}};
        ComponentRef o[1] = {{sizeof out, &out}};
        side_assignment_kernel(0.0f, nullptr, in, nullptr, o);
    }
};

TEST(SideAssignment, LeastTotalCostAndHeader) {
    AssignWorld w;
    // Greedy would give 1 column 0 (cost 1) and leave 2 with 10; the least total is 2 + 1.
    w.entity(1, 1, {1, 2});
    // Entity 1 on column 1 and entity 2 on column 0 cost 2 + 1 = 3, against 1 + 10 = 11 the other
    // way round.
    w.entity(1, 2, {1, 10});
    w.targets_of(1, 2);
    w.run();
    EXPECT_EQ(w.out.alignment, 16);
    EXPECT_EQ(w.out.stride, 112);
    // The header takes 16 bytes and the two lists 112 each: 16 + 2 x 112 = 240.
    static_assert(sizeof(w.out) == 240);
    const AssignmentList& a = w.out.elements[0];
    ASSERT_EQ(a.count, 2);
    EXPECT_EQ(a.entries[0].assigned_entity, 1);
    EXPECT_EQ(a.entries[0].assigned_slot, 1);
    EXPECT_EQ(a.entries[1].assigned_entity, 2);
    EXPECT_EQ(a.entries[1].assigned_slot, 0);
    EXPECT_EQ(w.out.elements[1].count, 0);  // side 2 lists nobody
    EXPECT_EQ(w.out.elements[1].capacity, 10);
}

TEST(SideAssignment, RowsLimitsAndMissingCostRows) {
    AssignWorld w;
    // Side 2: three entities, two targets: the one left over gets no entry.
    w.entity(2, 5, {3, 3});
    w.entity(2, 6, {1, 9});
    // The cheapest choice is entity 6 on target 0 and entity 7 on target 1, for 1 + 1 = 2. Entity
    // 5 stays over, and the result has no gap for it.
    w.entity(2, 7, {2, 1});
    w.sides.elements[1].push(9);  // listed without a cost row: left out
    w.targets_of(2, 2);
    w.run();
    const AssignmentList& b = w.out.elements[1];
    ASSERT_EQ(b.count, 2);
    EXPECT_EQ(b.entries[0].assigned_entity, 6);
    EXPECT_EQ(b.entries[0].assigned_slot, 0);
    EXPECT_EQ(b.entries[1].assigned_entity, 7);
    EXPECT_EQ(b.entries[1].assigned_slot, 1);
    // The rows still hold two costs each, so this shows that the number of columns comes from the
    // target list.
    w.targets_of(2, 0);  // no columns: nothing assigned
    w.run();
    EXPECT_EQ(w.out.elements[1].count, 0);

    // Twelve entities and ten targets: only the first ten take rows.
    AssignWorld v;
    // The last two entities are far cheaper, at 1 against 50, and would be chosen if they had
    // rows. Their absence from the result shows that the cut at ten comes before solving.
    for (uint8_t e = 0; e < 12; ++e) v.entity(1, e, std::vector<float>(10, e < 10 ? 50.0f : 1.0f));
    v.targets_of(1, 10);
    v.run();
    ASSERT_EQ(v.out.elements[0].count, 10);
    for (int i = 0; i < 10; ++i) EXPECT_LT(v.out.elements[0].entries[i].assigned_entity, 10);
}

TEST(AssignmentSolver, ForbiddenCellsAndTheLimit) {
    alignas(AssignmentSolver::Matrix) unsigned char memory[sizeof(AssignmentSolver::Matrix)];
    // Sixteen bytes cannot hold the matrix, so init() must return null and leave the caller
    // without one.
    EXPECT_EQ(AssignmentSolver::init(memory, 16, 2, 2), nullptr);
    AssignmentSolver::Matrix* m = AssignmentSolver::init(memory, sizeof memory, 3, 3);
    ASSERT_NE(m, nullptr);
    // Row 0 may only take column 2; row 1 prefers 2 but must give way; row 2 is all forbidden.
    m->row(0)[2] = 5;
    m->row(1)[0] = 7;
    m->row(1)[2] = 1;
    // The starting 9 is no possible result for three columns, so a row the solver skipped would be
    // noticed.
    int32_t r[3] = {9, 9, 9};
    AssignmentSolver::solve(m, r);
    EXPECT_EQ(r[0], 2);
    // Row 1 would rather pay 1 for column 2, but row 0 would then have none. Giving way costs 5 +
    // 7 = 12 and places both rows, so placing more rows comes before a lower total. Row 2 was
    // never written, and unwritten cells are forbidden.
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], -1);
    AssignmentSolver::set_limit(m, 6.0e-45f);  // the bits of 4: cells above 4 are not chosen
    AssignmentSolver::solve(m, r);
    EXPECT_EQ(r[0], -1);
    // Under the limit of 4, row 0 loses its only cell, which costs 5. Column 2 becomes free, and
    // row 1 takes it for 1.
    EXPECT_EQ(r[1], 2);
}

using TargetListScript = ScriptFixture;
TEST_F(TargetListScript, EntriesAndClasses) {
    run("c = CostRow() t = TargetSampleList() a = AssignmentList() b = SideByte()");
    EXPECT_EQ(number("c:instance_size()"), 112);
    EXPECT_EQ(number("t:instance_size()"), 264);
    EXPECT_EQ(number("b:instance_size()"), 1);
    // An empty list must end the loop at once; entering the body even one time would return false.
    EXPECT_TRUE(truth("(function() for _ in t:entries() do return false end return true end)()"));
    AssignmentList row;
    AssignmentList::init(&row);
    // One entry of each kind: a cost without an entity, then entity 4 with the plain integer 3.
    // From the script, "cost" reads the slot bits as a float and "value" reads them as an integer.
    row.append(kNoEntity, bits_of(2.5f));
    row.append(4, 3);
    LuaBinding::push_object(L, &g_cost_row_class.descriptor, &row);
    lua_setglobal(L, "row");
    run("seen = {} for i, e in row:entries() do seen[i] = e end");
    EXPECT_EQ(number("#seen"), 2);
    EXPECT_EQ(number("seen[1].cost"), 2.5);
    EXPECT_TRUE(truth("seen[1].entity == nil and seen[2].entity == 4 and seen[2].value == 3"));
    SideAssignment s{kNoEntity, {}, 6};
    g_side_assignment_class.descriptor.push(L, &g_side_assignment_class.descriptor, &s);
    lua_setglobal(L, "s");
    // The marker for no entity reaches the script as nil, while the slot stays a number.
    EXPECT_TRUE(truth("s.assigned_entity == nil and s.assigned_slot == 6"));
}

}  // namespace
