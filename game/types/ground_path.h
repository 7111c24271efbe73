#pragma once
// The ground path: a moving object's predicted course over the field reduced to at most 80
// time-stamped samples, dense where the course bends, climbs or falls. ground_path_kernel builds it
// per entity from the object's TimeSampleRing, adds the pass and exit times, tags each sample with
// speed flags and decides whether an entity of the chosen side can reach a low point in time.
#include <cstddef>
#include <cstdint>

#include "game/state/jobs/job_producer.h"
#include "game/state/packed_key.h"
#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"
#include "game/types/subject.h"
#include "game/types/time_sample_ring.h"
#include "script/binding/arena.h"

namespace ground_path_constants {
inline constexpr int32_t kMaxSamples = 80;
inline constexpr float kMidpointScale = 500.0f;  // half of the ticks per second: seconds sum -> midpoint ticks
inline constexpr float kDirEpsilon = 1e-6f;
inline constexpr float kHeadingMin = 0.1f;
inline constexpr float kEndScaleA = 1.0f;
inline constexpr float kEndScaleB = -kEndScaleA;  // the two ends mirror each other
inline constexpr float kSideThreshold = 0.0f;
inline constexpr float kReachHeight = 2.5f;
inline constexpr float kReachSpeed = 7.0f;
inline constexpr float kReachRadius = 1.5f;
}  // namespace ground_path_constants

// Sample flag bits.
enum GroundPathFlag : uint8_t {
    kPathFlagNoPlay = 1,     // the record's int field is zero
    kPathFlagSlow = 2,       // speed known and below speed_low
    kPathFlagSlower = 4,     // speed known and below speed_lower
    kPathFlagFast = 8,       // speed unknown or above speed_high
};

struct alignas(16) GroundPathSample {
    float position[4];  // x, height, z, w
    int64_t time;
    uint8_t flags;
    uint8_t reserved[7];
};
static_assert(sizeof(GroundPathSample) == 32);

struct IndexPair {
    int32_t first;
    int32_t last;
};

struct alignas(16) GroundPath {
    int32_t count;
    int32_t capacity;
    int64_t reserved;
    GroundPathSample samples[ground_path_constants::kMaxSamples];
    PackedKey64 source_key;
    int64_t aux_time;
    int64_t exit_time;
    int64_t pass_time;
    int64_t entity_pass_time;
    IndexPair pairs[2];  // the second is the range that segment queries scan
    uint8_t flag;
    uint8_t reachable;

    static void init(GroundPath* path);
};
static_assert(offsetof(GroundPath, samples) == 16 && offsetof(GroundPath, source_key) == 2576 &&
              offsetof(GroundPath, pairs) == 2616 && offsetof(GroundPath, reachable) == 2633 &&
              sizeof(GroundPath) == 2640);

// Scratch node of the kernel: a doubly linked list in time order.
struct alignas(16) GroundPathNode {
    GroundPathNode* prev;
    float prev_distance;
    int64_t prev_gap;
    GroundPathNode* next;
    float next_distance;
    int64_t next_gap;
    int64_t time;
    float position[4];
    float x, z;
};
struct GroundPathNodes {
    int32_t count;
    int32_t capacity;
    int64_t reserved;
    GroundPathNode nodes[ground_path_constants::kMaxSamples];
};

// Inputs (in order): 0 PathTuning, 1 Boundary224, 2 Word16 time, 3 Component448, 4 MatchContext,
// 5 Word16 enable, 6 TimeSampleRing, 7 Record11280, 8 SidePair<EntityList>, 9 ComponentTable of
// ground positions, 10 another GroundPath. Output 0: the GroundPath.
void ground_path_run(ArenaScope* scope, const ComponentRef* in, ComponentRef* out);
// The job kernel: runs ground_path_run with a scratch arena over a buffer in its own frame.
void ground_path_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);

namespace ground_path_steps {
// The first trough after the first peak of the height, from the sample after time v to the
// sample of time w; false when there is none before w.
bool find_trough(const TimeSampleRing* ring, int64_t v, int64_t w, int32_t* trough);
// The pass time of the subject's end mode; false when the trajectory gives no start (empty ring
// or no velocity).
bool compute_pass_time(int64_t* result, const Component448* subject, const TimeSampleRing* ring, int64_t v,
                       const Boundary224* boundary, const MatchContext* context, int64_t w, const GroundPath* other);
}  // namespace ground_path_steps

extern const JobTypeDescriptor g_ground_path_job_type;
extern const JobKind g_ground_path_job_kind;

// The owner of the ground-path jobs of a set of entities: shared records by value, the per-entity
// tables by pointer. Each entity's ring lies behind the first pointer of its ring-table element.
struct GroundPathJobs {
    PathTuning tuning;
    Boundary224 boundary;
    Word16 now;
    MatchContext context;
    Word16 enable;
    Record11280 play;
    SidePair<EntityList> sides;
    ComponentTable* subjects = nullptr;   // Component448
    ComponentTable* rings = nullptr;      // TimeSampleRing*
    ComponentTable* positions = nullptr;  // ground (x, z) first
    ComponentTable* previous = nullptr;   // GroundPath (the fallback pass time)
    ComponentTable* paths = nullptr;      // GroundPath (the output)
    JobProducer producer{&g_ground_path_job_kind};

    GroundPathJobs();
    ~GroundPathJobs();
    GroundPathJobs(const GroundPathJobs&) = delete;
    GroundPathJobs& operator=(const GroundPathJobs&) = delete;
};

extern LuaBoundClass g_ground_path_class;
extern LuaBoundClass g_ground_path_sample_class;
