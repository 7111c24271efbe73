// Match slot files: the bytes are read as a saved match record (its four innings, sides and
// set-up); the innings are then checked, replayed into statistics blocks and saved again, and the
// second read gives the same innings.
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "game/bindings/innings_stats.h"
#include "game/records/match_state.h"
#include "tests/game/state/scorecards/sheet_simulator.h"

namespace {

void same_innings(const Innings& a, const Innings& b) {
    fuzz::expect(a.batting_side == b.batting_side, "batting side changed on the second read");
    fuzz::expect(std::memcmp(a.batting_order, b.batting_order, sizeof a.batting_order) == 0, "batting order changed");
    fuzz::expect(std::memcmp(&a.extras, &b.extras, sizeof a.extras) == 0, "extras changed");
    fuzz::expect(a.batting_lines.count() == b.batting_lines.count(), "batting lines changed");
    fuzz::expect(a.bowling_lines.count() == b.bowling_lines.count(), "bowling lines changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    auto record = std::make_unique<MatchRecord>();
    const RecordBlob blob{data, static_cast<uint32_t>(size)};
    if (SchemaBlob::load(match_record_schema::kType, record.get(), blob).status != SchemaLoadStatus::Loaded) return 0;
    for (const Innings& in : record->innings) {
        fuzz::expect(in.batting_lines.count() <= kLineLimit && in.bowling_lines.count() <= kLineLimit,
                     "a line map holds more than twelve lines");
    }
    // One state lives across inputs (constructing one per input cost most of an input's time):
    // cleared, it holds what a constructed state holds but the configuration, which the record's
    // set-up then replaces.
    static MatchState* const state = new MatchState();
    state->clear();
    state->setup_from_record(*record);
    InningsCheck code = kInningsOk;
    int32_t index = 0;
    fuzz::consume(Innings::validate_all(record->innings, state->config, &code, &index));
    auto block = std::make_unique<InningsStats>();
    block->construct();
    for (int32_t i = 0; i < 4; ++i) {
        if (record->innings[i].batting_side == 0) continue;
        InningsStats::build_from_innings(record->innings[i], *block, i, *record, *state);
        fuzz::consume(static_cast<uint64_t>(block->over_record_count) + block->wickets);
    }
    ByteBuffer out;
    out.init();
    if (SchemaBlob::save(match_record_schema::kType, record.get(), out)) {
        auto again = std::make_unique<MatchRecord>();
        const RecordBlob second{out.data, out.size};
        SchemaBlob::load(match_record_schema::kType, again.get(), second);
        for (int32_t i = 0; i < 4; ++i) same_innings(record->innings[i], again->innings[i]);
    }
    out.release();
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    for (int32_t ips : {1, 2}) {
        auto state = std::make_unique<MatchState>();
        auto sheet = std::make_unique<MatchSheet>();
        sheet_sim::Options o;
        o.seed = 17 + ips;
        o.innings_per_side = ips;
        sheet_sim::play(*state, *sheet, o);
        auto record = std::make_unique<MatchRecord>();
        record->setup.config.assign(state->config);
        record->side1.team_id = 1;
        record->side2.team_id = 2;
        record->side1.sheet.assign(state->side_blocks[0].team.sheet);
        record->side2.sheet.assign(state->side_blocks[1].team.sheet);
        Innings::fill_from_sheet(record->innings, *state, *sheet);
        // One entry with a labelled header and a property in each blob.
        EntryRecord* e = record->setup.texts.insert_at(0);
        e->reset();
        e->source_id = 0x400000u + static_cast<uint32_t>(ips);
        std::strcpy(e->header.label_a, "Ground");
        e->main_values.set_value("graphic_id", 12.0f);
        e->more_values.set_value("scale", 0.5f);
        ByteBuffer out;
        out.init();
        if (!SchemaBlob::save(match_record_schema::kType, record.get(), out)) continue;
        std::vector<uint8_t> bytes(out.data, out.data + out.size);
        out.release();
        const std::string stem = ips == 1 ? "one_innings" : "two_innings";
        seeds.push_back({stem + ".rec", bytes});
        seeds.push_back({stem + "_cut.rec", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() * 2 / 3)});
        std::vector<uint8_t> flipped = bytes;
        for (size_t i = bytes.size() / 2; i < flipped.size(); i += 97) flipped[i] ^= 0x5A;
        seeds.push_back({stem + "_flipped.rec", flipped});
    }
    return seeds;
}
