/*
 * Collects typed UTF-16 units from the window's messages and hands them out oldest first. The hub
 * calls on_message, which appends to the buffer while the listener is started and focused;
 * pop_char and pop_text drain it from the front.
 */
#include "platform/input/text_input_listener.h"

#include <cstring>

#include "host/os/utf16.h"

// The hub is used without a null check here and in the destructor, so it must outlive the
// listener.
TextInputListener::TextInputListener(WindowMessageHub* hub) : hub_(hub) {
    slot_ = hub_->add_listener(&TextInputListener::on_message, this);
}

TextInputListener::~TextInputListener() {
    hub_->remove_listener(slot_);
    count_ = 0;
}

void TextInputListener::on_message(uintptr_t, uint32_t message, void* owner, MessageReader* reader) {
    TextInputListener* self = static_cast<TextInputListener*>(owner);
    if (self->paused_) return;
    if (message == host::kWmSetFocus) {
        self->focused_ = 1;
    } else if (message == host::kWmKillFocus) {
        self->focused_ = 0;
    } else if (message == host::kWmChar && self->focused_) {
        WindowMessage record;
        if (!reader->read(&record)) return;  // a short stream: the record is not usable
        // A full buffer drops the character rather than writing past its 64 units.
        if (self->count_ < self->capacity_) self->buffer_[self->count_++] = static_cast<uint16_t>(record.wparam & 0xFFFF);
    }
}

uint16_t TextInputListener::pop_char() {
    if (count_ <= 0) return 0;
    uint16_t unit = buffer_[0];
    // Counting down first makes count_ the number of units left to shift: with 3 stored, 2 move
    // forward.
    count_ -= 1;
    std::memmove(buffer_, buffer_ + 1, static_cast<size_t>(count_) * sizeof buffer_[0]);
    return unit;
}

const char* TextInputListener::pop_text() {
    if (count_ <= 0) return nullptr;
    char16_t unit[2] = {static_cast<char16_t>(pop_char()), 0};
    // The result lives in text_, so the next successful pop_text overwrites it.
    host::utf16_to_utf8(unit, 1, text_, sizeof text_);
    return text_;
}
