/*
 * Keeps clip records in a list whose index is the clip id, and event times in a second list keyed
 * by the hashes of clip and event. Names are hashed on entry, so the linear searches compare
 * hashes only. A new name is appended and a known one replaced in place, so an id keeps its
 * meaning. An unknown name gives -1, which the id lookups accept and answer with null or false.
 */
#include "game/sim/anim/anim_library.h"

#include <utility>

#include "script/binding/hash.h"
#include "script/binding/name_handle.h"

AnimReportFn g_anim_report = nullptr;

int32_t AnimLibrary::add_clip(const char* name, const void* record, size_t size, bool cue) {
    const uint32_t h = hash_name_lower32(name);
    if (!AnimClip::check(record, size)) {
        anim_report("clip record refused", h);
        return -1;
    }
    const auto* b = static_cast<const unsigned char*>(record);
    // Copied before any item changes, so the record may even lie inside the item being replaced.
    std::vector<unsigned char> bytes(b, b + size);
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].hash == h) {
            // The id and the clip's events survive replacement, but pointers obtained earlier from
            // clip refer to the old bytes and must not be used afterwards.
            items_[i].bytes = std::move(bytes);
            items_[i].cue = cue;
            return static_cast<int32_t>(i);
        }
    items_.push_back(Item{h, std::move(bytes), cue});
    return static_cast<int32_t>(items_.size() - 1);
}

int32_t AnimLibrary::clip_id(uint32_t name_hash) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].hash == name_hash) return static_cast<int32_t>(i);
    return -1;
}

const AnimClip* AnimLibrary::clip(int32_t id) const {
    return id >= 0 && static_cast<size_t>(id) < items_.size() ? items_[static_cast<size_t>(id)].clip() : nullptr;
}

const AnimClip* AnimLibrary::clip_by_name(const char* name) const { return clip_by_hash(hash_name_lower32(name)); }

bool AnimLibrary::cue_mark(int32_t id) const {
    return id >= 0 && static_cast<size_t>(id) < items_.size() && items_[static_cast<size_t>(id)].cue;
}

bool AnimLibrary::set_event(const char* clip, const char* event, float seconds) {
    if (!clip || !event) return false;
    const uint32_t c = hash_name_lower32(clip), e = hash_name_lower32(event);
    if (clip_id(c) < 0) return false;
    // Overwriting keeps one entry per pair, so event_time can stop at its first match.
    for (Event& x : events_)
        if (x.clip_hash == c && x.event_hash == e) {
            x.seconds = seconds;
            return true;
        }
    events_.push_back(Event{c, e, seconds});
    return true;
}

bool AnimLibrary::event_time(const char* clip, const char* event, float* seconds) const {
    if (!clip || !event) return false;
    const uint32_t c = hash_name_lower32(clip), e = hash_name_lower32(event);
    for (const Event& x : events_)
        if (x.clip_hash == c && x.event_hash == e) {
            *seconds = x.seconds;
            return true;
        }
    return false;
}

bool name_lookup_flag(const AnimLibrary* library, const char* name) {
    if (!library || !name) return false;
    const AnimClip* clip = library->clip(library->clip_id(hash_name_lower32(name)));
    return clip && clip->name_block_count() != 0;
}

bool name_lookup_flag(const AnimLibrary* library, const NameHandle* name) {
    return name && name_lookup_flag(library, name->c_str());
}
