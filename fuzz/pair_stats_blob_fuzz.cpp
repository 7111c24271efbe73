// Pair statistics blobs: the bytes loaded as a saved pair statistics record. Whatever a blob
// yields is saved again and read back: the second read gives the same counts and keys.
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "game/ai/pair_stats/pair_stats_schema.h"

namespace {

// The zeroing comes after the constructor and before construct(): the other way round it would
// wipe what construct() set. Any byte construct() leaves alone is therefore zero in each new
// record.
std::unique_ptr<PairStats> fresh() {
    auto s = std::make_unique<PairStats>();
    std::memset(static_cast<void*>(s.get()), 0, sizeof(PairStats));
    s->construct();
    return s;
}

// Checks one direction only: with equal counts and unique keys, finding each live key of a in b
// leaves no room for an extra key in b. Live entries can sit at any index, so the walk runs to
// capacity, not count. Values are not compared.
template <typename Map>
bool same_keys(const Map& a, const Map& b) {
    if (a.count != b.count) return false;
    for (int32_t i = 0; i < a.capacity; ++i)
        if (a.is_live(i) && !b.contains(a.key_of(i))) return false;
    return true;
}

bool same(const PairStats& a, const PairStats& b) {
    return same_keys(a.active_pairs, b.active_pairs) && same_keys(a.pair_setting_index, b.pair_setting_index) &&
           same_keys(a.pair_entries, b.pair_entries) && same_keys(a.pair_lists, b.pair_lists) &&
           same_keys(a.pair_rows, b.pair_rows) && same_keys(a.pair_counters, b.pair_counters) &&
           same_keys(a.pair_fielders, b.pair_fielders) && a.field_settings.count == b.field_settings.count &&
           a.setting_rows.count == b.setting_rows.count && a.order.count == b.order.count &&
           a.player_flag_tables.count == b.player_flag_tables.count && a.entity_a == b.entity_a &&
           a.int_value == b.int_value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size > UINT32_MAX) return 0;
    const RecordBlob blob{data, static_cast<uint32_t>(size)};
    // release() gives up ownership, so both records last for the whole process and are reused by
    // later inputs.
    static PairStats* stats = fresh().release();
    static PairStats* again = fresh().release();
    // Drops what the previous input left, so a result depends on the current bytes alone. The
    // check on a cut blob needs this: nothing is read then, and a loaded mark from an earlier
    // input would still be 1.
    stats->clear();
    stats->construct();
    // A blob cut short before the end of its record is refused whole: nothing is read from it.
    const bool cut = SchemaBlob::load(pair_stats_schema::kType, stats, blob).status == SchemaLoadStatus::Cut;
    fuzz::expect(cut ? stats->loaded == 0 : stats->loaded == 1, "a read did not mark the record loaded, or a cut one did");
    ByteBuffer out;
    out.init();
    // Runs for a cut blob too, so a record in its starting state must also save and read back.
    fuzz::expect(SchemaBlob::save(pair_stats_schema::kType, stats, out), "saving a loaded record failed");
    again->clear();
    again->construct();
    SchemaBlob::load(pair_stats_schema::kType, again, RecordBlob{out.data, out.size});
    fuzz::expect(same(*stats, *again), "a saved record loads to other values");
    out.release();
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    auto s = fresh();
    s->entity_a = 4;
    s->int_value = 9;
    // Each call from here on uses a different pair, so a key that lands in the wrong map cannot
    // pass for one that belongs there.
    s->find_or_insert(PairKey{1, 2})->v[3] = 2.0f;
    s->set_pair_setting(PairKey{3, 4}, 1);
    s->count_pair(PairKey{5, 6});
    s->reset_pair_list(PairKey{7, 8})->items[0] = Triple12{1, 2, 3};
    s->find_fielders(PairKey{9, 9}, true)->v[0] = 3;
    PairStatsEntry e;
    e.construct();
    bool found = false;
    e.map.find_or_insert(11, &found);
    e.values[5] = 1.5f;
    e.last = 3;
    s->set_pair_entry(PairKey{2, 2}, e);
    s->resize_settings_with_defaults(2);
    s->field_settings.items[0].hand = 2;
    // Five bytes: four letters and the terminator.
    std::memcpy(s->field_settings.items[1].name, "Ring", 5);
    s->field_settings.items[1].categories = 0x21;
    s->field_settings.items[1].positions[8] = 40;
    // The count is set by hand and has to match the two items written below it.
    s->order.count = 2;
    s->order.items[0] = 1;
    s->order.items[1] = 2;
    SidePlayers side{};
    side.count = 1;
    side.ids[0] = 77;
    s->build_player_flags(side);
    ByteBuffer out;
    out.init();
    if (SchemaBlob::save(pair_stats_schema::kType, s.get(), out))
        seeds.push_back({"pair_stats.blob", std::vector<uint8_t>(out.data, out.data + out.size)});
    out.release();
    return seeds;
}
