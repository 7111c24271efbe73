// Construction and release of the match-progress record, member by member.
#include "game/data/defs/match_progress.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

// The defaults of a curve's five vectors.
constexpr Vec4f kCurveVectorDefaults[5] = {
    {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};

}  // namespace

ProgressExtension* ProgressExtension::construct() {
    std::memset(bytes, 0, sizeof bytes);
    return this;
}

TrackSet7* TrackSet7::construct() {
    for (TrackItem* items : {first, second})
        for (int32_t i = 0; i < 7; ++i) items[i] = {0, 255};
    total = 0;
    word = 0;
    return this;
}

// The identity word every constructed definition set carries.
const char kDefinitionSetIdentity = 0;

DefinitionSet* DefinitionSet::construct() {
    // The address is what matters, not the zero stored there: every set constructed here points to
    // the same constant, and a copied set keeps that pointer.
    identity = &kDefinitionSetIdentity;
    values.init(48);
    // init leaves the map without slots, so the reservation must follow before a key can be
    // stored. Room for 13 entries takes max(14, 1300 / 75) = 17 slots, or 816 bytes at 48 bytes
    // each.
    values.reserve(13);
    extras.init(36);
    extras.reserve(2);
    return this;
}

void DefinitionSet::copy_from(const DefinitionSet& other) {
    // The maps hold their slots inside the record, so one copy of the bytes carries the entries
    // too. A set copied onto itself is skipped because memcpy does not allow overlapping ranges.
    if (this != &other) std::memcpy(static_cast<void*>(this), &other, sizeof *this);
}

void DefinitionSet::clear() {
    // Empties the maps but keeps their slots, so new keys can be stored at once; after release
    // they must be reserved again.
    values.clear();
    extras.clear();
}

// Gives a sign of 1 or -1. A direction of 0 counts as positive, and code 2 turns the sign round:
// direction -1 gives -1 for code 1 and 1 for code 2. The middle argument has no effect.
float progress_orientation(const MatchProgress& progress, uint32_t, int32_t code) {
    const float z = progress.direction < 0 ? -1.0f : 1.0f;
    return code == 2 ? -z : z;
}

void DefinitionSet::release() {
    extras.destroy();
    values.destroy();
}

CodeList64* CodeList64::construct() {
    count = 0;
    capacity = 64;
    word = 0;
    tail_word = 0;
    marker = -1;
    value = 0;
    return this;
}

CurveDefinitionBase* CurveDefinitionBase::construct() {
    // The size comes from the member, so the defaults table must hold at least as many vectors as
    // the member does.
    std::memcpy(vectors, kCurveVectorDefaults, sizeof vectors);
    decay_a = 0.99f;
    decay_b = 0.99f;
    gain = 1.0f;
    offset = 0.0f;
    std::memset(zeroed_a, 0, sizeof zeroed_a);
    words_a[0] = words_a[1] = 0;
    words_b[0] = words_b[1] = 0;
    std::memset(zeroed_b, 0, sizeof zeroed_b);
    return this;
}

CurveDefinition* CurveDefinition::construct() {
    CurveDefinitionBase::construct();
    grid.construct();
    codes.construct();
    return this;
}

CurveSet* CurveSet::construct() {
    for (CurveDefinition& c : curves) c.construct();
    word = 0;
    curve_ids.init(8);
    curve_ids.reserve(10);
    return this;
}

void CurveSet::release() {
    curve_ids.destroy();
    // Runs from the last curve to the first, the reverse of construction; the 9 must follow the
    // length of the array.
    for (int32_t i = 9; i >= 0; --i) curves[i].release();
}

IdEntry28* IdEntry28::construct() {
    id = -1;
    value = 0;
    amount = 0;
    flag = 0;
    return this;
}

IdEntryList50* IdEntryList50::construct() {
    for (IdEntry28& e : entries) e.construct();
    word = 0;
    return this;
}

MatchProgress* MatchProgress::construct(MatchProgress* p) {
    p->recent_ids.init();
    p->lineup.init();
    p->extension.construct();
    p->tracks.construct();
    p->words_a[0] = p->words_a[1] = 0;
    p->definitions.construct();
    p->codes.construct();
    p->grid_a.construct();
    p->grid_b.construct();
    // Infinity lies above every finite number, so no finite value exceeds a bound until one is
    // set.
    for (float& b : p->bounds) b = std::numeric_limits<float>::infinity();
    for (EntitySlot40& s : p->entity_slots) s.init();
    for (IdEntryList50& l : p->id_lists) l.construct();
    p->deliveries.init();
    p->curves.construct();
    p->lineup_ids.init();
    p->match_word = 0;
    p->short_word = 0;
    p->byte_word = 0;
    std::memset(p->zeroed, 0, sizeof p->zeroed);
    p->clock_word = 0;
    p->ints[0] = p->ints[1] = 0;
    p->curve.construct();
    p->pair_words[0] = p->pair_words[1] = 0;
    p->side_one_pair[0] = p->side_one_pair[1] = 0;
    p->side_two_pair[0] = p->side_two_pair[1] = 0;
    p->setup_clock = 0;
    p->setup_value = 0.0f;
    p->date.init();
    // From the state word to the last spare byte before the side map, every field is 0.
    std::memset(&p->state_word, 0, offsetof(MatchProgress, side_entities) - offsetof(MatchProgress, state_word));
    p->side_entities.init(4);
    // Room for 24 entries takes max(25, 2400 / 75) = 32 slots of 4 bytes, 128 bytes in all.
    p->side_entities.reserve(24);
    new (&p->overrides) OverrideBlock();
    p->active = 1;
    return p;
}

// Releases the members roughly in reverse order of construction. The maps lose their slots here,
// so the record must be constructed again before it is filled.
void MatchProgress::clear(MatchProgress* p) {
    p->side_entities.destroy();
    p->curve.release();
    p->lineup_ids.release();
    p->curves.release();
    p->deliveries.release();
    p->codes.count = 0;
    p->definitions.release();
    p->lineup.release();
    p->recent_ids.release();
}
