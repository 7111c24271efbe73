// Saved match files: the first input byte chooses the reader. The byte 2 reads the rest as a
// saved live match state; other even bytes as the all-slots file of the record store, odd bytes
// as a working-list blob; a loaded list is saved and read again and must keep its records and
// maps.
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "game/records/match_record_book.h"
#include "game/records/match_state.h"
#include "tests/support/memory_file_system.h"

namespace {

// Lowest byte first: 0x0102 is appended as 02 01 00 00.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Gives an empty vector if the save fails; otherwise the bytes are copied out before the buffer is
// released.
std::vector<uint8_t> record_blob(int32_t team) {
    auto r = std::make_unique<MatchRecord>();
    r->side1.team_id = team;
    ByteBuffer b;
    b.init();
    std::vector<uint8_t> v;
    if (SchemaBlob::save(match_record_schema::kType, r.get(), b)) v.assign(b.data, b.data + b.size);
    b.release();
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size == 0) return 0;
    // Has to come before the parity test, since 2 is even and would otherwise go to the all-slots
    // reader.
    if (data[0] == 2) {
        auto state = std::make_unique<MatchState>();
        const RecordBlob blob{data + 1, static_cast<uint32_t>(size - 1)};
        // The status is ignored on purpose of the checks below: the limits must hold after a
        // refused or partial load as well.
        SchemaBlob::load(match_state_schema::kType, state.get(), blob);
        fuzz::expect(state->buffer_set.graph_length <= BufferSetRecord::kGraphAreaBytes, "graph past its area");
        fuzz::expect(state->team_table.count >= 0 && state->team_table.count <= TeamTable::kCapacity,
                     "team table past its four entries");
        for (const MatchSideBlock& side : state->side_blocks) {
            const SideTeamState& t = side.team;
            fuzz::expect(t.squad.count >= 0 && t.squad.count <= SideTeamState::kSquadCapacity, "squad past its capacity");
            fuzz::expect(t.compact_records.count <= t.compact_records.limit && t.player_records.count <= t.player_records.limit,
                         "player maps past their limits");
            for (const CountedBytes16* list : {&t.companion.first_bytes, &t.companion.second_bytes})
                fuzz::expect(list->count >= 0 && list->count <= 16, "companion byte list past its room");
            // Live slots can lie anywhere up to capacity. Reading a field of each one touches the
            // record it holds, not just the map's counters.
            for (int32_t i = 0; i < t.player_records.capacity; ++i)
                if (t.player_records.is_live(i))
                    fuzz::consume(reinterpret_cast<const SidePlayerRecord*>(t.player_records.slot(i))->record.entry_count);
        }
        // Only consumed, not expected: a text without a terminator in its last byte does not count
        // as a finding here.
        fuzz::consume(state->text32[31] == 0 ? 1 : 0);
        return 0;
    }
    const bool list_blob = (data[0] & 1) != 0;
    if (!list_blob) {
        MemoryFileSystem fs;
        // The selector byte is left out, so an input of one byte gives an empty file.
        fs.files[kMatchAllSlotsFile].assign(data + 1, data + size);
        auto store = std::make_unique<MatchRecordStore>();
        fuzz::consume(store->load_slots(fs));
        // The shift drops the bits of the twenty valid slots; a set bit 20 would leave 1 and fail.
        fuzz::expect((store->loaded_mask >> MatchRecordStore::kSlots) == 0, "a loaded bit past the twenty slots");
        return 0;
    }
    // Two lists of about 3 MB each live across inputs, constructed and destroyed around each:
    // a fresh pair per input spent much of its time faulting in new pages.
    static MatchRecordList* const list = new MatchRecordList();
    static MatchRecordList* const again = new MatchRecordList();
    // No return stands between this construct() and the destroy() at the end, so the reused list
    // is torn down before the next input builds it again. The second list is paired the same way
    // inside the save branch.
    list->construct();
    list->read_blob(data + 1, static_cast<uint32_t>(size - 1));
    // Checked first because the count later bounds the indexing through at().
    fuzz::expect(list->count >= 0 && list->count <= MatchRecordList::kCapacity, "record count out of range");
    fuzz::expect(list->slot_ids.count() <= MatchRecordList::kIdLimit, "slot map over its limit");
    ByteBuffer out;
    out.init();
    // A list that does not save is no finding; it just skips the second read.
    if (list->save_blob(out)) {
        again->construct();
        again->read_blob(out.data, out.size);
        fuzz::expect(again->count == list->count, "record count changed on the second read");
        fuzz::expect(again->slot_ids.count() == list->slot_ids.count(), "slot map changed on the second read");
        // Equal counts were checked above, so one index can run over both lists.
        for (int32_t i = 0; i < list->count; ++i)
            fuzz::expect(again->at(i).slot == list->at(i).slot, "a slot value changed on the second read");
        again->destroy();
    }
    out.release();
    list->destroy();
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    // Layout: the selector byte 0, two 32-bit words, then each record blob behind its own length.
    std::vector<uint8_t> all = {0};
    put_u32(all, 1);
    put_u32(all, 2);
    for (int32_t t : {5, 6}) {
        const std::vector<uint8_t> b = record_blob(t);
        put_u32(all, static_cast<uint32_t>(b.size()));
        all.insert(all.end(), b.begin(), b.end());
    }
    seeds.push_back({"all_slots.bin", all});

    {
        auto state = std::make_unique<MatchState>();
        state->index_value = 7;
        state->buffer_set.graph_length = 16;
        state->side_blocks[0].team.squad.count = 3;
        state->side_blocks[1].team.add_player(41, 7);
        // Uses the same id, 41, as the player added just before. The returned pointer is written
        // through at once, so the call must succeed here.
        state->side_blocks[1].team.add_player_record(41)->entry_count = 1;
        state->side_blocks[1].team.companion.first_bytes.count = 2;
        TeamTableEntry* e = state->team_table.claim_entry();
        std::strcpy(e->short_name, "key");
        e->team_side = 2;
        ByteBuffer b;
        b.init();
        // Starts with the selector byte 2. If the save failed, the seed would still be added, with
        // an empty state blob.
        std::vector<uint8_t> v = {2};
        if (SchemaBlob::save(match_state_schema::kType, state.get(), b)) v.insert(v.end(), b.data, b.data + b.size);
        b.release();
        seeds.push_back({"match_state.bin", v});
    }
    // The cut falls inside the first record. With two blobs of 1,000 bytes the file has 2,017
    // bytes and 1,008 are kept, while the first blob would end at 1,013.
    seeds.push_back({"all_slots_cut.bin", std::vector<uint8_t>(all.begin(), all.begin() + all.size() / 2)});

    auto list = std::make_unique<MatchRecordList>();
    list->construct();
    auto r = std::make_unique<MatchRecord>();
    for (int32_t t = 1; t <= 2; ++t) {
        r->side1.team_id = t;
        list->add_copy(*r);
    }
    list->set_flags(101, 3);
    ByteBuffer out;
    out.init();
    if (list->save_blob(out)) {
        std::vector<uint8_t> blob = {1};
        blob.insert(blob.end(), out.data, out.data + out.size);
        seeds.push_back({"working_list.bin", blob});
        std::vector<uint8_t> flipped = blob;
        // Damages single bytes spread over the last two thirds: in a blob of 12,000 bytes, those
        // at 4,000 and 8,099. XOR with a nonzero value changes each byte it hits, and the selector
        // at index 0 stays, so the input still reaches the list reader.
        for (size_t i = blob.size() / 3; i < flipped.size(); i += 4099) flipped[i] ^= 0x5A;
        seeds.push_back({"working_list_flipped.bin", flipped});
    }
    out.release();
    list->destroy();
    return seeds;
}
