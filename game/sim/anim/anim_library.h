#pragma once
// What the animation control needs of a character's animation library: clip records (AnimClip,
// with their duration, flags, category, five packed pose vectors, name block and root tracks)
// found by the lower-case name hash, and a cue mark per item. The library keeps its own copy of
// each record, checked against its size when added.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "anim/clips/anim_clip.h"

class AnimLibrary {
public:
    // Adds (or replaces) the clip of a name from a copy of its record bytes; returns its id, or -1
    // (reported, library unchanged) for bytes that are not a whole clip record.
    int32_t add_clip(const char* name, const void* record, size_t size, bool cue = false);
    int32_t add_clip(const char* name, const std::vector<unsigned char>& record, bool cue = false) {
        return add_clip(name, record.data(), record.size(), cue);
    }
    // The id of the clip whose lower-case name hash is given, negative when unknown.
    int32_t clip_id(uint32_t name_hash) const;
    // The record of an id, null for an id the library does not hold.
    const AnimClip* clip(int32_t id) const;
    const AnimClip* clip_by_hash(uint32_t name_hash) const { return clip(clip_id(name_hash)); }
    const AnimClip* clip_by_name(const char* name) const;
    bool cue_mark(int32_t id) const;
    // Events of a clip: a named time in seconds. Setting one on a clip the library does not hold
    // fails; setting it again moves it.
    bool set_event(const char* clip, const char* event, float seconds);
    // The time of the clip's event; false (out untouched) when the clip has no such event.
    bool event_time(const char* clip, const char* event, float* seconds) const;

private:
    struct Item {
        uint32_t hash;
        std::vector<unsigned char> bytes;  // the record, 16-byte aligned by the allocator
        bool cue;
        const AnimClip* clip() const { return reinterpret_cast<const AnimClip*>(bytes.data()); }
    };
    struct Event {
        uint32_t clip_hash;
        uint32_t event_hash;
        float seconds;
    };
    std::vector<Item> items_;
    std::vector<Event> events_;
};

// Problems the animation control meets in running data (an unknown clip, a refused move). The
// engine's animation reports service installs the hook (each problem reported once per run);
// without it they are dropped, and tests install their own to count them.
using AnimReportFn = void (*)(const char* what, uint32_t detail);
extern AnimReportFn g_anim_report;
inline void anim_report(const char* what, uint32_t detail) {
    if (g_anim_report) g_anim_report(what, detail);
}

struct NameHandle;
// True when the clip of the name (folded to lower case, hashed) has a non-empty name block; false
// for a name the library does not hold.
bool name_lookup_flag(const AnimLibrary* library, const char* name);
bool name_lookup_flag(const AnimLibrary* library, const NameHandle* name);
