// The due-item score: precedence of the four sources, the side and window rules, the facing short
// cut, the role bonus, and the record functions it relies on.
#include "game/types/due_item_score.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/sim/plan/option_choice.h"
#include "game/state/jobs/job_record.h"
#include "game/state/jobs/job_system.h"
#include "game/types/scheduled_records.h"
#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"
#include "game/types/subject.h"
#include "game/types/track_sample.h"
#include "script/binding/fatal_error.h"

namespace {

using namespace due_item_constants;

constexpr EntityIndex kJ = 5;
constexpr int64_t kNow = 10000;
constexpr uint64_t kOwner = 0xABCDEF0011223344ull;
constexpr uint64_t kOwnerKey = 0x77;

TEST(TimeRangeAndOwner, HalfOpenRangeAndOwnerTest) {
    const TimeRange r{10, 20};
    EXPECT_TRUE(TimeRange::contains(r, 10));
    EXPECT_TRUE(TimeRange::contains(r, 19));
    EXPECT_FALSE(TimeRange::contains(r, 20));
    EXPECT_FALSE(TimeRange::contains(r, 9));

    auto rec = std::make_unique<Component38080>();
    Component38080::init(rec.get());
    rec->current_member.candidate_keys.count = 1;
    rec->current_member.time = 5;
    rec->owner = kOwner;
    EXPECT_TRUE(Component38080::is_owner(*rec, kOwner));
    EXPECT_FALSE(Component38080::is_owner(*rec, kOwner ^ (uint64_t{1} << 63)));  // all 64 bits compared
    rec->current_member.time = -1;
    EXPECT_FALSE(Component38080::is_owner(*rec, kOwner));
    rec->current_member.time = 5, rec->current_member.candidate_keys.count = 0;
    EXPECT_FALSE(Component38080::is_owner(*rec, kOwner));
    rec->current_member.candidate_keys.count = 1, rec->owner = 0;
    EXPECT_FALSE(Component38080::is_owner(*rec, 0));  // a null owner is never the owner
}

struct DueScore : testing::Test {
    EntityContext job{};
    TickClock clock{kNow, 0};
    Component448 subject;
    ComponentTable* presence = ComponentTable::create(1, 1, 128);
    std::unique_ptr<Component4064> due = std::make_unique<Component4064>();
    std::unique_ptr<Component38080> owner_plan = std::make_unique<Component38080>();
    ScheduledEvent event;
    TimeWindow window;
    std::unique_ptr<Component5872> choice = std::make_unique<Component5872>();
    Component40 named{};
    MatchContext context;
    std::unique_ptr<Component3296> keyed = std::make_unique<Component3296>();
    SidePair<DueSideRecord> sides = SidePair<DueSideRecord>::make({}, {});
    EntityScore previous{3, 99.0f};
    EntityScore result{};
    NameHandle* some_name = reinterpret_cast<NameHandle*>(&job);  // only tested for being set

    DueScore() {
        job.argument = kJ;
        Component448::init_default(0, &subject);
        subject.owner.bits = kOwner;
        subject.owner_key.bits = kOwnerKey;
        presence->insert(kJ);
        due->due_time = -1;
        due->valid = -1;
        Component38080::init(owner_plan.get());
        ScheduledEvent::init(&event);
        TimeWindow::init(&window);
        window.begin = window.end = 0;
        Component5872::init(choice.get());
        named.entity = kNoEntity;
        context.clear();
        sides.elements[0].entity = sides.elements[1].entity = kNoEntity;
    }
    ~DueScore() override {
        Component5872::release(choice.get());
        ComponentTable::destroy(presence);
    }
    void inputs(ComponentRef* in) {
        const ComponentRef refs[14] = {
            {24, nullptr},
            {sizeof clock, &clock},
            {sizeof subject, &subject},
            {144, presence},
            {sizeof(Component4064), due.get()},
            {sizeof(Component38080), owner_plan.get()},
            {sizeof event, &event},
            {sizeof window, &window},
            {sizeof(Component5872), choice.get()},
            {sizeof named, &named},
            {sizeof context, &context},
            {sizeof(Component3296), keyed.get()},
            {static_cast<int64_t>(sizeof sides), &sides},
            {sizeof previous, &previous},
        };
        for (int i = 0; i < 14; ++i) in[i] = refs[i];
    }
    void run() {
        ComponentRef in[14];
        inputs(in);
        ComponentRef out{sizeof result, &result};
        due_item_score_kernel(0.0f, &job, in, nullptr, &out);
    }
    // A due record of this owner: due at `due_at`, started 2 s before now.
    void set_due_record(int64_t due_at, float amount) {
        due->due_time = due_at, due->start_time = kNow - 2000, due->valid = 0, due->owner = kOwner;
        due->amount = amount, due->amount_present = 1;
    }
    void set_plan(int64_t start, int64_t end) {
        choice->key = static_cast<int64_t>(kOwner);
        choice->near.start_time = start, choice->near.end_time = end;
        choice->near.name_c = some_name;
    }
};

TEST_F(DueScore, NothingFoundNamesNoEntityOverThePreviousResult) {
    run();
    EXPECT_EQ(result.entity, kNoEntity);
    EXPECT_EQ(result.score, 0.0f);
}

TEST_F(DueScore, RecordDueNowScoresWithZeroUntil) {
    set_due_record(kNow, 0.25f);
    run();
    EXPECT_EQ(result.entity, kJ);
    // duration 2 s x 0.5 + amount 0.25, nothing until due, no window.
    EXPECT_FLOAT_EQ(result.score, 1.25f);
    due->due_time = kNow - 1;  // already past: not accepted
    run();
    EXPECT_EQ(result.entity, kNoEntity);
    due->due_time = kNow, due->owner = kOwner + 1;  // another owner's record
    run();
    EXPECT_EQ(result.entity, kNoEntity);
    due->owner = kOwner;
    presence->remove(kJ);  // not admitted
    run();
    EXPECT_EQ(result.entity, kNoEntity);
}

TEST_F(DueScore, PlanWinsOverAnEarlierPendingEvent) {
    set_plan(kNow - 1000, kNow + 1000);
    event.due_time = kNow, event.stamp = kNow - 500, event.owner.bits = kOwnerKey;
    run();
    // 2 s x 0.5 + plan bonus 10 (no side: far future) - 1 s until.
    EXPECT_FLOAT_EQ(result.score, 1.0f + kPlanBonus - 1.0f);
    subject.end_choice.value = 3;  // mode 3 skips the plan: the event is taken
    run();
    EXPECT_FLOAT_EQ(result.score, 0.5f * 0.5f + kBaseBonus);
    event.other_key.present = 1, event.amount = {0.5f, 1};
    run();
    EXPECT_FLOAT_EQ(result.score, 0.25f + kKeyedEventBonus + 0.5f);
    subject.end_choice.value = 0;
    choice->near.end_time = kNow;  // the plan needs now before its end
    run();
    EXPECT_FLOAT_EQ(result.score, 0.25f + kKeyedEventBonus + 0.5f);
}

TEST_F(DueScore, SideTimeZeroIsFarFutureAndOtherSideNumbersCountAsNone) {
    set_plan(kNow - 1000, kNow + 1000);
    context.set_number(kSideKey, 2.0);
    sides.elements[1].time = kNow;  // the plan ends after the side's time: base bonus
    run();
    EXPECT_FLOAT_EQ(result.score, 1.0f + kBaseBonus - 1.0f);
    sides.elements[1].time = 0;  // no time: far future
    run();
    EXPECT_FLOAT_EQ(result.score, 1.0f + kPlanBonus - 1.0f);
    sides.elements[1].time = kNow;
    sides.elements[1].entity = kJ;  // the side names the subject
    run();
    EXPECT_FLOAT_EQ(result.score, 1.0f + kPlanBonus - 1.0f);
    sides.elements[1].entity = kNoEntity;
    context.set_number(kSideKey, 3.0);  // no such side: none, far future
    run();
    EXPECT_FLOAT_EQ(result.score, 1.0f + kPlanBonus - 1.0f);
}

TEST_F(DueScore, OwnerEntryAndItsKeyedBonus) {
    PlanMember& m = owner_plan->current_member;
    m.candidate_keys.count = 2, owner_plan->owner = kOwner;
    m.time = kNow + 3000, m.key_a = kNow - 1000, m.extra = 0.75f, m.extra_present = 1;
    due->owner = kOwner;  // the record's owner must agree; its own entry stays invalid
    run();
    EXPECT_FLOAT_EQ(result.score, 4.0f * 0.5f + 0.75f - 3.0f);
    keyed->flag = 1, keyed->key = kOwnerKey;
    run();
    EXPECT_FLOAT_EQ(result.score, 2.0f + kDurationWeight + 0.75f - 3.0f);
    due->owner = 0;
    run();
    EXPECT_EQ(result.entity, kNoEntity);
}

TEST_F(DueScore, WindowLeftCountsOnlyInsideTheWindow) {
    set_due_record(kNow, 0.0f);
    window.begin = kNow - 100, window.end = kNow + 500;
    run();
    EXPECT_FLOAT_EQ(result.score, 1.0f - 0.5f);
    window.end = kNow;  // at the end the window does not contain now
    run();
    EXPECT_FLOAT_EQ(result.score, 1.0f);
}

TEST_F(DueScore, RoleBonusByPreferredEntityOrMode) {
    set_due_record(kNow, 0.0f);
    subject.lead_entities[1] = kJ;
    run();
    EXPECT_FLOAT_EQ(result.score, 1.0f + kRoleBonus);
    subject.lead_entities[1] = kNoEntity, subject.fallback_entity = kJ;  // the fallback stands in
    run();
    EXPECT_FLOAT_EQ(result.score, 1.0f + kRoleBonus);
    subject.fallback_entity = kNoEntity;
    context.set_number(kRoleKey, kJ);
    subject.end_choice.value = 3;
    run();
    EXPECT_FLOAT_EQ(result.score, 1.0f + kRoleBonus);
    subject.end_choice.value = 4;  // also needs the side to name the subject
    run();
    EXPECT_FLOAT_EQ(result.score, 1.0f);
    context.set_number(kSideKey, 1.0);
    sides.elements[0].entity = kJ;
    run();
    EXPECT_FLOAT_EQ(result.score, 2.0f);
}

TEST_F(DueScore, FacingShortCutIgnoresTheItemTimes) {
    set_due_record(kNow + 50000, 3.0f);
    named.entity = kJ, named.time = kNow + 1;
    subject.position[0] = 0, subject.position[1] = 5;  // event point at the origin: p = (0, 1)
    subject.heading[0] = subject.heading[1] = 0;       // no heading: (0, 1)
    run();
    EXPECT_EQ(result.entity, kJ);
    EXPECT_EQ(result.score, kPlanBonus);
    named.entity = 9;
    run();
    EXPECT_EQ(result.entity, kJ);
    EXPECT_EQ(result.score, 0.0f);
    subject.heading[0] = 1;  // facing across: the normal score
    run();
    EXPECT_FLOAT_EQ(result.score, 52.0f * 0.5f + 3.0f - 50.0f);
    named.time = kNow;  // the named time has passed
    subject.heading[0] = 0;
    run();
    EXPECT_FLOAT_EQ(result.score, 52.0f * 0.5f + 3.0f - 50.0f);
}

TEST_F(DueScore, RunsOnWorkersAsInline) {
    set_due_record(kNow + 1500, 0.5f);
    subject.lead_entities[1] = 6;  // entity 6 gets the role bonus
    for (uint32_t e = 0; e < 8; ++e) presence->insert(e);
    presence->remove(3);  // not admitted
    EntityScore expected[8], got[8];
    for (uint32_t e = 0; e < 8; ++e) {
        job.argument = e;
        run();
        expected[e] = result;
    }
    EXPECT_EQ(expected[3].entity, kNoEntity);
    EXPECT_FLOAT_EQ(expected[6].score, expected[5].score + kRoleBonus);
    JobSystem* js = JobSystem::create(2);
    JobRecord* records[8];
    for (uint32_t e = 0; e < 8; ++e) {
        got[e] = EntityScore{1, -1.0f};
        JobRecord* r = records[e] = js->allocate_job();
        r->context.descriptor = g_due_item_score_job_type;
        r->context.argument = e;
        r->has_argument = 1;
        inputs(r->inputs);
        r->input_count = 14;
        r->outputs[0] = {sizeof(EntityScore), &got[e]};
        r->output_count = 1;
        js->submit_job(r);
    }
    for (JobRecord* r : records) {
        js->wait_job(r);
        js->release_job(r);
    }
    JobSystem::destroy(js);
    for (int e = 0; e < 8; ++e) {
        EXPECT_EQ(got[e].entity, expected[e].entity) << e;
        EXPECT_EQ(got[e].score, expected[e].score) << e;
    }
}

TEST_F(DueScore, SizeMismatchEndsTheProcessAndJobTypeIsListed) {
    int found = 0;
    for (int32_t i = 0; i < g_job_type_list.count; ++i)
        if (g_job_type_list.entries[i] == &g_due_item_score_job_type) ++found;
    EXPECT_EQ(found, 1);
    EXPECT_EQ(job_type_kernel(g_due_item_score_job_type), &due_item_score_kernel);
    ComponentRef in[14] = {};
    in[1] = {8, &clock};
    ComponentRef out{sizeof result, &result};
    EXPECT_DEATH(due_item_score_kernel(0.0f, &job, in, nullptr, &out), "");
}

}  // namespace
