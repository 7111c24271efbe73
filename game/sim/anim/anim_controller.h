#pragma once
// The animation controller that simulation code builds for an entity: it loads clips by name
// through its own clip library and keeps the clips it plays (active) and those waiting (queued),
// each entry beginning with its clip id.
#include <cstdint>

class ClipLibrary;

struct ControllerClipEntry {
    int32_t clip_id;
    unsigned char state[44];
};
static_assert(sizeof(ControllerClipEntry) == 48);

class AnimController {
public:
    static constexpr int32_t kMaxClips = 8;
    explicit AnimController(const ClipLibrary* clip_library = nullptr) : library(clip_library) {}
    virtual ~AnimController() = default;
    // Asks the controller to load the clip of the name.
    virtual void request(const char* name, bool load);

    bool holds_active(int32_t clip_id) const { return contains(active, active_count, clip_id); }
    bool holds_queued(int32_t clip_id) const { return contains(queued, queued_count, clip_id); }

    const ClipLibrary* library;
    int32_t active_count = 0;
    ControllerClipEntry active[kMaxClips] = {};
    int32_t queued_count = 0;
    ControllerClipEntry queued[kMaxClips] = {};
    bool owned = false;  // set once a graph node has taken ownership

private:
    static bool contains(const ControllerClipEntry* list, int32_t n, int32_t id) {
        for (int32_t i = 0; i < n && i < kMaxClips; ++i)
            if (list[i].clip_id == id) return true;
        return false;
    }
};

struct LuaBoundClass;
extern LuaBoundClass g_anim_controller_class;
