// What scripts see of a scope's entry list: its methods, positions and their errors, the order of
// insert's arguments, the full list and the iteration's end. Each case runs on a fresh list of the
// three entries a, b and c.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "script/binding/modules/scope_stack.h"
#include "tests/support/script_fixture.h"

namespace {

// One row of the table: a chunk, and either the string it returns or the exact error it raises.
struct ListCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of characters
    // gtest accepts there.
    const char* label;
    const char* code;      // a chunk; on success it returns a string
    // Errors include the chunk name and line, "test:1:", so the statement that fails has to stay
    // on the first line of its chunk.
    const char* expected;  // the returned string, or the error message
    // Chooses which way the chunk is run; with true, expected is compared with the message and not
    // with a result.
    bool fails;
};

// gtest builds a new fixture for each row, so a row may clear, fill or reorder the list without
// affecting another.
class EntryPtrArrayScriptTest : public ScriptFixture, public testing::WithParamInterface<ListCase> {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        stack_ = std::make_unique<ScopeStack>();
        // The script gets the stack through a raw pointer while stack_ keeps ownership, so the
        // stack has to live as long as scripts can reach st.
        scope_stack_push(L, stack_.get());
        lua_setglobal(L, "st");
        // names() joins the entry names in list order, so one string shows both content and order:
        // "abc" at the start. fill() tops the list up to 64 with ea; from three entries it runs i
        // = 4 to 64, which is 61 pushes. Both are globals, as are list, ea, eb and ec, because the
        // rows run as separate chunks and could not see locals of this one.
        run(R"(
            sc = st:push_scope(0, "s")
            list = sc.entries
            ea = st:create_entry("a", "t", nil)
            eb = st:create_entry("b", "t", nil)
            ec = st:create_entry("c", "t", nil)
            list:push(ea) list:push(eb) list:push(ec)
            function names()
                local s = ""
                for i = 1, list:length() do s = s .. tostring(list:get(i).name) end
                return s
            end
            function fill()
                for i = list:length() + 1, 64 do list:push(ea) end
            end
        )");
    }
    // Destroyed with the fixture, which gtest does after TearDown, so the stack is still there
    // during the base class's teardown.
    std::unique_ptr<ScopeStack> stack_;
};

TEST_P(EntryPtrArrayScriptTest, AnswersAsPinned) {
    const ListCase& c = GetParam();
    // Comparing the whole message, not a part of it, also pins the argument number, the method
    // name and the range.
    if (c.fails) {
        // The message line; the traceback after it is the script machine's.
        const std::string error = run_error(c.code);
        // Without a traceback find gives npos, and substr then keeps the entire text.
        EXPECT_EQ(error.substr(0, error.find("\nstack traceback")), c.expected);
    } else {
        // The 1 asks for one result to be left on the Lua stack, which the pop below takes off
        // again.
        run(c.code, 1);
        // lua_tostring gives null for nil, booleans, tables and objects, and constructing a
        // std::string from null is undefined, hence the substitute text. A number would be
        // converted, so a row that returns one still compares by its digits.
        const char* got = lua_tostring(L, -1);
        EXPECT_EQ(std::string(got ? got : "(not a string)"), c.expected);
        // Popped last, because got points into the Lua string and is valid for sure just while
        // that value is on the stack.
        lua_pop(L, 1);
    }
}

// Rows that break two rules at once fix the order of the checks. insert looks at the position,
// then the entry, then the room: with 64 entries, position 66 fails against 1..65 even though the
// list is full, and 'x' at position 1 fails by type before the full list is noticed. push checks
// the entry before the room. get and set accept 1..count, insert accepts 1..count + 1, and an
// empty list reports 1..0. A fractional position is cut, so 2.5 reads entry 2, while 2^40 is
// refused.
constexpr ListCase kListCases[] = {
    // Which methods the list has: the count and the table are methods, push appends, and there
    // is no `at`, no `#`, no `ipairs` and no count or items property.
    {"Methods", R"(
        local s = ""
        for _, k in ipairs({"length", "get", "to_table", "iterate", "push", "set", "insert", "clear"}) do
            s = s .. k .. "=" .. type(list[k]) .. " "
        end
        return s)",
     "length=function get=function to_table=function iterate=function push=function set=function "
     "insert=function clear=function ",
     false},
    {"NoAt", "return tostring(list.at)", "nil", false},
    {"NoAppend", "return tostring(list.append)", "nil", false},
    {"NoCountProperty", "return tostring(list.count) .. tostring(list.items)", "nilnil", false},
    {"NoLength", "local n = #list", "test:1: attempt to get length of global 'list' (a userdata value)", true},
    {"NoIpairs", "for i, x in ipairs(list) do end return 'walked'",
     "test:1: bad argument #1 to 'ipairs' (table expected, got userdata)", true},

    {"GetEach", "return names() .. list:length()", "abc3", false},
    {"GetZero", "local x = list:get(0)", "test:1: position 0 outside 1..3", true},
    {"GetPastEnd", "local x = list:get(4)", "test:1: position 4 outside 1..3", true},
    {"GetNotANumber", "local x = list:get('x')",
     "test:1: bad argument #1 to 'get' (number expected, got string)", true},
    {"GetWide", "local x = list:get(2^40)", "test:1: bad argument #1 to 'get' (32-bit integer expected)", true},
    {"GetFraction", "return list:get(2.5).name", "b", false},
    {"GetOnAnotherClass", "local x = list.get(st, 1)",
     "test:1: bad argument #1 to 'get' (EntryPtrArray expected, got ScopeStack)", true},
    {"GetOnEmpty", "list:clear() local x = list:get(1)", "test:1: position 1 outside 1..0", true},

    {"Set", "list:set(2, ec) return names()", "acc", false},
    {"SetAnswersNothing", "return tostring(select('#', list:set(1, eb)))", "0", false},
    {"SetPastEnd", "list:set(4, ec)", "test:1: position 4 outside 1..3", true},
    {"SetNotAnEntry", "list:set(1, 'x')", "test:1: bad argument #2 to 'set' (ScopeEntry expected, got string)", true},
    {"SetPositionReadFirst", "list:set(9, 'x')", "test:1: position 9 outside 1..3", true},

    // insert(position, entry): the position comes first.
    {"InsertFront", "list:insert(1, ec) return names()", "cabc", false},
    {"InsertMiddle", "list:insert(3, ec) return names()", "abcc", false},
    {"InsertAtEnd", "list:insert(4, ea) return names()", "abca", false},
    {"InsertAnswersNothing", "return tostring(select('#', list:insert(1, ea)))", "0", false},
    {"InsertZero", "list:insert(0, ea)", "test:1: position 0 outside 1..4", true},
    {"InsertPastEnd", "list:insert(5, ea)", "test:1: position 5 outside 1..4", true},
    {"InsertNotAnEntry", "list:insert(1, 'x')",
     "test:1: bad argument #2 to 'insert' (ScopeEntry expected, got string)", true},
    {"InsertPositionReadFirst", "list:insert(9, 'x')", "test:1: position 9 outside 1..4", true},
    {"InsertElementFirstIsRefused", "list:insert(ea, 1)",
     "test:1: bad argument #1 to 'insert' (number expected, got userdata)", true},
    {"InsertFull", "fill() list:insert(1, ea)", "test:1: the list already holds 64 entries", true},
    {"InsertFullPositionFirst", "fill() list:insert(66, ea)", "test:1: position 66 outside 1..65", true},
    {"InsertFullElementBeforeRoom", "fill() list:insert(1, 'x')",
     "test:1: bad argument #2 to 'insert' (ScopeEntry expected, got string)", true},

    {"Push", "return tostring(list:push(ea)) .. names()", "trueabca", false},
    {"PushToSixtyFour", "fill() return tostring(list:length())", "64", false},
    {"PushFull", "fill() list:push(ea)", "test:1: the list already holds 64 entries", true},
    {"PushFullElementFirst", "fill() list:push('x')",
     "test:1: bad argument #1 to 'push' (ScopeEntry expected, got string)", true},
    {"PushNotAnEntry", "list:push(7)", "test:1: bad argument #1 to 'push' (ScopeEntry expected, got number)", true},

    {"Iterate", R"(
        local s = ""
        for i, x in list:iterate() do s = s .. i .. x.name end
        return s)",
     "1a2b3c", false},
    {"StepFromStart", "local f, o, k = list:iterate() local i, x = f(o, k) return i .. x.name", "1a", false},
    {"StepPastEndGivesNil", "local f, o = list:iterate() return select('#', f(o, 3)) .. tostring(f(o, 3))",
     "1nil", false},
    {"StepBelowStartGivesNil", "local f, o = list:iterate() return tostring(f(o, -1))", "nil", false},
    {"StepWithoutKey", "local f, o = list:iterate() f(o)",
     "test:1: bad argument #2 to 'f' (number expected, got no value)", true},
    {"IterateEmpty", "list:clear() local n = 0 for _ in list:iterate() do n = n + 1 end return tostring(n)", "0",
     false},

    {"ToTable", R"(
        local t = list:to_table()
        return #t .. t[1].name .. t[3].name .. tostring(t[4]))",
     "3acnil", false},
    {"ToTableIsACopy", "local t = list:to_table() list:clear() return tostring(#t)", "3", false},
    {"Clear", "list:clear() return tostring(list:length()) .. tostring(select('#', list:clear()))", "00", false},
    {"ClearThenPush", "list:clear() list:push(ec) return names()", "c", false},
    // The list is the scope's own: every view of it sees a change.
    {"SharedWithTheScope", "list:insert(1, ec) return tostring(st:scope_at(1).entries:get(1).name)", "c", false},
};

// Uses the label instead of an index, so a failing row is named in the output and can be picked
// with a test filter.
INSTANTIATE_TEST_SUITE_P(Cases, EntryPtrArrayScriptTest, testing::ValuesIn(kListCases),
                         [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.label); });

}  // namespace
