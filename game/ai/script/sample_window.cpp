// The sample window's resets, average and one-shot result, and its script class.
#include "game/ai/script/sample_window.h"

#include <cstring>

#include "script/binding/lua_class.h"

LuaBoundClass g_ai_sample_window_class;

namespace ai_script {

// Leaves `reported`, `recent` and `tail_word` alone, so average() can still answer from `recent`
// afterwards. The generation goes up on each call, so a holder of the old number can tell that the
// samples were cleared.
void SampleWindow::reset() {
    scratch_word = 0;
    fallback = 0;
    sample_count = 0;
    std::memset(samples, 0, sizeof(samples));
    active = 0;
    ++generation;
}

void SampleWindow::reset_all() {
    reset();
    tail_word = 0;
    std::memset(recent, 0, sizeof(recent));
}

// Adds all 60 slots, not just the first `sample_count`; slots not yet written add nothing because
// reset() zeroes them.
int32_t SampleWindow::sum_samples() const {
    uint32_t sum = 0;  // wraps like the int32 sum it stands for
    for (int32_t v : samples) sum += static_cast<uint32_t>(v);
    return static_cast<int32_t>(sum);
}

int32_t SampleWindow::average() const {
    int32_t k = 0;
    uint32_t s = 0;
    // Zeros in `recent` count as empty slots, in the sum and in the divisor: 60, 0, 56 and zeros
    // after that give 116 / 2 = 58. One nonzero value here is enough for `samples` to be ignored.
    for (int32_t v : recent) {
        if (v == 0) continue;
        ++k;
        s += static_cast<uint32_t>(v);
    }
    if (k > 0) return static_cast<int32_t>(s) / k;
    if (sample_count != 0) {
        const int32_t sum = sum_samples();
        if (sample_count == -1 && sum == INT32_MIN) return sum;  // the one quotient int32 cannot hold
        return sum / sample_count;
    }
    return fallback;
}

int32_t SampleWindow::take_result() {
    if (!active || reported) return -1;
    const int32_t v = average();
    // Set before the threshold test, so a low average uses up the report too: 57 returns -1, and
    // so do later calls while the flag stays set. An average of 58 passes.
    reported = 1;
    if (v < kThreshold) return -1;
    // Clears `active`, `samples` and `fallback`, which is why the average is taken into `v` first.
    reset();
    return v;
}

}  // namespace ai_script

namespace {

using ai_script::SampleWindow;

SampleWindow* self(lua_State* L) { return lua_self<SampleWindow>(L, g_ai_sample_window_class); }
int window_reset(lua_State* L) {
    self(L)->reset();
    return 0;
}
int window_reset_all(lua_State* L) {
    self(L)->reset_all();
    return 0;
}
int window_take_result(lua_State* L) {
    lua_pushinteger(L, self(L)->take_result());
    return 1;
}
int window_average(lua_State* L) {
    lua_pushinteger(L, self(L)->average());
    return 1;
}
void window_members(LuaClassBuilder& b) { b.add_bool_field("display_enabled", offsetof(SampleWindow, display_enabled)); }
const LuaMethod kWindowMethods[] = {{"reset", window_reset},
                                    {"reset_all", window_reset_all},
                                    {"take_result", window_take_result},
                                    {"average", window_average}};
// Instances come from native code only: no size or construct callback.
const LuaClassSpec kSampleWindowClass{.name = "RateSampleWindow",
                                      .bound = &g_ai_sample_window_class,
                                      .alignment = 4,
                                      .methods = kWindowMethods,
                                      .members = window_members};
LUA_REGISTER_CLASS(kSampleWindowClass);

}  // namespace
