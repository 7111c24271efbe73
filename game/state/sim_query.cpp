/*
 * Runs a mover straight towards a ground point on a scratch state, without writing to the world
 * inputs. The state is prepared first, then the query is set up from its position, and then the
 * step may be called repeatedly, each call moving the state on from where the last one left it.
 * The query stays constant during steps; position, time and covered distance build up in the
 * state.
 */
#include "game/state/sim_query.h"

#include <cfloat>
#include <cmath>

#include "game/state/world_context.h"
#include "script/binding/tick_time.h"

void prepare_sim_state(SimScratchState* state, const int64_t* clock, const void* motion, const SimWorldInputs& world,
                       float weight, uint8_t flag) {
    // The time has to be set before the prediction, which is made for state->time; a null clock
    // means time 0.
    state->time = clock ? *clock : 0;
    const auto* path = static_cast<const MotionPathRecord*>(world.items[SimWorldInputs::kMotionPath]);
    predict_motion(motion, state->position, state->time, path, state->facing, state->velocity, 0);
    state->weight = weight;
    state->flag = flag;
    state->covered = 0.0f;
}

void init_sim_query(SimQuery* query, const SimScratchState* state, uint16_t record_key, void* output, const void* table,
                    const float target[2], float* distance, const float facing[2], float speed_cap, int32_t) {
    query->record_key = record_key;
    query->reserved[0] = query->reserved[1] = 0;
    query->target[0] = target[0];
    query->target[1] = target[1];
    const float fx = facing ? facing[0] : 0.0f, fz = facing ? facing[1] : 0.0f;
    const float length = std::sqrt(fx * fx + fz * fz);
    // A null, zero, infinite or NaN facing fails this test and gets the fallback, so no division
    // by zero or NaN reaches the query. A facing of (3, 4) has length 5 and becomes (0.6, 0.8).
    if (length > 1e-6f && std::isfinite(length)) {
        query->facing[0] = fx / length;
        query->facing[1] = fz / length;
    } else {
        query->facing[0] = 1.0f;
        query->facing[1] = 0.0f;
    }
    query->speed_cap = speed_cap;
    const float dx = target[0] - state->position[0], dz = target[1] - state->position[1];
    // This distance is a snapshot from set-up. The step measures its own from the state's current
    // position, so the stored one does not shrink as the mover advances.
    query->distance = std::sqrt(dx * dx + dz * dz);
    query->output = output;
    query->table = table;
    if (distance) *distance = query->distance;
}

float sim_state_step(SimScratchState* state, const SimQuery& query, int64_t budget_ticks, float* remaining) {
    // The product is formed in double and only then narrowed, which keeps precision for large tick
    // counts; a negative budget counts as zero.
    const float budget = budget_ticks > 0 ? static_cast<float>(static_cast<double>(budget_ticks) * kSecondsPerTick) : 0.0f;
    const float dx = query.target[0] - state->position[0], dz = query.target[1] - state->position[1];
    const float d = std::sqrt(dx * dx + dz * dz);
    float left = 0.0f;
    // A mover on its target has arrived, whatever its cap.
    const float arrival = d > 0.0f ? straight_reach_step(state->position, query.target, query.speed_cap, budget, &left) : 0.0f;
    // With the target 10 away, a cap of 5 and a budget of one second, left is 5 and run is 5: the
    // mover stops halfway, keeps its speed, and the clock advances by the full second although the
    // arrival returned is 2.
    const float run = d - left;
    if (d > 0.0f && run > 0.0f) {
        const float ux = dx / d, uz = dz / d;
        state->position[0] += ux * run;
        state->position[1] += uz * run;
        state->facing[0] = ux;
        state->facing[1] = uz;
        const float speed = left > 0.0f ? query.speed_cap : 0.0f;
        state->velocity[0] = ux * speed;
        state->velocity[1] = uz * speed;
        state->covered += run;
    }
    // Landing exactly on the target removes the rounding of the move above, so a further step sees
    // a distance of 0 and counts as arrived. The facing keeps the last heading.
    if (left == 0.0f) {
        state->position[0] = query.target[0];
        state->position[1] = query.target[1];
        state->velocity[0] = state->velocity[1] = 0.0f;
    }
    // Time on by what was used: the whole budget, or the arrival when it came first.
    const float used = left > 0.0f ? budget : arrival;
    state->time = saturating_add(state->time, saturating_cast<int64_t>(used * kTicksPerSecond));
    if (remaining) *remaining = left;
    return arrival;
}
