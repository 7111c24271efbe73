#pragma once
// The slow pan or zoom of a picture inside its frame, shared by the image panel and the banners of
// the banner list: a motion configured from a script table, the visible texture window it gives
// for a position 0-1, and legs that alternate direction once the picture is ready.
#include <cstdint>

#include "script/binding/lua_class.h"

class FloatTween;

// Motion names and table keys the scripts use.
constexpr const char* kModeNameX = "pan_x";
constexpr const char* kModeNameY = "pan_y";
constexpr const char* kModeNameZoom = "zoom";
constexpr const char* kModeNameStill = "still";
constexpr const char* kMotionModeKey = "mode";
// The whole picture, and the window along the axis a pan does not move.
constexpr float kMotionFullUv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr float kCrossSpan[2] = {0.0f, 1.0f};

enum PanZoomMode : int32_t { kMotionStill = 0, kMotionPanX = 1, kMotionPanY = 2, kMotionZoom = 3 };

struct PanZoomMotion {
    PanZoomMotion() = default;
    ~PanZoomMotion();
    PanZoomMotion(const PanZoomMotion&) = delete;
    PanZoomMotion& operator=(const PanZoomMotion&) = delete;

    FloatTween* transition = nullptr;  // owned: the running leg
    float uv[4] = {kMotionFullUv[0], kMotionFullUv[1], kMotionFullUv[2], kMotionFullUv[3]};
    int32_t mode = kMotionStill;
    float progress = 0.0f;
    float pan_speed = 0.0f;
    float window = 1.0f;
    float zoom_from = 1.0f, zoom_to = 1.0f, zoom_time = 0.0f;
    uint8_t easing = 0;
    uint8_t reverse = 0;

    // Reads the table at idx: nothing without a string under kMotionModeKey; otherwise the mode and
    // its numbers (window and pan_speed, or zoom_from, zoom_to and zoom_time; a missing number
    // reads 0), then progress 1.0 and the window recomputed. An unknown name keeps the mode.
    void configure(lua_State* L, int idx);
    // The window for the current progress (a still picture keeps its window).
    void compute_uv();
    // A pan whose speed is not positive and finite keeps the picture still (no leg ever starts).
    bool still() const {
        return (mode == kMotionPanX || mode == kMotionPanY) && !(pan_speed > 0.0f && pan_speed < 3.0e38f);
    }
    // Seconds of the next leg for a picture of (image_w, image_h) pixels in a (w, h) frame.
    float leg_seconds(float image_w, float image_h, float w, float h) const;
    // Starts a leg when none runs and the picture is ready, else advances the running one,
    // recomputing the window and dropping the leg once done. True when the window moved.
    bool advance(float dt, bool ready, float image_w, float image_h, float w, float h);
    void stop();
};
