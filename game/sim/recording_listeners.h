#pragma once
// What a recording scanner reports to, in its least form: listeners (a lazily started part, an
// event name and a target that receives events), the list of listeners a scanner walks, and the
// sink that collects the ticks of upcoming events.
#include <cstdint>

#include "script/binding/name_handle.h"

// Receives events: the last one is kept, and every event is counted.
struct ListenerTarget {
    int32_t event_count = 0;
    float weight = 0.0f;
    float position[4] = {};
    float velocity[4] = {};

    void on_event(const float p[4], const float v[4], float w);
};

// A listener: a lazily started part (started state 0 until start succeeds, with the three
// operations that start, ask and stop it), the event name it answers to and its target.
struct RecordingEventListener {
    virtual ~RecordingEventListener() { name_release(event_name); }
    virtual void start() { started = 1; }
    virtual bool should_stop() { return false; }
    virtual void stop() { ++stop_calls; }

    int32_t started = 0;
    int32_t stop_calls = 0;
    NameHandle* event_name = nullptr;
    ListenerTarget* target = nullptr;
};

struct RecordingListenerList {
    static constexpr int32_t kCapacity = 16;
    int32_t count = 0;
    RecordingEventListener* items[kCapacity] = {};

    // False when full.
    bool add(RecordingEventListener* listener);
};

struct UpcomingTicks {
    static constexpr int32_t kCapacity = 16;
    int32_t count = 0;
    int64_t ticks[kCapacity] = {};

    // Further ticks past the capacity are dropped.
    void add(int64_t tick);
};

struct LuaBoundClass;
extern LuaBoundClass g_listener_target_class;
extern LuaBoundClass g_recording_event_listener_class;
extern LuaBoundClass g_recording_listener_list_class;
extern LuaBoundClass g_upcoming_ticks_class;
