/*
 * Finds a clip's entry in a timeline and loads it into a playback cursor. bind_clip does nothing
 * for a null entry, so the result of find_next can be passed straight in.
 */
#include "anim/clip_playback.h"

namespace ClipPlayback {

const ClipTimelineEntry* find_next(int32_t clip_id, const ClipCursor*, const ClipTimeline* timeline, float dt) {
    if (!timeline) return nullptr;
    for (int32_t i = 0; i < timeline->count; ++i) {
        const ClipTimelineEntry& e = timeline->entries[i];
        // The first entry with the id decides; later duplicates are not tried. Landing exactly on
        // end_time still finds it.
        if (e.clip_id == clip_id) return timeline->time + dt > e.end_time ? nullptr : &e;
    }
    return nullptr;
}

void bind_clip(const ClipTimelineEntry* entry, const CursorClipRequest* request, ClipCursor* c, int32_t clip_id, const void*) {
    if (!entry || !c) return;
    const uint16_t count = entry->frame_count;
    // Wraps at the end: with loop start 2 and count 5, frame 4 goes to 2.
    auto after = [&](uint16_t f) -> uint16_t { return static_cast<uint16_t>(f + 1 >= count ? entry->loop_start : f + 1); };
    if (request && request->once) {
        c->once_start = entry->loop_start;
        c->once_count = count;
        c->once_current = entry->loop_start;
        // The one-shot range stops at its last frame instead of wrapping.
        c->once_next = count > 0 && entry->loop_start + 1u >= count ? count - 1u : entry->loop_start + 1u;
    } else {
        c->once_start = -1;
    }
    c->loop_start = entry->loop_start;
    c->frame_count = count;
    c->current = entry->loop_start;
    c->next = count > 0 ? after(entry->loop_start) : entry->loop_start;
    c->clip_id = clip_id;
    // Interned before the old name is released, so rebinding the same name cannot drop its last
    // reference in between.
    NameHandle* name = entry->name ? StringPool::instance().intern(entry->name) : nullptr;
    name_release(c->clip_name);
    c->clip_name = name;
}

}  // namespace ClipPlayback
