#pragma once
// The layer compositor of an appearance: a reference-counted job that paints the enabled layers
// into the composite render target. Every added layer is folded into a running FNV-1a hash, so a
// refresh that adds the same layers as the last one is recognised and the old composite kept.
#include <cstdint>

#include <vector>

#include "anim/appearance/appearance_painter.h"
#include "script/binding/name_handle.h"

constexpr uint32_t kFnvOffset = 0x811c9dc5u;
constexpr uint32_t kFnvPrime = 16777619u;

inline uint32_t fnv1a_fold(uint32_t h, const void* bytes, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
    return h;
}

class TextureResource;

class AppearanceCompositor {
public:
    int32_t references = 1;
    float opacity = 0.1f;
    uint32_t layer_hash = kFnvOffset;
    uint8_t running = 0;
    uint8_t finished = 0;
    int32_t layers_added = 0;
    int32_t queue_entries = 0;  // calls of the queue-entry operation
    bool kept_previous = false;
    TextureResource* target = nullptr;  // borrowed from the appearance
    // The layers of the refresh under way, as the engine's compositor paints them into the target.
    int32_t refresh_layers = 0;
    std::vector<PaintLayer> layers;

    // A refresh begins: no layers, the hash reset.
    void begin_layers() {
        layer_hash = kFnvOffset;
        refresh_layers = 0;
        layers.clear();
    }
    void add_layer(const CompositorLayer& layer);
    void add_named_layer(NameHandle* name, const float rect[4]);
    void keep_previous() { kept_previous = true; }
    void on_queued() { ++queue_entries; }
    void finish() {
        running = 0;
        finished = 1;
    }
};

// The engine's list of compositor jobs; a full list refuses the job.
struct AppearanceCompositorQueue {
    static constexpr int32_t kCapacity = 32;
    int32_t count = 0;
    AppearanceCompositor* jobs[kCapacity] = {};

    bool push(AppearanceCompositor* job);
    bool contains(const AppearanceCompositor* job) const {
        for (int32_t i = 0; i < count; ++i)
            if (jobs[i] == job) return true;
        return false;
    }
    // Takes the job out (order of the others kept); true when it was listed.
    bool remove(AppearanceCompositor* job);
};
