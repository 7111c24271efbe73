#pragma once
// The graph-node base of the candidate blend nodes: two source lists of candidates (an id, a
// rotation and an offset each) and the displacement sampler whose samples the nodes fold into the
// offset a query is seen from. The nodes derived from it turn a query into weighted candidates
// through their evaluation operation.
#include <cstddef>
#include <cstdint>

#include "anim/anim_graph_node.h"

// One source item: three 16-byte vectors. A candidate keeps its id in the first word of the
// first vector, its rotation in the second and its offset in the third.
struct alignas(16) PointItem48 {
    float v[3][4];
};
static_assert(sizeof(PointItem48) == 48);

struct PointList48 {
    static constexpr int32_t kCapacity = 64;
    int32_t count;
    int32_t capacity;
    int64_t word;
    PointItem48 items[kCapacity];
};

// 16 leading bytes, then the two lists.
struct alignas(16) DualPointLists {
    unsigned char lead[16];
    PointList48 lists[2];
};
static_assert(offsetof(DualPointLists, lists) == 16 && sizeof(PointList48) == 16 + 64 * 48);

// Up to six displacement samples with their used flags and weights.
struct BlendDisplacementSamples {
    int32_t count = 0;
    uint8_t used[6] = {};
    float weights[6] = {};
    float samples[6][4] = {};
};

struct BlendPick;
struct BlendCandidateSet;

// What a node's evaluation is asked: the position P (x, z) of the moving object, its facing
// (sine, cosine), the query position Q, the list, the sampling time, the key scale and the key
// source vector.
struct CandidateQuery {
    float position[2] = {};
    float facing[2] = {0.0f, 1.0f};
    float query[3] = {};
    int32_t list = 0;
    float time = 0.0f;
    float scale = 1.0f;
    float key_source[3] = {};
};

class CandidateNode : public AnimGraphNode {
public:
    static constexpr int32_t kMaxSamples = 6;

    explicit CandidateNode(uint32_t type_id);
    ~CandidateNode() override = default;

    // Appends {id, rotation, offset} to list 0 or 1; false (nothing stored) for another list or
    // a full one.
    bool add_candidate(int32_t list, int32_t id, const float rotation[4], const float offset[4]);
    // Empties list 0 or 1; false for another list.
    bool clear_candidates(int32_t list);
    int32_t candidate_count(int32_t list) const { return list == 0 || list == 1 ? sources.lists[list].count : 0; }

    // Stores sample i (0-5) as a displacement per second with its weight; false outside 0-5.
    bool set_displacement(int32_t i, const float displacement[4], float weight);
    // The displacement over `time` for the key source vector: the first `max_samples` stored
    // samples, each scaled by the time, with their used flags and weights.
    virtual void sample_displacement(float time, const float key_source[3], int32_t max_samples,
                                     BlendDisplacementSamples& out) const;
    // The node's evaluation: fills the candidate set and the pick; the base fills neither.
    virtual void evaluate(BlendPick& pick, const CandidateQuery& query, BlendCandidateSet& set,
                          BlendDisplacementSamples& weights);

    DualPointLists sources;
    BlendDisplacementSamples stored;
};

struct LuaBoundClass;
extern LuaBoundClass g_candidate_node_class;
