#pragma once
// The graph-node classes of the simulation math: the sample clip node and the two blend
// selectors, each the engine's graph-node base followed by its own fields.
#include <cstdint>

#include "anim/anim_graph_node.h"
#include "anim/candidate_node.h"
#include "game/sim/anim/blend_selectors.h"
#include "game/sim/anim/sample_clip_node.h"

class SampleClipNode : public AnimGraphNode {
public:
    explicit SampleClipNode(NameHandle* n) : AnimGraphNode(kSampleClipNodeTypeKey), name(n) {}
    ~SampleClipNode() override { name_release(name); }
    enum Variant : int8_t { kNoVariant = -1, kIndexVariant = 0, kKeyVariant = 1 };
    SampleClipLayers layers;
    NameHandle* name;
    const void* context = nullptr;  // the bound object given at creation; not owned
    Variant variant = kNoVariant;   // which parameters the record was declared with
    LayerParamTable params{};
};

// Both selectors: the displacement blend (three samples for the one-dimensional selector, six
// for the two-dimensional one), the set's lists from the base's source lists, then the pick.
class BlendSelector1D : public CandidateNode {
public:
    static constexpr uint32_t kTypeId = 0x1D5E1EC7u;
    BlendSelector1D() : CandidateNode(kTypeId) {}
    void evaluate(BlendPick& pick, const CandidateQuery& query, BlendCandidateSet& set,
                  BlendDisplacementSamples& weights) override;
    int32_t axis = 0;  // only the low two bits are used
};

class BlendSelector2D : public CandidateNode {
public:
    static constexpr uint32_t kTypeId = 0x2D5E1EC7u;
    BlendSelector2D() : CandidateNode(kTypeId) {}
    void evaluate(BlendPick& pick, const CandidateQuery& query, BlendCandidateSet& set,
                  BlendDisplacementSamples& weights) override;
    int32_t hull_mode = 0;
    int32_t axis1 = 0;
    int32_t axis2 = 2;
};

struct LuaBoundClass;
extern LuaBoundClass g_sample_clip_node_class;
extern LuaBoundClass g_blend_selector1d_class;
extern LuaBoundClass g_blend_selector2d_class;
