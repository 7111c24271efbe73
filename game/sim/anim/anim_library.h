#pragma once
// What the animation control needs of a character's animation library: clip records found by the
// lower-case name hash, each with its duration, flags, category, five packed pose vectors, a cue
// mark and a root track. The library here keeps its records in memory; clip files are decoded
// elsewhere and tests script their clips.
#include <cstdint>
#include <vector>

// The root track of a clip: planar position in x and z (lanes 0 and 2) and the yaw angle (lane 3).
class RootTrack {
public:
    virtual ~RootTrack() = default;
    virtual void sample(float time, float out[4]) const = 0;
};

// Flag bit of LibraryClip::flags: the clip loops.
inline constexpr uint8_t kClipLooping = 0x01;

struct LibraryClip {
    float duration = 0.0f;  // seconds
    uint8_t flags = 0;
    uint8_t category = 0;  // low two bits used
    uint16_t lookup_count = 0;  // the count of the record's name block
    uint32_t packed[5] = {};  // packed pose vectors, one per channel
    const RootTrack* root = nullptr;

    bool looping() const { return (flags & kClipLooping) != 0; }
    // The root sample at `time` seconds; zeros without a root track.
    void sample_root(float time, float out[4]) const {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        if (root) root->sample(time, out);
    }
};

class AnimLibrary {
public:
    // Adds (or replaces) the clip of a name; returns its id.
    int32_t add_clip(const char* name, const LibraryClip& clip, bool cue = false);
    // The id of the clip whose lower-case name hash is given, negative when unknown.
    int32_t clip_id(uint32_t name_hash) const;
    // The record of an id, null for an id the library does not hold.
    const LibraryClip* clip(int32_t id) const;
    const LibraryClip* clip_by_hash(uint32_t name_hash) const { return clip(clip_id(name_hash)); }
    const LibraryClip* clip_by_name(const char* name) const;
    bool cue_mark(int32_t id) const;

private:
    struct Item {
        uint32_t hash;
        LibraryClip clip;
        bool cue;
    };
    std::vector<Item> items_;
};

// Problems the animation control meets in running data (an unknown clip, a refused move). Without
// a hook they are dropped; tests count them.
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
