// The boot report reads at a glance: one line of registry totals; the counts per module group only
// when asked for with --registry-groups.
#include <sstream>

#include "tests/app/engine_program.h"

namespace {

// Lines of the output that start with the prefix.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

TEST_F(EngineProgram, BootReportGivesRegistryTotalsAndGroupsOnlyOnRequest) {
    write_file(dir_ + "/quiet.lua", "");
    const EngineRun plain = run({"--frames", "0", "--profile", dir_ + "/profile", dir_ + "/quiet.lua"});
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    ASSERT_EQ(lines_starting(plain.out, "engine: start-up registries: ").size(), 1u) << plain.out;
    // Group lines name a folder and end with its count of static nodes; the totals line does not.
    EXPECT_LACKS(plain.out, "engine:   script/binding ");
    EXPECT_LACKS(plain.out, " static nodes\n");

    const EngineRun grouped =
        run({"--frames", "0", "--profile", dir_ + "/profile", "--registry-groups", dir_ + "/quiet.lua"});
    ASSERT_EQ(grouped.status, 0) << grouped.out << grouped.err;
    EXPECT_EQ(lines_starting(grouped.out, "engine: start-up registries: ").size(), 1u);
    const std::vector<std::string> groups = lines_starting(grouped.out, "engine:   script/binding ");
    ASSERT_EQ(groups.size(), 1u) << grouped.out;
    EXPECT_NE(groups[0].find(" classes "), std::string::npos) << groups[0];
    EXPECT_NE(groups[0].find(" static nodes"), std::string::npos) << groups[0];
}

}  // namespace
