// The user's profile data: its progress flags, record defaults and copies, its saved form and its
// script class.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/ai/teams/user_profile.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

// Exercises the user's profile natively and through its Lua class. The native tests set and query
// flags by index, copy a record with assign, and pass a profile through save and load. A save
// writes into a ByteBuffer that needs init first and release afterwards, so its bytes are copied
// out before load reads them. The script test repeats the flag and load checks on Lua objects,
// taking one blob from C++ and another from the script's own save.
TEST(ProfileFlags, BitsModuloThirtyTwoAndAllNine) {
    auto p = std::make_unique<UserProfileData>();
    for (int n = 0; n < 32; ++n) EXPECT_FALSE(p->has_flag(n)) << n;
    EXPECT_FALSE(p->all_flags_set());
    // Flags 0 to 7 give 0xFF, one bit short of the 0x1FF that all_flags_set needs.
    for (int n = 0; n < 8; ++n) p->set_flag(n);
    EXPECT_FALSE(p->all_flags_set()) << "flag 8 is missing";
    p->set_flag(40);  // bit 8
    EXPECT_TRUE(p->all_flags_set());
    // Index 40 reduces to 40 - 32 = 8, so exactly bits 0 to 8 are set and no higher bit appears.
    EXPECT_EQ(p->flags(), 0x1FF);

    auto q = std::make_unique<UserProfileData>();
    q->set_flag(1);
    // 33 modulo 32 is 1, so the query reads the bit set above.
    EXPECT_TRUE(q->has_flag(33));
    EXPECT_FALSE(q->has_flag(17)) << "bit 17, not bit 1";
    q->set_flag(20);  // past the 16 held bits: nothing is set
    EXPECT_EQ(q->flags(), 0x2);
    EXPECT_FALSE(q->has_flag(20));
    q->set_flag(-1);  // 31
    // Still only bit 1: index -1 wraps to 31, which is past the 16 held bits just as 20 was.
    EXPECT_EQ(q->flags(), 0x2);
}

// Checks a new record's defaults, then assign: lists copy only their items in use, names are
// shared by counting references, and plain areas are copied whole.
TEST(ProfileRecordTest, DefaultsAndMemberwiseCopy) {
    auto r = std::make_unique<ProfileRecord>();
    EXPECT_EQ(r->quads[1][0], 51);
    EXPECT_EQ(r->quads[1][3], 88);
    EXPECT_EQ(r->word_257, 257);
    EXPECT_EQ(r->tail_byte, 1);
    EXPECT_EQ(r->recent_ids.capacity, 5);
    EXPECT_EQ(r->list_b.capacity, 2);
    EXPECT_EQ(r->preset.date.year, 2077);
    EXPECT_EQ(r->preset.id_1, RulesPreset::kNoId);
    const ProfileEntry& e = r->entries[2];
    EXPECT_EQ(e.int_b, -1);
    EXPECT_EQ(e.mode_byte, 255);
    EXPECT_EQ(e.option_byte, 255);
    EXPECT_EQ(e.option_tail[2], 2);
    EXPECT_EQ(e.byte_d, 20);
    const NameHandle* none = e.name_e;  // a packed member: read by value, never bound by reference
    EXPECT_EQ(none, nullptr);

    NameHandle* n = StringPool::instance().intern("opener");
    r->entries[0].name_c = n;  // the record owns this reference
    r->entries[0].mode_byte = 2;
    r->own_team_id = 44;
    r->recent_ids.count = 2;
    r->recent_ids.items[0] = 7;
    r->recent_ids.items[1] = 8;
    r->recent_ids.items[2] = 9;  // not in use: not copied
    r->large_items.count = 1;
    r->large_items.items[0].bytes[263] = 0x5A;
    // The OR of the first and last byte is 0 only if both are 0, so one check covers both ends.
    EXPECT_EQ(r->preset_area[0] | r->preset_area[ProfileRecord::kPresetAreaTailBytes - 1], 0);
    r->preset_area[ProfileRecord::kPresetAreaTailBytes - 1] = 0x3C;
    auto copy = std::make_unique<ProfileRecord>();
    copy->assign(*r);
    EXPECT_EQ(copy->own_team_id, 44);
    const NameHandle* shared = copy->entries[0].name_c;
    EXPECT_EQ(shared, n) << "names are copied by reference";
    // One reference belongs to the source record and one to the copy made by assign.
    EXPECT_EQ(n->count.load(), 2);
    EXPECT_EQ(copy->entries[0].mode_byte, 2);
    EXPECT_EQ(copy->recent_ids.count, 2);
    EXPECT_EQ(copy->recent_ids.items[1], 8);
    // The source has 9 in this slot, but its count is 2, so the copy keeps its own 0 here.
    EXPECT_EQ(copy->recent_ids.items[2], 0);
    EXPECT_EQ(copy->large_items.items[0].bytes[263], 0x5A);
    EXPECT_EQ(copy->preset_area[ProfileRecord::kPresetAreaTailBytes - 1], 0x3C) << "the preset area is copied whole";
    // Assigning a record to itself must keep its contents; clearing the target before reading the
    // source would lose the 8 checked next.
    copy->assign(*copy);
    EXPECT_EQ(copy->recent_ids.items[1], 8);
    r->recent_ids.count = 99;  // a count past the capacity copies the capacity
    copy->assign(*r);
    EXPECT_EQ(copy->recent_ids.count, 5);
    copy.reset();
    // The copy was assigned three times, once from itself, yet dropping it takes the count from 2
    // to 1. Each assign must therefore give back the name it replaces, or references would be left
    // over here.
    EXPECT_EQ(n->count.load(), 1);
}

// Sets fields in the record and in the profile itself, saves them, and loads the bytes into a
// fresh profile. Load also keeps the raw bytes, which must match the input exactly.
TEST(ProfileSavedForm, LoadReadsByNameAndKeepsTheBlob) {
    auto src = std::make_unique<UserProfileData>();
    src->record.own_team_id = 178;
    src->record.first_defaults[1] = 71;
    src->record.second_defaults[0] = -70;
    src->record.home_team_id = 12;
    src->record.home_team_set = 1;
    src->record.nation_not_b = 1;
    src->short_tables[3].values[20] = -321;
    src->set_flag(4);
    ByteBuffer out;
    out.init();
    ASSERT_TRUE(src->save(out));
    // The string takes its own copy because release gives up the buffer behind out.data. Passing
    // the size keeps any zero bytes inside the blob.
    const std::string bytes(reinterpret_cast<const char*>(out.data), out.size);
    out.release();

    auto back = std::make_unique<UserProfileData>();
    back->load({reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size())});
    EXPECT_EQ(back->record.own_team_id, 178);
    EXPECT_EQ(back->record.first_defaults[1], 71);
    EXPECT_EQ(back->record.second_defaults[0], -70);
    EXPECT_EQ(back->record.home_team_id, 12);
    EXPECT_EQ(back->record.home_team_set, 1);
    EXPECT_EQ(back->record.nation_not_b, 1);
    EXPECT_EQ(back->short_tables[3].values[20], -321);
    EXPECT_TRUE(back->has_flag(4));
    ASSERT_EQ(back->saved_blob().size, bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->saved_blob().data), bytes.size()), bytes);

    // A damaged blob changes nothing but the kept copy.
    auto other = std::make_unique<UserProfileData>();
    // A value set beforehand shows whether the failed load touched the record.
    other->record.own_team_id = 5;
    const std::string cut = bytes.substr(0, 10);
    other->load({reinterpret_cast<const uint8_t*>(cut.data()), static_cast<uint32_t>(cut.size())});
    EXPECT_EQ(other->record.own_team_id, 5);
    EXPECT_EQ(other->saved_blob().size, 10u);
}

class ProfileScript : public ScriptFixture {};

TEST_F(ProfileScript, ScriptsCreateLoadAndQueryProfiles) {
    run("p = UserProfileData()");
    EXPECT_FALSE(truth("p:all_flags()"));
    EXPECT_FALSE(truth("p:has_flag(ProfileFlag.Flag0)"));
    // A Lua for loop includes its upper bound, so this sets eight flags and leaves Flag8 for the
    // next step.
    run("for n = 0, 7 do p:set_flag(n) end");
    EXPECT_FALSE(truth("p:all_flags()"));
    run("p:set_flag(ProfileFlag.Flag8)");
    EXPECT_TRUE(truth("p:all_flags()"));
    EXPECT_TRUE(truth("p:has_flag(33)"));
    run("p.name = 'second user'");
    EXPECT_EQ(text("p.name"), "second user");

    auto src = std::make_unique<UserProfileData>();
    src->record.own_team_id = 300;
    src->set_flag(2);
    ByteBuffer out;
    out.init();
    ASSERT_TRUE(src->save(out));
    // Lua makes its own copy of the string, zero bytes included, so the buffer can be released
    // once this is pushed.
    lua_pushlstring(L, reinterpret_cast<const char*>(out.data), out.size);
    lua_setglobal(L, "blob");
    out.release();
    run("q = UserProfileData(); q:load(blob)");
    EXPECT_EQ(number("q.own_team_id"), 300);
    EXPECT_TRUE(truth("q:has_flag(2)"));
    EXPECT_FALSE(truth("q:has_flag(3)"));
    EXPECT_EQ(number("q.saved_size"), number("#blob"));
    // What the script's save returns is accepted directly by load, and the nine flags set on p
    // arrive in r.
    run("r = UserProfileData(); r:load(p:save())");
    EXPECT_TRUE(truth("r:all_flags()"));
    // Load refuses a profile where it expects the blob, and has_flag refuses a string as its
    // object. Both must raise a script error instead of reading the wrong type.
    EXPECT_NE(run_error("q:load(p)"), "");
    EXPECT_NE(run_error("UserProfileData.has_flag(blob, 1)"), "");
    // Dropping the globals before the collection lets the profiles be finalised inside the test,
    // while the Lua state is still open.
    run("p, q, r = nil, nil, nil");
    collect();
}

}  // namespace
