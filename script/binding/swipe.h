#pragma once
// The swipe recognizer: pointer or touch contacts become swipe gestures. Up to four contacts are
// tracked; each track collects timed points while the movement stays fast and straight enough,
// and a finished track is summarised into a SwipeSample. A gesture kind matches when the samples
// of its contacts lie in its direction cone and speed band and ended together.
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"
#include "script/binding/value_classes.h"

constexpr int32_t kSwipeSlots = 4;
constexpr int32_t kSwipeKindCount = 15;
constexpr float kSwipeRecentFraction = 0.5f;   // share of a track's points that gives its velocity
constexpr float kSwipeViewFallback = 1.0f;     // display size when the view reports none
constexpr float kSwipeDegreesPerRadian = 57.29577951308232f;

struct SwipePoint {
    float x, y;
    float dt;  // time since the previous point
};
static_assert(sizeof(SwipePoint) == 12);

struct SwipeSample {
    int32_t id;  // -1 for none
    Float2ValueA start;
    Float2ValueA end;
    Float2ValueA velocity;         // input units per second over the recent part of the track
    Float2ValueA screen_velocity;  // velocity divided by the display's width and height
    float mean_screen_speed;
    float speed_variation;
    float time;  // the recognizer's `now` when the sample was made

    static SwipeSample none();
};
static_assert(sizeof(SwipeSample) == 48);

struct SwipeKindConfig {
    Float2ValueA direction;  // (0, 0): any direction
    float max_angle;         // degrees
    float min_speed_sq;
    float max_speed_sq;
    int32_t contacts;
};

// The kinds scripts configure: X(value, script name).
#define SWIPE_KIND_LIST(X) \
    X(0, "Any")            \
    X(1, "Left")           \
    X(2, "Right")          \
    X(3, "Up")             \
    X(4, "Down")           \
    X(5, "UpLeft")         \
    X(6, "UpRight")        \
    X(7, "DownLeft")       \
    X(8, "DownRight")      \
    X(9, "TwoFinger")      \
    X(10, "TwoFingerLeft") \
    X(11, "TwoFingerRight") \
    X(12, "TwoFingerUp")   \
    X(13, "TwoFingerDown") \
    X(14, "Flick")

struct SwipeMatch {
    SwipeSample sample;
    bool valid;
};

struct SwipeRecognizer {
    float min_start_speed = 0.0f;
    float max_turn = 45.0f;
    float time_window = 0.1f;
    float now = 0.0f;
    DynArray12 tracks[kSwipeSlots];
    SwipeSample samples[kSwipeSlots];
    SwipeKindConfig kinds[kSwipeKindCount];

    SwipeRecognizer();
    ~SwipeRecognizer();
    SwipeRecognizer(const SwipeRecognizer&) = delete;
    SwipeRecognizer& operator=(const SwipeRecognizer&) = delete;

    void reset();
    void add_point(int32_t slot, float x, float y, float dt);
    void finish_track(int32_t slot);
    SwipeMatch match(int32_t kind) const;
    // Configures kinds from a table {[SwipeKind] = {direction=, max_angle=, contacts=,
    // min_speed=, max_speed=}}; script errors propagate to the caller.
    void configure(const LuaStackRef& table);
    // One pair: the key at -2, the value table at -1.
    void configure_entry(lua_State* L);
};

// The current view's size, for screen velocities (set by the view code).
void set_swipe_view_size(float width, float height);

extern LuaBoundClass g_swipe_sample_class;
extern LuaBoundClass g_swipe_kind_class;
extern LuaBoundClass g_swipe_recognizer_class;
