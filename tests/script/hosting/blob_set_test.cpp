// Blob sets: binding, lookups with defaults, lists made from groups, and clearing the records.
#include <gtest/gtest.h>

#include "script/hosting/blob_set.h"
#include "tests/support/memory_blob_files.h"
#include "tests/support/script_fixture.h"
#include "tests/support/test_blob_writer.h"

namespace {

// With groups, the default group holds index 1, so a lookup that falls back to it yields "beta".
// Without groups, the entries are cleared and the default group's only index is -1, because no
// entry is left for it to point at.
std::vector<uint8_t> set_blob(bool with_groups) {
    TestBlobWriter w;
    w.entries = {TestBlobEntry{"alpha"}, TestBlobEntry{"beta"}};
    if (with_groups) w.groups = {TestBlobGroup{"pair", {0, 1}}};
    w.default_group = TestBlobGroup{"", {1}};
    if (!with_groups) {
        w.entries.clear();
        w.default_entry = TestBlobEntry{""};  // no names at all: an empty directory
        w.default_group = TestBlobGroup{"", {-1}};
    }
    return w.build();
}

TEST(BlobSet, TheLiveMarkerAndTheRecordArraysFollowTheLifetime) {
    // The set is placed in a local buffer, so the explicit destructor call further down is the
    // only one that runs.
    alignas(BlobSet) unsigned char storage[sizeof(BlobSet)];
    auto* set = new (storage) BlobSet();
    EXPECT_EQ(set->live_marker, 0x2863A82);
    auto* a = static_cast<RecordA*>(set->records_a.insert_at(0));
    // The fill must come before the counts, which it would otherwise overwrite.
    std::memset(static_cast<void*>(a), 0x11, sizeof(RecordA));
    a->entry_count = 2;
    a->sub.list_count = 1;
    auto* b = static_cast<RecordB*>(set->records_b.insert_at(0));
    std::memset(static_cast<void*>(b), 0x22, sizeof(RecordB));
    b->sub.list_count = 300;  // a damaged count is clamped
    clear_array_11488(&set->records_a);
    EXPECT_EQ(set->records_a.count, 0);
    EXPECT_EQ(set->records_a.data, nullptr);
    EXPECT_EQ(set->records_b.count, 1);  // clearing one array leaves the other
    set->~BlobSet();
    EXPECT_EQ(set->live_marker, 0);
    EXPECT_EQ(set->records_b.count, 0);
}

class BlobSetScript : public ScriptFixture {
protected:
    MemoryBlobFiles files;
    BlobLibrary* library = nullptr;
    void SetUp() override {
        ScriptFixture::SetUp();
        files.files["set"] = set_blob(true);
        files.files["bare"] = set_blob(false);
        library = new BlobLibrary(&files);
        LuaBinding::push_object(L, &g_blob_library_class.descriptor, library);
        lua_setglobal(L, "library");
    }
    // The base teardown runs before the delete because the script global "library" refers to this
    // object, which the fixture owns.
    void TearDown() override {
        ScriptFixture::TearDown();
        delete library;
    }
};

TEST_F(BlobSetScript, LookupsUseTheFirstBlobAndUnknownNamesGiveDefaults) {
    run("s = BlobSet()");
    EXPECT_TRUE(truth("s:find_group('pair') == nil and s:make_list('pair') == nil and s:find_entry('alpha') == nil"));
    // Calling the iterator by hand with (s, 0) is the first step of a generic for, so nil means
    // the loop would end at once.
    EXPECT_TRUE(truth("s:groups()(s, 0) == nil"));
    run("b = library:load('set').blob; s:bind({}, b, b, b)");
    EXPECT_EQ(text("s:find_group('pair').name"), "pair");
    EXPECT_EQ(text("table.concat(s:make_list('pair').names, ',')"), "alpha,beta");
    EXPECT_EQ(text("table.concat(s:make_list('unknown').names, ',')"), "beta");  // the default group
    // The list keeps the name that was asked for, even though its members come from the default
    // group.
    EXPECT_EQ(text("s:make_list('unknown').name"), "unknown");
    EXPECT_EQ(text("s:find_entry('beta').name"), "beta");
    EXPECT_EQ(text("s:find_entry('gamma').name"), "default_entry");
    run("n = 0; for i, g in s:groups() do n = i end");
    EXPECT_GT(number("n"), 0);
    // Only the first blob changes here. The other two still have groups, so the nil below shows
    // that iteration reads the first.
    run("s:bind({}, library:load('bare').blob, b, b)");
    EXPECT_TRUE(truth("s:groups()(s, 0) == nil"));  // a blob without group names
    EXPECT_FALSE(run_error("s:bind({}, 1, b, b)").empty());
    // Neither binding nor lookups add records.
    EXPECT_EQ(number("s:records_a() + s:records_b()"), 0);
}

}  // namespace
