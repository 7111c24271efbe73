#pragma once
// Buffers typed characters (UTF-16 units from character messages) for text-entry widgets and
// scripts while the window has the keyboard focus.
#include <cstdint>

#include "platform/input/window_message_hub.h"

class TextInputListener {
public:
    static constexpr int32_t kCapacity = 64;

    // Takes a hub slot (a full hub is fatal); starts paused and focused.
    explicit TextInputListener(WindowMessageHub* hub);
    virtual ~TextInputListener();
    // The oldest unit as UTF-8 in an 8-byte area, removed; null when the buffer is empty.
    virtual const char* pop_text();
    // The oldest unit, removed; 0 when empty.
    virtual uint16_t pop_char();
    virtual void stop() { paused_ = 1; }
    virtual void start() { paused_ = 0; }

    static void on_message(uintptr_t ignored, uint32_t message, void* owner, MessageReader* reader);
    int32_t count() const { return count_; }
    bool focused() const { return focused_ != 0; }
    bool paused() const { return paused_ != 0; }

private:
    uint8_t paused_ = 1;
    WindowMessageHub* hub_;
    int32_t slot_;
    int32_t count_ = 0;
    int32_t capacity_ = kCapacity;
    uint16_t buffer_[kCapacity] = {};
    char text_[8] = {};
    uint8_t focused_ = 1;
};
