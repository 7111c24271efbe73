// Sample clip layers: factors of the blend chain, pairs from the weight map, the layer pushes.
#include "game/sim/anim/sample_clip_node.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/sim/anim/nine_slot_table.h"
#include "tests/script/modules/clip_fixtures.h"

namespace {

// Factors are worked out from the top down: each weight is divided by the part that the layers
// above leave over, and the bottom layer gets 1. For 0.1, 0.2, 0.3, 0.4 the top keeps 0.4, the
// next is 0.3 / 0.6, then 0.2 / 0.3. A full layer would leave nothing to divide by, so it does not
// reduce the rest: 0.2 below a weight of 1.0 stays 0.2.
TEST(SampleClipLayers, FactorsOfTheBlendChain) {
    const struct {
        std::vector<float> weights, factors;
    } cases[] = {
        {{0.3f}, {1}},
        {{0.5f, 0.5f}, {1, 0.5f}},
        {{0.25f, 0.25f, 0.5f}, {1, 0.5f, 0.5f}},
        {{0.3f, 0.2f, 1.0f}, {1, 0.2f, 1}},                 // a full top layer leaves the rest alone
        {{0.3f, 0.2f, kFullLayerThreshold}, {1, 0.2f, kFullLayerThreshold}},
        {{0.1f, 0.2f, 0.3f, 0.4f}, {1, 0.2f / 0.3f, 0.5f, 0.4f}},
    };
    for (const auto& c : cases) {
        // The start value of -9 is no possible factor, so an output that is never written fails
        // the comparison.
        std::vector<float> out(c.weights.size(), -9.0f);
        sample_layer_factors(c.weights.data(), static_cast<int32_t>(c.weights.size()), out.data());
        for (size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(out[k], c.factors[k], 1e-5f) << c.weights.size() << ":" << k;
    }
}

// Live entries are packed to the front of the pairs, so map entries 1 and 3 become pairs 0 and 1,
// and the pairs after them keep the empty index -1.
TEST(SampleClipLayers, PairsFillInSlotOrderUpToFour) {
    SampleWeightMap map{};
    map.empty_key = -1;
    for (auto& e : map.entries) e = {-1, 0.0f};
    map.entries[1] = {7, 0.5f};
    map.entries[3] = {4, 0.25f};
    SampleLayerPairs pairs;
    pairs.clear_index();
    pairs.fill_from(map);
    EXPECT_EQ(pairs.first[0], 7);
    EXPECT_EQ(pairs.weight[1], 0.25f);
    EXPECT_EQ(pairs.first[2], -1);
    // Entry 0 gets key 1 with weight 0. It still takes a pair, because the key and not the weight
    // decides whether an entry is live; otherwise the last pair would hold key 5.
    for (int i = 0; i < 5; ++i) map.entries[i] = {i + 1, 0.1f * static_cast<float>(i)};
    pairs.fill_from(map);
    EXPECT_EQ(pairs.first[3], 4);  // the fifth live entry is ignored
}

TEST(SampleClipLayers, SampleNamesFoldCaseAndStayInTheirSlots) {
    SampleClipLayers layers;
    EXPECT_TRUE(layers.set_sample_name("Run", 9));
    EXPECT_EQ(layers.sample_hashes[9], nine_slot_name_hash("run"));
    EXPECT_TRUE(layers.set_sample_name(nullptr, 0));
    // A null name is accepted and stored as the FNV basis, the hash of no characters.
    EXPECT_EQ(layers.sample_hashes[0], 0x811c9dc5u);
    // Valid name slots are 0 to 9; an index on either side is refused.
    EXPECT_FALSE(layers.set_sample_name("x", 10));
    EXPECT_FALSE(layers.set_sample_name("x", -1));
}

// An index pair is resolved in two steps, from the index to a stored name hash and from there to
// the clip table. A pair that fails either step is skipped, and the remaining layers are packed
// without gaps.
TEST(SampleClipLayers, PushesLayersWithTheirFactors) {
    ClipTableBlob blob = ClipTableBlob::named({"run", "walk"});
    const ClipTable* table = blob.table();
    SampleClipLayers layers;
    layers.set_sample_name("RUN", 2);
    layers.set_sample_name("walk", 5);
    layers.set_sample_name("missing", 6);
    SampleLayerPairs pairs;
    pairs.clear_index();
    pairs.first[0] = 2, pairs.weight[0] = 0.5f;
    pairs.first[1] = 6, pairs.weight[1] = 0.9f;   // not in the table: no layer
    pairs.first[2] = 42, pairs.weight[2] = 0.9f;  // outside the name slots: no layer
    pairs.first[3] = 5, pairs.weight[3] = 0.5f;
    AnimLayerStack stack;
    // The stack starts full of garbage, so the push must set the count and every field checked
    // below instead of adding to what is there.
    std::memset(static_cast<void*>(&stack), 0x7f, sizeof stack);
    EXPECT_EQ(layers.push_index_layers(stack, pairs, table), 2);
    ASSERT_EQ(stack.count, 2);
    EXPECT_EQ(stack.entries.entries[0].clip_hash, clip_name_hash("run"));
    EXPECT_EQ(stack.entries.entries[0].weight, 1.0f);
    EXPECT_EQ(stack.entries.entries[1].clip_hash, clip_name_hash("walk"));
    // The two remaining layers weigh 0.5 each, which gives the factors 1 and 0.5.
    EXPECT_EQ(stack.entries.entries[1].weight, 0.5f);
    EXPECT_EQ(stack.entries.entries[1].direction, 1);

    SampleLayerPairs keys;
    keys.clear_key();
    // Key pairs hold the clip hash itself, stored as a signed integer with the same bits, so no
    // name slots are needed and the push is static.
    keys.first[1] = static_cast<int32_t>(clip_name_hash("walk"));
    keys.weight[1] = 0.2f;  // a single layer gets factor 1
    EXPECT_EQ(SampleClipLayers::push_key_layers(stack, keys, table), 1);
    EXPECT_EQ(stack.entries.entries[0].weight, 1.0f);
    keys.clear_key();
    EXPECT_EQ(SampleClipLayers::push_key_layers(stack, keys, table), 0);
    // A push without layers still resets the count, so layers from the call before do not linger.
    EXPECT_EQ(stack.count, 0);
}

// Declaring appends the eight keys of the variant and sorts them as unsigned values, the values
// moving with them; the busy counter is back at 0 afterwards.
TEST(SampleClipLayers, DeclaredParametersAreSortedWithTheirValues) {
    for (const bool index : {true, false}) {
        LayerParamTable record{};
        if (index) SampleClipLayers::declare_index_params(record);
        else SampleClipLayers::declare_key_params(record);
        const uint32_t* keys = index ? kIndexParamKeys : kClipKeyParamKeys;
        ASSERT_EQ(record.params.count, 8);
        EXPECT_EQ(record.params.edit_counter, 0);
        // The strict comparison also rules out duplicate keys within the table.
        for (int i = 1; i < 8; ++i) EXPECT_LT(record.params.keys[i - 1], record.params.keys[i]);
        for (int i = 0; i < 8; ++i) {
            EXPECT_GE(record.params.find(keys[i]), 0);
            // Index parameters start at -1, which stands for no sample, while clip key parameters
            // start at 0.
            EXPECT_EQ(record.params.get(keys[i]), index ? -1.0f : 0.0f);
        }
    }
    // The sixteen keys are distinct, so both variants fit one sixteen-key table.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            EXPECT_NE(kIndexParamKeys[i], kClipKeyParamKeys[j]);
            if (i != j) {
                EXPECT_NE(kIndexParamKeys[i], kIndexParamKeys[j]);
                EXPECT_NE(kClipKeyParamKeys[i], kClipKeyParamKeys[j]);
            }
        }
}

// Pairs left by the weight map (-1 indices) push no layer; an int key survives its float slot.
TEST(SampleClipLayers, RecordPairsPushTheirLayers) {
    ClipTableBlob blob = ClipTableBlob::named({"run", "walk"});
    SampleClipLayers layers;
    layers.set_sample_name("walk", 3);
    LayerParamTable record{};
    SampleClipLayers::declare_index_params(record);
    EXPECT_EQ(layers.push_index_layers(blob.table(), record), 0);
    // The key arrays alternate index and weight, so elements 4 and 5 form the third pair. The
    // index is kept as the float 3.0 and leads to name slot 3, where "walk" was stored. Parameters
    // are set by key because sorting has changed their positions.
    record.params.set(kIndexParamKeys[4], 3.0f);
    record.params.set(kIndexParamKeys[5], 0.4f);
    EXPECT_EQ(layers.push_index_layers(blob.table(), record), 1);
    EXPECT_EQ(record.stack.entries.entries[0].clip_hash, clip_name_hash("walk"));

    LayerParamTable keys{};
    SampleClipLayers::declare_key_params(keys);
    // A float holds only 24 significant bits, so converting a 32-bit hash to a float value could
    // change it. The integer accessors must return exactly the stored hash, or the clip would not
    // be found in the table.
    keys.set_int(kClipKeyParamKeys[6], static_cast<int32_t>(clip_name_hash("run")));
    keys.params.set(kClipKeyParamKeys[7], 0.7f);
    EXPECT_EQ(keys.get_int(kClipKeyParamKeys[6]), static_cast<int32_t>(clip_name_hash("run")));
    EXPECT_EQ(SampleClipLayers::push_key_layers(blob.table(), keys), 1);
    EXPECT_EQ(keys.stack.entries.entries[0].clip_hash, clip_name_hash("run"));
    // The only layer becomes the bottom one and gets factor 1 in place of its weight 0.7.
    EXPECT_EQ(keys.stack.entries.entries[0].weight, 1.0f);
}

}  // namespace
