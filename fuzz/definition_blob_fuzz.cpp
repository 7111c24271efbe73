// Definition set and player rating blobs: the bytes are loaded as a record holding a definition
// set's two maps and as one holding a side's rating map. The maps stay within their limits (13,
// 2 and 35 entries, never the empty key), and what a blob yields is saved again and read back to
// the same entries.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/bindings/definition_values.h"

namespace {

// Takes the same bytes through two record types in turn, each time in a load, check, save, reload
// and compare cycle. The record types tie schema callbacks to the objects, so that one load and
// one save function serve both. The checks run whatever the load made of the bytes, since even a
// damaged blob has to leave well-formed maps. The reload goes into a newly constructed object, so
// nothing from the first load can hide a value lost in saving. The seeds use the same save path.
const SchemaRecordType kSetOwner{
    "DefinitionOwner",
    [](SchemaContext& c) {
        definition_set_schema::declare_entries(c, "entries");
        definition_set_schema::declare_extras(c, "extras");
    },
    [](SchemaContext& c) {
        definition_set_schema::write_entries(c, "entries");
        definition_set_schema::write_extras(c, "extras");
    },
    [](SchemaContext& c) {
        definition_set_schema::read_entries(c, "entries");
        definition_set_schema::read_extras(c, "extras");
    }};
const SchemaRecordType kSideOwner{"RatingOwner",
                                  [](SchemaContext& c) { side_stats_schema::declare_ratings(c, "ratings"); },
                                  [](SchemaContext& c) { side_stats_schema::write_ratings(c, "ratings"); },
                                  [](SchemaContext& c) { side_stats_schema::read_ratings(c, "ratings"); }};

// Saves into a buffer that is released before returning, so the bytes are copied out first. A
// failed save counts as a finding, because the object was either loaded or built by the seeds and
// should be writable.
std::vector<uint8_t> save(const SchemaRecordType& type, const void* object) {
    ByteBuffer out;
    out.init();
    fuzz::expect(SchemaBlob::save(type, object, out), "saving a loaded record failed");
    std::vector<uint8_t> bytes(out.data, out.data + out.size);
    out.release();
    return bytes;
}

// Counts the live slots over the whole capacity and compares them with the stored count, which
// catches a count that drifted from the slots. The map's own limit is compared too, so a load that
// changed it is caught even while the count is still small.
template <typename Map>
void check_map(const Map& m, int32_t limit) {
    fuzz::expect(m.count >= 0 && m.count <= limit && m.limit == limit, "a map past its limit");
    int32_t live = 0;
    for (int32_t i = 0; i < m.capacity; ++i) live += m.is_live(i);
    fuzz::expect(live == m.count, "a map's count differs from its entries");
}

// Same keys with the same value bytes, both ways.
template <typename Map>
bool same_map(const Map& a, Map& b, size_t value_bytes) {
    // With equal counts and unique keys, finding each key of a in b is enough: b has no room for
    // an extra key, so no second loop is needed.
    if (a.count != b.count) return false;
    for (int32_t i = 0; i < a.capacity; ++i) {
        if (!a.is_live(i)) continue;
        // An index at or past the capacity is taken as "not found" and must be rejected before it
        // is used as a slot.
        const int32_t s = b.find(a.key_at(i));
        // The first 4 bytes of each slot are left out, as the keys were already matched by find.
        if (s >= b.capacity || std::memcmp(a.slot(i) + 4, b.slot(s) + 4, value_bytes) != 0) return false;
    }
    return true;
}

DefinitionSet* new_set() {
    auto* s = new DefinitionSet;
    s->construct();
    return s;
}
// Allocates raw memory and constructs only the rating map. The rest of the block stays
// uninitialised, so code using this object must touch nothing but player_ratings.
SideStatsBlock* new_side() {
    auto* s = static_cast<SideStatsBlock*>(operator new(sizeof(SideStatsBlock)));
    player_ratings::construct(s->player_ratings);
    return s;
}
// Pairs with the raw operator new in new_side: it frees the memory without running a destructor,
// as no constructor ran for the whole block.
struct SideDelete {
    void operator()(SideStatsBlock* s) const { operator delete(s); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    // The blob's size is 32 bits wide; a larger input would be cut by the cast below.
    if (size > UINT32_MAX) return 0;
    const RecordBlob blob{data, static_cast<uint32_t>(size)};

    std::unique_ptr<DefinitionSet> set(new_set());
    SchemaBlob::load(kSetOwner, set.get(), blob);
    check_map(set->values, kDefinitionEntryLimit);
    check_map(set->extras, kDefinitionExtraLimit);
    // The second load reads through a view of this vector, so it has to stay alive until that load
    // is done.
    const std::vector<uint8_t> again = save(kSetOwner, set.get());
    std::unique_ptr<DefinitionSet> second(new_set());
    SchemaBlob::load(kSetOwner, second.get(), RecordBlob{again.data(), uint32_t(again.size())});
    fuzz::expect(same_map(set->values, second->values, sizeof(DefinitionEntry)) &&
                     same_map(set->extras, second->extras, sizeof(DefinitionExtra)),
                 "the definition set changed on the second read");

    std::unique_ptr<SideStatsBlock, SideDelete> side(new_side());
    SchemaBlob::load(kSideOwner, side.get(), blob);
    check_map(side->player_ratings, kPlayerRatingLimit);
    const std::vector<uint8_t> side_again = save(kSideOwner, side.get());
    std::unique_ptr<SideStatsBlock, SideDelete> side2(new_side());
    SchemaBlob::load(kSideOwner, side2.get(), RecordBlob{side_again.data(), uint32_t(side_again.size())});
    fuzz::expect(same_map(side->player_ratings, side2->player_ratings, sizeof(PlayerRating)),
                 "the ratings changed on the second read");
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    std::unique_ptr<DefinitionSet> s(new_set());
    // Keys 0, 10, 20 and 30, each entry with its own number, so that entries swapped on reading
    // would differ.
    for (int32_t k = 0; k < 4; ++k) {
        DefinitionEntry e;
        e.set_defaults();
        e.number = k;
        std::memcpy(e.label, "LABEL", 5);
        definition_set::set_entry(*s, 10 * k, e);
    }
    DefinitionExtra x;
    x.set_defaults();
    x.number = 5;
    definition_set::set_extra(*s, 3, x);
    std::vector<uint8_t> bytes = save(kSetOwner, s.get());
    seeds.push_back({"definitions.blob", bytes});
    // Keeps two thirds of the bytes, so 300 would become 200 and the blob ends early.
    bytes.resize(bytes.size() * 2 / 3);
    seeds.push_back({"definitions_cut.blob", bytes});
    std::unique_ptr<SideStatsBlock, SideDelete> side(new_side());
    PlayerRating r;
    r.set_defaults();
    for (int32_t id : {1, 9, 77}) player_ratings::set(side->player_ratings, id, r);
    seeds.push_back({"ratings.blob", save(kSideOwner, side.get())});
    return seeds;
}
