#pragma once
// Sample clip layers: up to four clips chosen and weighted from outside. A weight map (sample
// index or clip key to weight) fills four layer pairs, and the pairs become the layers of an
// animation layer stack, each blended over the layers below it.
#include <cstdint>

#include "anim/clip_blend.h"
#include "script/binding/hash.h"
#include "script/binding/stack_ref.h"
#include "script/modules/clip_player.h"

struct ClipTable;
struct LuaClassDescriptor;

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

// The parameter keys of the two variants: four pairs each, the first key of pair j holding layer
// j's sample index (index variant) or clip key (key variant), the second its weight.
inline constexpr uint32_t kIndexParamKeys[8] = {
    hash_name32("sample.index0"), hash_name32("sample.weight0"), hash_name32("sample.index1"),
    hash_name32("sample.weight1"), hash_name32("sample.index2"), hash_name32("sample.weight2"),
    hash_name32("sample.index3"), hash_name32("sample.weight3")};
inline constexpr uint32_t kClipKeyParamKeys[8] = {
    hash_name32("sample.clip0"), hash_name32("sample.clip_weight0"), hash_name32("sample.clip1"),
    hash_name32("sample.clip_weight1"), hash_name32("sample.clip2"), hash_name32("sample.clip_weight2"),
    hash_name32("sample.clip3"), hash_name32("sample.clip_weight3")};
// The field of the node's context table that holds the weight map.
inline constexpr char kSampleWeightsField[] = "sample_weights";

// The node's per-instance parameter record: sixteen keys at most, sorted as unsigned values, each
// with a 4-byte value that is a float or an int depending on the key; then its layer stack.
struct LayerParamTable {
    SortedKeyFloatTable params;
    AnimLayerStack stack;

    // Bit patterns of an int stored in a float slot; a missing key reads 0 and is not written.
    void set_int(uint32_t key, int32_t value);
    int32_t get_int(uint32_t key) const;
};

namespace ScriptRef {
// The field of the referenced table as an object of the class: null when the field is nil; a
// value of another class raises the class's script type error.
void* get_bound_field(LuaStackRef table, const char* field, LuaClassDescriptor* d);
}  // namespace ScriptRef

struct SampleClipLayers {
    uint32_t sample_hashes[kSampleNameSlots] = {};

    // Slot n takes the lower-case hash of the name; false (nothing stored) outside 0-9.
    bool set_sample_name(const char* name, int32_t slot);
    // Rebuilds the stack from index pairs (sample slots resolved through the names; an index
    // outside the slots is no layer) or key pairs. Keys the table lacks push no layer. Returns the
    // number of layers pushed.
    int32_t push_index_layers(AnimLayerStack& stack, const SampleLayerPairs& pairs, const ClipTable* table) const;
    static int32_t push_key_layers(AnimLayerStack& stack, const SampleLayerPairs& pairs, const ClipTable* table);

    // The parameter table of each variant: the eight keys appended (value -1.0 for indices, 0 for
    // keys) and sorted together with their values under the busy counter.
    static void declare_index_params(LayerParamTable& record);
    static void declare_key_params(LayerParamTable& record);
    // With the flag set, pairs from the weight map in the context table's field (live entries in
    // slot order; pairs of no entry keep their values). False (nothing written) when the field is
    // nil.
    static bool apply_index_params(LuaStackRef context, LayerParamTable& record, bool flag);
    static bool apply_key_params(LuaStackRef context, LayerParamTable& record, bool flag);
    // The pairs the record holds, pushed as layers of its stack; the number pushed.
    int32_t push_index_layers(const ClipTable* table, LayerParamTable& record) const;
    static int32_t push_key_layers(const ClipTable* table, LayerParamTable& record);
};

struct LuaBoundClass;
extern LuaBoundClass g_sample_weight_map_class;
