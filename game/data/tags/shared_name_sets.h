#pragma once
// The shared name sets of the tunables group, written once. Each list expands X(text) in value
// order; a name that is also a tag takes its text from the tag list, so the two never drift.
#include "game/data/tags/tag_number.h"

// The text of a tag of TAG_NUMBER_LIST, by its identifier.
#define TAG_TEXT(name) #name

// The kinds of the clips of an action template, values 0-4. Kind 4 marks the clips whose end
// poses define a template's end offsets.
#define CLIP_KIND_NAMES(X) X("Approach") X("Intercept") X("Collect") X("Release") X(TAG_TEXT(Bowler))

// How a template relates to a tunables record's masks, values 0-2.
#define RELATION_NAMES(X) X(TAG_TEXT(Stumps)) X(TAG_TEXT(Bowler)) X(TAG_TEXT(Throwing))

// The six-value shared enumeration.
#define SIX_NAMES(X) X("Preparing") X("Committing") X("Extending") X("Contacting") X("Completing") X("Recovering")

// The twelve-name set: name 1 is tag 0, name 10 is tag 30.
#define TWELVE_NAME_1 TAG_TEXT(Batter)
#define TWELVE_NAME_3 "Crouching"
#define TWELVE_NAMES(X)                                                                                    \
    X(TWELVE_NAME_1) X("Still") X(TWELVE_NAME_3) X("Walk") X("Stride") X("Sidestep") X("Lunge") X("Backstep") \
    X("Pivoting") X(TAG_TEXT(Catching)) X("Recoil") X("Recovery")

// The eight-name set: names 1 and 3 are those of the twelve-name set.
#define EIGHT_NAMES(X) X(TWELVE_NAME_1) X("Upright") X(TWELVE_NAME_3) X("Hold") X("Wait") X("Ready") X("Settle") X("Release")

// The four-name set: name 3 is tag 20.
#define FOUR_NAMES(X) X("LowerBody") X("UpperBody") X(TAG_TEXT(High)) X("FullBody")

#define SHARED_NAME_TEXT(text) text,
inline constexpr const char* kClipKindNames[] = {CLIP_KIND_NAMES(SHARED_NAME_TEXT)};
inline constexpr const char* kRelationNames[] = {RELATION_NAMES(SHARED_NAME_TEXT)};
inline constexpr const char* kSixNames[] = {SIX_NAMES(SHARED_NAME_TEXT)};
inline constexpr const char* kTwelveNames[] = {TWELVE_NAMES(SHARED_NAME_TEXT)};
inline constexpr const char* kEightNames[] = {EIGHT_NAMES(SHARED_NAME_TEXT)};
inline constexpr const char* kFourNames[] = {FOUR_NAMES(SHARED_NAME_TEXT)};
#undef SHARED_NAME_TEXT
static_assert(sizeof kClipKindNames / sizeof *kClipKindNames == 5 && sizeof kRelationNames / sizeof *kRelationNames == 3 &&
              sizeof kSixNames / sizeof *kSixNames == 6 && sizeof kTwelveNames / sizeof *kTwelveNames == 12 &&
              sizeof kEightNames / sizeof *kEightNames == 8 && sizeof kFourNames / sizeof *kFourNames == 4);

// An enumeration's values 0 to N - 1 named from a name set.
template <typename Value, unsigned long N>
constexpr auto enum_values_from(const char* const (&names)[N]) {
    struct Values {
        Value items[N];
    } out{};
    for (unsigned long i = 0; i < N; ++i) out.items[i] = Value{names[i], static_cast<int>(i)};
    return out;
}
