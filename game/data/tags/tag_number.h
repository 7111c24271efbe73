/*
 * Expands one list into the tag enumeration and its count, so that a tag's name, number and place
 * in the list are tied together.
 */
#pragma once
// The tag bit numbers of the match world, written once: TAG_NUMBER_LIST(X) expands X(name, value)
// for each of the 75 tags, in value order from 0. Scripts see them as the TagNumber enumeration.
#include <cstdint>

// Numbers must run from 0 without gaps or repeats and match the position: the enumeration takes
// the written value, while the tag registry gives out bits by position. Both give Umpire 4.
#define TAG_NUMBER_LIST(X)                                                                                       \
    X(Batter, 0) X(Bowler, 1) X(Fielder, 2) X(Keeper, 3) X(Umpire, 4) X(Runner, 5) X(Ball, 6) X(Bat, 7)           \
    X(Stumps, 8) X(Boundary, 9) X(Pitch, 10) X(Crease, 11) X(OffSide, 12) X(LegSide, 13) X(Ahead, 14)            \
    X(Behind, 15) X(Near, 16) X(Far, 17) X(Left, 18) X(Right, 19) X(High, 20) X(Low, 21) X(Ground, 22)           \
    X(Air, 23) X(Moving, 24) X(Standing, 25) X(Running, 26) X(Diving, 27) X(Jumping, 28) X(Sliding, 29)          \
    X(Catching, 30) X(Throwing, 31) X(Stopping, 32) X(Collecting, 33) X(Backing, 34) X(Chasing, 35)              \
    X(Waiting, 36) X(Returning, 37) X(Celebrating, 38) X(Appealing, 39) X(Striking, 40) X(Defending, 41)        \
    X(Leaving, 42) X(Driving, 43) X(Pulling, 44) X(Cutting, 45) X(Sweeping, 46) X(Edging, 47) X(RunUp, 48)       \
    X(Delivery, 49) X(FollowThrough, 50) X(Fast, 51) X(Slow, 52) X(Spin, 53) X(Seam, 54) X(Short, 55)           \
    X(Full, 56) X(Wide, 57) X(Yorker, 58) X(Bouncer, 59) X(Turning, 60) X(Facing, 61) X(Backward, 62)           \
    X(Group, 63) X(Early, 64) X(Late, 65) X(Reach, 66) X(Stretch, 67) X(OneHand, 68) X(TwoHands, 69)            \
    X(Forehand, 70) X(Backhand, 71) X(Overarm, 72) X(Underarm, 73) X(Relay, 74)

enum class TagNumber : int32_t {
#define TAG_NUMBER_ENUM(name, value) name = value,
    TAG_NUMBER_LIST(TAG_NUMBER_ENUM)
#undef TAG_NUMBER_ENUM
};

// Each entry adds one after the leading 0, so three entries would give 0 +1 +1 +1 = 3.
#define TAG_NUMBER_COUNT(name, value) +1
constexpr int32_t kTagNumberCount = 0 TAG_NUMBER_LIST(TAG_NUMBER_COUNT);
#undef TAG_NUMBER_COUNT
// A new tag changes this figure and also TagRegistry::kLimit and kSlots, as 76 names would need
// 101 slots.
static_assert(kTagNumberCount == 75);
