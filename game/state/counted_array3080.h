#pragma once
// Day plans: a multi-day timeline kept as a counted array of up to five day plans, each with a
// start hour, a length and 24 hourly blocks of four quarter samples; the lookup of the sample for
// a day and a time of day, and the saved form of these records as members of saved records
// (game/state/day_plan.cpp).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "records/layouts/schema_blob.h"

struct QuarterSample {
    float first;
    float second;
    float third;
    uint32_t unsaved_a;
    float fourth;
    uint32_t unsaved_b;
    float fifth;
    uint8_t byte_first;
    uint8_t byte_second;
    uint8_t byte_third;
    uint8_t pad;

    // Finds or creates the sample layout, adding its eight members when new.
    static RecordLayout* declare_layout(RecordDatabase& db);
    // The eight members at base + each member's offset, in native order.
    static void write_fields(const QuarterSample& sample, RecordDatabase& db, ByteBuffer& buffer, uint32_t base);
    // Each member present in the saved sample layout; the others keep their values.
    static void read_fields(QuarterSample& out, const RecordDatabase& db, const RecordBlob& blob, uint32_t base);
};
static_assert(sizeof(QuarterSample) == 32 && offsetof(QuarterSample, fourth) == 16 &&
              offsetof(QuarterSample, fifth) == 24 && offsetof(QuarterSample, byte_first) == 28);

struct HourBlock {
    static constexpr int32_t kSamples = 4;
    QuarterSample samples[kSamples];  // one per quarter of the hour
};
static_assert(sizeof(HourBlock) == 128);

struct DayPlan {
    static constexpr int32_t kHours = 24;
    int32_t start_hour;
    int32_t length;  // hours
    HourBlock hours[kHours];

    // Pointers to the day's 96 samples in order, hour 0 quarter 0 first.
    void list_samples(std::vector<const QuarterSample*>& out) const;
};
static_assert(sizeof(DayPlan) == 3080 && offsetof(DayPlan, hours) == 8);

// The counted array of day plans: count, capacity (set by the owner), 8 bytes, the day plans.
struct CountedArray3080 {
    static constexpr int32_t kStorage = 5;
    // The fraction of an hour each quarter sample covers.
    static constexpr float kQuarterStep = 0.25f;

    int32_t count;
    int32_t capacity;
    int32_t reserved[2];
    DayPlan days[kStorage];

    void init() {
        count = 0;
        capacity = kStorage;
        reserved[0] = reserved[1] = 0;
    }
    // The count and the used day plans, unless both are the same array.
    void assign(const CountedArray3080& src);
    // The day plan opened at index (later ones move up), or null when the array is full.
    DayPlan* insert_at(int32_t index);
    // The sample of a day (from 1, clamped to the count) at an hour of the day; null when empty.
    const QuarterSample* sample_at(int32_t day, float hour) const;
    int32_t first_start_hour() const { return count > 0 ? days[0].start_hour : 0; }
    int32_t first_end_hour() const { return count > 0 ? days[0].start_hour + days[0].length : 23; }
};
static_assert(offsetof(CountedArray3080, days) == 16 && sizeof(CountedArray3080) == 16 + 5 * 3080);

// The saved form of day plans: counted members named by the member name and the counted-array
// suffixes; nested layouts are declared once per database.
namespace DayPlanFields {
void add_sample_array(SchemaContext& ctx, const NameArg& name);
void add_hour_array(SchemaContext& ctx, const NameArg& name);
void add_struct_array(SchemaContext& ctx, const NameArg& name);
void write_sample_array(SchemaContext& ctx, const QuarterSample* samples, const NameArg& name);
void write_hour_array(SchemaContext& ctx, const HourBlock* hours, const NameArg& name);
void write_struct_array(SchemaContext& ctx, const DayPlan* days, int32_t n, const NameArg& name);
// Each reader takes the stored count (0 when missing), clamped to 4, 24 or 5, and reads that many
// elements at the stored element size; nothing when the elements member is missing.
int32_t read_sample_array(SchemaContext& ctx, QuarterSample* samples, const NameArg& name);
int32_t read_hour_array(SchemaContext& ctx, HourBlock* hours, const NameArg& name);
int32_t read_day_array(SchemaContext& ctx, DayPlan* days, int32_t n, const NameArg& name);
// Brings the destination to min(stored count, 5) day plans (empty ones appended, never past its
// capacity), then reads them.
void read_struct_array(SchemaContext& ctx, CountedArray3080& destination, const NameArg& name);
}  // namespace DayPlanFields
