// Career blobs: the bytes loaded as a user's profile data and as a career database. Whatever a
// blob yields is saved again and read back: the second read gives the same values.
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "game/ai/career_database.h"
#include "game/ai/teams/user_profile.h"
#include "records/record_database.h"

namespace {

bool same_profile(const UserProfileData& a, const UserProfileData& b) {
    const ProfileRecord& x = a.record;
    const ProfileRecord& y = b.record;
    return x.own_team_id == y.own_team_id && x.home_team_id == y.home_team_id && x.home_team_set == y.home_team_set &&
           x.nation_not_a == y.nation_not_a && x.nation_not_b == y.nation_not_b &&
           std::memcmp(x.first_defaults, y.first_defaults, sizeof x.first_defaults) == 0 &&
           std::memcmp(x.second_defaults, y.second_defaults, sizeof x.second_defaults) == 0 &&
           std::memcmp(a.short_tables, b.short_tables, sizeof a.short_tables) == 0 && a.flags() == b.flags();
}

bool same_teams(const CareerDatabase& a, const CareerDatabase& b) {
    const TeamArray& x = a.parts().teams;
    const TeamArray& y = b.parts().teams;
    if (x.count != y.count) return false;
    for (int32_t i = 0; i < x.used(); ++i)
        if (x.records[i].id0 != y.records[i].id0) return false;
    return true;
}

template <typename T>
RecordBlob saved_blob_of(const T& object, ByteBuffer& out) {
    out.init();
    fuzz::expect(object.save(out), "saving a loaded object failed");
    return {out.data, out.size};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::begin_input(data, size);
    if (size > UINT32_MAX) return 0;
    const RecordBlob blob{data, static_cast<uint32_t>(size)};

    auto profile = std::make_unique<UserProfileData>();
    // The profile keeps the blob it was given, unless it refuses it (its record cut short of the
    // size its table states): then the profile stays as it was, with nothing kept.
    const bool loaded = profile->load(blob);
    const uint32_t kept = profile->saved_blob().size;
    fuzz::expect(kept == blob.size || (!loaded && kept == 0), "the kept copy is not the blob");
    ByteBuffer out;
    const RecordBlob saved = saved_blob_of(*profile, out);
    auto again = std::make_unique<UserProfileData>();
    again->load(saved);
    fuzz::expect(same_profile(*profile, *again), "a saved profile loads to other values");
    out.release();

    // One database for every input: its parts take 18 MB.
    static CareerDatabase* db = new CareerDatabase();
    static CareerDatabase* db_again = new CareerDatabase();
    db->load_blob(blob);
    // A saved database is as large as its parts whatever it holds: the round trip runs only for
    // inputs whose layout table reads, the only ones the load took anything from.
    RecordDatabase table;
    table.init();
    const bool has_table = table.read_table(blob, 0) > 0;
    table.destroy();
    if (!has_table) return 0;
    const RecordBlob saved_db = saved_blob_of(*db, out);
    db_again->load_blob(saved_db);
    fuzz::expect(same_teams(*db, *db_again), "a saved career loads to other teams");
    out.release();
    return 0;
}

std::vector<FuzzSeed> fuzz_seeds() {
    std::vector<FuzzSeed> seeds;
    auto p = std::make_unique<UserProfileData>();
    p->record.own_team_id = 178;
    p->record.first_defaults[1] = 71;
    p->record.home_team_id = 12;
    p->record.nation_not_b = 1;
    p->short_tables[2].values[5] = -3;
    p->set_flag(8);
    ByteBuffer out;
    out.init();
    if (p->save(out)) seeds.push_back({"profile.blob", std::vector<uint8_t>(out.data, out.data + out.size)});
    out.release();
    auto db = std::make_unique<CareerDatabase>();
    db->parts().teams.count = 3;
    for (int i = 0; i < 3; ++i) db->parts().teams.records[i].id0 = 70 + i;
    out.init();
    if (db->save(out)) {
        std::vector<uint8_t> bytes(out.data, out.data + out.size);
        seeds.push_back({"career.blob", bytes});
        bytes.resize(bytes.size() / 2);
        seeds.push_back({"career_cut.blob", bytes});
    }
    out.release();
    return seeds;
}
