// Sample clip layers: weight-map pairs, layer factors and the layer pushes.
#include "game/sim/anim/sample_clip_node.h"

#include <algorithm>
#include <cstring>

#include "anim/clips/clip_pose_database.h"
#include "script/binding/hash.h"
#include "script/binding/lua_class.h"

// Turns a map of weights into the clip layers of an animation stack, with layers named either by
// sample slot or directly by clip key. For a parameter record, the declare functions add the keys,
// the apply functions copy live map entries into them, and the push functions read the pairs back
// and rebuild the record's stack. Declaring comes first, since the other two steps work on those
// keys. Both variants end in push_layers(), which turns the weights into blend factors.
void SampleLayerPairs::fill_from(const SampleWeightMap& map) {
    int32_t j = 0;
    for (const auto& e : map.entries) {
        if (e.key == map.empty_key) continue;
        // The map has five entries but there are four pairs. Pairs with no live entry are not
        // written, so clear them beforehand.
        if (j >= kSampleLayerPairs) break;
        first[j] = e.key;
        weight[j] = e.weight;
        ++j;
    }
}

// Works from the top layer down, with m as the inverse of the share the upper layers leave over.
// Weights 0.5, 0.3, 0.2 give factor 0.2 and m = 1.25, then 0.375 and m = 2, then 1 for the bottom.
// Layer 1 ends with 0.375 * 0.8 = 0.3, as asked. weights[0] is not read: the bottom layer receives
// what remains.
void sample_layer_factors(const float* weights, int32_t n, float* factors) {
    if (n <= 0) return;
    factors[0] = 1.0f;
    float m = 1.0f;
    for (int32_t k = n - 1; k >= 1; --k) {
        const float f = m * weights[k];
        factors[k] = std::clamp(f, 0.0f, 1.0f);
        // A layer at nearly full strength hides those below it, and dividing by 1 - f would blow
        // up, so m is kept.
        if (!(f >= kFullLayerThreshold)) m = m / (1.0f - f);
    }
}

bool SampleClipLayers::set_sample_name(const char* name, int32_t slot) {
    if (slot < 0 || slot >= kSampleNameSlots) return false;
    // A null name is stored as the hash of an empty string, replacing what the slot held.
    sample_hashes[slot] = hash_name_lower32(name ? name : "");
    return true;
}

namespace {

// n must not exceed kSampleLayerPairs, the size of the factor array. Factors are computed before
// the table lookup, so a clip that fails to push still counted towards the factors of the others.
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
        // Skipped pairs leave no gap: indices -1, 3, 12, 0 become two layers, with slot 3 at the
        // bottom and slot 0 above it.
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

// The bits are copied, not converted, because a float cannot hold every 32-bit key: 16777217 would
// come back as 16777216.
void LayerParamTable::set_int(uint32_t key, int32_t value) {
    float bits;
    std::memcpy(&bits, &value, sizeof bits);
    params.set(key, bits);
}

int32_t LayerParamTable::get_int(uint32_t key) const {
    const float bits = params.get(key);
    int32_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void* ScriptRef::get_bound_field(LuaStackRef table, const char* field, LuaClassDescriptor* d) {
    lua_State* L = table.state;
    lua_getfield(L, table.index, field);
    // Nil is tested first so that an absent field yields null instead of reaching the class
    // conversion.
    void* object = lua_isnil(L, -1) ? nullptr : LuaBinding::to_native(L, d, -1, nullptr);
    lua_pop(L, 1);  // the object stays reachable through the table
    return object;
}

namespace {

void declare_params(LayerParamTable& record, const uint32_t (&keys)[8], float value) {
    SortedKeyFloatTable& t = record.params;
    // The counter stays raised while the keys are out of order; hashes appended in list order need
    // the sort before it drops.
    ++t.edit_counter;
    for (const uint32_t key : keys) t.append(key, value);
    if (t.count >= 2) t.sort();
    --t.edit_counter;
}

const SampleWeightMap* weight_map(LuaStackRef context, bool flag) {
    if (!flag) return nullptr;
    return static_cast<const SampleWeightMap*>(
        ScriptRef::get_bound_field(context, kSampleWeightsField, &g_sample_weight_map_class.descriptor));
}

}  // namespace

// An index of -1 is skipped when pushing, so a pair that was never filled adds no layer.
void SampleClipLayers::declare_index_params(LayerParamTable& record) { declare_params(record, kIndexParamKeys, -1.0f); }

void SampleClipLayers::declare_key_params(LayerParamTable& record) {
    declare_params(record, kClipKeyParamKeys, 0.0f);
    for (const uint32_t key : kClipKeyParamKeys) record.set_int(key, 0);
}

bool SampleClipLayers::apply_index_params(LuaStackRef context, LayerParamTable& record, bool flag) {
    // A clear flag counts as success and leaves the record alone, so the null below can only mean
    // a nil field.
    if (!flag) return true;
    const SampleWeightMap* map = weight_map(context, flag);
    if (!map) return false;
    int32_t j = 0;
    for (const auto& e : map->entries) {
        if (e.key == map->empty_key || j >= kSampleLayerPairs) continue;
        record.params.set(kIndexParamKeys[2 * j], static_cast<float>(e.key));
        record.params.set(kIndexParamKeys[2 * j + 1], e.weight);
        ++j;
    }
    return true;
}

bool SampleClipLayers::apply_key_params(LuaStackRef context, LayerParamTable& record, bool flag) {
    if (!flag) return true;
    const SampleWeightMap* map = weight_map(context, flag);
    if (!map) return false;
    int32_t j = 0;
    for (const auto& e : map->entries) {
        if (e.key == map->empty_key || j >= kSampleLayerPairs) continue;
        // The key goes in as raw bits and the weight as a float; push_key_layers() reads them back
        // the same way.
        record.set_int(kClipKeyParamKeys[2 * j], e.key);
        record.params.set(kClipKeyParamKeys[2 * j + 1], e.weight);
        ++j;
    }
    return true;
}

int32_t SampleClipLayers::push_index_layers(const ClipTable* table, LayerParamTable& record) const {
    SampleLayerPairs pairs;
    for (int32_t j = 0; j < kSampleLayerPairs; ++j) {
        // The range test precedes the cast because converting an out-of-range float to int is
        // undefined. The cast truncates, so 9.7 gives slot 9, while 10.0 and NaN give -1.
        const float index = record.params.get(kIndexParamKeys[2 * j]);
        // An index outside the int range is no layer, like any index outside the slots.
        pairs.first[j] = index > -2.0f && index < static_cast<float>(kSampleNameSlots) ? static_cast<int32_t>(index) : -1;
        pairs.weight[j] = record.params.get(kIndexParamKeys[2 * j + 1]);
    }
    return push_index_layers(record.stack, pairs, table);
}

int32_t SampleClipLayers::push_key_layers(const ClipTable* table, LayerParamTable& record) {
    SampleLayerPairs pairs;
    for (int32_t j = 0; j < kSampleLayerPairs; ++j) {
        pairs.first[j] = record.get_int(kClipKeyParamKeys[2 * j]);
        pairs.weight[j] = record.params.get(kClipKeyParamKeys[2 * j + 1]);
    }
    return push_key_layers(record.stack, pairs, table);
}
