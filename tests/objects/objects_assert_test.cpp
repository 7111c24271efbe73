#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/core/fw_assert.h"

namespace {

struct Shown {
    std::string file;
    int32_t line;
    std::string expression, a, b;
};
std::vector<Shown>& shown() {
    static std::vector<Shown> list;
    return list;
}
void collect(const char* file, int32_t line, const char* expression, const char* a, const char* b) {
    shown().push_back({file, line, expression, a ? a : "<none>", b ? b : "<none>"});
}

// The program's report sees a failure once per site and details, a site that reports every call
// each time, a failure its caller showed never; the hook and the counter see them all.
class FwAssertReports : public testing::Test {
protected:
    void SetUp() override {
        shown().clear();
        g_fw_assert_report = collect;
    }
    void TearDown() override { g_fw_assert_report = nullptr; }
};

TEST_F(FwAssertReports, RepeatsOfASiteAreShownOnceUnlessTheSiteReportsEveryCall) {
    const int64_t counted = fw_assert_count();
    for (int i = 0; i < 3; ++i) fw_assert_failed("a.cpp", 10, 0, "x < y", "first", "Type");
    fw_assert_failed("a.cpp", 10, 0, "x < y", "second", "Type");  // the same check for another thing
    fw_assert_failed("a.cpp", 11, 0, "z");
    for (int i = 0; i < 2; ++i) fw_assert_failed_each_call("a.cpp", 12, "found", "name");
    fw_assert_failed_shown("a.cpp", 13, "document");
    EXPECT_EQ(fw_assert_count() - counted, 8);
    EXPECT_EQ(fw_assert_last_line(), 13);
    ASSERT_EQ(shown().size(), 5u);
    EXPECT_EQ(shown()[0].a, "first");
    EXPECT_EQ(shown()[0].b, "Type");
    EXPECT_EQ(shown()[1].a, "second");
    EXPECT_EQ(shown()[2].line, 11);
    EXPECT_EQ(shown()[2].a, "<none>");
    EXPECT_EQ(shown()[3].line, 12);
    EXPECT_EQ(shown()[4].line, 12);
}

TEST_F(FwAssertReports, DetailsAreShownEscaped) {
    fw_assert_failed("b.cpp", 1, 0, "name", "tab\there\xb3", "back\\slash\n");
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].a, "tab\\there\\xb3");
    EXPECT_EQ(shown()[0].b, "back\\\\slash\\n");
}

std::vector<std::string>& notices() {
    static std::vector<std::string> list;
    return list;
}

// Remembering ever new details stops at a bound; past it a site is remembered alone, so that a
// site whose details never repeat is still shown, once. The first failure kept back for that is
// said, once.
TEST_F(FwAssertReports, PastTheBoundASiteIsShownOnceMoreAndTheStopIsSaidOnce) {
    g_fw_assert_notice = [](const char* text) { notices().push_back(text); };
    for (int i = 0; i < 5000; ++i) fw_assert_failed("c.cpp", 7, 0, "unique", std::to_string(i).c_str());
    const size_t from_c = shown().size();
    // The bound counts every site and details remembered in the process so far.
    EXPECT_GE(from_c, 4000u);
    EXPECT_LE(from_c, 4097u);
    ASSERT_EQ(notices().size(), 1u);
    EXPECT_NE(notices()[0].find("4096 failed checks are remembered"), std::string::npos) << notices()[0];
    EXPECT_NE(notices()[0].find("c.cpp:7"), std::string::npos) << notices()[0];
    fw_assert_failed("d.cpp", 8, 0, "after the bound", "one");
    fw_assert_failed("d.cpp", 8, 0, "after the bound", "two");
    fw_assert_failed("c.cpp", 7, 0, "unique", "yet another");
    ASSERT_EQ(shown().size(), from_c + 1);
    EXPECT_EQ(shown().back().file, "d.cpp");
    EXPECT_EQ(notices().size(), 1u);
    g_fw_assert_notice = nullptr;
}

TEST(FwPrintableText, CutsLongTextsAndKeepsPrintableBytes) {
    EXPECT_EQ(fw_printable_text("plain 'quoted' text"), "plain 'quoted' text");
    EXPECT_EQ(fw_printable_text(std::string(250, 'a').c_str()), std::string(200, 'a') + "...");
    const char with_zero[] = {'a', '\0', 'b'};
    EXPECT_EQ(fw_printable_text(with_zero, sizeof with_zero), "a\\x00b");
    EXPECT_EQ(fw_printable_text(nullptr), "");
}

}  // namespace
