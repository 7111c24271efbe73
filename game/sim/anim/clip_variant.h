#pragma once
// Choosing a clip of a clip set for a request: linked and alternative sets, category, direction
// window, tag and pose-cluster filters, then one clip drawn by weight. The spread choice tries six
// random states and keeps the one whose picks repeat least those of nearby entities.
#include <cstddef>
#include <cstdint>

#include "game/sim/anim/clip_registry.h"

struct ComponentTable;

struct ClipRequest {
    uint8_t valid;
    uint64_t owner;
    int64_t time;
    uint8_t stored_position[16];
    int64_t facing_index;
    uint32_t set_hash;
    int32_t seed;
    uint8_t tag;
};
static_assert(sizeof(ClipRequest) == 64 && offsetof(ClipRequest, owner) == 8 && offsetof(ClipRequest, time) == 16 &&
              offsetof(ClipRequest, stored_position) == 24 && offsetof(ClipRequest, facing_index) == 40 &&
              offsetof(ClipRequest, set_hash) == 48 && offsetof(ClipRequest, seed) == 52 &&
              offsetof(ClipRequest, tag) == 56);

struct ClipFilter {
    uint8_t unused[2];
    uint8_t category;
    uint8_t use_category;
    uint32_t pose[5];
    uint8_t use_pose;
};
static_assert(offsetof(ClipFilter, pose) == 4 && offsetof(ClipFilter, use_pose) == 24);

// One element of the spread table: the codes of slots 0 to 3 and the stored position.
struct SpreadElement {
    uint8_t codes[4];
    uint8_t reserved[4];
    uint8_t stored_position[16];
};
static_assert(sizeof(SpreadElement) == 24);

inline constexpr float kDegreesPerRadian = 57.29577951308232f;
inline constexpr float kFacingScale = 6.283185307179586f;  // a stored facing is a fraction of a turn
inline constexpr float kHeadingEpsilon = 1e-8f;
inline constexpr float kSpreadRadius = 5.0f;
// The code stored for a slot that chose nothing; it never counts as a repeat.
inline constexpr uint8_t kNoClipCode = 0xFF;

struct ClipCandidates {
    static constexpr int32_t kCapacity = 64;
    int32_t count = 0;
    const ClipEntry* items[kCapacity];
};

namespace ClipChoice {
// The chosen clip, or null when the set is not registered, has no clips or no positive weight.
const ClipEntry* choose_variant(const ClipRequest& request, const ClipRegistry& registry, int32_t slot,
                                const ClipFilter& filter);
void choose_spread_variants(uint64_t owner, const ClipRegistry& registry, const ClipRequest& request_template,
                            uint32_t set_hash, const ClipFilter& filter, uint32_t entity, ComponentTable* spread,
                            ClipRequest* out);
void filter_channels_2_3(ClipCandidates* list, const float pose[5][4], const ClipSet& set);
void filter_channel_4(ClipCandidates* list, const float pose[5][4], const ClipSet& set);
void filter_channels_0_1(ClipCandidates* list, const float pose[5][4], const ClipSet& set);
}  // namespace ClipChoice
