// The ranking and choice kernels: each side's listed entities ranked by their score (at most 11,
// best first, equal scores in list order), and the best-ranked entity above the floor chosen per
// side, the previous choice taking a bonus so that the choice does not flicker.
#include <cstring>

#include "game/ai/field/field_kernels.h"
#include "game/state/jobs/job_record.h"
#include "game/types/services/match_context.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "vector/value_pair.h"

// Turns per-entity scores into one chosen entity for each of two sides, in two jobs. The ranking
// kernel looks up the score record of each listed entity and sorts the records into a short list
// per side. The choice kernel then takes one entry from each list. It also feeds on its own
// earlier result: the key and entity stored last time decide which bonus applies and which entry
// gets it. A pair whose size or element size is wrong ends the program.
EntityRanking EntityRanking::make_default() {
    EntityRanking r{};
    r.capacity = 1;
    return r;
}

// The count is 1 even with nothing chosen: the single slot exists and holds kNoEntity, so an empty
// choice shows in the entity and not in the count.
EntityChoice EntityChoice::make_default() {
    EntityChoice c{};
    c.count = 1;
    c.capacity = 1;
    c.entities[0] = kNoEntity;
    return c;
}

// Stands in for an absent settings input. Slot 0 is the list the ranking kernel fills.
ChoiceSettings ChoiceSettings::make_default() {
    ChoiceSettings s{};
    s.slot = {1, 1, {0, 0}, 0};
    s.spare_scale = {1, 1, {0, 0}, 1.5f};
    s.keep_bonus = {1, 1, {0, 0}, 0.1f};
    s.switch_bonus = {1, 1, {0, 0}, 0.0f};
    return s;
}

namespace {

constexpr size_t kSituationKey = 16;  // the phase record's third 8-byte word

// Inserts in order of score, highest first; an equal score goes after those already there. A full
// list keeps its best 11.
void insert_ranked(ScoreList& list, const EntityScore& s) {
    if (list.count >= ScoreList::kCapacity) {
        // A newcomer that only equals the last entry is turned away, which keeps list order among
        // equals. Otherwise the last entry is dropped first, so the shift below stays within the
        // 11 entries.
        if (!(s.score > list.entries[ScoreList::kCapacity - 1].score)) return;
        --list.count;
    }
    int32_t at = list.count;
    // The strict comparison stops behind equal scores: with 9, 7, 7 in the list, a new 7 lands at
    // index 3, while an 8 moves both 7s down and lands at index 1.
    while (at > 0 && list.entries[at - 1].score < s.score) {
        list.entries[at] = list.entries[at - 1];
        --at;
    }
    list.entries[at] = s;
    ++list.count;
}

}  // namespace

void entity_ranking_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    field_kernels::check_pair(in[0]);
    field_kernels::check_table(in[1]);
    if (!out[0].data || !in[2].data) fatal_error("entity ranking: a required table is missing");
    // The copy also brings the pair's header, which this kernel never writes itself; element_at
    // below depends on it.
    field_kernels::copy_pair_output(in[2], out[0], sizeof(EntityRanking));
    const auto* scores = in[1].as<const ComponentTable>();
    auto* pair = out[0].as<ValuePair>();
    for (int32_t i = 0; i < 2; ++i) {
        auto& r = *static_cast<EntityRanking*>(ValuePair::element_at(pair, i));
        r.lists[0].count = 0;
        r.count = 1;
        r.capacity = 1;
        r.word = 0;
        ScoreList& list = r.lists[0];
        list = ScoreList{0, ScoreList::kCapacity, 0, {}};
        const uint8_t* entities = nullptr;
        const int32_t n = field_kernels::pair_list(in[0], i, &entities);
        for (int32_t k = 0; k < n; ++k) {
            // A stride shorter than a score record would make the copy below read past the
            // element, so such a table ranks nobody.
            const void* e = scores->stride >= static_cast<int32_t>(sizeof(EntityScore)) ? scores->element(entities[k]) : nullptr;
            if (!e) continue;
            EntityScore s;
            std::memcpy(&s, e, sizeof s);
            // The entity kept is the one named in the score record, and a record naming kNoEntity
            // is left out.
            if (s.entity != kNoEntity) insert_ranked(list, s);
        }
    }
}

void entity_choice_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], sizeof(ChoiceSettings));
    field_kernels::check_pair(in[1]);
    kernel_check_size(in[2], kMatchContextSize);
    kernel_check_size(in[3], 448);
    field_kernels::check_pair(in[4]);
    field_kernels::check_pair(in[5]);
    if (!out[0].data) return;
    constexpr int32_t kPairSize = 8 + 2 * static_cast<int32_t>(sizeof(EntityChoice));
    kernel_check_size(out[0], kPairSize);
    auto* rankings = in[4].as<ValuePair>();
    auto* previous = in[5].as<ValuePair>();
    // check_pair only proves that each pair agrees with its own header; this proves that the
    // elements are the types they are cast to below.
    if ((rankings && rankings->element_size != static_cast<int32_t>(sizeof(EntityRanking))) ||
        (previous && previous->element_size != static_cast<int32_t>(sizeof(EntityChoice))))
        fatal_error("entity ranking: a table's element size is wrong");

    const ChoiceSettings settings =
        in[0].data ? *in[0].as<const ChoiceSettings>() : ChoiceSettings::make_default();
    const bool same_situation_switch = context_flag(in[2].as<const MatchContext>(), field_keys::kSwitch3);
    // Stays 0 when the component is absent, and is stored in the new choice for the next run to
    // compare.
    int64_t key = 0;
    if (in[3].data) std::memcpy(&key, static_cast<const uint8_t*>(in[3].data) + kSituationKey, sizeof key);

    // The previous pair may be the output itself: read it before the output is rewritten.
    EntityChoice prev[2] = {EntityChoice::make_default(), EntityChoice::make_default()};
    // Without a previous pair the key is 0 and the entity kNoEntity, which the ranking kernel
    // never lists, so no entry gains a bonus.
    prev[0].key = prev[1].key = 0;
    if (previous)
        for (int32_t i = 0; i < 2; ++i) std::memcpy(&prev[i], ValuePair::element_at(previous, i), sizeof prev[i]);

    auto* pair = out[0].as<ValuePair>();
    *pair = ValuePair{8, static_cast<int32_t>(sizeof(EntityChoice))};
    for (int32_t i = 0; i < 2; ++i) {
        auto& choice = *static_cast<EntityChoice*>(ValuePair::element_at(pair, i));
        choice = EntityChoice::make_default();
        choice.key = key;
        // The lists hold one slot: any other slot chooses nothing.
        if (settings.slot.value != 0) continue;
        // With the default settings and the same key and switch, a previous choice at 0.5 counts
        // as 0.6 and holds against a rival at 0.55, but loses to one at 0.65.
        const float bonus = key == prev[i].key && same_situation_switch ? settings.keep_bonus.value
                                                                        : settings.switch_bonus.value;
        const EntityIndex p = prev[i].entities[0];
        if (!rankings) continue;
        const auto& ranking = *static_cast<const EntityRanking*>(ValuePair::element_at(rankings, i));
        const ScoreList& list = ranking.lists[0];
        // The count comes from the input component, so it is clamped before it bounds the reads
        // from the entries.
        const int32_t n = list.count < 0 ? 0 : (list.count > ScoreList::kCapacity ? ScoreList::kCapacity : list.count);
        float best = kChoiceFloor;
        const EntityScore* chosen = nullptr;
        for (int32_t k = 0; k < n; ++k) {
            float v = list.entries[k].score;
            if (list.entries[k].entity == p) v += bonus;
            // The whole list is scanned because the bonus can lift a lower entry above the first.
            // It is added before the floor test, so it can also carry the previous choice over the
            // floor. On a tie the earlier entry wins.
            if (v > best) best = v, chosen = &list.entries[k];
        }
        if (chosen) choice.entities[0] = chosen->entity;
    }
}

// The descriptor is defined ahead of its registration because objects in one source file are
// initialised in order of definition.
const JobTypeDescriptor g_entity_ranking_job_type =
    make_job_type(entity_ranking_kernel, hash_name32("entity_ranking_kernel"));
static const JobTypeRegistration s_entity_ranking_job(g_entity_ranking_job_type);
const JobTypeDescriptor g_entity_choice_job_type =
    make_job_type(entity_choice_kernel, hash_name32("entity_choice_kernel"));
static const JobTypeRegistration s_entity_choice_job(g_entity_choice_job_type);
