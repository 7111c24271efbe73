// The weighted choice of data-blob entries over a blob the test writes.
#include "game/types/entry_chooser.h"

#include <gtest/gtest.h>

#include <string>

#include "game/types/choice_window.h"
#include "game/types/float_holders.h"
#include "platform/text/name_value_map.h"
#include "script/binding/hash.h"
#include "script/hosting/data_blob.h"
#include "script/hosting/weighted_list.h"
#include "tests/support/script_fixture.h"
#include "tests/support/test_blob_writer.h"

extern LuaBoundClass g_name_value_map_class;

namespace {

TestBlobEntry entry(const std::string& name, std::vector<TestBlobParam> params = {}) {
    TestBlobEntry e{name};
    e.params = std::move(params);
    return e;
}

// Group "swing": drive (plain), cut (marked), hook (marked, fails its range), pull (plain, fails
// its range), glance (marked); group "none" lists nothing.
std::vector<uint8_t> swing_blob() {
    TestBlobWriter w;
    const TestBlobParam marker = TestBlobParam::boolean("marker", true);
    const TestBlobParam out_of_range = TestBlobParam::name("min_level", "quantity_1");
    w.entries = {entry("drive"), entry("cut", {marker}), entry("hook", {marker, out_of_range}),
                 entry("pull", {out_of_range}), entry("glance", {marker})};
    w.groups = {TestBlobGroup{"swing", {0, 1, 2, 3, 4}}, TestBlobGroup{"none", {}}};
    return w.build();
}

class EntryChooserTest : public ScriptFixture {
protected:
    AlignedBlob bytes{swing_blob()};
    const DataBlob* blob = nullptr;
    NameValueMap history;
    SelectionProfile profile;
    SelectionContext query;

    void SetUp() override {
        ScriptFixture::SetUp();
        ASSERT_TRUE(data_blob_validate(bytes.data(), bytes.size));
        blob = static_cast<const DataBlob*>(bytes.data());
        history.init();
        profile.quantity[0] = 5.0f;  // above magnitude 0 + tolerance 1.2: min_level fails
        query.profile = &profile;
        query.tolerance = entry_choice::kTolerance;
    }
    void TearDown() override {
        history.destroy();
        ScriptFixture::TearDown();
    }
    std::string choose(int64_t now, float seconds, ChoiceWindow window) {
        const BlobEntry* e = choose_blob_entry(history, "swing", query, *blob, now, seconds, window);
        return e ? e->name() : "(none)";
    }
    const NameValueEntry* used(const char* name) const {
        return history.find(static_cast<int32_t>(hash_name32(name)));
    }
};

TEST_F(EntryChooserTest, UnmarkedOnlyWhileTheWindowLiesAhead) {
    const ChoiceWindow ahead{1000, 0, 1};
    for (int64_t now : {10, 500, 1000}) {
        EXPECT_EQ(choose(now, 0.0f, ahead), "drive") << now;  // pull fails its range
        ASSERT_NE(used("drive"), nullptr);
        EXPECT_EQ(used("drive")->value, static_cast<uint64_t>(now));
    }
    EXPECT_EQ(used("cut"), nullptr);
    EXPECT_EQ(used("pull"), nullptr);
    // Forcing the marked ones.
    EXPECT_EQ(choose(20, 0.0f, ChoiceWindow{1000, 1, 1}), "glance");
}

TEST_F(EntryChooserTest, DefaultsPreferMarkedThenFallBack) {
    const ChoiceWindow window = ChoiceWindow::make_default();
    // Marked: cut and glance (hook fails its range). The sort of equal weights swaps the middle
    // item to the end: glance first.
    EXPECT_EQ(choose(1000, 10.0f, window), "glance");
    EXPECT_EQ(used("glance")->value, 1000u);
    EXPECT_EQ(used("glance")->count, 1);
    ASSERT_NE(used("cut"), nullptr);  // listed names enter the history unused
    EXPECT_EQ(used("cut")->count, 0);
    // Glance was used within 10 seconds of 1001 ticks.
    EXPECT_EQ(choose(1001, 10.0f, window), "cut");
    // Both marked ones recently used: the unmarked fallback.
    EXPECT_EQ(choose(1002, 10.0f, window), "drive");
    EXPECT_EQ(used("drive")->value, 1002u);
    // Long after, the marked ones are candidates again.
    EXPECT_NE(choose(1002 + 20000, 10.0f, window), "drive");
}

TEST_F(EntryChooserTest, NoCandidateGivesNoneAndLeavesTheHistory) {
    history.add("drive", 5);
    const ChoiceWindow window{1000, 0, 1};
    EXPECT_EQ(choose_blob_entry(history, "none", query, *blob, 10, 0.0f, window), nullptr);
    EXPECT_EQ(history.count(), 1);
    EXPECT_EQ(used("drive")->value, 5u);
    profile.quantity[0] = 0.0f;  // pull passes now
    EXPECT_EQ(choose(10, 0.0f, window), "pull");
}

TEST_F(EntryChooserTest, ScriptChooseReturnsTheEntry) {
    LuaBinding::push_object(L, &g_data_blob_class.descriptor, blob);
    lua_setglobal(L, "blob");
    run("h = NameValueMap(); p = SelectionProfile(); p.quantity_1 = 5; f = FloatValue(); w = ChoiceWindow()");
    run("c = EntryChooser(); e = EntryChooser.choose(h, 'swing', nil, nil, Float2ValueA(0, 0), p, nil, blob, Int64Value(7), f, w)");
    EXPECT_TRUE(truth("e ~= nil"));
    EXPECT_EQ(number("c:instance_size()"), 1);
    lua_getglobal(L, "e");
    const auto* e = static_cast<const BlobEntry*>(LuaBinding::to_native(L, &g_blob_entry_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name(), "glance");
    EXPECT_FALSE(run_error("EntryChooser.choose(1, 'swing')").empty());
}

}  // namespace
