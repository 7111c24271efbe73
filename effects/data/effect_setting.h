#pragma once
// What effect data needs of the effect manager: its setting (coordinate mode and loaders), the
// reload notifications and the sound player. The manager of the runtime implements this face;
// tests use small fakes.
#include <atomic>
#include <cstdint>

#include "effects/data/effect_types.h"

class EffectData;
struct EffectInstanceGlobal;
struct EffectModel;

// Reads effect images by path; unload gives back exactly what load handed out.
class EffectLoaderInterface {
public:
    virtual ~EffectLoaderInterface() = default;
    virtual bool load(const char* path, void** image, int32_t* size) = 0;
    virtual void unload(void* image, int32_t size) = 0;
};

// Texture kinds: which list of the effect a texture comes from.
constexpr int32_t kEffectTextureColour = 0;
constexpr int32_t kEffectTextureSecondary = 1;
constexpr int32_t kEffectTextureDistortion = 2;

class EffectTextureLoaderInterface {
public:
    virtual ~EffectTextureLoaderInterface() = default;
    virtual void* load(const char* full_name, int32_t texture_kind) = 0;
    virtual void unload(void* resource) = 0;
};

class EffectModelLoaderInterface {
public:
    virtual ~EffectModelLoaderInterface() = default;
    virtual void* load(const char* full_name) = 0;
    virtual void unload(void* resource) = 0;
    // The triangles a model generation location takes its points from, of a resource this loader
    // gave (its own type: only the loader reads it); none for a loader whose models carry none.
    virtual const EffectModel* surface(const void* /*resource*/) const { return nullptr; }
};

class EffectSoundLoaderInterface {
public:
    virtual ~EffectSoundLoaderInterface() = default;
    virtual void unload(void* resource) = 0;
};

// A sound to start, in the order the sound player receives it.
struct EffectSoundRequest {
    void* sound;
    float value_a;
    float value_c;
    float value_b;
    bool mode_one;
    EffectVec3 position;
    float distance;
};

class EffectSoundPlayer {
public:
    virtual ~EffectSoundPlayer() = default;
    virtual void play(EffectInstanceGlobal* play, const EffectSoundRequest& request) = 0;
    // Stops the sounds of a play (its removal) and reports whether any still plays (a play
    // with sounds playing is not finished).
    virtual void stop(EffectInstanceGlobal*) {}
    virtual bool is_playing(EffectInstanceGlobal*) { return false; }
};

// The manager's setting. Coordinate mode 0 mirrors effect files while they load. Loaders are
// borrowed; a missing loader leaves its resources null.
struct EffectManagerSetting {
    std::atomic<int32_t> count{1};
    int32_t coordinate_mode = 1;
    EffectLoaderInterface* effect_loader = nullptr;
    EffectTextureLoaderInterface* texture_loader = nullptr;
    EffectSoundLoaderInterface* sound_loader = nullptr;
    EffectModelLoaderInterface* model_loader = nullptr;

    int32_t add_ref() { return count.fetch_add(1) + 1; }
    int32_t release() {
        const int32_t left = count.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }
};

// The manager as effect data sees it.
class EffectManagerInterface {
public:
    virtual ~EffectManagerInterface() = default;
    virtual int32_t add_ref() = 0;
    virtual int32_t release() = 0;
    virtual EffectManagerSetting* get_setting() = 0;
    // The plays of the effect drop their instance trees; `lock` asks the manager to take its
    // lock and keep it until the matching end.
    virtual void begin_reload_effect(EffectData* effect, bool lock) = 0;
    // The plays rebuild their trees and catch up; `unlock` releases the lock taken at the begin.
    virtual void end_reload_effect(EffectData* effect, bool unlock) = 0;
    virtual EffectSoundPlayer* get_sound_player() = 0;
    // An effect made with this owner is known to it from its making to its end, so that the owner
    // can have it give back what its loaders loaded before they go.
    virtual void adopt_effect(EffectData*) {}
    virtual void disown_effect(EffectData*) {}
};
