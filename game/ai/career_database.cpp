// The career database's parts, their clears, its saved form and its teardown.
#include "game/ai/career_database.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/files/worker_thread.h"
#include "records/layouts/record_fields.h"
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

const CareerDatabase* CareerDatabase::holding(const void* record) {
    if (!record) return nullptr;
    const auto at = reinterpret_cast<uintptr_t>(record);
    std::lock_guard<std::mutex> lock(g_live_mutex);
    for (const CareerDatabase* db : g_live) {
        const auto parts = reinterpret_cast<uintptr_t>(db->parts_);
        if (at >= parts && at - parts < sizeof(CareerParts)) return db;
    }
    return nullptr;
}

namespace {
template <typename List>
CareerListView list_view(List& list) {
    return CareerListView{list.records, static_cast<uint32_t>(sizeof(list.records[0])), &list.count, List::kCapacity};
}
template <typename T, size_t N>
CareerListView table_view(T (&table)[N]) {
    return CareerListView{table, static_cast<uint32_t>(sizeof(T)), nullptr, static_cast<int32_t>(N)};
}
CareerParts10 saved_parts(CareerParts& p) {
    CareerParts10 v;
    v.teams = list_view(p.teams);
    // A team record's unused list entries and padding hold whatever the memory it was built in
    // held (heap addresses, texts): the saved copy clears them.
    v.teams.clear_unheld = [](void* element) { static_cast<TeamRecord*>(element)->clear_unheld(); };
    v.member2 = list_view(p.list292);
    v.companions_a = list_view(p.list2256_a);
    v.companions_b = list_view(p.list2256_b);
    v.players = list_view(p.list2740);
    v.member6 = list_view(p.counted);
    v.member6_second = list_view(p.counted_second);
    v.member7 = table_view(p.table196);
    v.member7_value = &p.table196_value;
    v.member8 = list_view(p.list308);
    v.member9 = list_view(p.groups);
    v.member9_values = list_view(p.group_values);
    v.member9_value = &p.group_value;
    v.struct_items = table_view(p.further.records);
    return v;
}

template <typename List>
void clear_first_words(List& list) {
    for (int32_t i = list.used() - 1; i >= 0; --i) list.records[i].words[0] = 0;
    list.count = 0;
}
}  // namespace

// 18 MB, nearly all of it never written: zeroed by the system rather than cleared here.
CareerParts* CareerDatabase::allocate_parts() {
    return static_cast<CareerParts*>(engine_heap().allocate_zeroed(sizeof(CareerParts), 16));
}

CareerDatabase::CareerDatabase() : CareerDatabase(allocate_parts()) {}

CareerDatabase::CareerDatabase(InstanceIdentityProbe) : PersistedObjectBase(this), parts_(nullptr) {}

CareerDatabase::CareerDatabase(CareerParts* parts) : PersistedObjectBase(this), parts_(parts) {
    if (!parts_) throw std::bad_alloc();
    form_ = std::make_unique<CareerSaveForm>(saved_parts(*parts_));
    saved_.init();
    std::lock_guard<std::mutex> lock(g_live_mutex);
    g_live.push_back(this);
}

CareerDatabase::~CareerDatabase() {
    if (!parts_) return;  // the identity probe: nothing was made or listed
    {
        std::lock_guard<std::mutex> lock(g_live_mutex);
        g_live.erase(std::find(g_live.begin(), g_live.end(), this));
    }
    // A write in progress reads these records on its own thread: it ends before anything goes.
    form_->wait_write();
    saved_.release();
    CareerParts& p = *parts_;
    p.further.count = 0;
    p.group_values.count = 0;
    GroupListOps::clear(p.groups);
    clear_first_words(p.list308);
    for (int32_t i = 31; i >= 0; --i) p.table196[i].words[16] = 0;
    p.counted_second.count = 0;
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
    form_.reset();
    engine_heap().free(parts_);
    parts_ = nullptr;
}

bool CareerDatabase::save(ByteBuffer& out) const {
    RecordDatabase db;
    db.init();
    bool ok = form_->declare_schema(db) != nullptr;
    if (ok) {
        const uint32_t table = db.serialized_size();
        out.init();
        ok = out.reserve(table + db.largest_layout_size());
        if (ok) {
            db.write_table(out, 0);
            ok = form_->write_schema(db, out, table);
            form_->wait_write();
        }
    }
    db.destroy();
    return ok;
}

bool CareerDatabase::load_blob(const RecordBlob& blob) {
    RecordDatabase db;
    db.init();
    const uint32_t table = db.read_table(blob, 0);
    // A career cut short before the end of its record is refused whole: what it holds stays as it
    // was (its later lists, the companion records and players, would read as empty).
    const RecordLayout* root = table ? db.find_layout(career_save::kRoot) : nullptr;
    if (root && !SchemaBlob::root_arrived(*root, table, blob)) {
        db.destroy();
        return false;
    }
    // The bytes are kept to be saved again: a copy that cannot be had fails the load (a career
    // read without them would save nothing of what it read).
    const bool read = saved_.assign(blob.data, blob.size) && table > 0 && form_->read_schema(db, blob, table);
    db.destroy();
    return read;
}

static_assert(sizeof(TeamCompanionRecord) <= sizeof(CareerWords<2256>), "a companion record fits its list element");
static_assert(sizeof(PlayerCardRecord) <= sizeof(CareerRecord2740), "a player card fits its list element");

namespace {
// Copies the record's bytes into the next element of the list (the rest of the element zeroed).
template <typename List, typename Record>
bool append_image(List& list, const Record& record) {
    const int32_t n = list.used();
    if (n >= List::kCapacity) return false;
    auto* at = reinterpret_cast<uint8_t*>(&list.records[n]);
    std::memset(at, 0, sizeof list.records[n]);
    std::memcpy(at, &record, sizeof record);
    list.count = n + 1;
    return true;
}
template <typename Record, typename List>
Record image_record(const List& list, int32_t i) {
    Record r;
    std::memcpy(static_cast<void*>(&r), &list.records[i], sizeof r);
    return r;
}
}  // namespace

bool CareerDatabase::add_team(const TeamRecord& team) {
    TeamArray& teams = parts_->teams;
    const int32_t n = teams.used();
    if (n >= TeamArray::kCapacity) return false;
    teams.records[n] = team;
    teams.count = n + 1;
    return true;
}
bool CareerDatabase::add_companion(const TeamCompanionRecord& record) { return append_image(parts_->list2256_a, record); }
bool CareerDatabase::add_player(const PlayerCardRecord& record) { return append_image(parts_->list2740, record); }

void CareerDatabase::custom_records(std::vector<TeamRecord>& teams, std::vector<TeamCompanionRecord>& companions,
                                    std::vector<PlayerCardRecord>& players) const {
    const CareerParts& p = *parts_;
    for (int32_t i = 0; i < p.teams.used(); ++i) {
        if (p.teams.records[i].id0 == 0) continue;
        // A saved file may be damaged: every list count is held to its list's room, so nothing
        // that reads a count later reaches past the list.
        TeamRecord& t = teams.emplace_back(p.teams.records[i]);
        t.choices.count = TeamRecord::used(t.choices.count, TeamRecord::kChoices);
        t.entries36.count = TeamRecord::used(t.entries36.count, TeamRecord::kEntries36);
        t.squad.count = t.squad_count();
        t.sheets.count = t.sheet_count();
        for (TeamSheet& sheet : t.sheets.entries) sheet.count = TeamRecord::used(sheet.count, TeamSheet::kCapacity);
        t.info.entries.count = TeamRecord::used(t.info.entries.count, 7);
    }
    for (const auto* list : {&p.list2256_a, &p.list2256_b})
        for (int32_t i = 0; i < list->used(); ++i) {
            TeamCompanionRecord r = image_record<TeamCompanionRecord>(*list, i);
            r.first_bytes.count = TeamRecord::used(r.first_bytes.count, static_cast<int32_t>(sizeof r.first_bytes.bytes));
            r.second_bytes.count = TeamRecord::used(r.second_bytes.count, static_cast<int32_t>(sizeof r.second_bytes.bytes));
            if (r.id != 0) companions.push_back(r);
        }
    for (int32_t i = 0; i < p.list2740.used(); ++i) {
        PlayerCardRecord r = image_record<PlayerCardRecord>(p.list2740, i);
        r.entry_count = TeamRecord::used(r.entry_count, 2);
        if (r.local_player_id != 0 && r.local_player_id != -1) players.push_back(r);
    }
}
