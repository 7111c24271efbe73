// The built-in constant tables of the match AI's estimates.
#include "game/ai/match_ai/match_ai.h"

namespace {

constexpr MatchAiTables make_builtin() {
    MatchAiTables t{};
    // Each wicket table falls as wickets go down; later tables are the more aggressive ones.
    for (int k = 0; k < 11; ++k)
        for (int w = 0; w < 11; ++w) t.wicket[k][w] = 3.0f + 0.45f * static_cast<float>(k) - 0.18f * static_cast<float>(w);
    // The rate needed rises as overs and wickets run out.
    for (int o = 0; o < 25; ++o)
        for (int c = 0; c < 10; ++c)
            t.chase[o * 10 + c] = 4.0f + 0.12f * static_cast<float>(24 - o) * 0.25f + 0.3f * static_cast<float>(c);
    const int32_t overs[4] = {90, 50, 20, 40};
    const int32_t ramp[4] = {30, 15, 6, 10};
    for (int f = 0; f < 4; ++f) {
        t.overs_per_innings[f] = overs[f];
        t.ramp_overs[f] = ramp[f];
        t.ramp_range[f][0] = 0.6f;
        t.ramp_range[f][1] = 1.2f;
        t.format_factor[f] = f == 0 ? 0.9f : 1.0f;
        for (int s = 0; s < 5; ++s) t.format_style_factor[f * 5 + s] = 0.9f + 0.05f * static_cast<float>(s);
    }
    const float weights[5] = {0.2f, 0.35f, 0.5f, 0.65f, 0.8f};
    for (int s = 0; s < 5; ++s) t.style_weight[s] = weights[s];
    return t;
}

constexpr MatchAiTables kBuiltinTables = make_builtin();
const MatchAiTables* g_tables = &kBuiltinTables;

}  // namespace

const MatchAiTables& match_ai_tables() { return *g_tables; }
void set_match_ai_tables(const MatchAiTables* tables) { g_tables = tables ? tables : &kBuiltinTables; }
