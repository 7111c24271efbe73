#pragma once
// Clip playback records (the 80-byte cursors the clip cursor job advances), the timeline of clips
// that follow one another, and the two playback operations: find the clip that follows a request
// and bind it to a cursor.
#include <cstddef>
#include <cstdint>

#include "script/binding/name_handle.h"

struct ClipCursor {
    float frame_time;
    float previous_time;
    float frame_time_copy;
    uint16_t loop_start;
    uint16_t frame_count;  // the end of the looping range
    uint16_t current;
    uint16_t next;
    uint16_t previous_current;
    uint16_t previous_next;
    int32_t once_start;  // -1: no one-shot range
    uint16_t once_count;
    uint16_t once_pad;
    uint32_t once_current;
    uint32_t once_next;
    NameHandle* clip_name;  // one reference, or null
    int32_t clip_id;
    uint8_t reserved[20];
    float countdown_period;
    float countdown;
};
static_assert(sizeof(ClipCursor) == 80 && offsetof(ClipCursor, once_start) == 24 && offsetof(ClipCursor, once_current) == 32 &&
              offsetof(ClipCursor, clip_name) == 40 && offsetof(ClipCursor, countdown_period) == 72);

struct CursorClipRequest {
    int32_t clip_id;
    uint8_t once;  // play the entry's range once, then fall back to the loop
};

struct ClipTimelineEntry {
    int32_t clip_id;
    uint16_t loop_start;
    uint16_t frame_count;
    float end_time;  // seconds into the timeline after which the entry is no longer found
    const char* name;
};

struct ClipTimeline {
    const ClipTimelineEntry* entries;
    int32_t count;
    float time;  // seconds played
};

namespace ClipPlayback {
// The entry of the clip id, or null when there is none or the timeline has passed its end.
const ClipTimelineEntry* find_next(int32_t clip_id, const ClipCursor* playback, const ClipTimeline* timeline, float dt);
// Fills the cursor from the entry: the range, the cursor at its start (next one on), the clip id
// and a reference to its name; a one-shot request plays the range once.
void bind_clip(const ClipTimelineEntry* entry, const CursorClipRequest* request, ClipCursor* playback, int32_t clip_id, const void* table);
}  // namespace ClipPlayback
