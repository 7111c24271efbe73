#pragma once
// The event ring: for the last 64 recordings, when a moving object was predicted to reach each of
// the two ends of the pitch axis, and how long those predictions lay ahead on average.
// end_times_kernel writes the two current end predictions from the object's TimeSampleRing;
// event_ring_kernel appends a record combining them with an estimate of how fast an entity can
// reach the ends.
#include <cstddef>
#include <cstdint>

#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"
#include "game/types/subject.h"
#include "game/types/time_sample_ring.h"

namespace event_ring_constants {
inline constexpr int32_t kRecords = 64;
inline constexpr float kDelayCap = 10.0f;           // seconds
inline constexpr float kMinRecordInterval = 0.05f;  // seconds between records
inline constexpr float kNearEnd = 3.0f;             // ground units from an end point
inline constexpr float kDelayWindow = 1.0f;         // seconds of records that enter the average
inline constexpr float kEstA = 0.02f;
inline constexpr float kEstB = 0.05f;
inline constexpr float kEstC = 0.3f;
}  // namespace event_ring_constants

struct EventRecord {
    int64_t recorded;
    int64_t end1;
    int64_t end2;
};

struct PairState;
struct PairMemberMotion;
struct PairRulesConfig;
struct PairObjectRecord;
struct PairOverride;
struct PairGoInputs;
struct PairResponse;
struct ComponentTable;
struct SlotPair;
struct SideGapEstimate;
struct SideGapParams;
struct SlotPairController;
struct MatchState;

struct alignas(16) EventRing {
    int64_t end1_time;
    alignas(16) float end1_position[4];
    int64_t end2_time;
    alignas(16) float end2_position[4];
    EventRecord records[event_ring_constants::kRecords];
    int32_t head;
    uint8_t valid;

    static void init(EventRing* ring);
    // The mean lead of the column's predictions (1 = end 1, other = end 2) over the unbroken run of
    // records younger than the window, counted from the newest; kDelayCap when none.
    float average_delay(int32_t column, int64_t t) const;
    // Seconds until the end's prediction from now; false when the ring is unused, the predicted
    // ground point is not near the end point, or the prediction is not after now.
    bool time_until_end(int32_t end, float sign, float end_distance, int64_t now, float* seconds) const;
    void append(const EventRecord& r);

    // The margin of a slot's side gap estimate: with s = side_a of the estimate's slot in the pair
    // (0 for slot 2 or no pair), the average delay of the other column (2 when s is 1, else 1)
    // minus (the estimate's time for side s, 0 for none, plus the params' p19 plus the estimate's
    // span ratio).
    static float delay_margin(const SlotPair* pair, const SideGapEstimate& estimate, const EventRing& ring,
                              int64_t now, const SideGapParams& params);

    // The pair response rules (game/types/pair_response.h).
    static float delay_margin(const PairState* pair, const PairMemberMotion& member, const EventRing& ring,
                              int64_t now, const PairRulesConfig& config);
    static void member_verdicts(const PairRulesConfig& config, float blend, const float range[2],
                                const PairMemberMotion& first, const PairMemberMotion& second, bool go, bool hold,
                                int64_t now, const PairObjectRecord& object, const PairOverride& override_end,
                                const EventRing& ring, const PairState* pair, float gap, bool* out_first,
                                bool* out_second);
    static bool go_decision(const PairGoInputs& in, int32_t count_before, float angle_limit, float rate_threshold,
                            int32_t new_count, const EventRing& ring, int64_t now, float delay_floor);
    static PairResponse choose_response(const MatchContext* context, const PairState* pair,
                                        const ComponentTable* members, const EventRing& ring, int64_t now,
                                        const PairGoInputs& go, int32_t count_before, const PairObjectRecord& object,
                                        const PairOverride& override_end, const PairRulesConfig& config, float blend);
    // The slot pair controller's response routines, in their least form until the response
    // rules of the slot pair are given: the chooser may change the pair's target and slot 0's two
    // flags in place and fills two out words; the entity response gives slot 0's new mode. Both
    // leave the pair as it is: the chooser keeps the target and the flags (the out words are 0),
    // the entity response keeps the current mode.
    static void choose_response(const MatchContext* context, const SlotPair& pair, const ComponentTable* estimates,
                                const EventRing& ring, int64_t now, const MatchState* state,
                                const SlotPairController& refs, const void* const named_records[4],
                                int32_t smaller_count, int32_t* target, bool* flag_a, bool* flag_b, int32_t* out_a,
                                int32_t* out_b);
    static int32_t average_delay_for_entity(int32_t mode, const MatchContext* context, int32_t reserved,
                                            const SlotPair& pair, const void* side_key_record, const EventRing& ring,
                                            const SideGapEstimate* estimate, int64_t now, int32_t target,
                                            float span_speed, const SlotPairController& refs);
    static int32_t stop_code(int32_t kind, const MatchContext* context, int32_t member, const PairState* pair,
                             uint8_t code, const EventRing& ring, const float end_times[2], int64_t now, int32_t count,
                             float scale_factor, const ComponentTable* members, const PairObjectRecord& object,
                             const float motion[2]);
};
static_assert(offsetof(EventRing, end1_position) == 16 && offsetof(EventRing, end2_time) == 32 &&
              offsetof(EventRing, end2_position) == 48 && offsetof(EventRing, records) == 64 &&
              offsetof(EventRing, head) == 1600 && offsetof(EventRing, valid) == 1604 && sizeof(EventRing) == 1616);

// Reach parameters (128 bytes): three speeds and two distance thresholds.
struct ReachParams128 {
    float speeds[3];
    float thresholds[2];
    uint8_t reserved[128 - 20];
};
static_assert(sizeof(ReachParams128) == 128);

// Per side: an entity, a time and a ground position.
struct SideRecord {
    EntityIndex entity;
    int64_t time;
    float position[2];
};
// Element of the owner table: a state byte and an owner key.
struct OwnerState {
    uint8_t state;
    uint64_t owner_key;
};

// The end point of end 1 or 2 on the pitch axis: (0, +d) or (0, -d) by the sign number.
void end_point(int32_t end, float sign, float d, float* out_x, float* out_z);
// Estimated seconds for an entity at `position` to reach the end.
float estimate_reach_time(const ReachParams128* params, const Boundary224* boundary, const float* position,
                          int32_t end, float sign, float end_distance);

// Inputs: 0 Boundary224, 1 Word16 time, 2 MatchContext, 3 Component448, 4 Word16 enable,
// 5 TimeSampleRing, 6 EventRing. Output 0: EventRing.
void end_times_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
// Inputs: 0 Boundary224, 1 ReachParams128, 2 Word16 time, 3 MatchContext, 4 Component448, 5 value
// table (one byte per entity, unused by the estimate), 6 ground positions table, 7 EventRing,
// 8 OwnerState table, 9 SidePair<SideRecord>. Output 0: EventRing.
void event_ring_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);

extern const JobTypeDescriptor g_end_times_job_type;
extern const JobTypeDescriptor g_event_ring_job_type;
extern LuaBoundClass g_event_ring_class;
