// Instance pools: block lists, named and basic spawns, names, parameters and the pool classes.
#include "game/bindings/instance_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/clip_library.h"
#include "game/bindings/clip_ref.h"
#include "script/modules/clip_tables.h"
#include "tests/support/script_fixture.h"

namespace {

// Records every start of its one clip.
struct RecordingClip : ClipObject {
    // One recorded start, holding the values that reached start(), so a test can compare them with
    // its spawn request.
    struct Start {
        std::string name;
        int32_t variant;
        uint8_t mode;
        float rate;
    };
    std::vector<Start> starts;
    // Returns the name unchanged, so the recorded name is the text the pool passed in.
    const char* resolve_name(const char* name, const ClipStartOptions&) override { return name; }
    bool start(const char* resolved, ClipPlayer*, uintptr_t, const ClipStartOptions& o, float rate) override {
        starts.push_back({resolved, o.variant, o.mode, rate});
        return true;
    }
    void attach(RigAsset*, const ClipGroupTable*, const ClipTable*, void*, ClipPlayer*, uintptr_t) override {}
};
// Knows a single clip. Other names get null, so spawns such as "other" below run without a clip to
// start.
struct OneClipLibrary : ClipLibrary {
    RecordingClip clip;
    ClipObject* clip_for(uint32_t hash) override { return hash == clip_name_hash("bowl") ? &clip : nullptr; }
};

// Supplies a pool constructed for large blocks and a context whose library holds the recording
// clip. Construction allots no block count, so each test must call init() before it spawns.
class Pools : public testing::Test {
protected:
    InstancePool pool;
    OneClipLibrary library;
    SpawnContext context;
    void SetUp() override {
        pool.construct(kLargeBlockSize);
        context.library = &library;
    }
    void TearDown() override { pool.release(); }
};

// Three blocks serve three spawns at offsets 0, 1 and 2 times kLargeBlockSize. Named and basic
// spawns draw ids from one counter, so a, b and c get 1, 2 and 3 and next_id ends at 4.
TEST_F(Pools, BlocksAreHandedOutInAddressOrderWithIdsAcrossBothSpawns) {
    ASSERT_TRUE(pool.init(3, "moves", 16, true));
    EXPECT_EQ(pool.block_count, 3);
    EXPECT_EQ(pool.flag, 1);
    EXPECT_STREQ(pool.name, "moves");
    PooledInstance* a = pool.spawn_named("bowl", nullptr, 0, 1.0f, nullptr, nullptr, &context);
    BasicInstance* b = pool.spawn_basic("marker", nullptr);
    // The library has no clip for "other", yet the spawn still succeeds and takes a block and an
    // id.
    PooledInstance* c = pool.spawn_named("other", nullptr, 0, 1.0f, nullptr, nullptr, &context);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(a), pool.storage);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(b), pool.storage + kLargeBlockSize);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(c), pool.storage + 2 * kLargeBlockSize);
    EXPECT_EQ(a->params.spawn_id, 1);
    EXPECT_EQ(b->id, 2);
    EXPECT_EQ(c->params.spawn_id, 3);
    EXPECT_EQ(a->owner, &pool);
    EXPECT_EQ(b->owner, &pool);
    EXPECT_EQ(pool.spawn_basic("more", nullptr), nullptr);  // empty free list: nothing changes
    EXPECT_EQ(pool.in_use, 3);
    EXPECT_EQ(pool.high_water, 3);
    EXPECT_EQ(pool.next_id, 4);
}

// A count of zero is accepted by init(), but leaves the free list empty. Both kinds of spawn then
// return null without using up an id, so next_id stays at 1.
TEST_F(Pools, NoBlocksGiveNoSpawns) {
    ASSERT_TRUE(pool.init(0, "empty", 8, false));
    EXPECT_EQ(pool.free_head, nullptr);
    EXPECT_EQ(pool.spawn_named("bowl", nullptr, 0, 0.0f, nullptr, nullptr, &context), nullptr);
    EXPECT_EQ(pool.spawn_basic("bowl", nullptr), nullptr);
    EXPECT_EQ(pool.next_id, 1);
}

// The 64 bytes include the terminator, which leaves 63 for text. With 62 letters and a two-byte
// character the text needs 64, so the whole character goes; with 61 letters it needs exactly 63
// and stays.
TEST(PoolNames, CutToSixtyFourBytesAtACharacterStart) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {std::string(70, 'a'), std::string(63, 'a')},
        {std::string(64, 'b'), std::string(63, 'b')},
        {std::string(63, 'c'), std::string(63, 'c')},
        {std::string(62, 'd') + "\xC3\xA9", std::string(62, 'd')},  // the last character would be cut
        {std::string(61, 'e') + "\xC3\xA9", std::string(61, 'e') + "\xC3\xA9"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Left uninitialized on purpose of the last check: the zero in the final byte has to come
        // from the copy, even for an empty name.
        char out[kPoolNameBytes];
        copy_instance_pool_name(out, c.in.c_str());
        EXPECT_EQ(std::string(out), c.out) << c.in.size();
        EXPECT_EQ(out[kPoolNameBytes - 1], 0);
    }
    InstancePool small;
    small.construct(kSmallBlockSize);
    ASSERT_TRUE(small.init(1, std::string(70, 'n').c_str(), 8, false));
    EXPECT_EQ(std::string(small.name), std::string(63, 'n'));
    // The pool's own address serves only as a recognizable data pointer, which the instance must
    // hand back unchanged.
    BasicInstance* r = small.spawn_basic(std::string(70, 'x').c_str(), &small);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->name), std::string(63, 'x'));
    EXPECT_EQ(r->data, &small);
    // The hash covers all 70 characters, not the 63 that are stored, so hashing r->name again
    // would not reproduce it.
    EXPECT_EQ(r->name_hash, hash_name32(std::string(70, 'x').c_str()));
    EXPECT_EQ(r->times[0], -1);
    EXPECT_FLOAT_EQ(r->scale, 1.0f);
    EXPECT_FLOAT_EQ(r->limit, 4.0f);
    EXPECT_FLOAT_EQ(r->smoothing[1].blend_in, 0.1f);
    small.release();
}

// One spawn with a start option and one without show how the request reaches the clip: the integer
// argument becomes the variant, the float the rate and the option the mode.
TEST_F(Pools, NamedSpawnStartsItsClipPlayerWithTheSpawnRequest) {
    ASSERT_TRUE(pool.init(4, "moves", 16, false));
    InstanceParams params{};
    params.set_start_time(0.0f);  // a time of 0 is kept
    // start_option counts only while this is set. Here mode 5 reaches the clip; the second spawn
    // clears it and gets mode 2, although start_option still holds 5.
    params.has_start_option = 1;
    params.start_option = 5;
    PooledInstance* a = pool.spawn_named("bowl", &params, 9, 2.5f, nullptr, nullptr, &context);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->params.start_time(), 0.0f);
    EXPECT_EQ(a->params.spawn_value, 9);
    EXPECT_EQ(a->name_hash, hash_name32("bowl"));  // as written, not folded
    ASSERT_EQ(library.clip.starts.size(), 1u);
    EXPECT_EQ(library.clip.starts[0].name, "bowl");
    EXPECT_EQ(library.clip.starts[0].variant, 9);
    EXPECT_EQ(library.clip.starts[0].mode, 5);
    EXPECT_FLOAT_EQ(library.clip.starts[0].rate, 2.5f);
    EXPECT_EQ(a->player.clip_hash, clip_name_hash("bowl"));

    // The replacement is the spawn's own float argument, so the start time becomes 3.0.
    params.set_start_time(-1.0f);  // a negative time is replaced
    params.has_start_option = 0;
    PooledInstance* b = pool.spawn_named("Bowl", &params, 1, 3.0f, nullptr, nullptr, &context);
    EXPECT_FLOAT_EQ(b->params.start_time(), 3.0f);
    // The first start had mode 5, so a 2 at the back means a second start was recorded: "Bowl"
    // finds the clip for "bowl".
    EXPECT_EQ(library.clip.starts.back().mode, 2);
}

// Flags are found in steps: the name's hash leads to a value (17), the value to a record, and the
// record to a sub-record holding the flag bytes. If the name has no value, the definition supplies
// them.
TEST_F(Pools, SpawnFlagsComeFromTheMatchRecordElseTheDefinition) {
    ASSERT_TRUE(pool.init(2, "moves", 16, false));
    // Hashing in lower case is what lets the spawn of "BOWL" below find this entry.
    const uint32_t h = fnv1a_lower("bowl");
    SpawnValueMap definitions;
    definitions.init(-1, -1, sizeof(SpawnValueSlot));
    definitions.reserve(4);
    bool found = false;
    const int32_t key = static_cast<int32_t>(h);
    // find_or_insert() yields an index and slot() its raw storage, so the test writes key and
    // value there itself.
    auto* vs = reinterpret_cast<SpawnValueSlot*>(definitions.slot(definitions.find_or_insert(&key, &found)));
    *vs = {key, 17};
    SpawnRecordMap records;
    records.init(-1, -1, sizeof(SpawnRecordSlot));
    records.reserve(4);
    const int32_t v = 17;
    // The leading 8 is where the sub-record begins. Its bytes 4 and 5 are 1 and 0, while the
    // definition has 1 and 1, so flags[2] reveals which source was used.
    unsigned char record[16] = {8, 0, 0, 0, 0, 0, 0, 0, /* sub-record */ 0, 0, 0, 0, 1, 0, 0, 0};
    auto* rs = reinterpret_cast<SpawnRecordSlot*>(records.slot(records.find_or_insert(&v, &found)));
    *rs = {v, 0, record};
    // Being static, it can be returned by the lambda without a capture and outlives each call.
    static const SpawnDefinition def{{1, 1}};
    context.definition = [](const SpawnContext*, uint32_t) { return &def; };

    PooledInstance* a = pool.spawn_named("BOWL", nullptr, 0, 0.0f, &definitions, &records, &context);
    EXPECT_EQ(a->params.flags[0], 1);  // the sub-record's fifth byte
    EXPECT_EQ(a->params.flags[2], 0);  // its sixth byte
    EXPECT_EQ(a->definition, &def);
    PooledInstance* b = pool.spawn_named("unknown", nullptr, 0, 0.0f, &definitions, &records, &context);
    EXPECT_EQ(b->params.flags[0], 1);  // from the definition's flag bytes
    EXPECT_EQ(b->params.flags[2], 1);
    definitions.release();
    records.release();
}

// A field with a presence marker is copied only if the source marks it; otherwise the destination
// keeps its value, as 77 and 66 do here. Plain fields such as ints are copied regardless.
TEST(InstanceParamsCopy, OptionalFieldsOnlyWhenPresent) {
    InstanceParams src{}, dst{};
    src.opt_value_a = 5;  // absent: not copied
    src.opt_double = 2.5, src.has_double = 1;
    src.items[1].value = 9, src.items[1].present = 1;
    src.items[0].value = 4;
    src.ints[2] = 11;
    dst.opt_value_a = 77;
    dst.items[0].value = 66;
    InstanceParams::copy(&dst, &src);
    EXPECT_EQ(dst.opt_value_a, 77);
    EXPECT_EQ(dst.opt_double, 2.5);
    EXPECT_EQ(dst.has_double, 1);
    EXPECT_EQ(dst.items[0].value, 66);
    EXPECT_EQ(dst.items[1].value, 9);
    EXPECT_EQ(dst.ints[2], 11);
}

class PoolScript : public ScriptFixture {};

TEST_F(PoolScript, InitReleaseAndBlocksInUse) {
    run("p = InstancePool() p:init(2, 'moves', 16, true) s = BasicInstancePool() s:init(1, 'marks', 8, false)");
    run("return p", 1);
    // The pointer outlives the pop because the global p still refers to the object.
    auto* pool = static_cast<InstancePool*>(LuaBinding::to_native(L, &g_instance_pool_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    EXPECT_EQ(pool->block_size, kLargeBlockSize);
    EXPECT_EQ(pool->block_count, 2);
    run("p:init(3, 'again', 16, false)");  // a second init frees the first storage
    EXPECT_EQ(pool->block_count, 3);
    // Spawned from C++ to bring in_use to 1, the condition under which the script's release and
    // init must both refuse.
    ASSERT_NE(pool->spawn_basic("x", nullptr), nullptr);
    EXPECT_NE(run_error("p:release()").find("in use"), std::string::npos);
    EXPECT_NE(run_error("p:init(1, 'x', 16, false)").find("in use"), std::string::npos);
    EXPECT_EQ(pool->block_count, 3);
    pool->in_use = 0;  // the instance is dropped
    run("p:release() s:release()");
    EXPECT_EQ(pool->storage, nullptr);
    // The pool was released just before, so these errors come from the arguments: a negative
    // count, then 12 where 8 was accepted.
    EXPECT_FALSE(run_error("s:init(-1, 'x', 8, false)").empty());
    EXPECT_FALSE(run_error("s:init(1, 'x', 12, false)").empty());
}

}  // namespace
