#pragma once
// The animation controller that simulation code builds for an entity: it loads clips by name
// through its own clip library and keeps the clips it plays (active) and those waiting (queued),
// each entry beginning with its clip id.
//
// Scripts make one with AnimController(entity, library, name, clip_set, world, objects,
// description); the description's optional `clips` lists clip names requested at construction.
// A script-made controller lives on the heap and belongs to its script value until a graph node
// takes it over.
#include <cstdint>

class ClipLibrary;
class EntityWorld;
struct EntityObjectMap;
struct NameHandle;

struct ControllerClipEntry {
    int32_t clip_id;
    unsigned char state[44];
};
static_assert(sizeof(ControllerClipEntry) == 48);

class AnimController {
public:
    static constexpr int32_t kMaxClips = 8;
    explicit AnimController(const ClipLibrary* clip_library = nullptr) : library(clip_library) {}
    virtual ~AnimController();
    AnimController(const AnimController&) = delete;
    AnimController& operator=(const AnimController&) = delete;
    // Asks the controller to load the clip of the name. A clip the library does not hold is not
    // taken; one already active or queued stays where it is. With `load` the clip becomes active
    // (leaving the queue) while the active list has room and waits in the queue otherwise;
    // without it the clip only waits. A clip that finds both lists full is not taken.
    virtual void request(const char* name, bool load);

    bool holds_active(int32_t clip_id) const { return contains(active, active_count, clip_id); }
    bool holds_queued(int32_t clip_id) const { return contains(queued, queued_count, clip_id); }

    const ClipLibrary* library;
    int32_t active_count = 0;
    ControllerClipEntry active[kMaxClips] = {};
    int32_t queued_count = 0;
    ControllerClipEntry queued[kMaxClips] = {};
    bool owned = false;  // set once a graph node has taken ownership

    // What the constructor call gives besides the library (names owned, released on destruction;
    // the world and the object map are kept alive by the controller's script value).
    int32_t entity = 0;
    NameHandle* name = nullptr;
    NameHandle* clip_set = nullptr;
    EntityWorld* world = nullptr;
    EntityObjectMap* objects = nullptr;

private:
    static bool contains(const ControllerClipEntry* list, int32_t n, int32_t id) {
        for (int32_t i = 0; i < n && i < kMaxClips; ++i)
            if (list[i].clip_id == id) return true;
        return false;
    }
};

// The constructor argument (numbered from 0) that a controller's script value keeps as its
// library, for holders of the controller that read the library too.
constexpr int32_t kAnimControllerLibraryArgument = 1;

struct LuaBoundClass;
extern LuaBoundClass g_anim_controller_class;
