#pragma once
// What-if runs of the planning kernels: a scratch simulation state prepared from the world (where
// the entity's motion puts it at the clock), a query set up on it (a target ground point, the
// facing to arrive with, a speed cap and the 16-bit key of the record the query is filed under),
// and the step that runs the query for a time budget. The run is a straight reach at the speed
// cap: the mover heads for the target from where it stands, at the cap, until the target is
// reached or the budget is spent. Kernels of any module reach these through this header; the
// scratch state's stamped header is built by the caller (its layout belongs to the motion
// records), this module only keeps room for it.
#include <cstddef>
#include <cstdint>

struct MotionPathRecord;

// The world components a what-if state is prepared from, in the order the calling kernel lists
// them (absent ones null). Only the motion path record is read by the straight reach.
struct SimWorldInputs {
    static constexpr int32_t kCount = 11;
    static constexpr int32_t kMotionPath = 7;  // the mover's motion path record
    const void* items[kCount];
};

struct alignas(16) SimScratchState {
    static constexpr size_t kHeaderBytes = 96;
    uint8_t header[kHeaderBytes];  // the stamped header, magic word first; built by the caller
    int64_t time;                  // ticks
    float position[2];             // ground x, z
    float facing[2];               // unit
    float velocity[2];
    float weight;
    uint8_t flag;
    uint8_t reserved[3];
    float covered;                 // ground distance run by the steps so far
    float reserved_b;
};
static_assert(offsetof(SimScratchState, time) == 96 && offsetof(SimScratchState, position) == 104 &&
              sizeof(SimScratchState) == 144);

struct SimQuery {
    uint16_t record_key;
    uint8_t reserved[2];
    float target[2];
    float facing[2];  // unit; (1, 0) for a zero facing
    float speed_cap;
    float distance;   // from the prepared position to the target when the query was set up
    void* output;     // the caller's output block, kept for the caller
    const void* table;
};

// Fills the scratch state for a run at the clock: time, and the ground position, facing and
// velocity that the motion predictor gives for the mover at that time; the weight and flag are
// kept. The header is left as the caller built it.
void prepare_sim_state(SimScratchState* state, const int64_t* clock, const void* motion, const SimWorldInputs& world,
                       float weight, uint8_t flag);

// Sets up a query towards `target` on a prepared state and writes the ground distance to it.
void init_sim_query(SimQuery* query, const SimScratchState* state, uint16_t record_key, void* output, const void* table,
                    const float target[2], float* distance, const float facing[2], float speed_cap, int32_t reserved);

// Runs the query on the state for a budget of ticks: the state moves straight towards the target
// at the cap (its time on by the ticks used, its facing the heading it ran, its velocity the cap
// along it, or zero once arrived). Returns the arrival in seconds from the start of the step (the
// largest finite float when the cap is not positive) and writes the distance left.
float sim_state_step(SimScratchState* state, const SimQuery& query, int64_t budget_ticks, float* remaining);
