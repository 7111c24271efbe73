// The clip pose module's script classes: a scripted database filled from a clip table and a pose
// answers best_match; refusals are script errors; CharacterPose rows round-trip; the 1-based
// Bitset256 setter, PlanarVec's conversions and NamedEntryRecord's members and copies.
#include <gtest/gtest.h>

#include "anim/bitset256.h"
#include "anim/clips/clip_pose_database.h"
#include "anim/clips/clip_pose_values.h"
#include "render/pose.h"
#include "script/binding/lua_class.h"
#include "script/modules/clip_player.h"
#include "tests/script/modules/clip_fixtures.h"
#include "tests/support/script_fixture.h"

// Drives the clip pose classes from Lua and compares the answers with the native side. The fixture
// publishes two globals, clips and pose, pushed from native pointers it owns; the tests build
// their own objects with run and read them back through number, text, truth or run_error. The
// table, the clip data and the pose must therefore outlive the script side. The last test needs no
// Lua state and copies records in plain C++.
extern LuaBoundClass g_pose_class;

namespace {

// Member initialisers run before SetUp, so the clip and the pose already exist when the table and
// the globals are made from them.
class ClipPoseScript : public ScriptFixture {
protected:
    ScriptedClip clip{0.5f};
    std::unique_ptr<ClipTableBlob> blob;
    Pose* pose = key_joint_pose();

    // Writes hashes to joints 1 to 15 and leaves joint 0 as Pose::create made it: k = 0 fills
    // joint 1 and k = 14 fills joint 15, the last of the 16. The caller owns the pose and must
    // pass it to Pose::free.
    static Pose* key_joint_pose() {
        static const uint32_t hashes[15] = {0x52ae7cd7u, 0x0ee2a86fu, 0x1818a2ccu, 0x05edb334u, 0xb70541fcu,
                                            0x6fd1b0d7u, 0xbf1c36b9u, 0x94af9c05u, 0x731cb44au, 0xcb82a410u,
                                            0x16224b01u, 0x68d78255u, 0x029c623fu, 0x56860b40u, 0x3224bf04u};
        Pose* p = Pose::create(16, 16);
        for (int k = 0; k < 15; ++k) p->joints()[k + 1].name_hash = static_cast<int32_t>(hashes[k]);
        return p;
    }

    void SetUp() override {
        ScriptFixture::SetUp();
        const uint32_t plain = ClipPoseDatabase::clip_key("run", false), alt = ClipPoseDatabase::clip_key("run", true);
        // A record's bucket is its key modulo 5. If both keys leave the same remainder, the second
        // record moves on by one and wraps: 4 and 4 would put it in (4 + 1) % 5 = 0, so the
        // records never share a bucket.
        blob = std::make_unique<ClipTableBlob>(std::vector<std::pair<int, ClipPair>>{{int(plain % 5), {plain, 0}},
                                                                                     {int(alt % 5) == int(plain % 5) ? int((alt + 1) % 5) : int(alt % 5), {alt, 1}}},
                                               5u, std::vector<std::string>{"run", "run_alt"});
        // Both variants point at the same clip data, so there is a single clip to keep alive.
        for (int i = 0; i < 2; ++i) {
            blob->table()->records()[i].time_mark = 1.0f;
            blob->table()->records()[i].data = clip.data();
        }
        g_clip_table_class.descriptor.push(L, &g_clip_table_class.descriptor, blob->table());
        lua_setglobal(L, "clips");
        g_pose_class.descriptor.push(L, &g_pose_class.descriptor, pose);
        lua_setglobal(L, "pose");
    }
    void TearDown() override {
        // The base tears down first, while the pose behind the script global is still allocated.
        ScriptFixture::TearDown();
        Pose::free(pose);
    }
};

TEST_F(ClipPoseScript, ScriptedDatabaseAnswersBestMatch) {
    run("db = ClipPoseDatabase()");
    EXPECT_EQ(number("db:instance_size()"), 2124256.0);
    EXPECT_EQ(number("db.count"), 0.0);
    run("db:add('run', 'sprint', false, 0, 1, clips, pose)");
    // The single add above takes one record and this one-clip list takes two, which gives the 1 +
    // 2 = 3 below. A return of 0 means that nothing was refused.
    EXPECT_EQ(number("db:add_list('moves', {'run'}, 0, 1, clips, pose)"), 0.0);
    EXPECT_EQ(number("db.count"), 3.0);
    run("q = CharacterPose() q:set_row(1, Float4ValueA(0, 0, 0, 0))");
    run("m = db:best_match(q, 'sprint')");
    EXPECT_GE(number("m.x"), 0.0);
    // An unknown name answers 0, 0 instead of raising an error. An exact match also has x = 0, so
    // x alone cannot tell a hit from a miss.
    EXPECT_EQ(number("db:best_match(q, 'nobody').x"), 0.0);
    EXPECT_EQ(number("db:best_match(q, 'nobody').y"), 0.0);
    EXPECT_NE(run_error("db:add('walk', 'x', false, 0, 1, clips, pose)").find("clip not in the clip table"), std::string::npos);
    EXPECT_NE(run_error("db:add_pairs('g', {'a', 'b'}, {'run'}, 0, 1, clips, pose)").find("shorter"), std::string::npos);
    // Neither refused add left a record behind, not even for the pair that did have a clip.
    EXPECT_EQ(number("db.count"), 3.0);
    EXPECT_NE(run_error("db:add('run', 'x', false, 0, 1, pose, pose)").find("ClipTable"), std::string::npos);
}

// The group map's ten inline names: an eleventh group is a script error naming the bound, the
// database as it was (no record added for it), and the groups already there still take clips.
TEST_F(ClipPoseScript, AGroupPastTheMapsLimitIsAScriptError) {
    run("db = ClipPoseDatabase()");
    // An empty list still claims its group name but adds no record, so nine of the ten names are
    // taken while the count stays at 0.
    run("for i = 1, 9 do db:add_list('group ' .. i, {}, 0, 1, clips, pose) end");
    run("db:add_pairs('group 10', {'walker'}, {'run'}, 0, 1, clips, pose)");
    EXPECT_EQ(number("db.count"), 2.0);
    // The list and pair forms are both tried, since each must refuse the name before it adds any
    // record.
    const std::string listed = run_error("db:add_list('group 11', {'run'}, 0, 1, clips, pose)");
    EXPECT_NE(listed.find("clip pose database: at most 10 group names"), std::string::npos) << listed;
    const std::string paired = run_error("db:add_pairs('group 11', {'x'}, {'run'}, 0, 1, clips, pose)");
    EXPECT_NE(paired.find("clip pose database: at most 10 group names"), std::string::npos) << paired;
    EXPECT_EQ(number("db.count"), 2.0);
    // A known name needs no new map entry, so the full map still accepts it, and the two records
    // raise the count from 2 to 4.
    EXPECT_EQ(number("db:add_list('group 3', {'run'}, 0, 1, clips, pose)"), 0.0);
    EXPECT_EQ(number("db.count"), 4.0);
    run("db = nil");
}

TEST_F(ClipPoseScript, BestMatchOfASampleIsExact) {
    ClipPoseDatabase* db = ClipPoseDatabase::create();
    NameHandle* name = StringPool::instance().intern("sprint");
    // This native database gets the same clip, range and pose as the scripted one below, so its
    // sample 7 has an equal twin there.
    ASSERT_EQ(db->add_clip("run", name, false, -1.0f, 0.0f, 1.0f, blob->table(), pose), ClipPoseAdd::kOk);
    // The pushed sample lies inside db, so db is destroyed only after the last script read of it.
    g_character_pose_class.descriptor.push(L, &g_character_pose_class.descriptor, &db->samples[7]);
    lua_setglobal(L, "sample7");
    // The query equals a stored sample, so x comes back as 0 and y as that sample's time.
    run("db = ClipPoseDatabase() db:add('run', 'sprint', false, 0, 1, clips, pose) m = db:best_match(sample7, 'sprint')");
    EXPECT_EQ(number("m.x"), 0.0);
    EXPECT_FLOAT_EQ(static_cast<float>(number("m.y")), db->times[7]);
    // Script rows count from 1, so row(3) is rows[2], and w is lane 3.
    EXPECT_FLOAT_EQ(static_cast<float>(number("sample7:row(3).w")), db->samples[7].rows[2][3]);
    name_release(name);
    ClipPoseDatabase::destroy(db);
}

TEST_F(ClipPoseScript, Bitset256SetCountsFromOne) {
    // Bit n goes to word (n - 1) / 64, position (n - 1) % 64: 65 gives word 1 bit 0, and 256 gives
    // word 3 bit 63.
    run("b = Bitset256() b:set(1) b:set(65) b:set(256)");
    lua_getglobal(L, "b");
    const auto* bits = static_cast<const Bitset256*>(LuaBinding::to_native(L, &g_bitset256_class.descriptor, -1, nullptr));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits->words[0], 1u);
    EXPECT_EQ(bits->words[1], 1u);
    EXPECT_EQ(bits->words[2], 0u);
    EXPECT_EQ(bits->words[3], uint64_t{1} << 63);
    lua_pop(L, 1);
    EXPECT_TRUE(truth("b:test(65) and not b:test(64) and b.count == 3"));
    // 0 and 257 lie just outside the accepted range of 1 to 256; the count afterwards shows that
    // no refused call set a bit.
    for (const char* bad : {"b:set(0)", "b:set(257)", "b:set('x')"}) EXPECT_FALSE(run_error(bad).empty()) << bad;
    EXPECT_EQ(number("b.count"), 3.0);
}

TEST_F(ClipPoseScript, PlanarVecConvertsThroughItsTables) {
    run("p = PlanarVec()");
    EXPECT_EQ(number("p:instance_size()"), 16.0);
    EXPECT_EQ(number("PlanarVec.convert_to[Float2ValueA](p).x"), 0.0);
    run("p:assign(Float2ValueA(3, -2))");
    run("f2 = PlanarVec.convert_to[Float2ValueA](p) f4 = PlanarVec.convert_to[Float4ValueA](p)");
    // One number checks both lanes and the sign: 3 * 10 - 2 = 28, where swapped lanes would give
    // -17.
    EXPECT_EQ(number("f2.x * 10 + f2.y"), 28.0);
    // The second Float2ValueA lane is z in the four-lane form; y and w are filled with 0.
    EXPECT_TRUE(truth("f4.x == 3 and f4.y == 0 and f4.z == -2 and f4.w == 0"));
    run("PlanarVec.convert_from[Float2ValueA](p, Float2ValueA(5, 6))");
    EXPECT_EQ(number("PlanarVec.convert_to[Float4ValueA](p).z"), 6.0);
    EXPECT_NE(run_error("p:assign(Float4ValueA(1, 2, 3, 4))").find("Float2ValueA"), std::string::npos);
}

TEST_F(ClipPoseScript, NamedEntryRecordMembersDefaultsAndCopies) {
    run("r = NamedEntryRecord()");
    EXPECT_EQ(number("r:instance_size()"), 160.0);
    EXPECT_TRUE(truth("r.id == nil and r.index == -1 and r.name == '' and r.label == '' and r.x == 0"));
    run("r.id = 12 r.name = 'opener' r.index = 4 r.offset = Float2ValueA(1.5, 2) r.z = 9 r.label = string.rep('q', 80)");
    EXPECT_EQ(number("r.id"), 12.0);
    EXPECT_EQ(text("r.name"), "opener");
    EXPECT_EQ(number("r.offset.x + r.offset.y"), 3.5);
    EXPECT_EQ(number("#r.label"), 63.0);  // cut so the field stays terminated
    // Any negative id tested here reads back as nil, the same as the default.
    run("r.id = -5");
    EXPECT_TRUE(truth("r.id == nil"));
    // Copying a record onto itself must leave it unchanged, which the second check on r confirms.
    run("r.id = 7 c = NamedEntryRecord() c:copy_from(r) r:copy_from(r)");
    EXPECT_TRUE(truth("c.id == 7 and c.name == 'opener' and c.index == 4 and c.z == 9 and c.offset.y == 2 and #c.label == 63"));
    EXPECT_TRUE(truth("r.id == 7 and r.name == 'opener' and r.index == 4"));
    run("r:reset()");
    EXPECT_TRUE(truth("r.id == nil and r.index == -1 and r.name == '' and r.offset.x == 0 and r.z == 0"));
    // The copy holds its own name, so resetting the source does not reach it.
    EXPECT_TRUE(truth("c.name == 'opener'"));
}

// The source's hidden fields get nonzero values, so a copy of the whole object would show up in b,
// whose own values must stay 0.
TEST(NamedEntryRecordCopy, LeavesTheHiddenFields) {
    NamedEntryRecord a, b;
    a.hidden_byte = 1;
    a.hidden_word = 2;
    a.hidden_tail = 3;
    a.x = 4.0f;
    b.copy_from(a);
    EXPECT_EQ(b.x, 4.0f);
    EXPECT_EQ(b.hidden_byte, 0);
    EXPECT_EQ(b.hidden_word, 0);
    EXPECT_EQ(b.hidden_tail, 0);
}

}  // namespace
