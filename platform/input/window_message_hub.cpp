/*
 * Hands each queued window message to the registered listeners. pump() drains the host's queue
 * into dispatch(), which copies the message into a byte stream and calls the taken slots in index
 * order. Listeners get the message number directly and read the rest through their own
 * MessageReader.
 */
#include "platform/input/window_message_hub.h"

#include <cstring>


// With 20 bytes left, those 20 are moved, ok is cleared and the result is false; later reads then
// fail at once without touching the record.
bool MessageReader::read(WindowMessage* record) {
    if (!ok) return false;
    uint64_t remaining = size > position ? size - position : 0;
    uint64_t n = remaining < sizeof(WindowMessage) ? remaining : sizeof(WindowMessage);
    if (data) {
        if (writing) std::memcpy(data + position, record, n);
        else std::memcpy(record, data + position, n);
    }
    bool whole = n == sizeof(WindowMessage);
    if (!whole) ok = 0;
    position += n;
    return whole && ok;
}

WindowMessageHub::WindowMessageHub() { std::memset(static_cast<void*>(slots_), 0, sizeof slots_); }

int32_t WindowMessageHub::add_listener(WindowListenerCallback callback, void* owner) {
    for (int32_t i = 0; i < kSlots; ++i) {
        if (!slots_[i].callback) {
            slots_[i] = {1, callback, owner};
            return i;
        }
    }
    return -1;
}

// Out-of-range slots are ignored, including the -1 that add_listener returns when full.
void WindowMessageHub::remove_listener(int32_t slot) {
    if (slot >= 0 && slot < kSlots) slots_[slot] = {0, nullptr, nullptr};
}

void WindowMessageHub::dispatch(const WindowMessage& message) {
    unsigned char stream[sizeof(WindowMessage)];
    std::memcpy(stream, &message, sizeof stream);
    for (int32_t i = 0; i < kSlots; ++i) {
        // Works on a copy, so a callback may remove its own listener during the call.
        WindowListenerSlot s = slots_[i];
        if (!s.callback) continue;
        // A fresh reader per listener starts at position 0, whatever earlier listeners consumed.
        MessageReader reader{stream, sizeof stream, 0, 0, 1};
        s.callback(0, message.message, s.owner, &reader);
    }
}

int32_t WindowMessageHub::pump() {
    int32_t n = 0;
    WindowMessage m;
    while (host::window_peek_message(&m)) {
        dispatch(m);
        ++n;
    }
    return n;
}

int32_t WindowMessageHub::listener_count() const {
    int32_t n = 0;
    for (const auto& s : slots_) n += s.callback != nullptr;
    return n;
}
