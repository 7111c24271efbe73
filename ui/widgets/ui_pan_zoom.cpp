// The pan and zoom motion shared by the image panel and the banner list.
#include "ui/widgets/ui_pan_zoom.h"

#include <cmath>
#include <cstring>

#include "ui/controls/ui_tweens.h"

namespace {
// Slides or scales a texture window over a picture. A script table picks the mode and its numbers;
// after that, repeated calls to advance either create the owned tween that drives progress from 0
// to 1, or update it and rebuild the window from progress. The direction flag flips as each leg
// starts, so the picture travels back and forth between its two end positions.
float number_field(lua_State* L, int idx, const char* key) {
    lua_getfield(L, idx, key);
    const float v = lua_isnumber(L, -1) ? static_cast<float>(lua_tonumber(L, -1)) : 0.0f;
    lua_pop(L, 1);
    return v;
}
}  // namespace

PanZoomMotion::~PanZoomMotion() { stop(); }

void PanZoomMotion::stop() {
    delete transition;
    transition = nullptr;
}

void PanZoomMotion::configure(lua_State* L, int idx) {
    // The getfield calls below push values, which would shift what a negative index refers to.
    // With 3 values on the stack, -1 becomes 3.
    if (idx < 0) idx = lua_gettop(L) + idx + 1;
    lua_getfield(L, idx, kMotionModeKey);
    if (lua_type(L, -1) != LUA_TSTRING) {
        lua_pop(L, 1);
        return;
    }
    const char* name = lua_tostring(L, -1);
    if (std::strcmp(name, kModeNameX) == 0 || std::strcmp(name, kModeNameY) == 0) {
        mode = name[std::strlen(name) - 1] == 'x' ? kMotionPanX : kMotionPanY;
        reverse = 0;
        window = number_field(L, idx, "window");
        pan_speed = number_field(L, idx, "pan_speed");
    } else if (std::strcmp(name, kModeNameZoom) == 0) {
        mode = kMotionZoom;
        reverse = 1;
        zoom_from = number_field(L, idx, "zoom_from");
        zoom_to = number_field(L, idx, "zoom_to");
        zoom_time = number_field(L, idx, "zoom_time");
    } else if (std::strcmp(name, kModeNameStill) == 0) {
        mode = kMotionStill;
    }
    lua_pop(L, 1);
    progress = 1.0f;
    compute_uv();
}

void PanZoomMotion::compute_uv() {
    const float p = progress;
    if (mode == kMotionPanX || mode == kMotionPanY) {
        const float r = 1.0f - window;
        // With window 0.25 the travel r is 0.75. Reverse 1 moves the offset from 0 to 0.75 and
        // reverse 0 moves it back. After configure (reverse 0, p 1) it is 0, where the first leg
        // begins.
        const float d = reverse ? r * p : r - r * p;
        if (mode == kMotionPanX) {
            uv[0] = d, uv[2] = d + window, uv[1] = kCrossSpan[0], uv[3] = kCrossSpan[1];
        } else {
            uv[1] = d, uv[3] = d + window, uv[0] = kCrossSpan[0], uv[2] = kCrossSpan[1];
        }
    } else if (mode == kMotionZoom) {
        const float c = reverse ? zoom_from + (zoom_to - zoom_from) * p : zoom_to + (zoom_from - zoom_to) * p;
        const float hu = (kMotionFullUv[2] - kMotionFullUv[0]) * 0.5f, hv = (kMotionFullUv[3] - kMotionFullUv[1]) * 0.5f;
        // c scales the half extents about the centre: 1 shows the whole picture, 0.5 shows 0.25 to
        // 0.75.
        uv[0] = kMotionFullUv[0] + hu - hu * c;
        uv[1] = kMotionFullUv[1] + hv - hv * c;
        uv[2] = kMotionFullUv[0] + hu + hu * c;
        uv[3] = kMotionFullUv[1] + hv + hv * c;
    }
}

float PanZoomMotion::leg_seconds(float image_w, float image_h, float w, float h) const {
    switch (mode) {
        case kMotionPanX:
        case kMotionPanY: {
            if (still()) return 0.0f;
            const float d = (mode == kMotionPanX ? image_w - w : image_h - h) / pan_speed;
            return std::isfinite(d) ? d : 0.0f;
        }
        case kMotionZoom: return zoom_time;
        default: return 0.0f;
    }
}

bool PanZoomMotion::advance(float dt, bool ready, float image_w, float image_h, float w, float h) {
    if (!transition) {
        if (!ready) return false;
        const float seconds = leg_seconds(image_w, image_h, w, h);
        if (still()) return false;
        // Position 1 in one direction equals position 0 in the other, so flipping together with
        // the restart of progress avoids a jump.
        reverse = reverse ? 0 : 1;
        transition = new FloatTween(&progress, 0.0f, 1.0f, 0.0f, seconds, easing);
        return false;
    }
    transition->update(dt);
    compute_uv();
    if (transition->done) stop();
    return true;
}
