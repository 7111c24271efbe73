// Innings statistics and delivery log blobs: the bytes are loaded as a saved statistics block and
// as a record holding a delivery log. Every list stays within its capacity, the players within
// 26 and each player's tallies within 12; what a blob yields is saved again and read back to the
// same counts and players.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/bindings/delivery_log.h"
#include "game/bindings/innings_stats_schema.h"

namespace {

// The declare, write and read callbacks below must all use this one name, or a saved log would not
// be found again on load.
constexpr const char* kLogMember = "log";
// Wraps a bare DeliveryLog as a one-member record, so that it passes through the same SchemaBlob
// save and load as the statistics block. The object in the context is the log itself.
const SchemaRecordType kLogOwner{
    "LogOwner", [](SchemaContext& c) { DeliveryLog::declare_member(*c.layout, *c.db, kLogMember); },
    [](SchemaContext& c) {
        static_cast<const DeliveryLog*>(c.object)->write_member(*c.layout, *c.db, *c.buffer, c.base, kLogMember);
    },
    [](SchemaContext& c) {
        // Without a layout nothing is read, and the log stays as init() left it.
        if (c.layout) static_cast<DeliveryLog*>(c.object)->read_member(*c.layout, *c.db, *c.blob, c.base, kLogMember);
    }};

void check_block(const InningsStats& b) {
    fuzz::expect(b.players.count <= kPlayerStatsLimit, "more than 26 players");
    fuzz::expect(b.ball_records.count >= 0 && b.ball_records.count <= InningsStats::kBallCapacity, "ball records");
    fuzz::expect(b.events.count >= 0 && b.events.count <= InningsStats::kEventCapacity, "events");
    fuzz::expect(b.id_set.count >= 0 && b.id_set.count <= InningsStats::kIdCapacity, "ids");
    fuzz::expect(b.pairs.count >= 0 && b.pairs.count <= InningsStats::kPairCapacity, "pairs");
    // Walks the whole capacity and skips dead slots, because live players need not fill the first
    // count slots.
    for (int32_t s = 0; s < b.players.capacity; ++s) {
        if (!b.players.is_live(s)) continue;
        const PlayerInningsStats& p = b.players.entry(s)->stats;
        fuzz::expect(p.tallies.count <= kTallyLimit, "more than 12 tallies");
    }
}

// Returns the saved bytes as a vector. They are copied out before release(), which has to come
// last because the vector is built from the buffer's own memory.
std::vector<uint8_t> save(const SchemaRecordType& type, const void* object) {
    ByteBuffer out;
    out.init();
    fuzz::expect(SchemaBlob::save(type, object, out), "saving a loaded record failed");
    std::vector<uint8_t> bytes(out.data, out.data + out.size);
    out.release();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    // RecordBlob is given a 32-bit size; a longer input would be truncated by the cast, 4294967297
    // bytes becoming 1.
    if (size > UINT32_MAX) return 0;
    const RecordBlob blob{data, static_cast<uint32_t>(size)};

    auto block = std::make_unique<InningsStats>();
    block->construct();
    // No result is looked at: whatever a damaged blob leaves in the block must still pass
    // check_block and be fit to save. The limits are checked first because saving relies on the
    // same lists.
    SchemaBlob::load(innings_stats_schema::kType, block.get(), blob);
    check_block(*block);
    const std::vector<uint8_t> again = save(innings_stats_schema::kType, block.get());
    auto second = std::make_unique<InningsStats>();
    second->construct();
    SchemaBlob::load(innings_stats_schema::kType, second.get(), RecordBlob{again.data(), uint32_t(again.size())});
    fuzz::expect(second->players.count == block->players.count, "player count changed on the second read");
    for (int32_t s = 0; s < block->players.capacity; ++s) {
        if (!block->players.is_live(s)) continue;
        const int32_t key = block->players.entry(s)->key;
        // Players are matched by key, not by slot, so the second read may place them in other
        // slots.
        const PlayerInningsStats* p = second->find_line(key);
        fuzz::expect(p != nullptr, "a player was lost on the second read");
        // Compares only the bytes that precede tallies; the tallies themselves are not compared
        // between the two reads.
        if (p) fuzz::expect(std::memcmp(p, &block->players.entry(s)->stats, offsetof(PlayerInningsStats, tallies)) == 0,
                            "a player's figures changed on the second read");
    }
    // For these lists only the counts are compared, not their contents, and id_set is left out.
    fuzz::expect(second->events.count == block->events.count && second->pairs.count == block->pairs.count &&
                     second->ball_records.count == block->ball_records.count,
                 "a list changed on the second read");

    // The same input is loaded again as a log, independently of the block above, so each seed
    // exercises both record types whichever one it was written for.
    auto log = std::make_unique<DeliveryLog>();
    log->init();
    SchemaBlob::load(kLogOwner, log.get(), blob);
    fuzz::expect(log->count >= 0 && log->count <= DeliveryLog::kCapacity, "log count past the capacity");
    const std::vector<uint8_t> log_again = save(kLogOwner, log.get());
    auto log2 = std::make_unique<DeliveryLog>();
    log2->init();
    SchemaBlob::load(kLogOwner, log2.get(), RecordBlob{log_again.data(), uint32_t(log_again.size())});
    fuzz::expect(log2->count == log->count, "log count changed on the second read");
    // An empty log has no record to compare. Otherwise entries[0] is compared up to, but not
    // including, switch_3.
    if (log->count > 0)
        fuzz::expect(std::memcmp(&log->entries[0], &log2->entries[0], offsetof(DeliveryRecord, switch_3)) == 0,
                     "the oldest record changed on the second read");
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    auto b = std::make_unique<InningsStats>();
    b->construct();
    // Two players with a tally each give the seed live slots, and the pair and id added below
    // refer to the same players.
    for (int32_t id : {5, 9}) {
        PlayerInningsStats* p = b->player_or_add(id);
        p->stat_01 = 3;
        p->add_to_tally(1, 2, 7);
    }
    for (int k = 0; k < 4; ++k) {
        BallRecord* r = b->ball_records.push_back();
        *r = {};
        r->ball_byte_0 = static_cast<uint8_t>(k);
        r->ball_byte_1 = 1;
    }
    *b->events.push_back() = {};
    b->add_pair(5, 9);
    b->add_to_id_set(5);
    std::vector<uint8_t> bytes = save(innings_stats_schema::kType, b.get());
    seeds.push_back({"innings.blob", bytes});
    // Multiplying before dividing keeps the integer arithmetic useful: 100 bytes give 200 / 3 =
    // 66, whereas 2 / 3 on its own would be 0. The cut ends the blob before its data does.
    bytes.resize(bytes.size() * 2 / 3);
    seeds.push_back({"innings_cut.blob", bytes});
    auto log = std::make_unique<DeliveryLog>();
    log->init();
    // Distinct keys 0, 1 and 2 tell the three records apart.
    for (uint32_t k = 0; k < 3; ++k) {
        DeliveryRecord r{};
        r.key = k;
        r.amount = 1.5f;
        log->append(r);
    }
    seeds.push_back({"log.blob", save(kLogOwner, log.get())});
    return seeds;
}
