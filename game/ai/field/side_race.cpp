// The side race kernel: per side, the leading entity, when it is expected at its target (from the
// target, the plan or the fallback table, the first that applies), which named entities the side
// holds, and the race state that compares the two sides' expected times.
#include <cmath>
#include <cstring>

#include "game/ai/field/field_kernels.h"
#include "game/ai/match_ai/match_ai.h"
#include "game/sim/plan/owner_plan.h"
#include "game/types/subject.h"
#include "game/state/jobs/job_record.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/tick_time.h"
#include "vector/value_pair.h"

// Compares the two sides of a race once per kernel run. The kernel copies its input pair to the
// output, resets the race fields of each side, finds the side's lead entity and asks
// expected_arrival for a time, then scans the entities present for those the phase names. Only
// when both records are filled does race_state compare them, once from each side. The point and
// tags are not reset, so they keep their earlier contents when no source gives a time.
SideRace SideRace::make_default() {
    SideRace r{};
    r.lead_entity = r.previous_lead_entity = kNoEntity;
    r.time = kNoTime;
    r.state = kRaceEven;
    return r;
}

namespace {

// Byte offsets of what the kernel reads in the phase record and the two source tables.
constexpr size_t kPhasePrimary = 0, kPhaseSecond = 3, kPhaseThird = 320, kPhaseOwner = 8;
// Each minimum stride is the tags offset plus 16 bytes: 96 + 16 = 112 here, 128 + 16 = 144 for the
// fallback table. Moving a field means checking the stride too.
constexpr size_t kTargetTime = 8, kTargetPoint = 16, kTargetOwner = 88, kTargetTags = 96, kTargetMinStride = 112;
constexpr size_t kFallbackTime = 0, kFallbackPoint = 8, kFallbackTags = 128, kFallbackMinStride = 144;

// The defaults apply when the phase record is absent: no listed entity matches them, and owner 0
// is refused by the plan test.
struct Phase {
    EntityIndex primary = kNoEntity, second = kNoEntity, third = kNoEntity;
    uint64_t owner = 0;
};

template <class T>
T read_at(const void* p, size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, sizeof v);
    return v;
}

const uint8_t* element_of(const ComponentTable* table, EntityIndex e, size_t min_stride) {
    // With a stride shorter than the fields to be read, the reads would run past the element, so
    // such a table counts as not having this source.
    if (static_cast<size_t>(table->stride) < min_stride) return nullptr;
    return static_cast<const uint8_t*>(table->element(e));
}

void take(SideRace& r, const uint8_t* element, size_t time, size_t point, size_t tags) {
    r.time = read_at<int64_t>(element, time);
    std::memcpy(r.point, element + point, sizeof r.point);
    std::memcpy(r.tags, element + tags, sizeof r.tags);
}

// The expected time of the lead entity: the first source that applies.
void expected_arrival(SideRace& r, EntityIndex e, int64_t now, const Phase& phase, const ComponentTable* targets,
                      const ComponentTable* plans, const ComponentTable* fallbacks) {
    if (const uint8_t* t = element_of(targets, e, kTargetMinStride)) {
        const int64_t time = read_at<int64_t>(t, kTargetTime);
        // Subtracting as doubles keeps a sentinel time from overflowing the integers.
        const double ahead = (static_cast<double>(time) - static_cast<double>(now)) * kSecondsPerTick;
        // A target counts only if it is not overdue and belongs to the phase owner; one due
        // exactly now is accepted.
        if (time != kNoTime && ahead >= 0.0 && read_at<uint64_t>(t, kTargetOwner) == phase.owner) {
            take(r, t, kTargetTime, kTargetPoint, kTargetTags);
            return;
        }
    }
    if (const uint8_t* p = element_of(plans, e, sizeof(Component38080))) {
        constexpr size_t kMember = offsetof(Component38080, current_member);
        const int32_t keys = read_at<int32_t>(p, kMember + offsetof(PlanMember, candidate_keys.count));
        const int64_t time = read_at<int64_t>(p, kMember + offsetof(PlanMember, time));
        const uint64_t owner = read_at<uint64_t>(p, offsetof(Component38080, owner));
        // Unlike a target, a plan may be overdue; it needs a candidate key and a non-zero owner
        // equal to the phase's.
        if (keys > 0 && time != -1 && owner != 0 && owner == phase.owner) {
            take(r, p, kMember + offsetof(PlanMember, time), kMember + offsetof(PlanMember, position),
                 kMember + offsetof(PlanMember, tags));
            return;
        }
    }
    if (const uint8_t* f = element_of(fallbacks, e, kFallbackMinStride)) {
        // The fallback is tied to no owner; without a set time here the record keeps kNoTime.
        if (read_at<int64_t>(f, kFallbackTime) != kNoTime) take(r, f, kFallbackTime, kFallbackPoint, kFallbackTags);
    }
}

int32_t race_state(const SideRace& x, const SideRace& y) {
    const float d = static_cast<float>((static_cast<double>(x.time) - static_cast<double>(y.time)) * kSecondsPerTick);
    // The tests run in order and the first that holds wins. This one leads because the difference
    // means nothing without y's time; after it, holding the primary outranks any gap in time.
    if (y.time == kNoTime && x.time != kNoTime) return kRaceLeading;
    if (x.holds_primary) return kRaceAhead;
    if (d < kLegScale || std::isnan(d)) return kRaceLeading;
    if (x.holds_other) return kRaceLeading;
    if (y.holds_primary) return kRaceOpposed;
    if (d > kUnitFactor) return kRaceTrailing;
    if (y.holds_other) return kRaceTrailing;
    return kRaceEven;
}

}  // namespace

void side_race_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], 16);
    field_kernels::check_pair(in[1]);
    kernel_check_size(in[2], sizeof(Component448));
    kernel_check_size(in[3], 224);
    for (int i = 4; i <= 7; ++i) field_kernels::check_table(in[i]);
    field_kernels::check_pair(in[8]);
    kernel_check_size(in[9], 32);
    if (!out[0].data || !in[10].data) fatal_error("side race: a required table is missing");
    // The copy has to come before the resets below, or it would overwrite them.
    field_kernels::copy_pair_output(in[10], out[0], sizeof(SideRace));

    int64_t now = 0;
    if (in[0].data) std::memcpy(&now, in[0].data, sizeof now);
    Phase phase;
    if (in[2].data) {
        phase.primary = read_at<uint8_t>(in[2].data, kPhasePrimary);
        phase.second = read_at<uint8_t>(in[2].data, kPhaseSecond);
        phase.third = read_at<uint8_t>(in[2].data, kPhaseThird);
        phase.owner = read_at<uint64_t>(in[2].data, kPhaseOwner);
    }
    auto* pair = out[0].as<ValuePair>();
    SideRace* race[2];
    for (int32_t i = 0; i < 2; ++i) {
        SideRace& r = *(race[i] = static_cast<SideRace*>(ValuePair::element_at(pair, i)));
        r.holds_primary = r.holds_other = 0;
        r.lead_entity = r.previous_lead_entity = kNoEntity;
        r.time = kNoTime;
        r.state = kRaceEven;

        // The lead list is read through its first slot whatever its count.
        auto* leads = in[8].as<ValuePair>();
        // The entity is byte 16 of the slot, so an element needs at least 17 bytes.
        if (leads && leads->element_size > 16) {
            const EntityIndex e = static_cast<const uint8_t*>(ValuePair::element_at(leads, i))[16];
            if (e != kNoEntity) {
                // The reset has cleared the lead already, so the previous lead reads as none.
                if (r.lead_entity != e) r.previous_lead_entity = r.lead_entity;
                r.lead_entity = e;
                expected_arrival(r, e, now, phase, in[5].as<ComponentTable>(), in[6].as<ComponentTable>(),
                                 in[7].as<ComponentTable>());
            }
        }
        const uint8_t* present = nullptr;
        const int32_t n = field_kernels::pair_list(in[1], i, &present);
        for (int32_t k = 0; k < n; ++k) {
            const EntityIndex x = present[k];
            // An unset phase entity is also kNoEntity, so without this skip an empty slot would
            // count as holding it.
            if (x == kNoEntity) continue;
            if (x == phase.primary) r.holds_primary = 1;
            if (x == phase.second || x == phase.third) r.holds_other = 1;
        }
    }
    // Both sides need their times and holdings first. race_state reads neither state, so the first
    // assignment cannot affect the second.
    race[0]->state = race_state(*race[0], *race[1]);
    race[1]->state = race_state(*race[1], *race[0]);
}

const JobTypeDescriptor g_side_race_job_type = make_job_type(side_race_kernel, hash_name32("side_race_kernel"));
// Refers to the descriptor above, which must stay first, since objects in one file are initialised
// in order of definition.
static const JobTypeRegistration s_side_race_job(g_side_race_job_type);
