// A hand-built match world whose target points, claims, cost rows, assignments and assessments are
// computed by kernels on the job system's workers, giving the same records as inline runs, and
// read back by scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "game/state/jobs/job_record.h"
#include "game/state/jobs/job_system.h"
#include "game/types/claims.h"
#include "game/types/position_assessment.h"
#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"
#include "game/types/subject.h"
#include "game/types/target_lists.h"
#include "game/types/target_point_map.h"
#include "tests/support/script_fixture.h"

namespace {

// Four floats, sixteen bytes: the size cost_row states when it passes a single element of the
// positions table.
struct Pos {
    float x, y, hx, hy;
};

// Six entities: 0-2 on side 1, 3-5 on side 2.
struct World {
    ComponentTable* positions = ComponentTable::create(16, sizeof(Pos), 16);
    ComponentTable* velocities = ComponentTable::create(4, 8, 16);
    ComponentTable* presence = ComponentTable::create(4, 4, 16);
    // Input of the claim resolution. Results go to claims_out or to a table of the test's own, so
    // the inline run and the worker run start from the same claims.
    ComponentTable* claims = ComponentTable::create(8, sizeof(ClaimSet), 16);
    ComponentTable* claims_out = ComponentTable::create(8, sizeof(ClaimSet), 16);
    ComponentTable* modes = ComponentTable::create(4, 4, 16);
    // Written by the cost row jobs and then read by the assignment job, so its contents depend on
    // which batch has finished.
    ComponentTable* cost_rows = ComponentTable::create(16, sizeof(AssignmentList), 16);
    SidePair<EntityList> sides = SidePair<EntityList>::make(EntityList::make(), EntityList::make());
    EntityList all = EntityList::make();
    SidePair<TargetSampleList> targets{};
    TargetPointParams tp_params{};
    AssessmentParams as_params{};
    std::unique_ptr<Component448> subject = std::make_unique<Component448>();
    MatchContext context{};
    // Zero bytes for inputs whose contents do not matter here; the jobs pass the first 8 or 16 of
    // them.
    alignas(16) unsigned char zeros[512] = {};
    // Sides count from 1, so indexing sides or targets takes side_of[e] - 1. Jobs keep pointers to
    // single bytes of this array.
    uint8_t side_of[6] = {1, 1, 1, 2, 2, 2};

    // Builds all inputs once. The jobs made later hold addresses inside this object, so it must
    // stay in place and alive until the last of them has run.
    World() {
        const float xy[6][2] = {{10, 0}, {20, 5}, {-8, 3}, {12, 1}, {30, -4}, {-2, -9}};
        for (uint8_t e = 0; e < 6; ++e) {
            *static_cast<Pos*>(positions->insert(e)) = {xy[e][0], xy[e][1], 1, 0};
            float* v = static_cast<float*>(velocities->insert(e));
            v[0] = 0.5f * e, v[1] = -0.25f;
            presence->insert(e);
            *static_cast<uint32_t*>(modes->insert(e)) = e % 2;
            sides.elements[side_of[e] - 1].push(e);
            all.push(e);
            auto* set = static_cast<ClaimSet*>(claims->insert(e));
            // The output sets are compared byte for byte over their full size, so bytes that init
            // may leave alone, such as padding, start from a known zero.
            std::memset(static_cast<void*>(set), 0, sizeof *set);
            ClaimSet::init(set);
            // Kinds run 1, 2, 3, 1, 2, 3, so entities 0 and 3, 1 and 4, 2 and 5 share a kind.
            // Times fall from 10 for entity 0 to 5 for entity 5; the script check at the end
            // relies on that 10.
            set->first = claim(e, e % 3 + 1, 10 - e, xy[e][0], xy[e][1]);
            claims_out->insert(e);
            AssignmentList::init(static_cast<AssignmentList*>(cost_rows->insert(e)));
        }
        // Unlike sides, which comes from make, targets is only value-initialized, so its alignment
        // and stride are filled in by hand.
        targets.alignment = alignof(TargetSampleList);
        targets.stride = sizeof(TargetSampleList);
        for (TargetSampleList& l : targets.elements) {
            // Each side gets the same three samples, which is why the test expects three entries
            // in each cost row.
            TargetSampleList::init(&l);
            l.samples[l.count++] = TargetSample{{0, 0}, {1, 0}, 3, 6};
            l.samples[l.count++] = TargetSample{{15, 2}, {1, 0}, 1, 6};
            l.samples[l.count++] = TargetSample{{-5, -5}, {1, 0}, 8, 6};
        }
        tp_params = {0.5f, 6.0f, 1.5f, 1.0f, {}, 0.5f};
        as_params.radius_a = 5, as_params.radius_b = 12, as_params.radius_c = 25;
        as_params.closeness_range = 40, as_params.clearance_min_angle = 15, as_params.goal_half_width = 2;
        Component448::init_default(0, subject.get());
        context.clear();
    }
    ~World() {
        for (ComponentTable* t : {positions, velocities, presence, claims, claims_out, modes, cost_rows})
            ComponentTable::destroy(t);
    }
    // Starts from the defaults, so a field not set here keeps a defined value instead of whatever
    // the stack held.
    static Claim claim(uint8_t e, int32_t kind, int64_t time, float x, float y) {
        Claim c;
        Claim::init_default(&c);
        c.entity = e, c.kind = kind, c.time = time, c.position = {x, y}, c.compete_b = 1;
        return c;
    }
    // The size is that of the whole table in bytes, not of one element.
    static ComponentRef table(ComponentTable* t) { return {static_cast<int64_t>(t->byte_size()), t}; }

    // The job of each kernel for an entity, filled into a record's inputs and outputs.
    struct Job {
        // The vectors hold sizes and addresses only. The data behind them belongs to the World or
        // to the test and must outlive the run.
        const JobTypeDescriptor* type;
        int64_t argument;
        std::vector<ComponentRef> in;
        std::vector<ComponentRef> out;
    };
    // Inputs are matched by position, so an input left unset still needs its empty braces;
    // removing one would shift those after it.
    Job target_points(uint8_t e, TargetPointMap* out) {
        return {&g_target_points_job_type, e,
                {{sizeof tp_params, &tp_params}, {}, table(positions), table(velocities), {1, &side_of[e]},
                 {sizeof sides, &sides}, {}, {}},
                {{sizeof(TargetPointMap), out}}};
    }
    // Here presence is passed with the size of the table header alone, while positions goes in
    // with its full byte size.
    Job assessment(uint8_t e, PositionAssessment* out) {
        return {&g_position_assessment_job_type, e,
                {{sizeof(ComponentTable), presence}, table(positions), {1, &side_of[e]}, {}, {sizeof sides, &sides},
                 {sizeof as_params, &as_params}, {}},
                {{sizeof(PositionAssessment), out}}};
    }
    // Takes the entity's own side list and its single position element, not the whole table:
    // entity 4 is on side 2, so it gets sides.elements[1] and element 4.
    Job cost_row(uint8_t e, AssignmentList* out) {
        return {&g_cost_row_job_type, e,
                {{sizeof(EntityList), &sides.elements[side_of[e] - 1]}, {16, positions->element(e)}, {8, zeros},
                 {1, &side_of[e]}, table(modes), {sizeof targets, &targets}},
                {{sizeof(AssignmentList), out}}};
    }
    // One job resolves the claims of all entities, so the argument is 0. Both callers insert the
    // six entities into the output table beforehand.
    Job resolve_claims(ComponentTable* out) {
        return {&g_resolve_claims_job_type, 0,
                {{16, zeros}, {sizeof all, &all}, {sizeof(Component448), subject.get()}, {sizeof context, &context},
                 table(claims)},
                {table(out)}};
    }
    // Reads the cost rows of all six entities, so it may only run once every cost row job has
    // finished.
    Job assign(SidePair<AssignmentList>* out) {
        return {&g_side_assignment_job_type, 0,
                {{sizeof sides, &sides}, {sizeof targets, &targets}, table(cost_rows)},
                {{sizeof *out, out}}};
    }
};

// Calls the kernel directly on the calling thread, giving the result the workers are measured
// against. The cast drops const from the output references because the kernel takes them as
// mutable, though the job is held const.
void run_inline(const World::Job& j) {
    EntityContext c{};
    c.descriptor = *j.type;
    c.argument = j.argument;
    job_type_kernel(*j.type)(0.0f, &c, j.in.data(), nullptr, const_cast<ComponentRef*>(j.out.data()));
}

// Submits the whole batch before waiting, so its jobs may overlap and finish in any order. No job
// may therefore read what another in the same batch writes. When this returns, all results are
// complete.
void run_on_workers(JobSystem* js, const std::vector<World::Job>& jobs) {
    std::vector<JobRecord*> records;
    for (const World::Job& j : jobs) {
        JobRecord* r = js->allocate_job();
        r->context.descriptor = *j.type;
        r->context.argument = j.argument;
        r->has_argument = 1;
        // The references are copied into the record, so it does not depend on the Job's vectors,
        // only on the data they point to.
        for (size_t i = 0; i < j.in.size(); ++i) r->inputs[i] = j.in[i];
        for (size_t i = 0; i < j.out.size(); ++i) r->outputs[i] = j.out[i];
        r->input_count = static_cast<int32_t>(j.in.size());
        r->output_count = static_cast<int32_t>(j.out.size());
        js->submit_job(r);
        records.push_back(r);
    }
    for (JobRecord* r : records) {
        // The record belongs to the running job until the wait returns, so releasing comes after
        // it.
        js->wait_job(r);
        js->release_job(r);
    }
}

class MatchWorldJobs : public ScriptFixture {};

// Runs each kernel twice over the same inputs, first inline and then on workers, into separate
// outputs, and compares the bytes. The script part then reads the worker results.
TEST_F(MatchWorldJobs, KernelsOnWorkersMatchInlineRunsAndScriptsReadTheRecords) {
    World w;
    TargetPointMap maps_inline[6], maps_workers[6];
    PositionAssessment as_inline[6], as_workers[6];
    AssignmentList rows_inline[6];
    for (uint8_t e = 0; e < 6; ++e) {
        run_inline(w.target_points(e, &maps_inline[e]));
        run_inline(w.assessment(e, &as_inline[e]));
        run_inline(w.cost_row(e, &rows_inline[e]));
    }
    ComponentTable* claims_inline = ComponentTable::create(8, sizeof(ClaimSet), 16);
    // The kernel is given a table that already holds the entities, as claims_out does from the
    // World constructor.
    for (uint8_t e = 0; e < 6; ++e) claims_inline->insert(e);
    run_inline(w.resolve_claims(claims_inline));

    JobSystem* js = JobSystem::create(3);
    std::vector<World::Job> first;
    for (uint8_t e = 0; e < 6; ++e) {
        first.push_back(w.target_points(e, &maps_workers[e]));
        first.push_back(w.assessment(e, &as_workers[e]));
        // The workers write straight into the World's table, where the assignment job looks for
        // its rows; the inline rows went to a separate array.
        first.push_back(w.cost_row(e, static_cast<AssignmentList*>(w.cost_rows->element(e))));
    }
    // Can share the batch because it reads claims and writes claims_out, which no other job in it
    // touches.
    first.push_back(w.resolve_claims(w.claims_out));
    run_on_workers(js, first);
    SidePair<AssignmentList> assigned{}, assigned_inline{};
    run_on_workers(js, {w.assign(&assigned)});  // reads the cost rows the first batch wrote
    // Both batches have been waited for, and the results lie in memory the test or the World owns,
    // so they stay readable after the job system is gone.
    JobSystem::destroy(js);

    int32_t points = 0, suppressed = 0;
    for (uint8_t e = 0; e < 6; ++e) {
        SCOPED_TRACE(int(e));
        // The slot area and the fields; the tail padding is never written.
        EXPECT_EQ(std::memcmp(&maps_inline[e], &maps_workers[e], offsetof(IntHashMap672, fields) + sizeof(IntHashMapFields)), 0);
        // Compares the first 28 bytes only; anything placed beyond them in the record would go
        // unchecked.
        EXPECT_EQ(std::memcmp(&as_inline[e], &as_workers[e], 28), 0);
        const auto* row = static_cast<const AssignmentList*>(w.cost_rows->element(e));
        // The counts must agree before the bytes are compared, as the count sets the length.
        // ASSERT leaves the test here on a mismatch, and entries past the count are not looked at.
        ASSERT_EQ(rows_inline[e].count, row->count);
        EXPECT_EQ(std::memcmp(rows_inline[e].entries, row->entries, sizeof(SideAssignment) * row->count), 0);
        EXPECT_EQ(std::memcmp(claims_inline->element(e), w.claims_out->element(e), sizeof(ClaimSet)), 0);
        points += maps_workers[e].map.count();
        suppressed += static_cast<const ClaimSet*>(w.claims_out->element(e))->first.suppressed;
        EXPECT_EQ(as_workers[e].code_a, 9);
        EXPECT_EQ(rows_inline[e].count, 3);
    }
    EXPECT_EQ(points, 18);  // three candidates for each of six subjects
    EXPECT_GT(suppressed, 0);
    // Reads the cost rows the workers left in the World, so both assignment runs work from
    // identical input.
    run_inline(w.assign(&assigned_inline));
    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(assigned.elements[s].count, assigned_inline.elements[s].count);
        EXPECT_EQ(std::memcmp(assigned.elements[s].entries, assigned_inline.elements[s].entries,
                              sizeof(SideAssignment) * assigned.elements[s].count),
                  0);
    }
    EXPECT_EQ(assigned.elements[0].count, 3);
    EXPECT_EQ(assigned.elements[1].count, 3);
    ComponentTable::destroy(claims_inline);

    // Scripts read what the workers wrote.
    LuaBinding::push_object(L, &g_target_point_map_class.descriptor, &maps_workers[0]);
    // Takes the pushed object off the Lua stack and makes it a global, so each push here is paired
    // with one of these calls.
    lua_setglobal(L, "points");
    LuaBinding::push_object(L, &g_position_assessment_class.descriptor, &as_workers[0]);
    lua_setglobal(L, "assessed");
    LuaBinding::push_object(L, &g_claim_set_class.descriptor, w.claims_out->element(0));
    lua_setglobal(L, "claims");
    LuaBinding::push_object(L, &g_assignment_list_class.descriptor, &assigned.elements[0]);
    lua_setglobal(L, "assigned");
    EXPECT_FLOAT_EQ(static_cast<float>(number("points:target_for(1).distance")), maps_workers[0].find(1)->distance);
    EXPECT_TRUE(truth("points:target_for(3) == nil"));  // side 2 is not subject 0's candidates
    EXPECT_EQ(number("assessed.weight"), 1.0);
    // Entity 0 was given time 10 - 0, so 10 shows that its claim came through the resolution with
    // its time intact.
    EXPECT_EQ(number("claims:first_claim().time:to_number()"), 10);
    // The loop sits in a function called on the spot, since number() is given an expression rather
    // than statements.
    EXPECT_EQ(number("(function() local n = 0 for _ in assigned:entries() do n = n + 1 end return n end)()"), 3);
}

}  // namespace
