#pragma once
// Sample clip layers: up to four clips chosen and weighted from outside. A weight map (sample
// index or clip key to weight) fills four layer pairs, and the pairs become the layers of an
// animation layer stack, each blended over the layers below it.
#include <cstdint>

#include "anim/clip_blend.h"

struct ClipTable;

inline constexpr uint32_t kSampleClipNodeTypeKey = 0xc0f24fa6u;
inline constexpr float kFullLayerThreshold = 0.999f;
inline constexpr int32_t kSampleNameSlots = 10;
inline constexpr int32_t kSampleLayerPairs = 4;

// The weight map as the node's context holds it: live entries are those whose key differs from
// the empty key.
struct SampleWeightMap {
    struct Entry {
        int32_t key;
        float weight;
    } entries[5];
    int32_t empty_key;
    int32_t count;
};
static_assert(sizeof(SampleWeightMap) == 48);

// The four layer pairs: the first value (a sample index, -1 for none, or a clip key, 0 for none)
// and the weight.
struct SampleLayerPairs {
    int32_t first[kSampleLayerPairs];
    float weight[kSampleLayerPairs];

    void clear_index() {
        for (int32_t j = 0; j < kSampleLayerPairs; ++j) first[j] = -1, weight[j] = -1.0f;
    }
    void clear_key() {
        for (int32_t j = 0; j < kSampleLayerPairs; ++j) first[j] = 0, weight[j] = 0.0f;
    }
    // Pair j takes the j-th live entry in slot order; live entries past the fourth are ignored.
    void fill_from(const SampleWeightMap& map);
};

// Factors of a bottom-up chain of blends from per-layer shares of the result: layer 0 gets 1.
void sample_layer_factors(const float* weights, int32_t n, float* factors);

struct SampleClipLayers {
    uint32_t sample_hashes[kSampleNameSlots] = {};

    // Slot n takes the lower-case hash of the name; false (nothing stored) outside 0-9.
    bool set_sample_name(const char* name, int32_t slot);
    // Rebuilds the stack from index pairs (sample slots resolved through the names; an index
    // outside the slots is no layer) or key pairs. Keys the table lacks push no layer. Returns the
    // number of layers pushed.
    int32_t push_index_layers(AnimLayerStack& stack, const SampleLayerPairs& pairs, const ClipTable* table) const;
    static int32_t push_key_layers(AnimLayerStack& stack, const SampleLayerPairs& pairs, const ClipTable* table);
};
