#pragma once
// Event sources: two emitters, each with one listener slot into which queued clip objects are
// pushed (possibly from another thread), and the object the source exposes to scripts. The bound
// classes of the two kinds of queued clip objects live here too.
#include <cstdint>

#include "anim/clip_services.h"

struct LuaClassDescriptor;

// What an emitter pushes into: takes one reference to the clip when it accepts it.
class ClipEventSink {
public:
    virtual bool push(PooledClip* clip) = 0;

protected:
    ~ClipEventSink() = default;
};

struct ClipEventEmitter {
    ClipEventSink* listener = nullptr;
    // Pushes into the connected listener; false without one or when it refuses.
    bool emit(PooledClip* clip) const { return listener && listener->push(clip); }
};

struct EventSourceRecord {
    ClipEventEmitter a;
    ClipEventEmitter b;
};

struct EventSource {
    EventSourceRecord* record = &own_record;
    EventSourceRecord own_record;
    // The object that scripts reach through the source, with its bound class (null: none).
    void* object = nullptr;
    LuaClassDescriptor* object_class = nullptr;
};

struct LuaBoundClass;
extern LuaBoundClass g_event_source_class;
extern LuaBoundClass g_queued_motion_request_class;  // kind 0
extern LuaBoundClass g_queued_clip_playback_class;   // kind 1
