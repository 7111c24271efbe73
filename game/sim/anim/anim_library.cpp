#include "game/sim/anim/anim_library.h"

#include "script/binding/hash.h"
#include "script/binding/name_handle.h"

AnimReportFn g_anim_report = nullptr;

int32_t AnimLibrary::add_clip(const char* name, const LibraryClip& clip, bool cue) {
    const uint32_t h = hash_name_lower32(name);
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].hash == h) {
            items_[i].clip = clip;
            items_[i].cue = cue;
            return static_cast<int32_t>(i);
        }
    items_.push_back(Item{h, clip, cue});
    return static_cast<int32_t>(items_.size() - 1);
}

int32_t AnimLibrary::clip_id(uint32_t name_hash) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].hash == name_hash) return static_cast<int32_t>(i);
    return -1;
}

const LibraryClip* AnimLibrary::clip(int32_t id) const {
    return id >= 0 && static_cast<size_t>(id) < items_.size() ? &items_[static_cast<size_t>(id)].clip : nullptr;
}

const LibraryClip* AnimLibrary::clip_by_name(const char* name) const { return clip_by_hash(hash_name_lower32(name)); }

bool AnimLibrary::cue_mark(int32_t id) const {
    return id >= 0 && static_cast<size_t>(id) < items_.size() && items_[static_cast<size_t>(id)].cue;
}

bool name_lookup_flag(const AnimLibrary* library, const char* name) {
    if (!library || !name) return false;
    const LibraryClip* clip = library->clip(library->clip_id(hash_name_lower32(name)));
    return clip && clip->lookup_count != 0;
}

bool name_lookup_flag(const AnimLibrary* library, const NameHandle* name) {
    return name && name_lookup_flag(library, name->c_str());
}
