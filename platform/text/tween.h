#pragma once
// Tweens: objects that map the time since they started to a value through one of twelve easing
// curves and hand the value on; the per-owner tween list; the float-target listener; the fill
// fraction of bar-style drawing.
#include <cstdint>

#include "script/binding/dyn_array.h"

struct lua_State;

struct UiContext;
class DrawList2D;

// The easing curves, in the order of their kind numbers.
#define UI_EASING_KINDS(X)  \
    X(linear, "linear")       \
    X(quad_in, "quad_in")     \
    X(quad_out, "quad_out")   \
    X(quad_in_out, "quad_in_out") \
    X(bounce_in, "bounce_in") \
    X(bounce_out, "bounce_out") \
    X(bounce_in_out, "bounce_in_out") \
    X(back_in, "back_in")     \
    X(back_out, "back_out")   \
    X(back_in_out, "back_in_out") \
    X(expo_in, "expo_in")     \
    X(expo_out, "expo_out")

enum class UiEasing : uint8_t {
#define UI_EASING_ENUM(id, name) id,
    UI_EASING_KINDS(UI_EASING_ENUM)
#undef UI_EASING_ENUM
};
constexpr int32_t kUiEasingCount = 12;

// Loop kinds of a tween's normalised time.
constexpr uint8_t kTweenLoopClampDone = 0;
constexpr uint8_t kTweenLoopWrap = 1;
constexpr uint8_t kTweenLoopPingPong = 2;
constexpr uint8_t kTweenLoopHold = 3;
constexpr uint8_t kTweenLoopDefault = 4;

// The eased value at time t of a curve from b to b + c over d seconds (the curves of
// geometry/easing.h); 0 for an unknown kind.
float easing_evaluate(uint8_t kind, float t, float b, float c, float d);

class TweenListener {
public:
    virtual ~TweenListener() = default;
    virtual void on_value(float normalised_time, float value) = 0;
};

class FloatTargetListener : public TweenListener {
public:
    explicit FloatTargetListener(float* target) : target_(target) {}
    void on_value(float, float value) override { *target_ = value; }

private:
    float* target_;
};

class UiTween {
public:
    // The clock the tweens stamp their start times with (seconds); replaceable for tests.
    using Clock = double (*)();
    static Clock g_clock;

    UiTween(float from, float to, float delay, float duration, uint8_t easing);
    virtual ~UiTween();
    virtual void set_state(uint8_t state);
    virtual void update(float dt);
    virtual void draw(UiContext* context, DrawList2D* list);
    virtual void apply(float value);

    // The base update: delay, normalised time, loop kind, easing, listener, apply.
    void advance(float dt);
    // Start time = clock, end time = start + duration.
    void restamp();
    // Takes ownership of the listener (the old one is deleted).
    void set_listener(TweenListener* listener);

    double start_time;
    double end_time;
    float delay;
    float duration;
    float begin_value;
    float change;
    uint8_t loop_kind;
    uint8_t easing_kind;
    TweenListener* listener;
    float elapsed;
    uint8_t started;
    uint8_t done;
    // Set while a script value borrows the tween from the list that owns it: deleting the tween
    // then clears that value (see ui_tween_push_borrowed).
    uint8_t script_borrowed = 0;
    float value_slot;
};

// Script values of tweens that a list owns. The value is kept in a weak table of the process
// script state, so each tween has at most one; deleting the tween clears it (the script then
// sees "has been destroyed" instead of freed memory). Pushes the tween as its most-derived
// registered class.
int ui_tween_push_borrowed(lua_State* L, UiTween* tween);
// For finalisers of tween classes whose script values own their tween: true when the collected
// value only borrowed it (the tween must stay), which also forgets the link.
bool ui_tween_value_borrowed(lua_State* L, UiTween* tween);
// Clears the borrowed script value of a tween being deleted (the tween's destructor calls it).
void ui_tween_forget_value(UiTween* tween);
// Whether a script value of the tween is still alive in the state (the weak table holds it
// until the collector has taken it); a tween without one forgets the link.
bool ui_tween_script_holds(lua_State* L, UiTween* tween);
// The new-instance and finaliser callbacks of tween classes whose objects live outside their
// script values (so a list can take one over): the finaliser deletes the tween unless the value
// only borrowed it. The finaliser's upvalue 1 is the class descriptor.
struct LuaClassDescriptor;
void* ui_tween_new_instance(lua_State* L, LuaClassDescriptor* d, int32_t size, uintptr_t zero);
int ui_tween_gc(lua_State* L);

// The per-owner list of owning tween pointers.
struct TweenList {
    DynArray8 tweens;

    void init() { tweens.init(-1); }
    int32_t count() const { return tweens.count; }
    UiTween* at(int32_t i) const { return tweens.as<UiTween*>(i); }
    // Takes ownership. When the list cannot grow the tween is deleted and std::bad_alloc thrown: a
    // script's call that adds it fails with "not enough memory" naming the call.
    void append(UiTween* tween);
    // Updates the tweens present when the pass begins (tweens appended during the pass are first
    // updated on the next call), then deletes the finished ones.
    void update(float dt);
    void remove_finished();
    void clear();
};

// r = {x0, y0, x1, y1}: x1 moves to x0 + width * f; returns floor(n * f) (the product itself
// outside the signed 32-bit range).
float rect_fill_fraction(float (&r)[4], float n, float f);

// Nine read/write floats of the effect module's parameters.
struct UiEffectParams {
    float values[9];
    static UiEffectParams make_default() { return {{0, 0, 1, 1, 0, 0, 0, 0, 0}}; }
};
static_assert(sizeof(UiEffectParams) == 36);
