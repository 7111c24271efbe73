#pragma once
// The pointer as the swipe recognizer's contact: the left button pressed over the game window
// starts a track in contact slot 0, every frame while it is held adds the pointer's position with
// the frame's time step, and releasing it adds the last position and finishes the track into the
// slot's sample. The recognizer's time is the time the frames have run. Scripts read the samples
// through the engine's recognizer (`engine.swipes:sample(0)`) and configure its kinds.
#include <cstdint>

#include "script/binding/swipe.h"

class WindowMessageHub;

class PointerSwipes {
public:
    explicit PointerSwipes(WindowMessageHub* hub);
    ~PointerSwipes();
    PointerSwipes(const PointerSwipes&) = delete;
    PointerSwipes& operator=(const PointerSwipes&) = delete;

    // After the frame's messages: advances the time and feeds the held contact.
    void frame(float dt);
    SwipeRecognizer& recognizer() { return recognizer_; }
    int32_t tracks_finished() const { return finished_; }

private:
    static void on_message(uintptr_t, uint32_t message, void* owner, struct MessageReader* reader);

    WindowMessageHub* hub_;
    int32_t slot_ = -1;
    SwipeRecognizer recognizer_;
    float x_ = 0.0f, y_ = 0.0f;
    bool held_ = false;
    bool pressed_ = false;   // pressed since the last frame
    bool released_ = false;  // released since the last frame
    float since_point_ = 0.0f;
    int32_t finished_ = 0;
};
