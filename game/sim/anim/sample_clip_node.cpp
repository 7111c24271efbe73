// Sample clip layers: weight-map pairs, layer factors and the layer pushes.
#include "game/sim/anim/sample_clip_node.h"

#include <algorithm>
#include <cstring>

#include "anim/clips/clip_pose_database.h"
#include "script/binding/hash.h"

void SampleLayerPairs::fill_from(const SampleWeightMap& map) {
    int32_t j = 0;
    for (const auto& e : map.entries) {
        if (e.key == map.empty_key) continue;
        if (j >= kSampleLayerPairs) break;
        first[j] = e.key;
        weight[j] = e.weight;
        ++j;
    }
}

void sample_layer_factors(const float* weights, int32_t n, float* factors) {
    if (n <= 0) return;
    factors[0] = 1.0f;
    float m = 1.0f;
    for (int32_t k = n - 1; k >= 1; --k) {
        const float f = m * weights[k];
        factors[k] = std::clamp(f, 0.0f, 1.0f);
        if (!(f >= kFullLayerThreshold)) m = m / (1.0f - f);
    }
}

bool SampleClipLayers::set_sample_name(const char* name, int32_t slot) {
    if (slot < 0 || slot >= kSampleNameSlots) return false;
    sample_hashes[slot] = hash_name_lower32(name ? name : "");
    return true;
}

namespace {

int32_t push_layers(AnimLayerStack& stack, const uint32_t* keys, const float* weights, int32_t n, const ClipTable* table) {
    std::memset(static_cast<void*>(&stack), 0, sizeof stack);
    float factors[kSampleLayerPairs];
    sample_layer_factors(weights, n, factors);
    int32_t pushed = 0;
    for (int32_t k = 0; k < n; ++k)
        if (anim_layer_stack_push_clip(&stack, keys[k], factors[k], 1, table)) ++pushed;
    return pushed;
}

}  // namespace

int32_t SampleClipLayers::push_index_layers(AnimLayerStack& stack, const SampleLayerPairs& pairs,
                                            const ClipTable* table) const {
    uint32_t keys[kSampleLayerPairs];
    float weights[kSampleLayerPairs];
    int32_t n = 0;
    for (int32_t j = 0; j < kSampleLayerPairs; ++j) {
        const int32_t slot = pairs.first[j];
        if (slot == -1 || slot < 0 || slot >= kSampleNameSlots) continue;
        keys[n] = sample_hashes[slot];
        weights[n++] = pairs.weight[j];
    }
    return push_layers(stack, keys, weights, n, table);
}

int32_t SampleClipLayers::push_key_layers(AnimLayerStack& stack, const SampleLayerPairs& pairs, const ClipTable* table) {
    uint32_t keys[kSampleLayerPairs];
    float weights[kSampleLayerPairs];
    int32_t n = 0;
    for (int32_t j = 0; j < kSampleLayerPairs; ++j) {
        if (pairs.first[j] == 0) continue;
        keys[n] = static_cast<uint32_t>(pairs.first[j]);
        weights[n++] = pairs.weight[j];
    }
    return push_layers(stack, keys, weights, n, table);
}
