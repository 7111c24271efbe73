// The pair summary kernel and its script class.
//
// Inputs: 0 (16), 1 match progress, 2 slot pair, 3 table of side gap estimates, 4 and 10 tables,
// 5 and 6 records that carry their size in their first word, 7 (629,784), 8 the pose block
// (node count and flag word first), 9 (2,124,256), 11 to 14 candidates 1 to 4, 15 candidate 5,
// 16 candidate 6, 17 candidate 7. Only 2, 3 and 11 to 17 are read.
#include "game/types/slots/pair_summary.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "game/data/defs/match_progress.h"
#include "game/state/jobs/job_record.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/modules/pose_match.h"
#include "script/binding/value_classes.h"
#include "startup/name_constants.h"

// Interned and pinned when the module starts, with the engine's other name constants: a name a
// script's call made first would outlive the run unaccounted.
const PinnedName kEmptyChoiceName{"no_choice"};
NameHandle* pair_empty_choice_name() { return kEmptyChoiceName.get(); }

// Resets the names, the block words and the option flag only. Numeric fields keep their contents,
// which is why construct_summary clears the memory before calling this.
void PairSummary::init() {
    for (PairSummaryCandidate* c : {&best, &named_b, &fixed}) {
        c->name = NameArg();
        c->block.word = 0;
    }
    named_c.name = NameArg();
    named_c.option_present = 0;
    named_c.block.word = 0;
    spare_block.word = 0;
}

namespace {

void check_table(const ComponentRef& r) {
    // The expected size is read from the table's own header, so null has to be ruled out first;
    // the other checks here let a null input pass.
    if (!r.data) fatal_error("pair summary: a required table is missing");  // a required table
    kernel_check_size(r, static_cast<int32_t>(r.as<const ComponentTable>()->byte_size()));
}
void check_sized(const ComponentRef& r) {
    if (!r.data) return;
    int32_t own = 0;
    std::memcpy(&own, r.data, 4);
    // The size word is rounded up to a multiple of 16: a record that states 100 bytes must come
    // with 112.
    kernel_check_size(r, (own + 15) & ~15);
}
void check_pose(const ComponentRef& r) {
    if (!r.data) return;
    int32_t words[2];
    std::memcpy(words, r.data, 8);
    const int32_t n = words[0];
    // For 10 nodes the block takes 870 + 64 = 934 bytes with a zero flag word, and 870 + 64 * 11 =
    // 1574 with a non-zero one.
    kernel_check_size(r, words[1] != 0 ? 87 * n + 64 * (n + 1) : 87 * n + 64);
}
// The handle comparison settles the usual interned case; the text comparison also accepts the same
// words held under another handle. A name without text does not count as the empty choice.
bool is_empty_choice(const NameArg& n) {
    NameHandle* empty = pair_empty_choice_name();
    if (n.handle == empty) return true;
    const char* t = n.c_str();
    return t && std::strcmp(t, empty->c_str()) == 0;
}
// Without with_value_3 the target's value_3 stays as it was. The kernel does this for the fixed
// candidate alone, and the script class accordingly gives that one no value_3 field.
void copy_candidate(PairSummaryCandidate& to, const PairCandidate& from, bool with_value_3) {
    to.name = from.name;
    to.value_1 = from.value_1;
    to.value_2 = from.value_2;
    to.order_key = from.order_key;
    if (with_value_3) to.value_3 = from.value_3;
    to.block = from.block;
}

}  // namespace

// Works in stages: size checks on the inputs, reset of the summary, copying of the candidates,
// then times derived from the gap estimates of the two slots' entities. The candidates are filled
// in before the estimates are looked up, and neither happens unless both slots are occupied.
void pair_summary_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], 16);
    kernel_check_size(in[1], sizeof(MatchProgress));
    kernel_check_size(in[2], sizeof(SlotPair));
    check_table(in[3]);
    check_table(in[4]);
    check_sized(in[5]);
    check_sized(in[6]);
    kernel_check_size(in[7], 629784);
    check_pose(in[8]);
    kernel_check_size(in[9], 2124256);
    check_table(in[10]);
    for (int i = 11; i <= 17; ++i) kernel_check_size(in[i], sizeof(PairCandidate));
    kernel_check_size(out[0], sizeof(PairSummary));
    auto* sum = out[0].as<PairSummary>();
    if (!sum) return;
    sum->init();
    const auto* pair = in[2].as<const SlotPair>();
    if (!pair) return;
    const SlotPairEntry& s0 = pair->slots[0];
    const SlotPairEntry& s1 = pair->slots[1];
    // Both slots need a side and an entity; if either lacks one, the summary stays as init left
    // it.
    if (s0.side_a == 0 || s1.side_a == 0 || s0.entity == kSlotNoEntity || s1.entity == kSlotNoEntity) return;

    const PairCandidate* best = nullptr;
    for (int i = 11; i <= 14; ++i) {
        const auto* c = in[i].as<const PairCandidate>();
        // The lowest order_key wins, and the strict comparison gives ties to the earlier input:
        // keys 3, 1, 1, 4 on inputs 11 to 14 select input 12.
        if (c && (!best || c->order_key < best->order_key)) best = c;
    }
    if (best) copy_candidate(sum->best, *best, true);
    if (const auto* c = in[15].as<const PairCandidate>()) copy_candidate(sum->fixed, *c, false);
    if (const auto* c = in[16].as<const PairCandidate>()) {
        // For the empty choice only the name is taken over, so the block word keeps the zero from
        // init.
        if (is_empty_choice(c->name))
            sum->named_b.name = c->name;
        else
            copy_candidate(sum->named_b, *c, true);
    }
    if (const auto* c = in[17].as<const PairCandidate>()) {
        PairSummaryOptionCandidate& n = sum->named_c;
        n.name = c->name;
        if (!is_empty_choice(c->name)) {
            n.value_1 = c->value_1, n.value_2 = c->value_2, n.order_key = c->order_key, n.value_3 = c->value_3;
            n.block = c->block;
            n.option_present = c->option_present;
            // The option bytes are meaningful only with option_present set; the script member
            // reads as nil otherwise.
            if (c->option_present) std::memcpy(n.option, c->option, sizeof n.option);
        }
    }

    const auto* table = in[3].as<const ComponentTable>();
    // Entities without an estimate read as zeros.
    static const SideGapEstimate kNone{};
    auto estimate = [&](uint8_t e) {
        // Elements narrower than the struct count as missing, since reading one as a full estimate
        // would run past its end.
        const void* p = table->stride >= static_cast<int32_t>(sizeof(SideGapEstimate)) ? table->element(e) : nullptr;
        return p ? static_cast<const SideGapEstimate*>(p) : &kNone;
    };
    const SideGapEstimate* est[2] = {estimate(s0.entity), estimate(s1.entity)};
    sum->base_0 = est[0]->span_ratio;
    sum->base_1 = est[1]->span_ratio;
    sum->has_a = sum->has_b = 0;
    sum->value_a = sum->value_b = 0.0f;
    for (int s = 0; s < 2; ++s) {
        const int32_t c = pair->slots[s].side_c;
        const float own = c == 1 ? est[s]->time_1 : (c == 2 ? est[s]->time_2 : 0.0f);
        const bool test = c == 1 ? est[s]->offset_1 > 0.0f : est[s]->offset_2 > 0.0f;
        // A slot in phase 0 counts only if the offset for its side is above zero; in another phase
        // it counts regardless. When both slots count for the same side, the value of slot 1
        // replaces that of slot 0.
        if (pair->slots[s].phase == 0 && !test) continue;
        if (c == 1)
            sum->has_a = 1, sum->value_a = own;
        else
            sum->has_b = 1, sum->value_b = own;
    }
    // Phase 0 measures a slot's count against the higher of the two targets, not against its own.
    const int32_t top_target = s0.target > s1.target ? s0.target : s1.target;
    float lead[2] = {0, 0}, total[2] = {0, 0};  // index 0: the _a pair
    for (int s = 0; s < 2; ++s) {
        const SlotPairEntry& slot = pair->slots[s];
        const SideGapEstimate& e = *est[s];
        const float x = e.span_ratio;
        const float own = e.nearer_side == 1 ? e.time_1 : (e.nearer_side == 2 ? e.time_2 : 0.0f);
        const float other = e.nearer_side == 1 ? e.time_2 : e.time_1;
        float l, t;
        // With a span ratio of 2 and a top target of 3, a count of 1 gives lead 2 and total 4,
        // while a count of 3 gives lead 0 and total 2.
        if (slot.phase == 0) {
            l = top_target - slot.count > 0 ? x : 0.0f;
            t = x + l;
        } else if (slot.phase == 1) {
            // Phase 1 uses the time of the side that is not the nearer one, phase 2 that of the
            // nearer. With nearer_side 1, time_1 0.5, time_2 0.8 and ratio 2, phase 1 gives 0.8
            // and 2.8, phase 2 gives 0.5 and 2.5.
            l = other, t = x + other;
        } else if (slot.phase == 2) {
            l = own, t = own + x;
        } else {
            // l and t have no value in other phases, so the slot must skip the maxima below.
            continue;
        }
        const int k = slot.side_a == 1 ? 0 : 1;
        // Lead and total are maximised separately, so when both slots share a side the two results
        // can come from different slots. Starting from 0 also keeps negative times out.
        if (l > lead[k]) lead[k] = l;
        if (t > total[k]) total[k] = t;
    }
    sum->lead_a = lead[0], sum->total_a = total[0], sum->lead_b = lead[1], sum->total_b = total[1];
    // Here each slot is held against its own target, unlike the shared maximum used for the leads.
    sum->any_below_target = s0.count < s0.target || s1.count < s1.target;
}

namespace {
const JobTypeDescriptor g_pair_summary_job_type = make_job_type(pair_summary_kernel, hash_name32("pair_summary_kernel"));
const JobTypeRegistration s_pair_summary_job(g_pair_summary_job_type);
}  // namespace

// ---- Script class ----------------------------------------------------------------------------

LuaBoundClass g_pair_summary_class;

namespace {

// A name without text reaches the script as nil rather than as an empty string.
int push_name_arg(lua_State* L, const void* field) {
    const char* t = static_cast<const NameArg*>(field)->c_str();
    if (t)
        lua_pushstring(L, t);
    else
        lua_pushnil(L);
    return 1;
}
void init_summary(uintptr_t, void* object) { static_cast<PairSummary*>(object)->init(); }
void construct_summary(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(PairSummary));
    static_cast<PairSummary*>(object)->init();
}
int summary_reset(lua_State* L) {
    std::memset(static_cast<void*>(lua_self<PairSummary>(L, g_pair_summary_class)), 0, sizeof(PairSummary));
    return 0;
}
// Registers one candidate's fields under a common prefix, such as best_value_1. base is the
// candidate's offset within PairSummary, so the resulting offsets count from the start of the
// summary.
template <typename C>
void candidate_members(LuaClassBuilder& b, const char* prefix, size_t base, bool with_value_3) {
    char name[64];
    auto key = [&](const char* field) {
        // Each call overwrites the same buffer, so a returned name is good only until the next
        // key; every registration below finishes before another name is built.
        std::snprintf(name, sizeof name, "%s_%s", prefix, field);
        return name;
    };
    b.add_member(key("name"), static_cast<int32_t>(base + offsetof(C, name)), nullptr, push_name_arg);
    b.add_float_field_readonly(key("value_1"), static_cast<int32_t>(base + offsetof(C, value_1)));
    b.add_float_field_readonly(key("value_2"), static_cast<int32_t>(base + offsetof(C, value_2)));
    b.add_float_field_readonly(key("order_key"), static_cast<int32_t>(base + offsetof(C, order_key)));
    if (with_value_3) b.add_float_field_readonly(key("value_3"), static_cast<int32_t>(base + offsetof(C, value_3)));
    // Only the option candidate has these fields, so the branch must be discarded at compile time
    // for the plain candidate type.
    if constexpr (std::is_same_v<C, PairSummaryOptionCandidate>) {
        // The optional 16-byte value, its presence byte right after it; nil when absent.
        b.add_member(key("option"), static_cast<int32_t>(base + offsetof(C, option)), nullptr,
                     push_optional_value_member<g_float4_value_class>);
    }
    b.add_value_field_readonly<g_pose_record_class>(key("block"), static_cast<int32_t>(base + offsetof(C, block)));
}
void summary_members(LuaClassBuilder& b) {
    b.field_readonly("lead_a", &PairSummary::lead_a);
    b.field_readonly("lead_b", &PairSummary::lead_b);
    b.field_readonly("total_b", &PairSummary::total_b);
    b.field_readonly("total_a", &PairSummary::total_a);
    b.add_bool_field_readonly("has_a", offsetof(PairSummary, has_a));
    b.add_bool_field_readonly("has_b", offsetof(PairSummary, has_b));
    b.field_readonly("base_0", &PairSummary::base_0);
    b.field_readonly("base_1", &PairSummary::base_1);
    b.field_readonly("value_a", &PairSummary::value_a);
    b.field_readonly("value_b", &PairSummary::value_b);
    b.add_bool_field_readonly("any_below_target", offsetof(PairSummary, any_below_target));
    candidate_members<PairSummaryCandidate>(b, "best", offsetof(PairSummary, best), true);
    candidate_members<PairSummaryCandidate>(b, "named_b", offsetof(PairSummary, named_b), true);
    candidate_members<PairSummaryOptionCandidate>(b, "named_c", offsetof(PairSummary, named_c), true);
    candidate_members<PairSummaryCandidate>(b, "fixed", offsetof(PairSummary, fixed), false);
    b.add_value_field_readonly<g_pose_record_class>("spare_block", offsetof(PairSummary, spare_block));
}
// The block members are pushed as pose records and the option as a float4 value, so both classes
// are prerequisites.
LuaBoundClass* const kSummaryPrerequisites[] = {&g_pose_record_class, &g_float4_value_class};
const LuaMethod kSummaryMethods[] = {{"reset", summary_reset}};
const LuaClassSpec kSummarySpec{.name = "PairSummary",
                                .bound = &g_pair_summary_class,
                                .alignment = 16,
                                .size_of = lua_size_of<PairSummary>,
                                .construct = construct_summary,
                                .init_default = init_summary,
                                .methods = kSummaryMethods,
                                .members = summary_members,
                                .prerequisites = kSummaryPrerequisites,
                                .size_method = true};
LUA_REGISTER_CLASS(kSummarySpec);

}  // namespace
