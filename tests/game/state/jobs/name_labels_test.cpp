/*
 * Exercises reference-counted name handles as they pass through arrays, on-screen labels and named
 * counters, first from C++ and then from Lua. Interning a name leaves the test holding one
 * reference, and a container that stores the handle takes its own. The counts are therefore
 * compared against values read just before a step, and cases that intern names release them at the
 * end. The script cases push stack objects into Lua or build cells there, then clear the globals
 * and collect.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/state/jobs/name_labels.h"
#include "tests/support/script_fixture.h"
#include "ui/viewmodels/text_overlay.h"

namespace {

// Handle a counts 1 from intern, 2 once source holds it, 3 after destination copies it, and 2
// again when destination is emptied.
TEST(NameHandleArray, AssignCountsReferences) {
    NameHandle* a = StringPool::instance().intern("label_test_a");
    NameHandle* b = StringPool::instance().intern("label_test_b");
    {
        NameHandleArray source, destination;
        source.append(a);
        source.append(b);
        destination.append(b);
        const int32_t ca = a->count.load(), cb = b->count.load();
        // Assigning an array to itself must leave the counts alone; an extra take or release here
        // would unbalance the destructors below.
        source.assign(source);
        EXPECT_EQ(a->count.load(), ca);
        EXPECT_EQ(b->count.load(), cb);
        destination.assign(source);
        ASSERT_EQ(destination.names.size(), 2u);
        EXPECT_EQ(destination.names[0], a);
        EXPECT_EQ(a->count.load(), ca + 1);
        EXPECT_EQ(b->count.load(), cb);  // one released, one taken
        NameHandleArray empty;
        destination.assign(empty);
        EXPECT_TRUE(destination.names.empty());
        EXPECT_EQ(a->count.load(), ca);
    }
    // Both arrays have been destroyed, so the reference from intern is the one left, and
    // name_release gives it back.
    EXPECT_EQ(a->count.load(), 1);
    name_release(a);
    name_release(b);
}

TEST(NameLabels, ShowOncePerNameList) {
    TextOverlay overlay;
    overlay.ensure_canvas();
    NameLabels labels;
    labels.overlay = &overlay;
    NameHandle* names[3] = {StringPool::instance().intern("Ann"), StringPool::instance().intern("Bo"),
                            StringPool::instance().intern("Cy")};
    labels.names.append(names[0]);
    labels.names.append(names[1]);
    labels.show(20.0f);
    // A second show with the same names must not add labels: two names stay two labels. After Cy
    // is appended the count becomes 3, not 5, and the first label stays at y 880, 40 above the
    // second.
    labels.show(20.0f);
    ASSERT_EQ(labels.labels.size(), 2u);
    EXPECT_EQ(labels.labels[1]->text, "Bo");
    EXPECT_EQ(labels.labels[1]->x, 1500.0f);
    EXPECT_EQ(labels.labels[1]->y, 920.0f);
    EXPECT_EQ(labels.labels[0]->font_size, 20.0f);
    EXPECT_EQ(labels.labels[0]->colour, 0x40FFFFFFu);
    labels.names.append(names[2]);
    labels.show(20.0f);
    labels.show(20.0f);
    ASSERT_EQ(labels.labels.size(), 3u);
    EXPECT_EQ(labels.labels[0]->y, 880.0f);
    EXPECT_EQ(labels.labels[2]->text, "Cy");
    for (NameHandle* n : names) name_release(n);
}

// Offers the keys at indices 0, 2 and 4, so a filter that keeps order yields three names with key
// 4 at position 2. It also checks that the source pointer given to the constructor comes back
// unchanged.
struct OffersEvenKeys : NamedCounterOptions {
    bool offers(const void* source, const char* key) const override {
        EXPECT_EQ(source, this);
        for (int i = 0; i < 5; ++i)
            if (std::strcmp(key, kNamedCounterOptionKeys[i]) == 0) return i % 2 == 0;
        return false;
    }
};

TEST(NamedCounters, CopiesNamesAndKeepsOfferedOptionsInOrder) {
    const size_t lengths[5] = {15, 23, 19, 17, 24};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(std::strlen(kNamedCounterOptionKeys[i]), lengths[i]);
    NameHandle* a = StringPool::instance().intern("counter_name_a");
    NameHandleArray source;
    source.append(a);
    const int32_t before = a->count.load();
    OffersEvenKeys lookup;
    NamedCounters counters(source, &lookup, lookup);
    EXPECT_EQ(a->count.load(), before + 1);
    ASSERT_EQ(counters.option_names.names.size(), 3u);
    EXPECT_STREQ(counters.option_names.names[0]->c_str(), kNamedCounterOptionKeys[0]);
    EXPECT_STREQ(counters.option_names.names[2]->c_str(), kNamedCounterOptionKeys[4]);
    EXPECT_EQ(counters.target, nullptr);
    EXPECT_EQ(counters.counters[3], 0);
    int object = 0;
    counters.set_second(&object);
    // Null does not clear the second object; the earlier pointer stays.
    counters.set_second(nullptr);
    EXPECT_EQ(counters.second, &object);
    name_release(a);
}

using NameCellScript = ScriptFixture;

TEST_F(NameCellScript, NamedCountersTargetKeepsOnNil) {
    NameHandleArray none;
    OffersEvenKeys lookup;
    NamedCounters counters(none, &lookup, lookup);
    LuaBinding::push_object(L, &g_named_counters_class.descriptor, &counters);
    lua_setglobal(L, "counters");
    run("target = NameCell() counters:set_target(target) counters:set_target(nil) counters:refresh(1, nil)");
    EXPECT_NE(counters.target, nullptr);
    // A target is an object of a bound class: a foreign userdata or a number is refused and the
    // old target stays.
    const void* kept = counters.target;
    EXPECT_NE(run_error("counters:set_target(io.stdout)").find("bound object expected, got userdata"), std::string::npos);
    EXPECT_NE(run_error("counters:set_target(7)").find("bound object expected, got number"), std::string::npos);
    EXPECT_EQ(counters.target, kept);
    // The globals are dropped and collected while counters, a stack object that Lua refers to, is
    // still in scope.
    run("counters = nil target = nil");
    collect();
}

TEST_F(NameCellScript, DefaultEmptyAndNamesCopy) {
    run("cell = NameCell()");
    EXPECT_EQ(text("cell.name"), "");
    run("cell.name = 'striker' other = NameCell() other.name = cell.name");
    EXPECT_EQ(text("other.name"), "striker");
    run("cell = nil other = nil");
    collect();
}

}  // namespace
