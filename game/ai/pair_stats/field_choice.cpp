// The field-setting choice over the library of a pair statistics record.
#include "game/ai/pair_stats/field_choice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "game/records/match_rules.h"
#include "geometry/random.h"
#include "script/binding/dyn_array.h"

// Picks one setting from a record's library for a pair and stores its index in the record. Each
// chooser walks the library in index order, drops settings by kind, hand and class limits, scores
// the rest and stores the winner through set_pair_setting. A score is one random draw plus fixed
// bonuses, the pair's row values, or both. The random state is a local started from the caller's
// seed, so equal seeds and equal data give equal picks. The class masks are shared by all the
// limit checks; while they are zero, nothing counts in a class and the limits pass.
uint64_t g_position_class_masks[3] = {0, 0, 0};

namespace {

// The groups, written once: X(group, codes...).
#define POSITION_GROUPS(X)                                                                                       \
    X(0, 51, 52, 53, 54, 55)                                                                                     \
    X(1, 42)                                                                                                     \
    X(2, 30, 9, 15, 8)                                                                                           \
    X(3, 37, 13, 12, 20)                                                                                         \
    X(4, 23, 24, 25, 26, 14, 15, 16, 6, 8, 7, 56, 10, 11, 12, 19, 20, 61, 62, 31, 32, 33, 37, 41, 42, 43, 44, 40, \
      48, 58)                                                                                                    \
    X(5, 23, 24, 25, 26, 14, 15, 16, 6, 8, 7, 56, 40, 58)                                                        \
    X(6, 23, 24, 25, 26, 14, 16, 7, 58, 40)                                                                      \
    X(7, 6, 7)                                                                                                   \
    X(8, 14, 16, 26)                                                                                             \
    X(9, 23, 24, 25)                                                                                             \
    X(10, 38, 56, 58, 40)                                                                                        \
    X(11, 10, 11, 12, 19, 20, 61, 62, 31, 32, 33, 48, 37, 41, 42, 43, 44)                                        \
    X(12, 11, 19, 61, 62, 31, 32, 33, 43, 44, 46, 48)                                                            \
    X(13, 10, 11)                                                                                                \
    X(14, 19, 62, 61)                                                                                            \
    X(15, 31, 32, 33)                                                                                            \
    X(16, 41, 44, 48, 46)                                                                                        \
    X(17, 47, 45, 49, 50, 43, 34, 35, 36, 21, 22, 3, 4, 5, 0, 1, 2, 17, 18, 27, 28, 29, 57, 59, 60, 39)          \
    X(18, 0, 1, 2)                                                                                               \
    X(19, 17, 18)                                                                                                \
    X(20, 27, 28, 29)                                                                                            \
    X(21, 57, 59, 60, 39)                                                                                        \
    X(22, 3, 4, 5)                                                                                               \
    X(23, 3, 4)                                                                                                  \
    X(24, 43, 34, 35, 36)                                                                                        \
    X(25, 47, 45, 49, 50)                                                                                        \
    X(26, 6, 7, 0, 1, 2)                                                                                         \
    X(27, 14, 16, 26, 17, 18)                                                                                    \
    X(28, 23, 24, 25, 27, 28, 29)                                                                                \
    X(29, 38, 56, 57, 58, 59, 60, 39, 40)                                                                        \
    X(30, 10, 11, 3, 4, 5)                                                                                       \
    X(31, 19, 62, 61, 21, 22)                                                                                    \
    X(32, 31, 32, 33, 48, 43, 34, 35, 36)                                                                        \
    X(33, 41, 44, 47, 45, 46, 48, 49, 50)

// Turns each row of the list into a named code array, for example kGroup1 = {42}. The table
// further down expands the same list, so a group's count and codes cannot drift apart.
#define GROUP_CODES(g, ...) constexpr uint8_t kGroup##g[] = {__VA_ARGS__};
POSITION_GROUPS(GROUP_CODES)
#undef GROUP_CODES

struct Candidate {
    // Points into the record's library rather than at a copy, so the library must not change while
    // the list is in use.
    const FieldSetting* setting;
    float score;
    // The place in the library: this is what gets stored for the pair.
    int32_t index;
};
// The list hands out raw 16-byte slots, so a candidate must fill one exactly: an 8-byte pointer, a
// float and an int.
static_assert(sizeof(Candidate) == 16);

// A temporary candidate list on the engine heap.
struct Candidates {
    DynArray<16> list;
    Candidates() { list.init(-1); }
    ~Candidates() { list.release(); }
    Candidate* data() { return static_cast<Candidate*>(list.data); }
    int32_t size() const { return list.count; }
    void add(const FieldSetting* s, float score, int32_t index) {
        auto* c = static_cast<Candidate*>(list.insert_at(list.count));
        if (!c) throw std::bad_alloc();  // the list goes with its owner's destructor
        // An unordered score sorts last, never breaking the order.
        *c = Candidate{s, std::isnan(score) ? -std::numeric_limits<float>::infinity() : score, index};
    }
    // Higher score first, equal scores by the lower index.
    void sort() {
        // std::sort does not keep equal elements in their order, so without the index two equal
        // scores could land either way.
        std::sort(data(), data() + size(), [](const Candidate& a, const Candidate& b) {
            if (a.score != b.score) return a.score > b.score;
            return a.index < b.index;
        });
    }
    // Drops every candidate more than the tolerance below the best, keeping their order.
    void keep_near_best(float best) {
        // Compacts in place: n never passes i, so no unread candidate is overwritten. With a best
        // of 1.0, a score of 0.75 stays and 0.7 goes.
        int32_t n = 0;
        for (int32_t i = 0; i < size(); ++i)
            if (field_choice::within_tolerance(best, data()[i].score)) data()[n++] = data()[i];
        list.count = n;
    }
};

bool kind_for_options(uint8_t kind, const FieldChoiceOptions& o) {
    // With no kind flag set there is no kind filter at all; kinds from 3 up pass whatever the
    // flags say.
    if ((!o.allow_kind0 && !o.allow_kind1 && !o.allow_kind2) || kind >= 3) return true;
    return (kind == 0 && o.allow_kind0) || (kind == 1 && o.allow_kind1) || (kind == 2 && o.allow_kind2);
}

// Kind 3 fits every class and kind 4 fits classes 0 and 1; a lower kind must equal the class. For
// v = 1 that lets through kinds 1, 3 and 4, for v = 2 kinds 2 and 3.
bool kind_for_class(uint8_t kind, uint8_t v) { return kind == 3 || kind == v || (kind == 4 && v < 2); }

// One shared code is enough: a setting with code 16 covers group 8 (14, 16, 26) without the other
// two.
bool covers_group(const FieldSetting& s, const PositionGroup& g) {
    for (int32_t i = 0; i < g.count; ++i)
        for (uint8_t p : s.positions)
            if (p == g.codes[i]) return true;
    return false;
}

}  // namespace

// Rows must stay in group order, because bit g of a requirement is matched with row g. sizeof
// gives the count since each code is one byte.
const PositionGroup g_position_groups[kPositionGroupCount] = {
#define GROUP_ENTRY(g, ...) {static_cast<int32_t>(sizeof(kGroup##g)), kGroup##g},
    POSITION_GROUPS(GROUP_ENTRY)
#undef GROUP_ENTRY
};

FieldClassLimits field_class_limits(const MatchRules& rules) {
    // The struct's order is class 1, class 2, class 0, so byte8 is the class 0 limit. Reordering
    // the fields would silently swap the limits.
    return FieldClassLimits{rules.byte6, rules.byte7, rules.byte8};
}

namespace field_choice {

// A code counts once for each slot that holds it and once in each class whose mask has its bit, so
// the three counts can add up to more than the number of slots.
void class_counts(const FieldSetting& s, int32_t counts[3]) {
    counts[0] = counts[1] = counts[2] = 0;
    for (uint8_t p : s.positions) {
        // Shifting a 64-bit mask by 64 or more is undefined, so such codes are skipped before the
        // shift.
        if (p >= 64) continue;
        for (int32_t c = 0; c < 3; ++c)
            if ((g_position_class_masks[c] >> p) & 1u) ++counts[c];
    }
}

// The limits are inclusive: with a limit of 5, five positions pass and six do not.
bool within_limits(const FieldSetting& s, const LimitOverride* override_limit, const FieldClassLimits& limits) {
    int32_t counts[3];
    class_counts(s, counts);
    // An override replaces the class 0 limit alone. Its value 0 is a real limit that allows no
    // class 0 position; a null pointer is what selects the rules' own limit.
    const int32_t limit0 = override_limit ? override_limit->class0_limit : limits.class0_limit;
    return counts[1] <= limits.class1_limit && counts[2] <= limits.class2_limit && counts[0] <= limit0;
}

float row_score(const FieldSetting& s, const FloatArray64& row) {
    float sum = 0.0f;
    for (uint8_t p : s.positions) {
        if (p >= 64) continue;
        const float x = row.v[p];
        // Written as a negated test so that NaN is skipped along with zero and negative values.
        if (!(x > 0.0f)) continue;
        // The seventh power is built as cube × cube × x. It lets one strong value outweigh many
        // middling ones: 0.5 adds about 0.008, 1 adds 1 and 2 adds 128.
        const float cube = x * x * x;
        sum += kSeventhPowerWeight * (cube * cube * x);
    }
    return sum;
}

float setting_bonus(const FieldSetting& s, const FieldChoiceOptions& o, int32_t& state) {
    // One draw is taken on each call, whatever the options, so the caller's state moves on one
    // step per scored setting.
    float sum = lcg31_next_unit(state);
    int32_t r = 0;
    int32_t l = 0;
    for (uint8_t p : s.positions) {
        // r counts slots with codes 51 to 56, l counts slots with one of the six listed codes; a
        // repeated code counts again.
        if (p >= 51 && p <= 56) ++r;
        if (p == 8 || p == 9 || p == 12 || p == 13 || p == 30 || p == 37) ++l;
    }
    auto bit = [&](int32_t b) { return ((s.categories >> b) & 1u) != 0; };
    // The category bonuses are independent and add up. With bonus_cat1 and bonus_cat1_cat0 both
    // on, a setting in categories 0 and 1 gets 0.5 + 0.25 + 0.5 = 1.25.
    if (o.bonus_cat1 && bit(1)) sum += kBonusA;
    if (o.bonus_cat5_cat4) {
        if (bit(5)) sum += kBonusA;
        if (bit(4)) sum += kBonusB;
    }
    if (o.bonus_cat2 && bit(2)) sum += kBonusA;
    if (o.bonus_cat2_cat3) {
        if (bit(2)) sum += kBonusB;
        if (bit(3)) sum += kBonusA;
    }
    if (o.bonus_cat1_cat0) {
        if (bit(1)) sum += kBonusB;
        if (bit(0)) sum += kBonusA;
    }
    if (o.bonus_cat4 && bit(4)) sum += kBonusA;
    // Absence is favoured, but presence still earns something: 0.4 for r = 0, otherwise 0.2.
    if (o.bonus_by_range_absence) sum += r == 0 ? kBonusD : kBonusC;
    // Gives 0.2 for r = 0, 0.3 for r = 1 and 0.6 from r = 2 up, where the count is capped.
    if (o.bonus_by_range_count) sum += r > 0 ? static_cast<float>(std::min(r, 2)) * kBonusE : kBonusC;
    if (o.bonus_by_listed_codes && l > 0) sum += kBonusC;
    // Category 9 costs 0.5 unless its option is on. This is a penalty and not a bar, so such a
    // setting can still win when little else passes the filters.
    if (bit(9)) sum += o.bonus_cat9 ? kBonusD : kBonusF;
    return sum;
}

// Types 0 to 2 go with hand 0, types 3 and 4 with hand 1; for a type outside 0 to 4 no hand suits.
// The type masks in choose_setting_by_requirement make the same split.
bool hand_suits(uint8_t hand, int32_t batting_type) {
    if (batting_type >= 0 && batting_type <= 2) return hand == 0;
    if (batting_type == 3 || batting_type == 4) return hand == 1;
    return false;
}

bool setting_within_limits(const PairStats& stats, int32_t index, const LimitOverride* override_limit,
                           const MatchRules& rules) {
    // An index outside the library counts as not within the limits, and the test must come before
    // the item is read.
    if (index < 0 || index >= stats.field_settings.count) return false;
    return within_limits(stats.field_settings.items[index], override_limit, field_class_limits(rules));
}

// Scores by row and bonuses, then picks at random among the settings close to the best. A pair
// that is not active is left untouched; an active one gets index 0 when nothing passes the
// filters.
void choose_setting_for_pair(PairStats& stats, PairKey k, const LimitOverride* override_limit, int32_t seed,
                             const MatchRules& rules, const FieldChoiceOptions& options, bool take_first) {
    if (!stats.active_pairs.contains(k)) return;
    // This lookup can add a zero row for a pair that had none.
    const FloatArray64* held = stats.find_or_insert(k);  // null when the rows are full: read as zeros
    const FloatArray64 row = held ? *held : FloatArray64{};
    const FieldClassLimits limits = field_class_limits(rules);
    int32_t state = seed;
    Candidates cands;
    for (int32_t i = 0; i < stats.field_settings.count; ++i) {
        const FieldSetting& s = stats.field_settings.items[i];
        if (!kind_for_options(s.kind, options)) continue;
        // Unlike the kind flags, hand flags that are both off let nothing through.
        if (!((options.allow_hand1 && s.hand == 1) || (options.allow_hand0 && s.hand == 0))) continue;
        if (!within_limits(s, override_limit, limits)) continue;
        // Settings refused above take no draw, so moving a filter past this line would change the
        // picks for a given seed.
        const float score = row_score(s, row) + setting_bonus(s, options, state);
        cands.add(&s, score, i);
        if (take_first) break;
    }
    // The sort has to come first, since the best score is then read from the front of the list.
    cands.sort();
    // The old index is read before the new one overwrites it; it decides below whether the pair's
    // history is dropped.
    const bool had = stats.has_pair_setting(k);
    const int32_t previous = had ? *stats.pair_setting(k) : -1;
    // This choice is not made for one category, so a category remembered from an earlier choice
    // must not linger.
    stats.pair_categories.erase(k);
    int32_t chosen = 0;
    // Stays -1 when nothing was chosen. A pair that held index 0 then gets 0 again, yet 0 differs
    // from -1 and its counter and row are still dropped.
    int32_t compared = -1;
    if (cands.size() > 0) {
        cands.keep_near_best(cands.data()[0].score);
        // The draw is even-handed within the tolerance: scores of 1.3, 1.1 and 1.0 leave the first
        // two, and either may be taken.
        const int32_t pick = lcg31_next_below(state, cands.size());
        chosen = compared = cands.data()[pick].index;
    }
    stats.set_pair_setting(k, chosen);
    if (had && previous != compared) {
        stats.pair_counters.erase(k);
        stats.pair_rows.erase(k);
    }
}

// Chooses by bonuses alone, without the pair's row, and does not ask for an active pair. On
// success it leaves the pair's category, counter and row as they were; when nothing fits, the
// earlier setting stays too.
bool choose_setting_by_requirement(PairStats& stats, const ChoiceSubject& subject, const FieldRequirement& req,
                                   PairKey k, const LimitOverride* override_limit, int32_t seed,
                                   const MatchRules& rules, const FieldChoiceOptions& options) {
    const uint8_t f = rules.format_of(true);
    const bool is_short = f == 2 || f == 3;
    // Both hands can be open at once. With no type bit from 0 to 4 set, no setting passes.
    const bool hand0 = (subject.types & 0x7u) != 0;
    const bool hand1 = (subject.types & 0x18u) != 0;
    const FieldClassLimits limits = field_class_limits(rules);
    int32_t state = seed;
    float best = kScoreFloor;
    Candidates cands;
    for (int32_t i = 0; i < stats.field_settings.count; ++i) {
        const FieldSetting& s = stats.field_settings.items[i];
        // Format 0 takes kind 2, format 1 kind 1, formats 2 and 3 kind 0; kinds from 3 up fit
        // every format.
        const bool kind_ok = s.kind >= 3 || (s.kind == 0 && is_short) || (s.kind == 1 && f == 1) || (s.kind == 2 && f == 0);
        if (!kind_ok) continue;
        if (!((s.hand == 0 && hand0) || (s.hand == 1 && hand1))) continue;
        if (!within_limits(s, override_limit, limits)) continue;
        // Each group asked for must be covered by at least one slot. With no group bits set, this
        // test passes.
        bool groups_ok = true;
        for (int32_t g = 0; g < kPositionGroupCount && groups_ok; ++g)
            if ((req.groups >> g) & 1u) groups_ok = covers_group(s, g_position_groups[g]);
        if (!groups_ok) continue;
        // One category in common is enough, looking at bits 0 to 9. A requirement without
        // categories therefore matches nothing.
        if ((s.categories & req.categories & 0x3FFu) == 0) continue;
        const float score = setting_bonus(s, options, state);
        cands.add(&s, score, i);
        best = std::max(best, score);
    }
    if (cands.size() == 0) return false;
    cands.keep_near_best(best);
    // Every candidate below the floor's tolerance: the best of them is taken.
    if (cands.size() == 0) return false;
    // The pick is a place in the list, so the order decides which setting a drawn number selects.
    cands.sort();
    const int32_t pick = lcg31_next_below(state, cands.size());
    stats.set_pair_setting(k, cands.data()[pick].index);
    // For an empty pair set_pair_setting stores nothing, so the answer is false even though a pick
    // was made.
    return !k.empty();
}

// Takes the single best setting of one category, with no tolerance and no second draw. It needs an
// active pair.
void choose_best_for_category(PairStats& stats, int32_t category, PairKey k, const LimitOverride* override_limit,
                              int32_t seed, const MatchRules& rules, int32_t batting_type) {
    if (!stats.active_pairs.contains(k)) return;
    const FloatArray64* held = stats.find_or_insert(k);  // null when the rows are full: read as zeros
    const FloatArray64 row = held ? *held : FloatArray64{};
    const uint8_t v = rules.scaled_setting_class();
    const FieldClassLimits limits = field_class_limits(rules);
    int32_t state = seed;
    float best_score = kScoreFloor;
    int32_t best = -1;
    for (int32_t i = 0; i < stats.field_settings.count; ++i) {
        const FieldSetting& s = stats.field_settings.items[i];
        // The range test guards the shift. A category outside 0 to 31 matches nothing, and the
        // pair ends up with index 0.
        if (category < 0 || category > 31 || !((s.categories >> category) & 1u)) continue;
        if (!kind_for_class(s.kind, v) || !hand_suits(s.hand, batting_type)) continue;
        if (!within_limits(s, override_limit, limits)) continue;
        const float score = lcg31_next_unit(state) + row_score(s, row);
        // The strict comparison gives a tie to the lower index and passes over a NaN score.
        if (score > best_score) {
            best_score = score;
            best = i;
        }
    }
    const bool had = stats.has_pair_setting(k);
    const int32_t previous = had ? *stats.pair_setting(k) : -1;
    stats.pair_categories.erase(k);
    if (best < 0) {
        stats.set_pair_setting(k, 0);
    } else {
        stats.set_pair_setting(k, best);
        // Remembered so that pair_category reports the category asked for rather than the
        // setting's lowest one.
        stats.pair_categories.insert_value(k, static_cast<uint8_t>(category));
    }
    // The row is kept here, unlike in choose_setting_for_pair; only the counter starts over.
    if (had && previous != best) stats.pair_counters.erase(k);
}

// Uses the filters of choose_best_for_category except the class limits, so true does not promise
// that a choice will find a setting.
bool has_setting_for_category(const PairStats& stats, int32_t category, const MatchRules& rules, int32_t batting_type) {
    if (category < 0 || category > 31) return false;
    const uint8_t v = rules.scaled_setting_class();
    for (int32_t i = 0; i < stats.field_settings.count; ++i) {
        const FieldSetting& s = stats.field_settings.items[i];
        if (((s.categories >> category) & 1u) && kind_for_class(s.kind, v) && hand_suits(s.hand, batting_type))
            return true;
    }
    return false;
}

int32_t pair_category(const PairStats& stats, PairKey k) {
    const int32_t* index = stats.pair_setting(k);
    if (!index || *index < 0 || *index >= stats.field_settings.count) return -1;
    const uint32_t cats = stats.field_settings.items[*index].categories;
    // The remembered category counts only while the current setting still has it. With categories
    // 2 and 5 set, a remembered 5 gives 5, and a remembered 3 falls through to the lowest, 2.
    if (const uint8_t* c = stats.pair_categories.find_value(k); c && *c < 32 && ((cats >> *c) & 1u)) return *c;
    for (int32_t b = 0; b < 10; ++b)
        if ((cats >> b) & 1u) return b;
    return -1;
}

}  // namespace field_choice
