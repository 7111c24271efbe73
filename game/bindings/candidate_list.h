#pragma once
// A list of up to 64 named candidate points that scripts fill from descriptions, and the chooser
// that runs a chain of selection steps (nearest, farthest, side preference, clear of exclusion
// points, weighted pick) against a reference point.
#include <cstddef>
#include <cstdint>

#include "script/binding/name_handle.h"

// The step modes: value, script name.
#define SELECTION_MODES(X)     \
    X(0, none)                 \
    X(1, nearest)              \
    X(2, farthest)             \
    X(3, clear)                \
    X(4, weighted)             \
    X(5, nearest_other_side)   \
    X(6, nearest_second_point)

enum SelectionMode : int32_t {
#define SELECTION_MODE_ENUM(value, name) kSelection_##name = value,
    SELECTION_MODES(SELECTION_MODE_ENUM)
#undef SELECTION_MODE_ENUM
};

// The candidate tags 1 to 21 (0: no tag).
#define CANDIDATE_TAGS(X)                                                                                        \
    X(0, none) X(1, tag_01) X(2, tag_02) X(3, tag_03) X(4, tag_04) X(5, tag_05) X(6, tag_06) X(7, tag_07)        \
        X(8, tag_08) X(9, tag_09) X(10, tag_10) X(11, tag_11) X(12, tag_12) X(13, tag_13) X(14, tag_14)          \
            X(15, tag_15) X(16, tag_16) X(17, tag_17) X(18, tag_18) X(19, tag_19) X(20, tag_20) X(21, tag_21)
constexpr int32_t kCandidateTagCount = 22;

constexpr int32_t kCandidateCapacity = 64;
constexpr int32_t kExclusionCapacity = 54;
constexpr float kMaxCandidateDistance = 10000.0f;
constexpr float kNearestStart = 1.0e30f;
constexpr float kExclusionRadiusScale = 4.0f;
constexpr float kOppositeSidePenalty = 1000.0f;
constexpr float kDefaultCandidateScale = 0.25f;
inline constexpr char kNoCandidatesText[] = "candidate list was empty";
inline constexpr char kTooManyExclusionsText[] = "exclusion list too long";
static_assert(sizeof(kNoCandidatesText) == 25 && sizeof(kTooManyExclusionsText) == 24);

struct alignas(16) Candidate {
    float position[4];
    float extra[4];
    NameHandle* name;
    uint8_t side_filter;
    uint32_t tag_mask;
    float weight;
    float radius;
    float distance;
    float cumulative_weight;
};
static_assert(sizeof(Candidate) == 64 && offsetof(Candidate, name) == 32 && offsetof(Candidate, tag_mask) == 44 &&
              offsetof(Candidate, cumulative_weight) == 60);

struct ExclusionPoint {
    uint8_t entity;
    float point[2];
};
static_assert(sizeof(ExclusionPoint) == 12);

struct alignas(16) CandidateList {
    int32_t count;
    int32_t capacity;
    int64_t word;
    Candidate items[kCandidateCapacity];
    float scale;

    void construct();
    // Releases the candidates' names, last to first; count 0.
    void release_all();
    // False (nothing stored; the caller keeps the name) when full.
    bool append(const Candidate& c);
};
static_assert(sizeof(CandidateList) == 4128 && offsetof(CandidateList, scale) == 4112);

struct CandidateStep {
    int32_t mode;
    int32_t tag;
};

// Runs the steps on the list against point c (second point c2) with the exclusion points; the
// chosen candidate's name (owned by the list), or null when none. `state` is the generator's
// state, advanced once per weighted step. The list's order may change (sorts of the list itself).
NameHandle* choose_candidate(CandidateList& list, const CandidateStep* steps, int32_t step_count,
                             const ExclusionPoint* exclusions, int32_t exclusion_count, const float c[2],
                             const float c2[2], int32_t& state);

struct LuaBoundClass;
extern LuaBoundClass g_candidate_point_list_class;
extern LuaBoundClass g_candidate_selection_mode_enum;
extern LuaBoundClass g_candidate_tag_enum;
