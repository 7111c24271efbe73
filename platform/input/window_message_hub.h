#pragma once
// The window-message hub: 64 listener slots that the window's message procedure calls for every
// message, each listener reading the message itself from a MessageReader.
#include <cstdint>

#include "host/window/window.h"

using WindowMessage = host::WindowMessage;

// A cursor over a stream of 48-byte message records, moving them in either direction.
struct MessageReader {
    unsigned char* data;  // null: the reader only counts
    uint64_t size;
    uint64_t position;
    uint8_t writing;  // 0: records are copied out of the stream, 1: into it
    uint8_t ok;       // cleared by the first short transfer

    // Moves one record; false (and no longer ok) when fewer than 48 bytes remain.
    bool read(WindowMessage* record);
};

using WindowListenerCallback = void (*)(uintptr_t ignored, uint32_t message, void* owner, MessageReader* reader);

struct WindowListenerSlot {
    uint64_t active;
    WindowListenerCallback callback;  // null: the slot is free
    void* owner;
};
static_assert(sizeof(WindowListenerSlot) == 24);

class WindowMessageHub {
public:
    static constexpr int32_t kSlots = 64;

    WindowMessageHub();
    // The first free slot, from slot 0; -1 (nothing taken) when all kSlots are taken. Listeners
    // a script makes ask free_slots first, so that a full hub is the script's error.
    int32_t add_listener(WindowListenerCallback callback, void* owner);
    int32_t free_slots() const { return kSlots - listener_count(); }
    void remove_listener(int32_t slot);
    // Calls every taken slot with a reader positioned at the start of this message's record.
    void dispatch(const WindowMessage& message);
    // Dispatches every message the host window has queued; returns how many.
    int32_t pump();
    int32_t listener_count() const;
    const WindowListenerSlot& slot(int32_t i) const { return slots_[i]; }

private:
    WindowListenerSlot slots_[kSlots];
};
