/*
 * Checks the small value records behind planning: a keyed curve, a candidate and its holder, slot
 * definitions and tracking samples. The first tests call the native code directly; the later ones
 * go through Lua and also cover nil for absent values, copies with storage of their own and the
 * return of heap blocks on collection. Records made in C++ are set up with init, and a candidate
 * is given back with release, so a new test has to pair the two.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>

#include "game/sim/plan/candidate_script.h"
#include "game/sim/plan/sim_values.h"
#include "game/sim/plan/tracking_records.h"
#include "script/modules/key_joints.h"
#include "script/binding/heap.h"
#include "tests/support/script_fixture.h"

namespace {

// Before the first key and after the last the curve holds the end value; between keys it is
// linear. At 1500 it is a quarter of the way from 1000 to 3000, so 2 + 0.25 * (6 - 2) = 3. With no
// keys it returns kCurveDefault.
TEST(SimValues, CurveValueClampsAndInterpolates) {
    auto c = std::make_unique<Component1408>();
    Component1408::init(c.get());
    EXPECT_EQ(c->value_at(5), kCurveDefault);
    c->keys[0] = {1000, 2.0f, {}};
    c->key_count = 1;
    // With a single key there is no span to divide by, and the extreme times would overflow if the
    // key's time were subtracted before clamping.
    for (int64_t t : {INT64_MIN, int64_t{0}, int64_t{1000}, INT64_MAX}) EXPECT_EQ(c->value_at(t), 2.0f) << t;
    c->keys[1] = {3000, 6.0f, {}};
    c->keys[2] = {4000, -1.0f, {}};
    c->key_count = 3;
    const struct {
        int64_t t;
        float want;
    } cases[] = {{-50, 2.0f}, {1000, 2.0f}, {1500, 3.0f}, {3000, 6.0f}, {3500, 2.5f}, {4000, -1.0f}, {99999, -1.0f}};
    for (const auto& k : cases) EXPECT_FLOAT_EQ(c->value_at(k.t), k.want) << k.t;
    c->key_count = 100000;  // a count from frame bytes: bounded by the 80 keys
    EXPECT_EQ(c->keys_in_use(), 80);
}

TEST(SimValues, HolderStartsEmptyAndItsCandidateIsLiveBeforeItsEnd) {
    auto h = std::make_unique<Component2976>();
    std::memset(static_cast<void*>(h.get()), 0x3C, sizeof *h);
    Component2976::init(h.get());
    int64_t key;
    // Reads the eight bytes at offset 2944 directly, which pins the place of this key in the
    // layout as well as its initial -1.
    std::memcpy(&key, reinterpret_cast<const uint8_t*>(h.get()) + 2944, 8);
    EXPECT_EQ(key, -1);
    EXPECT_EQ(h->motion.time, -1);
    EXPECT_EQ(h->candidate.score, -1);
    EXPECT_EQ(h->flag_c, 0);
    h->candidate.end_time = 500;
    EXPECT_FALSE(candidate_live_at(h->candidate, 100));  // no target
    // The holder's address only makes the pointer non-null; it is not a real name handle. The end
    // time is exclusive: with end_time 500 the candidate is live at 499 and no longer at 500.
    h->candidate.name_c = reinterpret_cast<NameHandle*>(h.get());
    EXPECT_TRUE(candidate_live_at(h->candidate, 499));
    EXPECT_FALSE(candidate_live_at(h->candidate, 500));
    h->motion.time = 77;
    // Clears the candidate, including the made-up pointer, so that release below finds no name
    // there.
    Component2976::reset(h.get());
    EXPECT_EQ(h->motion.time, 77);  // the motion stays
    EXPECT_EQ(h->candidate.name_c, nullptr);
    Component2896::release(&h->candidate);
}

using SimValueScript = ScriptFixture;

TEST_F(SimValueScript, FreshValuesReadTheirDefaults) {
    const struct {
        const char* expression;
        double value;
    } numbers[] = {
        {"MotionSample():instance_size()", 32},
        {"MotionSample().time:to_number()", -1},
        {"Component2976():instance_size()", 2976},
        {"Component1408():instance_size()", 1408},
        {"SlotDef():instance_size()", 96},
        {"SlotDef().align_limit", 75},
        {"SlotDef().height", 0},
        {"PathSlot().start_time:to_number()", -1},
        {"Enum16.__count", 16},
        {"Component2896():instance_size()", 2896},
        {"Component2896().score", -1},
        {"Component2896().distance", FLT_MAX},
        {"#Component2896().parts", 0},
        {"CandidateComponent().candidate.score", -1},
        {"OptionalVecRecord().value_f", FLT_MAX},
        {"OptionalVecRecord().time_c:to_number()", -1},
    };
    for (const auto& c : numbers) EXPECT_EQ(number(c.expression), c.value) << c.expression;
    // Unset tags and absent optionals must reach a script as nil, not as 75 or 0. The last entry
    // is nil because a fresh candidate has no target.
    const char* const nils[] = {"PathSlot().aligned_time", "PathSlot().code_a", "SlotDef().code_b",
                                "OptionalVecRecord().optional_vector_1", "OptionalVecRecord().optional_value_4",
                                "Component2896().name_b", "Component2976():live_candidate(0)"};
    for (const char* e : nils) EXPECT_TRUE(truth(std::string(e) + " == nil")) << e;
}

TEST_F(SimValueScript, SlotTagsAndCurveKeysAreWritableWithinTheirRanges) {
    run("s = PathSlot() s.code_a = TagNumber.Bowler s.reach = 2.5");
    EXPECT_TRUE(truth("s.code_a == TagNumber.Bowler"));
    EXPECT_EQ(number("s.reach"), 2.5);
    // Assigning nil stores the no-tag value, so a script can clear a code. A number outside the
    // tag range, such as 128, raises an error instead.
    run("s.code_a = nil");
    EXPECT_TRUE(truth("s.code_a == nil"));
    EXPECT_FALSE(run_error("s.code_b = 128").empty());

    // A key earlier than the last one is refused with false rather than an error, and it is not
    // stored. The value at 1500 is therefore the midpoint of 1 and 3, and the sum of the keys is
    // 4, not 13.
    run("c = Component1408() ok1 = c:add_key(1000, 1) ok2 = c:add_key(2000, 3) ok3 = c:add_key(1500, 9)");
    EXPECT_TRUE(truth("ok1 and ok2 and not ok3"));  // keys stay in time order
    EXPECT_EQ(number("c:value_at(1500)"), 2.0);
    run("n = 0 for i, k in c:keys() do n = n + k.value end");
    EXPECT_EQ(number("n"), 4.0);
    EXPECT_FALSE(run_error("c:value_at({})").empty());
}

TEST_F(SimValueScript, CandidatesReachScriptsWithTheirPartsAndWeights) {
    auto c = std::make_unique<Component2896>();
    Component2896::init(c.get());
    c->score = 12;
    c->part_count = 2;
    OptionalVecRecord::init(&c->parts[0]);
    OptionalVecRecord::init(&c->parts[1]);
    c->parts[1].time_b = 640;
    // The present flag decides whether a script sees the vector or nil. Only the second part sets
    // it, which is parts[2] in Lua.
    c->parts[1].optional_vectors[0].present = 1;
    c->parts[1].optional_vectors[0].value[1] = 4.5f;
    const int32_t key = 3;
    bool found = false;
    // The insert yields a slot, and the test fills it: four bytes of key, then four of weight.
    // Both must be written before the candidate is copied.
    const int32_t slot = c->counts.find_or_insert(&key, &found);
    const float w = 0.75f;
    std::memcpy(c->counts.slot(slot), &key, 4);
    std::memcpy(c->counts.slot(slot) + 4, &w, 4);
    push_candidate_copy(L, *c);
    lua_setglobal(L, "cand");
    Component2896::release(c.get());  // the script's copy has storage of its own
    // These reads come after the original was released, so they fail if the copy still shares its
    // table or parts.
    EXPECT_EQ(number("cand.score"), 12);
    EXPECT_EQ(number("#cand.parts"), 2);
    EXPECT_EQ(number("cand.parts[2].time_b:to_number()"), 640);
    EXPECT_EQ(number("cand.parts[2].optional_vector_1.y"), 4.5);
    EXPECT_TRUE(truth("cand.parts[1].optional_vector_1 == nil"));
    EXPECT_EQ(number("cand:weights()[3]"), 0.75);
    EXPECT_EQ(number("cand:clone():weights()[3]"), 0.75);
    collect();
}

TEST_F(SimValueScript, TrackingSamplesShowTheirClipAndDecodedPose) {
    NameHandle* clip = StringPool::instance().intern("swing");
    TrackingSample sample{};
    sample.clip = clip;
    // Packed as the build packs a posed position; the script reads back the same position.
    const float posed[4] = {3.0f, 0.0f, -2.0f, 0.0f};
    sample.packed_position = PackedVector::encode(posed, kSamplePositionScale);
    sample.key_time = 0.25f;
    g_tracking_sample_class.descriptor.push(L, &g_tracking_sample_class.descriptor, &sample);
    lua_setglobal(L, "s");
    EXPECT_EQ(text("s.clip"), "swing");
    EXPECT_EQ(number("s.key_time"), 0.25);
    // The position was packed into fewer bits, so it comes back within 0.01 rather than exactly.
    EXPECT_NEAR(number("s:position().x"), 3.0, 0.01);
    EXPECT_NEAR(number("s:position().y"), 0.0, 0.01);
    EXPECT_NEAR(number("s:position().z"), -2.0, 0.01);
    // The packed rotation was left at zero, and even that must decode to a quaternion of length 1.
    run("q = s:rotation()");
    EXPECT_NEAR(number("q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w"), 1.0, 1e-3);
    // Drops the script's sample and collects it before the test gives back the name reference that
    // intern handed out.
    lua_pushnil(L);
    lua_setglobal(L, "s");
    collect();
    name_release(clip);
}

TEST_F(SimValueScript, CollectedCandidateObjectsGiveTheirStorageBack) {
    const std::string chunk =
        "for i = 1, 20 do local c = Component2896() local d = c:clone() local h = Component2976() "
        "local k = CandidateComponent().candidate local t = PathTrack(16) end";
    // The first pass lets allocations that outlive the chunk settle, so the baseline counts only
    // what stays. Collecting twice matters because Lua runs an object's finalizer in one cycle and
    // frees its memory in a later one.
    run(chunk);
    collect();
    collect();
    const int64_t before = engine_heap().live_blocks();
    run(chunk);
    collect();
    collect();
    // The chunk makes its objects 20 times over, so even one block lost per round would leave the
    // count 20 too high.
    EXPECT_EQ(engine_heap().live_blocks(), before);
}

}  // namespace
