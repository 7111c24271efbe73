// The engine running the drop sweep's number pass (tools/drop_sweep.lua ... numbers) over every
// bound class: each constructor, static function and method is called with the arguments it asks
// for, each number among them replaced by NaN, the infinities, 2^63 and -2^64 in turn, and by the
// ends of the 64-bit and 32-bit ranges (-2^63, 2^31 - 1, 2^31, -2^31, -2^31 - 1), an instance that
// took one running its other calls after; number members and properties are set to the extremes
// and to 2 and -1, and interface nodes drawn. Every call must end in a script error or a defined
// result: in the build with the undefined-behaviour checker a conversion or sum that is undefined
// for such a number ends the run, and a room the memory budget refuses only after a call kept it
// ends it with the budget's error. A number member set to 2^32 + 77 that reads back 77 was cut to
// its field's low bits: only the members whose own rule keeps the low bits of any integer may.
// The classes go in ranges of names, one engine run each.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/app/engine_program.h"

namespace {

struct NameRange {
    const char* first;
    const char* last;
};

class NumberSweepRun : public EngineProgram, public ::testing::WithParamInterface<NameRange> {};

// The members that store the low bits of whatever integer they are given: the match rules' byte
// and 16-bit settings and a player's innings counters (low 32 bits, then held at the field's
// maximum), the sixteen-bit joint indices of a node index set, a data table record's code byte and
// the entity bytes.
bool keeps_low_bits(const std::string& member) {
    for (const char* prefix : {"MatchRules.", "PlayerInningsStats.", "NodeIndexSet."})
        if (member.rfind(prefix, 0) == 0) return true;
    for (const char* name : {"DataTableRecord.code", "EntityEvent.entity", "KeyedEntityRecord.entity_a",
                             "KeyedEntityRecord.entity_b", "PlayOptions.striker"})
        if (member == name) return true;
    return false;
}

TEST_P(NumberSweepRun, NumbersNoIntegerHoldsEndInErrorsOrDefinedResults) {
    const std::string script = std::string(kEngineDataDir) + "/../tools/drop_sweep.lua";
    ASSERT_TRUE(exists(script)) << script;
    const EngineRun r =
        run({"--frames", "1", "--profile", dir_ + "/profile", script, GetParam().first, GetParam().last, "numbers"});
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
    EXPECT_HAS(r.out, "clean shutdown");
    const size_t summary = r.out.find("number pass: ");
    ASSERT_NE(summary, std::string::npos) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    int classes = 0, calls = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + summary, "number pass: %d classes, %d calls", &classes, &calls), 2);
    // The range's functions were reached with the numbers.
    EXPECT_GT(calls, 100);
    EXPECT_HAS(r.out, "class ");
    constexpr const char* kWrapped = "  wrapped: ";
    for (size_t at = r.out.find(kWrapped); at != std::string::npos; at = r.out.find(kWrapped, at + 1)) {
        const size_t start = at + std::strlen(kWrapped);
        const std::string member = r.out.substr(start, r.out.find('\n', start) - start);
        EXPECT_TRUE(keeps_low_bits(member)) << member << " set to 2^32 + 77 reads back 77";
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, NumberSweepRun,
                         ::testing::Values(NameRange{"A", "De~"}, NameRange{"Df", "In~"}, NameRange{"Io", "Pa~"},
                                           NameRange{"Pb", "Re~"}, NameRange{"Rf", "Sk~"}, NameRange{"Sl", "Tq~"},
                                           NameRange{"Tr", "UiL~"}, NameRange{"UiM", "zz"}),
                         [](const ::testing::TestParamInfo<NameRange>& info) {
                             std::string name = std::string("From") + info.param.first + "To" + info.param.last;
                             for (char& c : name)
                                 if (c == '~') c = 'z';
                             return name;
                         });

}  // namespace
