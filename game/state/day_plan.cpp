// Day plans: the counted array's operations, the sample lookup, the saved form and the script
// class of the counted array.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/state/counted_array3080.h"
#include "records/layouts/counted_arrays.h"
#include "script/binding/lua_class.h"

namespace {

// These strings are the keys of the saved form. Readers skip a member they can't find by name, so
// changing one makes data saved under the old name unread.
constexpr const char* kSampleLayout = "QuarterSample";
constexpr const char* kHourLayout = "HourBlock";
constexpr const char* kDayLayout = "DayPlan";
constexpr const char* kSamples = "samples";
constexpr const char* kHours = "hours";
constexpr const char* kStartHour = "startHour";
constexpr const char* kLength = "length";
// Index k here must name the same member as index k in float_member, and likewise for kByteNames
// and byte_member.
constexpr const char* kFloatNames[5] = {"first", "second", "third", "fourth", "fifth"};
constexpr const char* kByteNames[3] = {"byteFirst", "byteSecond", "byteThird"};
// Must agree with CountedArray3080::kStorage, since it bounds how many plans are read into that
// array.
constexpr int32_t kMaxDays = 5;

// The floats can't be walked as one array because unsaved words lie between them: k = 3 is fourth
// at offset 16, whereas offset 12 holds unsaved_a.
float* float_member(QuarterSample& s, int32_t k) {
    float* const members[5] = {&s.first, &s.second, &s.third, &s.fourth, &s.fifth};
    return members[k];
}
uint8_t* byte_member(QuarterSample& s, int32_t k) {
    uint8_t* const members[3] = {&s.byte_first, &s.byte_second, &s.byte_third};
    return members[k];
}

// The two unsaved words and the padding are left out, so they are not part of the saved form.
void declare_sample(SchemaContext& ctx) {
    for (const char* n : kFloatNames) RecordField::add_float(*ctx.layout, *ctx.db, n, 1);
    for (const char* n : kByteNames) RecordField::add_u8(*ctx.layout, *ctx.db, n, 1);
}
// The sample, hour and day callbacks share one form: ctx.object is the single element being
// handled and ctx.base is where its saved record begins. A day hands its hours to the hour array
// and an hour hands its samples to the sample array, so one call for a day reaches all 96 samples.
void write_sample(SchemaContext& ctx) {
    QuarterSample::write_fields(*static_cast<const QuarterSample*>(ctx.object), *ctx.db, *ctx.buffer, ctx.base);
}
void read_sample(SchemaContext& ctx) {
    QuarterSample::read_fields(*static_cast<QuarterSample*>(ctx.object), *ctx.db, *ctx.blob, ctx.base);
}

void declare_hour(SchemaContext& ctx) { DayPlanFields::add_sample_array(ctx, kSamples); }
void write_hour(SchemaContext& ctx) {
    DayPlanFields::write_sample_array(ctx, static_cast<const HourBlock*>(ctx.object)->samples, kSamples);
}
void read_hour(SchemaContext& ctx) {
    DayPlanFields::read_sample_array(ctx, static_cast<HourBlock*>(ctx.object)->samples, kSamples);
}

void declare_day(SchemaContext& ctx) {
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kStartHour, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, kLength, 1);
    DayPlanFields::add_hour_array(ctx, kHours);
}
void write_day(SchemaContext& ctx) {
    const auto* d = static_cast<const DayPlan*>(ctx.object);
    // The casts keep the bit pattern, so a negative value comes back unchanged when the word is
    // cast to int32_t on reading.
    const uint32_t v[2] = {static_cast<uint32_t>(d->start_hour), static_cast<uint32_t>(d->length)};
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &v[0], kStartHour, 1);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &v[1], kLength, 1);
    DayPlanFields::write_hour_array(ctx, d->hours, kHours);
}
// An integer member: width 4 as a word, other widths sign-extended through the element reader.
void read_int_member(SchemaContext& ctx, const char* name, int32_t* out) {
    const RecordField* f = ctx.layout->find_field(name);
    // A member missing from the saved layout leaves the destination as it was, so the caller
    // decides the default by what it puts there first.
    if (!f) return;
    const uint32_t width = record_field_width(*ctx.db, *f);
    if (width == 4) {
        uint32_t w = 0;
        RecordField::read_words32(*f, *ctx.blob, ctx.base, &w, 1, ctx.native());
        *out = static_cast<int32_t>(w);
    } else {
        read_int_elements_by_width(width, *f, *ctx.blob, ctx.base, out, 1, ctx.native());
    }
}
void read_day(SchemaContext& ctx) {
    auto* d = static_cast<DayPlan*>(ctx.object);
    read_int_member(ctx, kStartHour, &d->start_hour);
    read_int_member(ctx, kLength, &d->length);
    DayPlanFields::read_hour_array(ctx, d->hours, kHours);
}

int32_t read_counted(SchemaContext& ctx, const NameArg& name, const char* layout, void (*read)(SchemaContext&),
                     void* elements, uint32_t stride, int32_t max) {
    // Tests the elements member before the count, so a count saved without its elements yields 0
    // and touches nothing.
    if (!ctx.layout->find_field(counted_array_element_name(name).c_str())) return 0;
    // Limits the stored count to the room at the destination: with max 5, a stored 7 becomes 5.
    const int32_t n = std::min<int32_t>(CountedArray::read_count(ctx, name), max);
    return CountedArray::read_records(ctx, name, layout, read, elements, stride, static_cast<uint16_t>(n),
                                      static_cast<uint16_t>(max));
}

}  // namespace

// ---- the sample layout ---------------------------------------------------------------------

RecordLayout* QuarterSample::declare_layout(RecordDatabase& db) {
    bool existed = false;
    RecordLayout* layout = db.find_or_create_layout(kSampleLayout, &existed);
    // Members are added only to a layout created just now; without this test a second call would
    // add the eight members again.
    if (!existed) {
        // Declaring needs just the layout and the database, so the object, buffer and blob stay
        // null.
        SchemaContext ctx{layout, &db, nullptr, nullptr, nullptr, 0, 0};
        declare_sample(ctx);
    }
    return layout;
}

void QuarterSample::write_fields(const QuarterSample& sample, RecordDatabase& db, ByteBuffer& buffer, uint32_t base) {
    RecordLayout* layout = declare_layout(db);
    // A local copy, because float_member and byte_member hand out pointers to non-const members.
    QuarterSample s = sample;
    for (int32_t k = 0; k < 5; ++k) {
        uint32_t bits;
        // Copies the raw bits instead of converting the value, so 1.0f is written as 0x3F800000.
        std::memcpy(&bits, float_member(s, k), 4);
        RecordField::write_u32_array(*layout, db, buffer, base, &bits, kFloatNames[k], 1);
    }
    for (int32_t k = 0; k < 3; ++k) RecordField::write_bytes(*layout, db, buffer, base, byte_member(s, k), kByteNames[k], 1);
}

void QuarterSample::read_fields(QuarterSample& out, const RecordDatabase& db, const RecordBlob& blob, uint32_t base) {
    // Looks the layout up without creating it: the database is const here, and an absent layout
    // means there are no samples to read.
    const RecordLayout* layout = db.find_layout(kSampleLayout);
    if (!layout) return;
    const bool native = db.native_order == 1;
    for (int32_t k = 0; k < 5; ++k) {
        const RecordField* f = layout->find_field(kFloatNames[k]);
        if (!f) continue;
        // The width comes from the saved field, not from the native member, so the reader is told
        // how the value was stored.
        RecordField::read_floats(record_field_width(db, *f), *f, blob, base, float_member(out, k), 1, native);
    }
    for (int32_t k = 0; k < 3; ++k) {
        const RecordField* f = layout->find_field(kByteNames[k]);
        if (f) read_u8_element_by_width(record_field_width(db, *f), *f, blob, base, byte_member(out, k), native);
    }
}

// ---- counted members -----------------------------------------------------------------------

namespace DayPlanFields {

void add_sample_array(SchemaContext& ctx, const NameArg& name) {
    CountedArray::declare_records(ctx, name, kSampleLayout, declare_sample, HourBlock::kSamples);
}
void add_hour_array(SchemaContext& ctx, const NameArg& name) {
    CountedArray::declare_records(ctx, name, kHourLayout, declare_hour, DayPlan::kHours);
}
void add_struct_array(SchemaContext& ctx, const NameArg& name) {
    CountedArray::declare_records(ctx, name, kDayLayout, declare_day, kMaxDays);
}
void write_sample_array(SchemaContext& ctx, const QuarterSample* samples, const NameArg& name) {
    // The const_cast only satisfies the parameter type; write_sample reads the element through a
    // const pointer. All four samples are written each time.
    CountedArray::write_records(ctx, name, kSampleLayout, write_sample, const_cast<QuarterSample*>(samples),
                                sizeof(QuarterSample), HourBlock::kSamples);
}
void write_hour_array(SchemaContext& ctx, const HourBlock* hours, const NameArg& name) {
    CountedArray::write_records(ctx, name, kHourLayout, write_hour, const_cast<HourBlock*>(hours), sizeof(HourBlock),
                                DayPlan::kHours);
}
// The count is narrowed to 16 bits without clamping, so the caller must pass the number of plans
// in use, from 0 to the declared maximum of 5.
void write_struct_array(SchemaContext& ctx, const DayPlan* days, int32_t n, const NameArg& name) {
    CountedArray::write_records(ctx, name, kDayLayout, write_day, const_cast<DayPlan*>(days), sizeof(DayPlan),
                                static_cast<uint16_t>(n));
}
int32_t read_sample_array(SchemaContext& ctx, QuarterSample* samples, const NameArg& name) {
    return read_counted(ctx, name, kSampleLayout, read_sample, samples, sizeof(QuarterSample), HourBlock::kSamples);
}
int32_t read_hour_array(SchemaContext& ctx, HourBlock* hours, const NameArg& name) {
    return read_counted(ctx, name, kHourLayout, read_hour, hours, sizeof(HourBlock), DayPlan::kHours);
}
int32_t read_day_array(SchemaContext& ctx, DayPlan* days, int32_t n, const NameArg& name) {
    // The caller's n also serves as the upper limit: with four plans stored and n = 2, two are
    // read.
    return read_counted(ctx, name, kDayLayout, read_day, days, sizeof(DayPlan), std::min(n, kMaxDays));
}

void read_struct_array(SchemaContext& ctx, CountedArray3080& destination, const NameArg& name) {
    const int32_t n = std::min<int32_t>(CountedArray::read_count(ctx, name), kMaxDays);
    // Empty day plans are appended while there is room; a full array stops the appending.
    while (destination.count < n) {
        DayPlan* d = destination.insert_at(destination.count);
        if (!d) break;
        // insert_at leaves old bytes in the opened plan. Clearing them makes members absent from
        // the saved layout come out as 0.
        std::memset(static_cast<void*>(d), 0, sizeof *d);
    }
    // Also shrinks a longer destination: five plans with two stored become two. With capacity 3
    // and five stored, the loop stops at three and the count stays 3. Plans that were already
    // there are not cleared, so they keep their values for members the saved layout lacks.
    destination.count = std::min(n, std::min(destination.capacity, CountedArray3080::kStorage));
    read_day_array(ctx, destination.days, destination.count, name);
}

}  // namespace DayPlanFields

// ---- the counted array ---------------------------------------------------------------------

void CountedArray3080::assign(const CountedArray3080& src) {
    // Source and destination would overlap completely, which memcpy does not allow.
    if (&src == this) return;
    // The clamp keeps the copy inside the five plans of storage. Capacity is not taken from the
    // source, and plans past the new count keep their old bytes.
    count = std::clamp(src.count, 0, kStorage);
    std::memcpy(static_cast<void*>(days), src.days, sizeof(DayPlan) * static_cast<size_t>(count));
}

DayPlan* CountedArray3080::insert_at(int32_t index) {
    const int32_t room = std::min(capacity, kStorage);
    // An index equal to the count is allowed and means append; anything beyond it would leave a
    // gap.
    if (count >= room || index < 0 || index > count) return nullptr;
    // The ranges overlap, hence memmove. With three plans and index 1, plans 1 and 2 move to 2 and
    // 3, and the returned plan 1 still holds its former contents until the caller fills it.
    std::memmove(static_cast<void*>(&days[index + 1]), &days[index], sizeof(DayPlan) * static_cast<size_t>(count - index));
    ++count;
    return &days[index];
}

const QuarterSample* CountedArray3080::sample_at(int32_t day, float hour) const {
    const int32_t n = std::min(count, kStorage);
    if (n <= 0) return nullptr;
    // With three plans, day 0 gives the first and day 9 the last.
    const DayPlan& d = days[std::clamp(day, 1, n) - 1];
    // Blocks are counted from the plan's start hour, not from midnight: with start 6, hour 7.6 is
    // block 1. Hours before the start use block 0 and those past the last block use block 23. The
    // plan's length plays no part.
    const int32_t i = static_cast<int32_t>(std::floor(hour)) - d.start_hour;
    const HourBlock& block = d.hours[i < 0 ? 0 : (i >= DayPlan::kHours ? DayPlan::kHours - 1 : i)];
    float whole = 0.0f;
    const float f = std::modf(hour, &whole);
    int32_t q = 3;
    for (int32_t k = 1; k <= 4; ++k) {
        // The comparison is strict, so a fraction of exactly 0.25 belongs to the second quarter.
        // For hour 7.6 the fraction 0.6 fails against 0.25 and 0.5 and passes against 0.75, which
        // gives q = 2.
        if (f < static_cast<float>(k) * kQuarterStep) {
            q = k - 1;
            break;
        }
    }
    return &block.samples[q];
}

// Appends without clearing the vector. The pointers refer into this plan, so they are good only
// while it stays in place; an insert_at before it in the array moves other data under them.
void DayPlan::list_samples(std::vector<const QuarterSample*>& out) const {
    for (const HourBlock& h : hours)
        for (const QuarterSample& s : h.samples) out.push_back(&s);
}

// ---- script class --------------------------------------------------------------------------

LuaBoundClass g_day_plan_list_class;

namespace {

CountedArray3080* days_self(lua_State* L) { return lua_self<CountedArray3080>(L, g_day_plan_list_class); }

int assign(lua_State* L) {
    CountedArray3080* dst = days_self(L);
    // The plans are copied by value, so later changes to either array do not show in the other.
    dst->assign(*static_cast<CountedArray3080*>(LuaBinding::to_native(L, &g_day_plan_list_class.descriptor, 2, nullptr)));
    return 0;
}
int count(lua_State* L) {
    lua_pushinteger(L, days_self(L)->count);
    return 1;
}
// This and end_hour look at the first plan only. A plan starting at 6 with length 12 gives 6 and
// 18, and an empty array gives 0 and 23.
int start_hour(lua_State* L) {
    lua_pushinteger(L, days_self(L)->first_start_hour());
    return 1;
}
int end_hour(lua_State* L) {
    lua_pushinteger(L, days_self(L)->first_end_hour());
    return 1;
}
void construct_days(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* a = static_cast<CountedArray3080*>(object);
    std::memset(static_cast<void*>(a), 0, sizeof *a);
    // Has to follow the memset, which leaves capacity 0; with that value insert_at would refuse
    // every plan.
    a->init();
}

const LuaMethod kDayMethods[] = {
    {"assign", assign}, {"count", count}, {"start_hour", start_hour}, {"end_hour", end_hour}};
// The counted array of day plans registers under the name of its record; DayPlanList stays as a
// second name.
const LuaClassSpec kDayPlanListSpec{.name = "CountedArray3080",
                                    .bound = &g_day_plan_list_class,
                                    .alignment = 4,
                                    .size_of = lua_size_of<CountedArray3080>,
                                    .construct = construct_days,
                                    .methods = kDayMethods};
LUA_REGISTER_CLASS(kDayPlanListSpec);
// Binds the same class object as the main spec, so both names lead to one descriptor and days_self
// accepts objects made under either.
const LuaClassSpec kDayPlanListAlias{.name = "DayPlanList", .bound = &g_day_plan_list_class, .shared = true};
LUA_REGISTER_CLASS(kDayPlanListAlias);

}  // namespace
