// The shipped text tables in the running engine: every fixed key the engine's modules look up has
// its text (the text service reports none missing at boot), and each text of the sources in
// data/text is what the engine answers for its key, so the packed tables are not behind them.
#include <fstream>
#include <utility>
#include <vector>

#include "tests/app/engine_program.h"

namespace {

// The "key = text" pairs of a text-table source whose texts expand to themselves (no
// placeholders or markup).
std::vector<std::pair<std::string, std::string>> plain_pairs(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::ifstream in(path);
    const auto trim = [](std::string s) {
        const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    for (std::string line; std::getline(in, line);) {
        line = trim(line);
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        const std::string text = trim(line.substr(eq + 1));
        if (text.find_first_of("{}[]") != std::string::npos) continue;
        pairs.emplace_back(trim(line.substr(0, eq)), text);
    }
    return pairs;
}

TEST_F(EngineProgram, EveryLookedUpKeyHasItsShippedText) {
    const auto pairs = plain_pairs(std::string(kEngineDataDir) + "/text/engine.txt");
    std::string script;
    for (const auto& [key, text] : pairs) script += "print('text " + key + " = ' .. Text.lookup('{" + key + "}'))\n";
    const EngineRun r = run_one_frame(script);
    // The queue's progress texts are among the fixed keys the modules register.
    EXPECT_HAS(r.out, "text OnlineQueueFindingRows = Finding the rows...\n");
    EXPECT_HAS(r.out, "text OnlineQueueReadingRows = Reading %d rows after the first %d...\n");
    for (const auto& [key, text] : pairs) EXPECT_HAS(r.out, "text " + key + " = " + text + "\n");
    EXPECT_LACKS(r.err, "no text for the key");
    EXPECT_HAS(r.out, "text tables      running");
    EXPECT_EQ(r.err, "");
}

}  // namespace
