// The career database's parts, their clears, its saved form and its teardown.
#include "game/ai/career_database.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/files/worker_thread.h"
#include "records/layouts/record_fields.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

void clear_entry_lists_2740(CareerRecord2740& r) {
    const int32_t n = r.entry_count < 0 ? 0 : r.entry_count > 2 ? 2 : r.entry_count;
    for (int32_t i = n - 1; i >= 0; --i) r.entries[i].words[0] = 0;
    r.entry_count = 0;
    r.further_word = 0;
}

void GroupRecord::clear(GroupRecord& r) {
    const int32_t second = r.second_count < 0 ? 0 : r.second_count > 5 ? 5 : r.second_count;
    for (int32_t i = second - 1; i >= 0; --i) r.second[i].words[0] = 0;
    r.second_count = 0;
    const int32_t first = r.first_count < 0 ? 0 : r.first_count > 3 ? 3 : r.first_count;
    for (int32_t i = first - 1; i >= 0; --i) {
        r.first[i].words[0] = 0;
        r.first[i].words[448] = 0;
    }
    r.first_count = 0;
}

void TeamArrayOps::clear(TeamArray& a) {
    for (int32_t i = a.used() - 1; i >= 0; --i) a.records[i].clear();
    a.count = 0;
}

void GroupListOps::clear(GroupList& list) {
    for (int32_t i = list.used() - 1; i >= 0; --i) GroupRecord::clear(list.records[i]);
    list.count = 0;
}

namespace {
std::mutex g_live_mutex;
std::vector<const CareerDatabase*> g_live;
}  // namespace

bool CareerDatabase::is_live(const CareerDatabase* db) {
    std::lock_guard<std::mutex> lock(g_live_mutex);
    return std::find(g_live.begin(), g_live.end(), db) != g_live.end();
}

CareerDatabase::CareerDatabase() : PersistedObjectBase(this) {
    parts_ = static_cast<CareerParts*>(engine_heap().allocate(sizeof(CareerParts), 16));
    if (!parts_) fatal_error();
    std::memset(static_cast<void*>(parts_), 0, sizeof(CareerParts));
    saved_.init();
    std::lock_guard<std::mutex> lock(g_live_mutex);
    g_live.push_back(this);
}

namespace {
template <typename List>
void clear_first_words(List& list) {
    for (int32_t i = list.used() - 1; i >= 0; --i) list.records[i].words[0] = 0;
    list.count = 0;
}
}  // namespace

CareerDatabase::~CareerDatabase() {
    {
        std::lock_guard<std::mutex> lock(g_live_mutex);
        g_live.erase(std::find(g_live.begin(), g_live.end(), this));
    }
    // A write in progress reads these records on its own thread: it ends before anything goes.
    WorkerThread::join_and_delete(writer_);
    writer_ = nullptr;
    saved_.release();
    CareerParts& p = *parts_;
    p.further.count = 0;
    GroupListOps::clear(p.groups);
    clear_first_words(p.list308);
    for (int32_t i = 31; i >= 0; --i) p.table196[i].words[16] = 0;
    p.counted.count = 0;
    for (auto* list : {&p.list2256_b, &p.list2256_a}) {
        for (int32_t i = list->used() - 1; i >= 0; --i) {
            list->records[i].words[0] = 0;
            list->records[i].words[275] = 0;
        }
        list->count = 0;
    }
    for (int32_t i = p.list2740.used() - 1; i >= 0; --i) clear_entry_lists_2740(p.list2740.records[i]);
    p.list2740.count = 0;
    clear_first_words(p.list292);
    TeamArrayOps::clear(p.teams);
    LuaBinding::detach(this);
    engine_heap().free(parts_);
    parts_ = nullptr;
}

namespace {
constexpr const char* kLayout = "CareerState";
constexpr const char* kTeamCount = "teamCount";
constexpr const char* kTeamIds = "teamIds";
}  // namespace

bool CareerDatabase::save(ByteBuffer& out) const {
    RecordDatabase db;
    db.init();
    bool existed = false;
    RecordLayout* root = db.find_or_create_layout(kLayout, &existed);
    bool ok = root != nullptr;
    if (ok) {
        RecordField::add_by_type_name_a(*root, db, kTeamCount, 1);
        RecordField::add_by_type_name_a(*root, db, kTeamIds, TeamArray::kCapacity);
        const uint32_t table = db.serialized_size();
        out.init();
        ok = out.reserve(table + db.largest_layout_size());
        if (ok) {
            db.write_table(out, 0);
            const TeamArray& teams = parts_->teams;
            const uint32_t count = static_cast<uint32_t>(teams.used());
            uint32_t ids[TeamArray::kCapacity] = {};
            for (uint32_t i = 0; i < count; ++i) ids[i] = static_cast<uint32_t>(teams.records[i].id0);
            RecordField::write_u32_array(*root, db, out, table, &count, kTeamCount, 1);
            RecordField::write_u32_array(*root, db, out, table, ids, kTeamIds, TeamArray::kCapacity);
        }
    }
    db.destroy();
    return ok;
}

void CareerDatabase::load_blob(const RecordBlob& blob) {
    saved_.release();
    saved_.assign(blob.data, blob.size);
    RecordDatabase db;
    db.init();
    const uint32_t table = db.read_table(blob, 0);
    const RecordLayout* root = table ? db.find_layout(kLayout) : nullptr;
    int32_t count = 0;
    int32_t ids[TeamArray::kCapacity] = {};
    if (root && RecordField::read_i32(*root, db, blob, table, &count, kTeamCount) &&
        RecordField::read_i32_array(*root, db, blob, table, ids, kTeamIds, TeamArray::kCapacity)) {
        TeamArray& teams = parts_->teams;
        TeamArrayOps::clear(teams);
        teams.count = count < 0 ? 0 : count > TeamArray::kCapacity ? TeamArray::kCapacity : count;
        for (int32_t i = 0; i < teams.count; ++i) {
            teams.records[i] = TeamRecord();
            teams.records[i].id0 = ids[i];
        }
    }
    db.destroy();
}
