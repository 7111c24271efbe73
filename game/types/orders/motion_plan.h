#pragma once
// The motion plan record (12,528 bytes): an entity's planned motion as waypoints and a list of
// planned events. The motion planner fills it, motion sampling reads it, and kernels check their
// inputs against its size. Event entries are 16-bit self-relative offsets: entry i's record lies
// at the entry's own address plus its value; 0 means no record.
//
// Header-only: the job system's motion kernels and the gameplay types both use the layout.
#include <cstddef>
#include <cstdint>
#include <cstring>

using EntityIndexByte = uint8_t;

struct PlanVec2 {
    float x, z;
};
static_assert(sizeof(PlanVec2) == 8);

// A waypoint of a plan or of a request: position, a word, then the invalid flag, kind and spare byte.
// An invalid waypoint counts as (0, 0) when a list is walked.
struct Waypoint {
    PlanVec2 position;
    uint64_t word;
    uint8_t invalid;
    uint8_t kind;
    uint8_t spare;
    uint8_t pad[5];
};
static_assert(sizeof(Waypoint) == 24);

struct WaypointList {
    static constexpr int32_t kCapacity = 8;
    int32_t count;
    int32_t capacity;
    uint64_t word;
    Waypoint items[kCapacity];

    void init() { count = 0, capacity = kCapacity, word = 0; }
    // Appends a waypoint (word 0, bytes 0, kind, 0); false when the list is full.
    bool push(PlanVec2 p, uint8_t kind = 5) {
        if (count < 0 || count >= capacity || count >= kCapacity) return false;
        Waypoint& w = items[count++];
        w.position = p, w.word = 0, w.invalid = 0, w.kind = kind, w.spare = 0;
        std::memset(w.pad, 0, sizeof w.pad);
        return true;
    }
    int32_t size() const { return count < 0 ? 0 : (count > kCapacity ? kCapacity : count); }
    // The position of waypoint i as a walk sees it.
    PlanVec2 point(int32_t i) const { return items[i].invalid ? PlanVec2{0, 0} : items[i].position; }
};
static_assert(sizeof(WaypointList) == 208 && offsetof(WaypointList, items) == 16);

// The leading fields every event record shares; kind 13 carries two points right after them.
struct PlanEventHeader {
    int64_t start_tick;
    int64_t duration;  // ticks; the event ends at start + duration
    uint8_t kind;
    uint8_t pad[7];
};
static_assert(sizeof(PlanEventHeader) == 24);

struct Component12528 {
    static constexpr int32_t kEventCapacity = 64;
    static constexpr int64_t kOpenEnded = INT64_MAX;

    int32_t selected_index;
    EntityIndexByte entity;
    uint8_t spare;
    uint8_t pad0[2];
    uint64_t words[4];
    int64_t end_tick;
    WaypointList waypoints;
    uint8_t second_block[72];
    uint64_t fifth_word;
    int32_t event_count;
    int32_t event_capacity;
    uint64_t event_word;
    int16_t event_entries[kEventCapacity];
    uint8_t event_storage[12488 - 480];
    uint64_t tail_word;
    uint8_t current_event;
    uint8_t state_flags;
    uint8_t pad1[2];
    int32_t tail_int;
    float scale;
    int32_t tail_int_2;
    int32_t tail_int_3;
    int32_t key;
    uint8_t last_byte;
    uint8_t pad2[7];

    // The initial state. Event entries and storage, and the waypoints past the list header, keep
    // whatever they held; the record is never cleared as a whole.
    Component12528* init() {
        selected_index = 0;
        entity = 128;
        spare = 0;
        for (uint64_t& w : words) w = 0;
        end_tick = 0;
        waypoints.init();
        std::memset(second_block, 0, sizeof second_block);
        event_count = 0;
        event_capacity = kEventCapacity;
        event_word = 0;
        tail_word = 0;
        current_event = 0;
        state_flags &= static_cast<uint8_t>(~0x06u);
        tail_int = 0;
        scale = 1.0f;
        tail_int_2 = 0;
        tail_int_3 = 0;
        key = -1;
        last_byte = 0;
        return this;
    }

    // The record of event entry i; null for an entry of 0 or an index outside the list.
    const uint8_t* event_record(int32_t i) const {
        if (i < 0 || i >= kEventCapacity) return nullptr;
        const int16_t off = event_entries[i];
        if (off == 0) return nullptr;
        return reinterpret_cast<const uint8_t*>(&event_entries[i]) + off;
    }
    uint8_t* event_record(int32_t i) { return const_cast<uint8_t*>(static_cast<const Component12528*>(this)->event_record(i)); }
    int32_t events() const {
        return event_count < 0 ? 0 : (event_count > kEventCapacity ? kEventCapacity : event_count);
    }
    // Events not yet consumed.
    int32_t pending_events() const { return events() - current_event; }
    // Header of the last event; null when there is none.
    const PlanEventHeader* last_event() const {
        const int32_t n = events();
        return n > 0 ? reinterpret_cast<const PlanEventHeader*>(event_record(n - 1)) : nullptr;
    }
    // Appends an event record of `size` bytes at storage offset `at` and points the next entry at
    // it; null when the list is full or the record would not be reachable or not fit.
    uint8_t* add_event(size_t at, size_t size) {
        const int32_t n = events();
        if (n >= kEventCapacity || at + size > sizeof event_storage) return nullptr;
        uint8_t* record = event_storage + at;
        const ptrdiff_t off = record - reinterpret_cast<uint8_t*>(&event_entries[n]);
        if (off <= 0 || off > INT16_MAX) return nullptr;
        event_entries[n] = static_cast<int16_t>(off);
        event_count = n + 1;
        return record;
    }
};
static_assert(sizeof(Component12528) == 12528 && alignof(Component12528) == 8);
static_assert(offsetof(Component12528, entity) == 4 && offsetof(Component12528, end_tick) == 40 &&
              offsetof(Component12528, waypoints) == 48 && offsetof(Component12528, fifth_word) == 328 &&
              offsetof(Component12528, event_count) == 336 && offsetof(Component12528, event_entries) == 352 &&
              offsetof(Component12528, event_storage) == 480 && offsetof(Component12528, tail_word) == 12488 &&
              offsetof(Component12528, scale) == 12504 && offsetof(Component12528, key) == 12516 &&
              offsetof(Component12528, last_byte) == 12520);

// A request for a planned motion (320 bytes), filled by the caller and completed by the motion
// planner.
struct MotionRequest {
    int32_t selector;
    uint8_t bytes_a[4];
    PlanVec2 target;
    uint8_t has_target;
    uint8_t pad0[3];
    int32_t option;
    uint8_t has_option;
    uint8_t pad1[3];
    PlanVec2 direction;
    uint8_t has_direction;
    uint8_t pad2[3];
    float scale;
    float end_speed;
    WaypointList waypoints;
    int64_t tick;
    uint8_t has_tick;
    uint8_t pad4[7];
    float speed_setting;
    uint8_t speed_flag;
    uint8_t pad5[3];
    int64_t duration_limit;
    uint8_t has_duration_limit;
    uint8_t pad6[7];
    uint8_t flags[4];  // byte, byte, entity (128 = none), byte
    uint8_t pad7[4];
    uint64_t word;
    uint16_t mark;
    uint8_t last_byte;
    uint8_t pad8[5];

    // Every optional absent, the list empty, speed setting and flag 0, entity 128, words zero; the
    // selector, scale, end speed, mark and last byte are left to the caller.
    void init() {
        std::memset(bytes_a, 0, sizeof bytes_a);
        target = {0, 0}, has_target = 0;
        option = 0, has_option = 0;
        direction = {0, 0}, has_direction = 0;
        waypoints.init();
        tick = 0, has_tick = 0;
        speed_setting = 0, speed_flag = 0;
        duration_limit = 0, has_duration_limit = 0;
        flags[0] = 0, flags[1] = 0, flags[2] = 128, flags[3] = 0;
        word = 0;
    }
};
static_assert(sizeof(MotionRequest) == 320);
static_assert(offsetof(MotionRequest, target) == 8 && offsetof(MotionRequest, option) == 20 &&
              offsetof(MotionRequest, direction) == 28 && offsetof(MotionRequest, scale) == 40 &&
              offsetof(MotionRequest, waypoints) == 48 && offsetof(MotionRequest, speed_setting) == 272 &&
              offsetof(MotionRequest, duration_limit) == 280 && offsetof(MotionRequest, flags) == 296 &&
              offsetof(MotionRequest, mark) == 320 - 8);
