// Choice tables, value tables and named rows over test blobs, and the candidate filter under a
// seeded generator.
#include <gtest/gtest.h>

#include <cmath>

#include "game/bindings/choice_tables.h"
#include "tests/support/choice_blob_writer.h"
#include "tests/support/script_fixture.h"

namespace {

// One generator step, worked out apart from the engine so that the tests can predict each draw.
// The result is both the new state and the drawn number, from 0 to 2147483647.
int32_t next_state(int32_t s) {
    const uint64_t x = static_cast<uint64_t>(static_cast<int64_t>(s)) * 6364136223846793005ull + 1442695040888963407ull;
    // Division rounds toward zero, while an arithmetic shift rounds down, so a negative value with
    // a remainder needs one less: -5 / 4 gives -1, corrected to -2.
    const int64_t shifted = static_cast<int64_t>(x) / 4 - ((static_cast<int64_t>(x) % 4) < 0 ? 1 : 0);
    return static_cast<int32_t>(static_cast<uint64_t>(shifted) & 0x7FFFFFFFull);
}
// Advances the caller's state and scales it to 0..1. The top end is reachable, since 2147483647 /
// 2147483648 rounds to 1.0 as a float. Each call uses up one draw, so the calls must follow the
// order in which collect draws.
float unit(int32_t& s) {
    s = next_state(s);
    return static_cast<float>(s / 2147483648.0);
}

class ChoiceTables : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        run("store = BlobStore()");
        std::vector<choice_blob::ChoiceEntry> entries(6);
        const char* names[6] = {"alpha", "beta_rare", "gamma_special", "delta_test", "eps", "zeta_low"};
        const int32_t kinds[6] = {2, 3, 4, 0, 1, 0};
        const int32_t sides[6] = {0, 1, 0, 0, 1, 0};
        // Every record value encodes its place: 1000 per entry, 10 per column, 1 per field.
        // Reading 1023 therefore means entry 1, column index 2, field index 3.
        for (int i = 0; i < 6; ++i) {
            entries[i].name = names[i];
            entries[i].kind = kinds[i];
            entries[i].side = sides[i];
            for (int c = 0; c < 36; ++c)
                for (int k = 0; k < 6; ++k) entries[i].records[c][k] = 1000 * i + 10 * c + k;
        }
        const std::vector<std::string> list_a = {"alpha", "beta_rare", "gamma_special", "delta_test", "eps", "zeta_low"};
        // The lists sit in one flat array. 246 + 2 is read back by list_at(2), and from 282 on
        // each group takes 36 lists: 282 + 3 is column 3 of list_a, and 282 + 72 + 1 is column 1
        // of list_c.
        put("choices", choice_blob::choice_table(entries, {{246 + 2, {"eps", "alpha"}},
                                                           {282 + 3, list_a},
                                                           {282 + 36 + 5, {"alpha"}},
                                                           {282 + 72 + 1, {"beta_rare"}}}));
        std::vector<float> alpha(36, 0.0f), beta(36, 0.0f), gamma(36, 0.0f), eps(36, 0.0f);
        // Index 2 is column 3 and index 4 is column 5 for the script. These numbers come back as
        // the candidates' factors. delta_test and zeta_low get no row.
        alpha[2] = 1.5f, alpha[4] = 0.5f, beta[2] = 1.0f, beta[4] = 1.0f, gamma[2] = 2.0f, eps[2] = 0.2f;
        put("values", choice_blob::value_table({{"alpha", alpha}, {"beta_rare", beta}, {"gamma_special", gamma},
                                                {"eps", eps}}));
        put("rows", choice_blob::row_table({{"first", {1, 2, 3}}, {"second", {4, 5, 6}}}));
        // The helper fixes the numeric arguments and leaves open the generator, the three optional
        // list indexes, the mode and the two text requirements. Expected scores below are worked
        // out from these ranges and biases, so changing one means changing both.
        run("t = ChoiceTable(store, 'choices') vt = ChoiceValueTable(store, 'values') rt = NamedRowTable(store, 'rows') "
            "R = FloatRange function range(a, b) local r = FloatRange() r.low = a r.high = b return r end "
            "function collect(gen, a, b, c, mode, pair, single) local out = {} "
            "  t:collect(out, vt, 0.8, 0.5, 0.9, gen, 'Back', 0.1, -0.05, 0.5, range(0.2, 0.6), range(0.1, 0.3), "
            "            range(0, 1), range(0.4, 0.8), a, b, c, mode, pair, single) return out end");
    }
    void put(const std::string& name, const std::string& bytes) {
        lua_getglobal(L, "store");
        auto* store = static_cast<BlobStore*>(LuaBinding::to_native(L, &g_blob_store_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        ASSERT_TRUE(store->put(name.data(), name.size(), bytes.data(), bytes.size()));
    }
};

TEST_F(ChoiceTables, LookupsByName) {
    EXPECT_TRUE(truth("t:contains('eps') and not t:contains('Eps') and not t:contains('nope')"));
    EXPECT_EQ(number("t:record_at('beta_rare', 3).value_4"), 1000 + 20 + 3);  // column 3 is record 2
    // Columns run from 1 to 36; the neighbours on both sides give nil, not an error.
    EXPECT_TRUE(truth("t:record_at('beta_rare', 0) == nil and t:record_at('beta_rare', 37) == nil"));
    EXPECT_TRUE(truth("t:record_at('nope', 1) == nil"));
    EXPECT_TRUE(truth("t:list_at(2)[2] == 'alpha' and #t:list_at(3) == 0"));
    EXPECT_TRUE(truth("t:list_in(ChoiceListGroup.list_c, 1)[1] == 'beta_rare' and #t:list_in(ChoiceListGroup.list_a, 3) == 6"));
    EXPECT_EQ(number("vt:value('alpha', 3)"), 1.5);
    EXPECT_TRUE(truth("vt:value('nope', 3) == nil and vt:value('alpha', 0) == nil"));
    // Rows are found by name whatever their order in the blob.
    EXPECT_EQ(number("rt:value('second', 1)"), 5);
    EXPECT_TRUE(truth("rt:value('second', 36) == nil and rt:value('third', 0) == nil"));
}

TEST_F(ChoiceTables, MalformedOrMissingBlobsAreRefused) {
    const std::string good = choice_blob::choice_table({}, {{282, {"x"}}});
    put("short", good.substr(0, 400));
    std::string bad_list = good;
    const uint32_t far = 0xFFFF0;
    std::memcpy(&bad_list[4 * 300], &far, 4);
    put("bad_list", bad_list);
    std::string bad_names = choice_blob::value_table({{"a", {}}});
    const int32_t many = 1000;
    std::memcpy(&bad_names[20], &many, 4);  // the name list at word 5 claims 1000 entries
    put("bad_names", choice_blob::value_table({{"a", {}}}).substr(0, 30));
    EXPECT_NE(run_error("ChoiceTable(store, 'short')").find("malformed"), std::string::npos);
    EXPECT_NE(run_error("ChoiceTable(store, 'bad_list')").find("malformed"), std::string::npos);
    EXPECT_NE(run_error("ChoiceValueTable(store, 'bad_names')").find("malformed"), std::string::npos);
    // A missing blob and a malformed one give different messages, so a script author can tell them
    // apart.
    EXPECT_NE(run_error("ChoiceTable(store, 'absent')").find("no blob"), std::string::npos);
    EXPECT_FALSE(run_error("ChoiceValueTable(store)").empty());  // its name is required
    EXPECT_FALSE(run_error("ChoiceTable(3, 'choices')").empty());
}

TEST_F(ChoiceTables, CollectGivesExactCandidatesUnderASeed) {
    // A seed whose second draw keeps beta_rare (u <= 0.3).
    int32_t seed = 1;
    // Searching for a seed keeps the test independent of one particular number. The first draw
    // belongs to alpha and is skipped; the second decides whether beta_rare stays.
    for (;; ++seed) {
        int32_t s = seed;
        unit(s);
        if (unit(s) <= 0.3f) break;
    }
    int32_t s = seed;
    // The declarations are evaluated left to right, so each variable gets its own draw in order:
    // alpha's base, the rare check, beta_rare's base, alpha's base in the second list. eps and the
    // dropped names draw nothing. Afterwards s holds the state the engine's generator should have
    // reached.
    const float u1 = unit(s), u2 = unit(s), u3 = unit(s), u4 = unit(s);
    ASSERT_LE(u2, 0.3f);
    (void)u2;
    const float c = 1.0f, spread = c - 0.5f;
    // A factor above 1 raises the score and one below 1 lowers it, even for a negative base,
    // because of the absolute value. For eps, 0.2 + 0.2 * (0.2 - 1) * 0.5 = 0.12.
    auto score = [&](float v, float f) { return v + std::fabs(v) * (f - c) * spread; };
    const float alpha_a = 0.2f + (0.6f - 0.2f) * u1 + 0.1f;   // kind 2, side 0 with 'B': matching bias
    const float beta = 0.1f + (0.3f - 0.1f) * u3 - 0.05f;     // kind 3, side 1 with 'B': other bias
    const float eps = 0.25f - 0.05f;                          // kind 1 with p > q: the fixed base
    const float alpha_b = 0.2f + (0.6f - 0.2f) * u4 + 0.1f;
    // Index 3 selects the six names of list_a and index 5 the single alpha of the next group,
    // whose candidates follow those of the first.
    run("g = Lcg31(" + std::to_string(seed) + ") out = collect(g, 3, 5)");
    EXPECT_EQ(number("#out"), 4);
    struct Expected {
        const char* name;
        int column;
        float score;
        float factor;
    };
    const Expected expected[4] = {{"alpha", 3, score(alpha_a, 1.5f), 1.5f},
                                  {"beta_rare", 3, score(beta, 1.0f), 1.0f},
                                  {"eps", 3, score(eps, 0.2f), 0.2f},
                                  {"alpha", 5, score(alpha_b, 0.5f), 0.5f}};
    for (int i = 0; i < 4; ++i) {
        const std::string e = "out[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(text(e + ".name"), expected[i].name) << i;
        EXPECT_EQ(number(e + ".column"), expected[i].column) << i;
        EXPECT_FLOAT_EQ(static_cast<float>(number(e + ".score")), expected[i].score) << i;
        EXPECT_FLOAT_EQ(static_cast<float>(number(e + ".factor")), expected[i].factor) << i;
    }
    // Four draws were made: the generator's next state is the fifth.
    EXPECT_EQ(number("g:next_below(2147483647)"), next_state(s) % 2147483647);
}

TEST_F(ChoiceTables, ModesAndRequirementsDecideTheDraws) {
    struct Case {
        const char* args;
        const char* names;  // the candidates' names in order
        int draws;
    };
    const Case cases[] = {
        {"nil, nil, nil", "", 0},                  // no optional index: nothing, no draw
        {"nil, 5, nil", "alpha", 1},
        {"3, nil, nil, 0", "alpha eps", 1},        // mode 0 drops beta_rare without a draw
        {"3, nil, nil, ChoiceListGroup.list_a", "alpha eps", 1},  // an enumeration value 0 as well
        // beta_rare has neither pair text nor the single text; its rare draw comes first.
        {"nil, nil, 1, nil, true", "", 1},
        {"nil, nil, 1, nil, nil, true", "", 1},
    };
    // A wrong number of draws would shift every later random choice, so each case compares the
    // generator's state as well as the names. next_below makes one more draw, which the extra
    // next_state on the expected side matches.
    for (const Case& c : cases) {
        run(std::string("g = Lcg31(7) out = collect(g, ") + c.args + ") names = {} "
            "for i, e in ipairs(out) do names[i] = e.name end joined = table.concat(names, ' ')");
        EXPECT_EQ(text("joined"), c.names) << c.args;
        int32_t s = 7;
        for (int k = 0; k < c.draws; ++k) s = next_state(s);
        EXPECT_EQ(number("g:next_below(2147483647)"), next_state(s) % 2147483647) << c.args;
    }
    // Mode 2 keeps gamma_special after its draw (u <= 0.5), mode 4 never does.
    int32_t seed = 1;
    // The draws follow the list: alpha's base, the rare check, beta_rare's base, then the check
    // for gamma_special. A seed that drops beta_rare is passed over because gamma_special's check
    // would then be the third draw, not the fourth.
    for (;; ++seed) {
        int32_t s = seed;
        unit(s);  // alpha
        const float rare = unit(s);
        if (rare > 0.3f) continue;  // beta_rare kept, one more draw for its base
        unit(s);
        if (unit(s) <= 0.5f) break;
    }
    run("out = collect(Lcg31(" + std::to_string(seed) + "), 3, nil, nil, 2)");
    EXPECT_TRUE(truth("out[3].name == 'gamma_special' and out[4].name == 'eps'"));
    // The same seed without a mode leaves gamma_special out, so eps moves up to third place.
    run("out = collect(Lcg31(" + std::to_string(seed) + "), 3)");
    EXPECT_TRUE(truth("out[3].name == 'eps'"));
}

// Only alpha is in the list for index 5, so one candidate is written. The length handler answers
// 10, which puts it at key 11, and the __newindex handler catches the write because the userdata
// has no fields of its own.
TEST_F(ChoiceTables, CollectAppendsThroughTheListsLength) {
    // A userdata output list: its length handler decides where the next candidate goes.
    run("stored = {} ud = newproxy(true) mt = getmetatable(ud) mt.__len = function() return 10 end "
        "mt.__newindex = function(_, k, v) stored[k] = v end "
        "t:collect(ud, vt, 0.8, 0.5, 0.9, Lcg31(3), 'F', 0, 0, 0.5, range(0.2, 0.6), range(0.1, 0.3), range(0, 1), "
        "          range(0.4, 0.8), nil, 5)");
    EXPECT_TRUE(truth("stored[11].name == 'alpha'"));
}

}  // namespace
