// Day plans: the sample lookup, the counted array and the saved form as members of a record.
#include "game/state/counted_array3080.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "records/layouts/counted_arrays.h"
#include "tests/game/records/blob_reshape.h"
#include "tests/support/script_fixture.h"

// DayPlanScript needs this descriptor to reach the native list behind a script object.
extern LuaBoundClass g_day_plan_list_class;

namespace {

// A saved record holding one day-plan list member.
struct Timeline {
    CountedArray3080 days;
    // The whole object is zeroed, padding and unused days included, so that the round-trip test
    // can compare two lists with memcmp. Zeroing must come before `init`, or it would wipe
    // whatever `init` sets.
    Timeline() {
        std::memset(static_cast<void*>(this), 0, sizeof *this);
        days.init();
    }
};
// Declaring, writing and reading must agree on the name "days". The saved members are derived from
// it, and the tests below address them as `days_used` and `days_items`.
void declare_timeline(SchemaContext& ctx) { DayPlanFields::add_struct_array(ctx, "days"); }
void write_timeline(SchemaContext& ctx) {
    const auto* t = static_cast<const Timeline*>(ctx.object);
    DayPlanFields::write_struct_array(ctx, t->days.days, t->days.count, "days");
}
void read_timeline(SchemaContext& ctx) {
    // Without a stored layout there is nothing to read by, so the destination is left as it was.
    if (!ctx.layout) return;
    DayPlanFields::read_struct_array(ctx, static_cast<Timeline*>(ctx.object)->days, "days");
}
const SchemaRecordType kTimeline{"Timeline", declare_timeline, write_timeline, read_timeline};

// Gives each sample a value that tells where it came from: `first` is day * 1000 + hour * 10 +
// quarter. For example 1233 is day index 1, hour 23, quarter 3. Days start at 6, 7, 8 and so on,
// each with length 10.
std::unique_ptr<Timeline> filled(int32_t n) {
    auto t = std::make_unique<Timeline>();
    t->days.count = n;
    for (int32_t d = 0; d < n; ++d) {
        t->days.days[d].start_hour = 6 + d;
        t->days.days[d].length = 10;
        for (int32_t h = 0; h < 24; ++h) {
            for (int32_t q = 0; q < 4; ++q) {
                QuarterSample& s = t->days.days[d].hours[h].samples[q];
                s.first = static_cast<float>(d * 1000 + h * 10 + q);
                s.fifth = 0.5f + static_cast<float>(q);
                s.byte_third = static_cast<uint8_t>(h);
            }
        }
    }
    return t;
}

TEST(DayPlans, SampleLookup) {
    auto t = filled(2);
    const CountedArray3080& a = t->days;
    struct Case {
        int32_t day;
        float hour;
        float expected_first;
    };
    // The day's start hour is subtracted first; the whole part then picks the hour block and the
    // fraction the quarter. For day 1 and hour 8.25, 8.25 - 6 = 2.25 gives block 2, sample 1,
    // hence 21. Day numbers count from 1, so day 2 is index 1 and its values begin at 1000.
    const Case cases[] = {
        {1, 3.0f, 0.0f},                 // before the start (6): block 0
        {1, 36.0f, 230.0f},              // 30 hours past the start: block 23
        {1, 8.99f, 20.0f + 3.0f},        // fraction 0.99: sample 3
        {1, 8.25f, 21.0f},               // exactly a quarter: sample 1
        {2, 7.1f, 1000.0f},              // day 2 starts at 7
        {9, 7.1f, 1000.0f},              // a day past the count: the last day
        {0, 6.5f, 2.0f},                 // day 0: the first day
    };
    for (const Case& c : cases) {
        const QuarterSample* s = a.sample_at(c.day, c.hour);
        ASSERT_NE(s, nullptr);
        EXPECT_FLOAT_EQ(s->first, c.expected_first) << c.day << " " << c.hour;
    }
    // An empty list has no sample to return, but the hour queries still answer with a whole day, 0
    // to 23.
    CountedArray3080 empty;
    empty.init();
    EXPECT_EQ(empty.sample_at(1, 10.0f), nullptr);
    EXPECT_EQ(empty.first_start_hour(), 0);
    EXPECT_EQ(empty.first_end_hour(), 23);
    // Start plus length of the first day: 6 + 10.
    EXPECT_EQ(a.first_end_hour(), 16);
    std::vector<const QuarterSample*> all;
    // 24 hours of 4 samples make 96, listed in time order, so the last one is hour 23, quarter 3
    // of day index 1.
    a.days[1].list_samples(all);
    ASSERT_EQ(all.size(), 96u);
    EXPECT_FLOAT_EQ(all[95]->first, 1233.0f);
}

TEST(DayPlans, InsertStopsAtTheCapacity) {
    auto t = filled(2);
    t->days.capacity = 3;
    // A marker in the slot just past the count. The insert has to shift the second day over it, so
    // 99 must be gone afterwards.
    t->days.days[2].start_hour = 99;
    // Inserting at the front moves the days starting at 6 and 7 to indexes 1 and 2 and raises the
    // count to 3.
    DayPlan* d = t->days.insert_at(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(t->days.days[1].start_hour, 6);
    EXPECT_EQ(t->days.days[2].start_hour, 7);
    // The count now equals the lowered capacity, so even an insert at the end is refused with
    // null.
    EXPECT_EQ(t->days.insert_at(3), nullptr);
    CountedArray3080 copy;
    copy.init();
    copy.assign(t->days);
    EXPECT_EQ(copy.count, 3);
    EXPECT_EQ(copy.days[2].start_hour, 7);
}

TEST(DayPlans, SavedFormRoundTrip) {
    auto t = filled(3);
    auto bytes = blob_test::save(kTimeline, t.get());
    auto back = std::make_unique<Timeline>();
    ASSERT_EQ(blob_test::load(kTimeline, back.get(), bytes).status, SchemaLoadStatus::Loaded);
    // Compares raw bytes, unused days included. This works because both objects were zeroed in
    // full by their constructor.
    EXPECT_EQ(std::memcmp(&back->days, &t->days, sizeof t->days), 0);
    // The same record passed through `other_order` must load to exactly the same bytes as the
    // unaltered one.
    auto swapped = std::make_unique<Timeline>();
    blob_test::load(kTimeline, swapped.get(), blob_test::other_order(bytes, "Timeline"));
    EXPECT_EQ(std::memcmp(&swapped->days, &t->days, sizeof t->days), 0);
}

TEST(DayPlans, StoredCountsAreClamped) {
    auto t = filled(5);
    auto bytes = blob_test::save(kTimeline, t.get());
    const long days_used = blob_test::root_field_pos(bytes, "Timeline", "days_used");
    // Guards the write below: a lookup without a usable position would make it hit the wrong byte.
    ASSERT_GT(days_used, 0);
    // The record holds five days but now claims seven. The count must come back as 5, with the
    // fifth day (start 6 + 4 = 10) still read correctly.
    bytes[days_used] = 7;
    auto back = std::make_unique<Timeline>();
    blob_test::load(kTimeline, back.get(), bytes);
    EXPECT_EQ(back->days.count, 5);
    EXPECT_EQ(back->days.days[4].start_hour, 10);

    // One day whose stored hour count is 30 and whose last hour claims 6 samples: 24 hours and 4
    // samples are read, so nothing past the first day plan changes.
    auto one = filled(1);
    bytes = blob_test::save(kTimeline, one.get());
    // The path goes from the root record through the item arrays to the nested member, naming the
    // record type at every step.
    const long hours_used = blob_test::field_pos(bytes, {{"Timeline", "days_items"}, {"DayPlan", "hours_used"}});
    const long samples_used = blob_test::field_pos(bytes, {{"Timeline", "days_items"}, {"DayPlan", "hours_items"},
                                                           {"HourBlock", "samples_used"}});
    ASSERT_GT(hours_used, 0);
    ASSERT_GT(samples_used, 0);
    bytes[hours_used] = 30;
    bytes[samples_used] = 6;
    auto guarded = std::make_unique<Timeline>();
    // Markers in the second day, which the record does not contain. Reading a 25th hour or a fifth
    // sample too many could run into this memory, and the markers would change.
    guarded->days.days[1].start_hour = 4242;
    guarded->days.days[1].hours[0].samples[0].first = 9.0f;
    blob_test::load(kTimeline, guarded.get(), bytes);
    EXPECT_EQ(guarded->days.count, 1);
    EXPECT_EQ(guarded->days.days[1].start_hour, 4242);
    EXPECT_FLOAT_EQ(guarded->days.days[1].hours[0].samples[0].first, 9.0f);
    // The last sample within bounds, 23 * 10 + 3, is still read: limiting the counts must not drop
    // valid data.
    EXPECT_FLOAT_EQ(guarded->days.days[0].hours[23].samples[3].first, 233.0f);
}

TEST(DayPlans, FloatMembersOfOtherWidths) {
    auto t = filled(1);
    const auto bytes = blob_test::save(kTimeline, t.get());
    const uint16_t kDouble = builtin_index(BuiltinLayout::Double);
    const uint16_t kInt16 = builtin_index(BuiltinLayout::Int16);
    // Rewrites the saved record so that `fifth` is stored as a double. Loading has to convert it
    // back to float: quarter 2 was written as 0.5 + 2.
    auto wide = blob_test::reshape(bytes, "Timeline", {{"QuarterSample", "fifth", false, kDouble, 0}});
    auto back = std::make_unique<Timeline>();
    blob_test::load(kTimeline, back.get(), wide);
    EXPECT_FLOAT_EQ(back->days.days[0].hours[5].samples[2].fifth, 2.5f);
    // A 2-byte float member reads nothing: the destination keeps its value.
    auto narrow = blob_test::reshape(bytes, "Timeline", {{"QuarterSample", "fifth", false, kInt16, 0}});
    auto kept = std::make_unique<Timeline>();
    kept->days.count = 1;  // an existing day plan: not emptied before the read
    kept->days.days[0].hours[5].samples[2].fifth = -8.0f;
    blob_test::load(kTimeline, kept.get(), narrow);
    EXPECT_FLOAT_EQ(kept->days.days[0].hours[5].samples[2].fifth, -8.0f);
    // The unreadable member does not disturb the others of the same sample: hour 5, quarter 2
    // still gives 52.
    EXPECT_FLOAT_EQ(kept->days.days[0].hours[5].samples[2].first, 52.0f);
}

TEST(RecordFieldWords, ReadsPastTheEndAsZero) {
    // Six bytes hold one whole 32-bit word and half of another. The second word becomes 0, not 2,
    // because a word that is cut short is not read in part.
    const uint8_t data[6] = {1, 0, 0, 0, 2, 0};
    const RecordBlob blob{data, 6};
    const RecordField field{0, 0, 2, nullptr};
    // Prefilled with 7 so that the expected 0 shows the second word was written and not merely
    // skipped.
    uint32_t out[2] = {7, 7};
    // The result counts the bytes of both requested words, 2 * 4, although the data ends after
    // six. A negative count gives 0.
    EXPECT_EQ(RecordField::read_words32(field, blob, 0, out, 2, true), 8u);
    EXPECT_EQ(out[0], 1u);
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(RecordField::read_words32(field, blob, 0, out, -3, true), 0u);
    // A float stored in 2 bytes is not converted: the call reports 0 bytes and leaves the
    // destination alone. FloatMembersOfOtherWidths checks the same rule through a whole load.
    float f[1] = {5.0f};
    EXPECT_EQ(RecordField::read_floats(2, field, blob, 0, f, 1, true), 0u);
    EXPECT_FLOAT_EQ(f[0], 5.0f);
}

class DayPlanScript : public ScriptFixture {};

TEST_F(DayPlanScript, CountAndHours) {
    run("a = DayPlanList() b = DayPlanList()");
    EXPECT_EQ(number("a:count()"), 0);
    EXPECT_EQ(number("a:start_hour()"), 0);
    EXPECT_EQ(number("a:end_hour()"), 23);
    // Leaves `b` on the Lua stack for the conversion. The global keeps the object alive after the
    // pop, so the native pointer can still be filled in.
    run("return b", 1);
    auto* b = static_cast<CountedArray3080*>(LuaBinding::to_native(L, &g_day_plan_list_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    b->count = 1;
    b->days[0].start_hour = 9;
    b->days[0].length = 5;
    // The script copy must carry the day contents as well as the count: the end hour becomes 9 + 5
    // = 14.
    run("a:assign(b)");
    EXPECT_EQ(number("a:count()"), 1);
    EXPECT_EQ(number("a:start_hour()"), 9);
    EXPECT_EQ(number("a:end_hour()"), 14);
}

}  // namespace
