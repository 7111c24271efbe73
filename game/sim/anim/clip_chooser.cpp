/*
 * Draws picks from a chooser shared between threads: the random state is stepped and copied
 * together with the flag under the mutex, and the caller's pick is filled after the lock is gone.
 */
#include "game/sim/anim/clip_chooser.h"

#include <algorithm>
#include <cmath>

#include "game/types/orders/order_quantizers.h"
#include "geometry/random.h"

ClipPick* ClipChooser::make_pick(ClipChooser* chooser, ClipPick* pick, uint64_t id, const float pair[2], const float direction[2]) {
    int32_t state;
    uint8_t flag;
    {
        std::lock_guard<std::mutex> lock(chooser->mutex);  // a failed lock throws the runtime's error
        chooser->state = lcg31_step(chooser->state);
        state = chooser->state;
        flag = chooser->flag;
    }
    pick->id = id;
    quantize_pair(pick->quantised, pair);
    // Keeps acos out of NaN. Direction (1, 0) gives 90 degrees, negated to -90.
    const float y = std::clamp(direction[1], -1.0f, 1.0f);
    float a = std::acos(y);
    if (direction[0] >= 0.0f) a = -a;
    a *= kPickAngleScale;
    pick->angle_bucket = ValueQuantizer::bucket_of(a, g_angle_quantizer);
    pick->chooser_flag = flag;
    pick->random_state = state;
    return pick;
}
