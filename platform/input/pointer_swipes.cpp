/*
 * Turns left-button mouse messages into track points for the swipe recognizer. The message
 * callback just notes the latest position and sets flags; frame() later consumes them, so the
 * window's messages must be pumped before frame() runs. Because pressed_ and released_ stay set
 * until a frame handles them, a click that begins and ends between two frames still gives a
 * finished track.
 */
#include "platform/input/pointer_swipes.h"

#include "platform/input/window_message_hub.h"

namespace {
// The client position a pointer message carries in lParam.
void pointer_position(uint64_t lparam, float* x, float* y) {
    *x = static_cast<float>(static_cast<int16_t>(lparam & 0xFFFF));
    *y = static_cast<float>(static_cast<int16_t>((lparam >> 16) & 0xFFFF));
}
constexpr int32_t kPointerSlot = 0;
}  // namespace

PointerSwipes::PointerSwipes(WindowMessageHub* hub) : hub_(hub) {
    if (hub_) slot_ = hub_->add_listener(&PointerSwipes::on_message, this);
}

PointerSwipes::~PointerSwipes() {
    if (hub_ && slot_ >= 0) hub_->remove_listener(slot_);
}

void PointerSwipes::on_message(uintptr_t, uint32_t message, void* owner, MessageReader* reader) {
    if (message != host::kWmMouseMove && message != host::kWmLeftButtonDown && message != host::kWmLeftButtonUp) return;
    auto* self = static_cast<PointerSwipes*>(owner);
    WindowMessage m;
    if (!reader->read(&m)) return;
    // Both halves are signed 16-bit values, so a low word of 0xFFFE reads as x = -2.
    pointer_position(m.lparam, &self->x_, &self->y_);
    if (message == host::kWmLeftButtonDown && !self->held_) {
        self->held_ = true;
        self->pressed_ = true;
    } else if (message == host::kWmLeftButtonUp && self->held_) {
        self->held_ = false;
        self->released_ = true;
    }
}

void PointerSwipes::frame(float dt) {
    recognizer_.now += dt;
    since_point_ += dt;
    if (pressed_) {
        // A new contact: its first point, with the time since it was last down.
        recognizer_.tracks[kPointerSlot].count = 0;
        // since_point_ still holds the gap since the previous contact here; it must be reset after
        // this call, not before.
        recognizer_.add_point(kPointerSlot, x_, y_, since_point_);
        since_point_ = 0.0f;
        pressed_ = false;
        if (!released_) return;
    }
    if (held_ || released_) {
        // After a press and release in one frame since_point_ is 0 at this point, so the frame's
        // dt becomes the second point's time step.
        recognizer_.add_point(kPointerSlot, x_, y_, since_point_ > 0.0f ? since_point_ : dt);
        since_point_ = 0.0f;
    }
    if (released_) {
        recognizer_.finish_track(kPointerSlot);
        released_ = false;
        ++finished_;
    }
}
