/*
 * Runs Lua snippets against the bound modules and classes, then checks the returned values, the
 * error texts or the native objects behind them. The helpers number, text, truth, run and
 * run_error come from ScriptFixture, and a Lua global set by one call is read by later calls in
 * the same test. Tests that expose a local native object, through a Lua global or a C++ global
 * pointer, withdraw it before the object goes out of scope. The last test is plain C++ and needs
 * no Lua state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/text/journal_script.h"
#include "platform/text/name_value_map.h"
#include "platform/text/sound_script.h"
#include "platform/text/tween.h"
#include "platform/text/word_filter.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_word_filter_class;

extern LuaBoundClass g_ui_tween_class;
extern UiEffectParams g_ui_effect_params;

namespace {

class ModulesScriptTest : public ScriptFixture {};

TEST_F(ModulesScriptTest, CalendarModuleAndEnumerations) {
    // 1900 divides by 100 but not by 400, so it is no leap year; 2000 divides by 400 and is one.
    EXPECT_EQ(number("Calendar.days_in_month(1900, 2)"), 28);
    EXPECT_EQ(number("Calendar.days_in_month(2024, 2)"), 29);
    EXPECT_TRUE(truth("Calendar.is_leap_year(2000)"));
    // Counted from Monday 1 January, week 9 of 2024 runs from 26 February to 3 March; the expected
    // answer is the later month.
    EXPECT_EQ(number("Calendar.month_of_week(9, 2024)"), 3);
    EXPECT_EQ(text("Calendar.weekday_name(1)"), "Monday");
    EXPECT_EQ(text("Calendar.month_name(12)"), "December");
    // A number outside the week gives nil, while an argument of the wrong type, as in the last
    // check, raises an error.
    EXPECT_TRUE(truth("Calendar.weekday_name(8) == nil"));
    EXPECT_TRUE(truth("Weekday.Sunday ~= Weekday.Monday"));
    EXPECT_TRUE(truth("CalendarConstants.monday_first"));
    EXPECT_EQ(number("CalendarConstants.days_per_week"), 7);
    EXPECT_NE(run_error("Calendar.days_in_month('x', 2)").find("number"), std::string::npos);
}

TEST_F(ModulesScriptTest, JournalModule) {
    EXPECT_FALSE(truth("Journal.has_batch('x')"));
    run("Journal.record('c', 'n', 5)");  // no journal yet: nothing happens
    EXPECT_EQ(number("Journal.upload_capacity()"), 2097152);
    EXPECT_FALSE(truth("Journal.is_enabled()"));
    EXPECT_EQ(text("type(Journal.new_record())"), "table");

    EventJournal journal;
    // Copies each text into a std::string, so it can be checked after the call that passed it has
    // ended.
    struct Sender : JournalSender {
        std::vector<std::string> texts;
        void send(const NameArg& t) override { texts.emplace_back(t.c_str()); }
    } sender;
    journal.attach_sender(&sender, nullptr);
    // The script functions reach the journal through this global. It is set back to null before
    // the first ASSERT, because an early return there would otherwise leave it pointing at a dead
    // local.
    g_event_journal = &journal;
    run("Journal.record('cat', 'num', 2.5) Journal.record('cat', 'txt', 'hello') Journal.record('cat', 'tab', {})");
    // A string that reads as a number is recorded as a number: '7' becomes the second pending
    // value, 7.0, after 2.5 at index 0.
    run("Journal.record('cat', 'numtext', '7')");
    g_event_journal = nullptr;
    // Four records give four texts, numbers included, but only the numbers also stay pending.
    ASSERT_EQ(sender.texts.size(), 4u);
    EXPECT_EQ(journal.pending_count(), 2);  // the two numbers (no run yet)
    EXPECT_EQ(journal.pending(1).value, 7.0f);
    EXPECT_NE(sender.texts[1].find("hello"), std::string::npos);
    // The argument check does not depend on a journal, since the global is null again here.
    EXPECT_NE(run_error("Journal.record(nil, 'n', 1)").find("string"), std::string::npos);
    run("local t = JournalToken()");
}

TEST_F(ModulesScriptTest, WordFilterAndEffectParams) {
    run("f = WordFilter()");
    // Scripts get a filter whose sets are already built.
    lua_getglobal(L, "f");
    // Index -1 is the value just pushed. The global f still refers to the object, so the pointer
    // stays good while the counts are read.
    auto* filter = static_cast<WordFilter*>(
        g_word_filter_class.descriptor.to_native(L, &g_word_filter_class.descriptor, -1, nullptr));
    ASSERT_NE(filter, nullptr);
    // The counts are exact, so a change to the entries of either set has to be matched here.
    EXPECT_EQ(filter->large.count, 234);
    EXPECT_EQ(filter->large.capacity, 1024);
    EXPECT_EQ(filter->small.count, 5);
    EXPECT_EQ(filter->small.capacity, 256);
    lua_pop(L, 1);
    run("p = UiEffectParams() p.alpha = 0.5 UiEffect.set_params(p)");
    // The script's alpha arrives in slot 7, while slot 2, which the script did not touch, reads 1.
    EXPECT_EQ(g_ui_effect_params.values[7], 0.5f);
    EXPECT_EQ(g_ui_effect_params.values[2], 1.0f);
    EXPECT_EQ(number("UiEffectParams().scale_y"), 1);
}

TEST_F(ModulesScriptTest, TweenClass) {
    // Going from 1 to 3 gives the change of 2 checked below.
    UiTween tween(1, 3, 0, 2, 8);
    g_ui_tween_class.descriptor.push(L, &g_ui_tween_class.descriptor, &tween);
    lua_setglobal(L, "tw");
    EXPECT_EQ(number("tw.duration"), 2);
    EXPECT_EQ(number("tw.change"), 2);
    EXPECT_TRUE(truth("tw.ease == UiEasing.back_out"));
    EXPECT_FALSE(truth("tw.started"));
    // An update is what marks the tween as started; 1.0 of its duration of 2 has then elapsed.
    run("tw:OnUpdate(1.0)");
    EXPECT_TRUE(truth("tw.started"));
    EXPECT_EQ(number("tw.elapsed"), 1);
    run("tw:set_state(UiTweenState.Always)");
    // A plain number is refused where an enumeration value is expected, and the error names the
    // enumeration.
    EXPECT_NE(run_error("tw:set_state(3)").find("UiTweenState"), std::string::npos);
    // Drops the script's reference and collects while the native tween still exists.
    lua_pushnil(L);
    lua_setglobal(L, "tw");
    collect();
}

TEST_F(ModulesScriptTest, InterfaceValues) {
    EXPECT_EQ(number("Colour32().a"), 255);
    EXPECT_EQ(number("Colour32(10, 20, 30).a"), 255);
    EXPECT_EQ(number("Colour32(10, 20, 30, 40).a"), 40);
    // The constructor keeps the low byte of each channel: 300 - 256 = 44.
    EXPECT_EQ(number("Colour32(300, 0, 0).r"), 44);
    // Floats are scaled by 255 and truncated: 0.5 gives 127.5, stored as 127. Values above 1 wrap
    // as well: 1.5 gives 382, whose low byte is 126.
    EXPECT_EQ(number("Colour32(Float4ValueA(1, 0.5, 0, 1)).g"), 127);
    EXPECT_EQ(number("Colour32(Float4ValueA(1.5, 0, 0, 0)).r"), static_cast<int>(1.5f * 255.0f) & 0xFF);
    EXPECT_EQ(number("Colour32(255, 0, 0, 0):to_float().x"), 1);
    run("c = Colour32(1, 2, 3, 4) c:set(Colour32(9, 8, 7, 6))");
    // Unlike the constructor, assigning a field checks the range, and the refused 300 leaves the 7
    // in place.
    EXPECT_NE(run_error("c.b = 300").find("b: integer from 0 to 255 expected, got 300"), std::string::npos);
    EXPECT_EQ(number("c.r"), 9);
    EXPECT_EQ(number("c.b"), 7);
    run("c:set_float(Float4ValueA(0, 0, 0, 1))");
    EXPECT_EQ(number("c.a"), 255);
    // unpack returns exactly four values, so the fifth variable stays nil.
    run("v = Vec4() a, b, cc, d, e = v:unpack()");
    EXPECT_TRUE(truth("e == nil and d ~= nil"));
    run("v:set(1, 2, 3, 4) a, b, cc, d = v:unpack()");
    EXPECT_EQ(number("d"), 4);
    EXPECT_EQ(number("Vec2(1.5, 2).y"), 2);
    EXPECT_EQ(number("Vec2.zero().x"), 0);
    EXPECT_EQ(text("Vec2.text(Vec2(1, 2))"), "(1, 2)");
    EXPECT_NE(run_error("Colour32('red')").find("Float4ValueA"), std::string::npos);
}

TEST_F(ModulesScriptTest, DataRecords) {
    // Adding under an existing name updates its entry. Slot 1 counts the additions, 3 for bowler
    // and 1 for keeper, and slot 2 holds the latest value, 3, not the sum 6.
    run("m = NameValueMap() for i = 1, 3 do m:add('bowler', Int64Value(i)) end m:add('keeper', Int64Value(9))");
    EXPECT_EQ(number("m.entries.bowler[1]"), 3);
    EXPECT_EQ(text("m.entries.bowler[2]:to_string()"), "3");
    EXPECT_EQ(number("m.entries.keeper[1]"), 1);
    // Every class of these records has the shared size method, under the one key.
    EXPECT_EQ(number("m:instance_size()"), static_cast<double>(sizeof(NameValueMap)));
    EXPECT_EQ(number("NamedValueRecord(1, Int64Value(2), 'x'):instance_size()"), static_cast<double>(sizeof(NamedValueRecord)));
    EXPECT_EQ(number("Value8Box():instance_size()"), 8);
    EXPECT_TRUE(truth("NameSet(1).instance_size == nil"));  // only classes that ask for it
    run("r = NamedValueRecord(260, Int64Value(5), 'slip')");
    // 260 is 256 + 4, so the low byte is 4.
    EXPECT_EQ(number("r.kind"), 4);  // scripts see the low byte
    EXPECT_EQ(text("r.name"), "slip");
    EXPECT_EQ(text("Value8Box().value:to_string()"), "-4611686018427387904");  // 0xc000000000000000
    // The names count from zero, so DataEnum6 ends at Value5.
    EXPECT_TRUE(truth("DataEnum32.Value31 ~= nil and DataEnum6.Value5 ~= nil and DataEnum6.Value6 == nil"));
    run("b = ByteRecord() b.size = 255");
    // 258 is rejected rather than wrapped to 2, and the earlier 255 survives.
    EXPECT_NE(run_error("b.size = 258").find("size: integer from 0 to 255 expected, got 258"), std::string::npos);
    EXPECT_EQ(number("b.size"), 255);
    EXPECT_EQ(number("b:instance_size()"), 1);
    EXPECT_TRUE(truth("SoundModuleEnum.Ambience ~= nil"));
    run("m = nil r = nil");
    collect();
}

// Lets a script call the native argument reader and see its result as one string, with ";" after
// each item. The reader runs before the std::string is built, so a Lua error raised inside it
// skips no destructor.
int read_arguments(lua_State* L) {
    const char* texts[8];
    const int32_t n = sound_argument_list_from_script(L, 1, texts, 8);
    std::string joined;
    for (int32_t i = 0; i < n; ++i) joined += std::string(texts[i]) + ";";
    lua_pushstring(L, joined.c_str());
    return 1;
}

TEST_F(ModulesScriptTest, DialogueArgumentLists) {
    lua_register(L, "read_arguments", read_arguments);
    EXPECT_EQ(text("read_arguments({'a', 'bb', 'c'})"), "a;bb;c;");
    EXPECT_EQ(text("read_arguments({})"), "");
    EXPECT_NE(run_error("read_arguments({'a', 5})").find("strings"), std::string::npos);
    // A userdata that says it has a length is not read as a table.
    EXPECT_NE(run_error("local p = newproxy(true) getmetatable(p).__len = function() return 2 end read_arguments(p)")
                  .find("a table of dialogue argument strings expected"),
              std::string::npos);
}

// Hands out a different address for each successful request, so a test can tell two objects apart.
// The vector is sized once and never grows, which keeps the addresses valid for up to eight
// requests.
struct CountingFactory : NamedObjectFactory {
    std::vector<std::string> asked;
    std::vector<int> objects = std::vector<int>(8);
    void* create(const char* name) override {
        asked.emplace_back(name);
        if (std::string(name) == "none") return nullptr;
        return &objects[asked.size() - 1];
    }
};

// Both spellings fold to "batter", so the second object replaces the first. A null from the
// factory is not filed, which leaves one entry in the map.
TEST(NamedObjects, RegistryFilesObjectsUnderLowerCasedNames) {
    CountingFactory factory;
    NamedObjectRegistry registry;
    registry.init(&factory);
    void* first = registry.create("Batter");
    void* second = registry.create("BATTER");
    EXPECT_NE(first, second);  // the registry never looks an entry up before creating
    EXPECT_EQ(factory.asked, (std::vector<std::string>{"Batter", "BATTER"}));  // case kept for the factory
    EXPECT_EQ(registry.find("batter"), second);
    EXPECT_EQ(registry.create("none"), nullptr);
    EXPECT_EQ(registry.find("none"), nullptr);
    EXPECT_EQ(registry.map.count, 1);
    registry.destroy();
}

}  // namespace
