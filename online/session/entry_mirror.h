#pragma once
// The per-member table of entries the session state hands its stream lists to: the local
// member's entries (first list) and the watched remote ones (second list). It keeps the latest
// lists for the game to read, with a pending-data flag raised by each new hand-over.
#include <cstdint>
#include <vector>

#include "online/session/entry_stream.h"

struct SessionDescription;

class EntryMirror {
public:
    EntryMirror(const SessionDescription* description, int32_t entry_room) : description_(description) {
        primary_.reserve(static_cast<size_t>(entry_room));
        secondary_.reserve(static_cast<size_t>(entry_room));
    }
    void open_source(void* data_handle, void* value_handle) { source_open_ = data_handle || value_handle || true; }
    void mark_ready() { ready_ = true; }
    void on_session_members(int32_t slot_id) { members_slot_ = slot_id; }
    void reset() {
        primary_.clear();
        secondary_.clear();
        members_slot_ = -1;
        pending_ = false;
    }
    void set_primary(const std::vector<StreamEntry>& a) { primary_ = a; }
    void set_secondary(const std::vector<StreamEntry>& b) {
        secondary_ = b;
        ++handovers_;
        pending_ = true;
        wants_flush_ = true;
    }
    bool wants_first_flush() const { return wants_flush_; }
    void run_first_flush() { wants_flush_ = false; }
    bool wants_second_flush() const { return false; }
    void run_second_flush() {}
    void advance_source(float dt) { (void)dt; }
    void advance(float dt) { (void)dt; }

    bool pending_data() const { return pending_; }
    void clear_pending() { pending_ = false; }
    bool ready() const { return ready_; }
    bool source_open() const { return source_open_; }
    const SessionDescription* description() const { return description_; }
    const std::vector<StreamEntry>& primary() const { return primary_; }
    const std::vector<StreamEntry>& secondary() const { return secondary_; }
    int32_t handovers() const { return handovers_; }
    int32_t members_slot() const { return members_slot_; }

private:
    const SessionDescription* description_;
    std::vector<StreamEntry> primary_;
    std::vector<StreamEntry> secondary_;
    int32_t handovers_ = 0;
    int32_t members_slot_ = -1;
    bool pending_ = false;
    bool wants_flush_ = false;
    bool ready_ = false;
    bool source_open_ = false;
};
