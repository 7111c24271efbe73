// The match record book: save slots and slot files, the working list with its id maps, the
// queries by team and player and the refresh of the working records against the team data.
#include "game/records/match_record_book.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "game/records/match_state.h"
#include "host/os/time.h"
#include "platform/files/user_file_store.h"
#include "platform/services/engine_registry.h"
#include "platform/services/file_system_service.h"
#include "records/layouts/record_fields.h"
#include "script/binding/engine_services.h"

// ---- slot files ----------------------------------------------------------------------------

void match_slot_file_name(int32_t n, char out[32]) { std::snprintf(out, 32, "match_slot_%02d.rec", n); }

bool MatchRecord::save_to_slot_file(FileSystemService& fs, int32_t slot_value) const {
    if (slot_value < 0) {
        engine_report_error("match record slots: a record without a slot (slot value %d) has no slot file; nothing "
                            "was written",
                            slot_value);
        return false;
    }
    char name[32];
    match_slot_file_name(slot_value, name);
    ByteBuffer bytes;
    bytes.init();
    if (!SchemaBlob::save(match_record_schema::kType, this, bytes)) return false;
    bool ok = false;
    if (FileRecord* f = fs.open(name, true, false, -1)) {
        const uint32_t put = fs.write(f, bytes.data, bytes.size);
        f->position += put;
        ok = fs.commit(f) && put == bytes.size;
    }
    bytes.release();
    if (!ok) return false;
    // The time stamp follows a committed slot file.
    char stamp[32];
    format_slot_time_stamp(stamp);
    const uint32_t length = static_cast<uint32_t>(std::strlen(stamp));
    FileRecord* t = fs.open(kMatchSlotStampFile, true, false, -1);
    if (!t) return false;
    const uint32_t put = fs.write(t, stamp, length);
    t->position += put;
    return fs.commit(t) && put == length;
}

void format_slot_time_stamp(char out[32]) {
    // Whole seconds of the current time, in local time.
    const int64_t now = host::file_time_now();
    const int64_t whole = now - now % 10000000;
    int64_t local = whole;
    if (!host::file_time_utc_to_local(whole, &local)) local = whole;
    host::SystemTime t{};
    host::file_time_to_system_time(local, &t);
    std::snprintf(out, 32, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(t.year) % 10000u, unsigned(t.month) % 100u,
                  unsigned(t.day) % 100u, unsigned(t.hour) % 100u, unsigned(t.minute) % 100u, unsigned(t.second) % 100u);
}

void MatchRecordStore::store_slot(int32_t n, const MatchRecord& record) {
    if (n < 0 || n >= kSlots) return;
    loaded_mask |= 1u << n;
    slots[n].assign_keep_slot(record);
}

namespace {

// The whole file into `bytes`; false when it cannot be opened.
bool read_file(FileSystemService& fs, const char* name, std::vector<uint8_t>& bytes) {
    bytes.clear();
    FileRecord* f = fs.open(name, false, true, -1);
    if (!f) return false;
    const int32_t size = fs.size(f);
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        uint32_t got = 0;
        while (got < bytes.size()) {
            const uint32_t n = fs.read(f, bytes.data() + got, static_cast<uint32_t>(bytes.size() - got));
            if (n == 0) break;
            got += n;
            f->position += n;
        }
        bytes.resize(got);
    }
    fs.close(f);
    return true;
}

// The start of the stored value (an element of a built-in, or a byte of a raw field) that holds
// byte `at` of a record of `layout` at `base`, through nested records; `at` itself when it starts
// one or no field holds it.
uint64_t value_start(const RecordDatabase& db, const RecordLayout& layout, uint64_t base, uint64_t at, int32_t depth) {
    if (depth > 32) return at;
    for (int32_t i = 0; i < layout.fields.capacity(); ++i) {
        if (!layout.fields.is_live(i)) continue;
        const RecordField& f = layout.slot(i)->field;
        const uint32_t width = record_field_width(db, f);
        const uint64_t start = base + f.offset;
        if (width == 0 || at <= start || at >= start + uint64_t{width} * f.count) continue;
        const uint64_t element = start + (at - start) / width * width;
        // A program layout is a nested record; a built-in's element is one value.
        const RecordLayout* nested = f.layout < kFirstBuiltinLayout ? db.layout_at(f.layout) : nullptr;
        if (nested) return value_start(db, *nested, element, at, depth + 1);
        return element;
    }
    return at;
}

// A record blob of `stated` bytes of which `arrived` came, loaded into the slot's record so that
// the values that arrived whole take their stored values and every other keeps the record's own:
// the missing part is taken from the record's own blob. That needs the blob's layout table to be
// the one the record saves with, whole; false (the record untouched) otherwise.
bool load_cut_record(MatchRecord& record, const uint8_t* data, size_t arrived, size_t stated) {
    ByteBuffer own;
    own.init();
    if (!SchemaBlob::save(match_record_schema::kType, &record, own)) return false;
    RecordDatabase db;
    db.init();
    RecordTableStatus status{};
    const uint32_t table = db.read_table(RecordBlob{own.data, own.size}, 0, &status);
    const RecordLayout* root = table ? db.find_layout(match_record_schema::kType.root_name) : nullptr;
    bool loaded = false;
    if (root && own.size == stated && arrived >= table && std::memcmp(data, own.data, table) == 0) {
        const auto kept = static_cast<size_t>(value_start(db, *root, table, arrived, 0));
        if (kept) std::memcpy(own.data, data, kept);
        loaded = SchemaBlob::load(match_record_schema::kType, &record, RecordBlob{own.data, own.size}).status ==
                 SchemaLoadStatus::Loaded;
    }
    db.destroy();
    own.release();
    return loaded;
}

}  // namespace

bool MatchRecordStore::load_slots(FileSystemService& fs) {
    static constexpr const char* kUser = "match record slots";
    std::vector<uint8_t> bytes;
    if (!read_file(fs, kMatchAllSlotsFile, bytes)) {
        loaded_mask = 0;
        report_file_problem(fs, kMatchAllSlotsFile, kUser, "cannot be read: no slot is loaded");
        return false;
    }
    // The header (the version word and the record count): a file cut inside it says nothing of
    // its slots, so the book's slots stay as they were.
    if (bytes.size() < 8) {
        char problem[96];
        std::snprintf(problem, sizeof problem, "is cut short inside its header (%zu of 8 bytes): the slots keep what "
                      "they held", bytes.size());
        report_file_problem(fs, kMatchAllSlotsFile, kUser, problem);
        return false;
    }
    // Every read takes what arrived: a word past the end keeps its preset value.
    auto word = [&](size_t at, uint32_t preset) {
        uint32_t v = preset;
        if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    // A header the writer cannot have written says nothing sound of the slots: another version
    // word, a count of more entries than the file's bytes could hold (each takes at least its
    // 4-byte size word) where the count is above the slots (up to the slots a short file is one
    // cut short), or a count of none over entries that follow. The file is refused whole and the
    // book's slots stay as they were.
    const uint32_t version = word(0, 0);
    const uint32_t count_word = word(4, 0);
    const uint64_t room = (bytes.size() - 8) / 4;
    if (version != kAllSlotsVersion || (count_word > static_cast<uint32_t>(kSlots) && count_word > room) ||
        (count_word == 0 && bytes.size() > 8)) {
        char problem[160];
        if (version != kAllSlotsVersion)
            std::snprintf(problem, sizeof problem, "is damaged: its version word is %u (the book reads version %u): "
                          "the slots keep what they held", version, kAllSlotsVersion);
        else if (count_word)
            std::snprintf(problem, sizeof problem, "is damaged: its record count is %u (more entries than its %zu "
                          "bytes hold): the slots keep what they held", count_word, bytes.size());
        else
            std::snprintf(problem, sizeof problem, "is damaged: its record count is 0 over %zu bytes of entries: the "
                          "slots keep what they held", bytes.size() - 8);
        report_file_problem(fs, kMatchAllSlotsFile, kUser, problem);
        return false;
    }
    const uint32_t before = loaded_mask;
    loaded_mask = 0;
    const auto count = static_cast<int32_t>(std::min<uint32_t>(count_word, kSlots));
    // What is wrong with the file, said in one report however many entries it touches.
    std::string problems;
    const auto note = [&problems](const std::string& problem) {
        problems += (problems.empty() ? "" : "; ") + problem;
    };
    if (count_word > static_cast<uint32_t>(kSlots))
        note("lists " + std::to_string(count_word) + " records (the first " + std::to_string(kSlots) + " fill the slots)");
    bool cut = false, damaged = false, left_empty = false;
    size_t at = 8;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t bit = 1u << i;
        const bool held = (before & bit) != 0;
        // The writer gives a slot that holds no record an empty entry (entry i is slot i, so a gap
        // needs one): such a slot stays not loaded. An entry that did not arrive whole (its size
        // word or its record cut short) or whose record cannot be read leaves an empty slot
        // empty. A slot that held a record keeps it when nothing of the entry arrived (its size
        // word not whole, or none of its record's bytes), takes what of a cut record arrived,
        // each value that did not arrive whole keeping the slot's, and keeps its values when the
        // record cannot be read. Every other entry below the count loads its slot.
        if (at + 4 > bytes.size()) {
            cut = true;
            loaded_mask |= before & bit;
            left_empty = left_empty || !held;
            continue;
        }
        const uint32_t stated = word(at, 0);
        at += 4;
        if (stated == 0) continue;
        const size_t size = std::min<size_t>(stated, bytes.size() - at);
        if (size < stated) cut = true;
        if (size == 0 || (size < stated && !held)) {
            loaded_mask |= before & bit;
            left_empty = left_empty || !held;
            at += size;
            continue;
        }
        bool loaded = false;
        if (size == stated) {
            loaded = SchemaBlob::load(match_record_schema::kType, &slots[i],
                                      RecordBlob{bytes.data() + at, static_cast<uint32_t>(size)})
                         .status == SchemaLoadStatus::Loaded;
        } else {
            loaded = load_cut_record(slots[i], bytes.data() + at, size, stated);
        }
        at += size;
        // A slot that was not loaded stays so unless its record was read (what a failed read
        // left in it is never shown: only loaded slots are).
        if (held || loaded) loaded_mask |= bit;
        if (!loaded) {
            damaged = true;
            left_empty = left_empty || !held;
        }
    }
    if (cut) note("cut short (a slot that held a record takes what of it arrived and keeps the rest as it was)");
    if (damaged) note("a record that cannot be read (a slot that held one keeps the values it had)");
    if (left_empty) note("an empty slot whose entry did not arrive whole stays empty");
    if (!problems.empty()) report_file_problem(fs, kMatchAllSlotsFile, kUser, ("is damaged: " + problems).c_str());
    return true;
}

std::vector<uint8_t> MatchRecordStore::all_slots_file() const {
    int32_t count = 0;
    for (int32_t n = 0; n < kSlots; ++n)
        if (is_loaded(n)) count = n + 1;
    std::vector<uint8_t> bytes(8, 0);
    const uint32_t header = kAllSlotsVersion;
    std::memcpy(bytes.data(), &header, 4);
    std::memcpy(bytes.data() + 4, &count, 4);
    for (int32_t n = 0; n < count; ++n) {
        ByteBuffer blob;
        blob.init();
        // A slot that holds no record gets an empty entry: it loads as not loaded.
        if (is_loaded(n) && !SchemaBlob::save(match_record_schema::kType, &slots[n], blob)) blob.release();
        const uint32_t size = blob.data ? blob.size : 0;
        const size_t at = bytes.size();
        bytes.resize(at + 4 + size);
        std::memcpy(bytes.data() + at, &size, 4);
        if (size) std::memcpy(bytes.data() + at + 4, blob.data, size);
        blob.release();
    }
    return bytes;
}

bool MatchRecordStore::save_slots(FileSystemService& fs) const {
    static constexpr const char* kUser = "match record slots";
    // Every file of the save, the all-slots file first: all are written (each to its temporary
    // file) before any replaces its target, so a save that fails while writing leaves every file
    // as it was. The all-slots file replaces its target first: when it cannot, nothing changed.
    struct File {
        std::string name;
        std::vector<uint8_t> bytes;
        FileRecord* open = nullptr;
    };
    std::vector<File> files;
    files.push_back({kMatchAllSlotsFile, all_slots_file()});
    for (int32_t n = 0; n < kSlots; ++n) {
        if (!is_loaded(n)) continue;
        char name[32];
        match_slot_file_name(n, name);
        ByteBuffer blob;
        blob.init();
        const bool saved = SchemaBlob::save(match_record_schema::kType, &slots[n], blob);
        files.push_back({name, saved ? std::vector<uint8_t>(blob.data, blob.data + blob.size) : std::vector<uint8_t>()});
        blob.release();
        if (!saved) {
            engine_report_error("%s: slot %d's record cannot be saved (no memory for it): nothing was written", kUser, n);
            return false;
        }
    }
    if (files.size() > 1) {
        char stamp[32];
        format_slot_time_stamp(stamp);
        files.push_back({kMatchSlotStampFile, std::vector<uint8_t>(stamp, stamp + std::strlen(stamp))});
    }
    const auto drop_from = [&](size_t first) {
        for (size_t i = first; i < files.size(); ++i)
            if (files[i].open) fs.abandon(files[i].open);
    };
    for (size_t i = 0; i < files.size(); ++i) {
        File& f = files[i];
        f.open = fs.open(f.name.c_str(), true, false, -1);  // a file that cannot be made is reported
        if (!f.open) {
            drop_from(0);
            return false;
        }
        const uint32_t size = static_cast<uint32_t>(f.bytes.size());
        const uint32_t put = size ? fs.write(f.open, f.bytes.data(), size) : 0;
        f.open->position += put;
        if (put != size) {
            // The file's own commit reports what failed and keeps its target; the others go.
            fs.commit(f.open);
            f.open = nullptr;
            drop_from(0);
            return false;
        }
    }
    std::string replaced;
    for (size_t i = 0; i < files.size(); ++i) {
        File& f = files[i];
        const bool ok = fs.commit(f.open);  // a failure is reported with the file's path
        f.open = nullptr;
        if (ok) {
            char where[kFileDescriptionBytes];
            fs.describe(f.name.c_str(), where, sizeof where);
            replaced += (replaced.empty() ? "'" : ", '") + std::string(where) + "'";
            continue;
        }
        drop_from(i + 1);
        if (!replaced.empty())
            engine_report_error("%s: the save stopped part-way: %s already hold%s the new records, the other files "
                                "of the save the old ones",
                                kUser, replaced.c_str(), i == 1 ? "s" : "");
        return false;
    }
    return true;
}

FileSystemService* match_slot_file_service(const ServiceRegistry* registry) {
    return require_service<FileSystemService>(registry, kMatchSlotFileServiceName, "the match slot files");
}

void MatchRecordStore::list_loaded_slots(std::vector<MatchRecord*>& out, bool flag) {
    if (!flag) return;
    for (int32_t n = 0; n < kSlots; ++n)
        if (is_loaded(n)) out.push_back(&slots[n]);
}

// ---- working list --------------------------------------------------------------------------

void MatchRecordList::construct() {
    pending_task = nullptr;
    count = 0;
    capacity = kCapacity;
    for (IntHashMap1288* m : {&slot_ids, &other_ids}) {
        m->init(-1, 0, 8);
        m->reserve(kIdLimit);
    }
    buffer = nullptr;
    buffer_size = 0;
    owns_buffer = 0;
    last_save_result = 0;
}

void MatchRecordList::destroy() {
    if (owns_buffer) ::operator delete(buffer);
    buffer = nullptr;
    buffer_size = 0;
    owns_buffer = 0;
    slot_ids.clear();
    other_ids.clear();
    for (int32_t i = count - 1; i >= 0; --i) at(i).reset();
    count = 0;
    delete pending_task;
    pending_task = nullptr;
}

MatchRecord* MatchRecordList::add(const MatchRecord& src, int32_t slot) {
    if (count >= capacity || count >= kCapacity) return nullptr;
    MatchRecord* r = new (storage[count]) MatchRecord();
    r->assign(src);
    r->slot = slot;
    ++count;
    if (slot != -1 && slot_ids.find(slot) == slot_ids.capacity() && slot_ids.count() < kIdLimit) set_flags(slot, 0);
    return r;
}

int32_t MatchRecordList::add_copy(const MatchRecord& src) {
    if (count >= kCapacity || slot_ids.count() >= kIdLimit) return -1;
    int32_t value = kFirstCopySlot;
    while (find_by_slot(value)) ++value;
    return add(src, value) ? value : -1;
}

MatchRecord* MatchRecordList::find_by_link_id(int32_t id) {
    if (id == -1) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        MatchRecord& r = at(i);
        if (r.slot != MatchRecordBook::kCurrentSlot && r.link.in_force() && r.link.document_id == id) return &r;
    }
    return nullptr;
}

int32_t MatchRecordList::slot_of_link_id(int32_t id) {
    for (int32_t i = 0; i < count; ++i)
        if (at(i).link.document_id == id) return at(i).slot;
    return -1;
}

int32_t MatchRecordList::get_or_add_slot21(const MatchRecord* src) {
    MatchRecord* r = find_by_slot(MatchRecordBook::kCurrentSlot);
    if (!r) {
        if (count >= kCapacity) return -1;
        r = new (storage[count++]) MatchRecord();
        r->slot = MatchRecordBook::kCurrentSlot;
    }
    if (src) {
        r->assign(*src);
        r->slot = MatchRecordBook::kCurrentSlot;
    }
    return MatchRecordBook::kCurrentSlot;
}

void MatchRecordList::reset_all() {
    for (int32_t i = count - 1; i >= 0; --i) at(i).reset();
    count = 0;
}

void MatchRecordList::collect_pointers(std::vector<MatchRecord*>& out) {
    for (int32_t i = 0; i < count; ++i)
        if (at(i).slot != MatchRecordBook::kCurrentSlot) out.push_back(&at(i));
}

MatchRecord* MatchRecordList::find_by_slot(int32_t slot) {
    if (slot == -1) return nullptr;
    for (int32_t i = 0; i < count; ++i)
        if (at(i).slot == slot) return &at(i);
    return nullptr;
}

void MatchRecordList::remove_by_slot(int32_t slot) {
    if (slot == -1) return;
    for (int32_t i = 0; i < count; ++i) {
        if (at(i).slot == slot) {
            remove_at(i);
            return;
        }
    }
}

void MatchRecordList::remove_at(int32_t index) {
    if (index < 0 || index >= count) return;
    // The map removes no single key: it is rebuilt without the removed one.
    const int32_t gone = at(index).slot;
    int32_t keep[kIdLimit][2];
    int32_t kept = 0;
    for (int32_t s = 0; s < slot_ids.capacity() && kept < kIdLimit; ++s) {
        if (!slot_ids.is_live(s)) continue;
        const int32_t* e = reinterpret_cast<const int32_t*>(slot_ids.slot(s));
        if (e[0] == gone) continue;
        keep[kept][0] = e[0];
        keep[kept][1] = e[1];
        ++kept;
    }
    slot_ids.clear();
    for (int32_t k = 0; k < kept; ++k) set_flags(keep[k][0], static_cast<uint8_t>(keep[k][1]));
    const int32_t last = count - 1;
    if (index != last) at(index).assign(at(last));
    at(last).reset();
    count = last;
}

uint8_t MatchRecordList::flags_of(int32_t id) const {
    const int32_t s = slot_ids.find(id);
    return s < slot_ids.capacity() ? static_cast<uint8_t>(reinterpret_cast<const int32_t*>(slot_ids.slot(s))[1]) : 0;
}

void MatchRecordList::set_flags(int32_t id, uint8_t flags) {
    if (id == -1) return;
    const int32_t s0 = slot_ids.find(id);
    // A full map takes no new id (it never grows).
    if (s0 == slot_ids.capacity() && slot_ids.count() >= kIdLimit) return;
    bool found = false;
    const int32_t s = slot_ids.find_or_insert(&id, &found);
    if (s < 0) return;
    int32_t* e = reinterpret_cast<int32_t*>(slot_ids.slot(s));
    e[0] = id;
    e[1] = flags;
}

// ---- the book ------------------------------------------------------------------------------

void MatchRecordBook::construct(MatchRecordBook* book) {
    new (&book->store) MatchRecordStore();
    book->list.construct();
    std::memset(book->reserved, 0, sizeof book->reserved);
}

void MatchRecordBook::destruct(MatchRecordBook* book) {
    book->list.destroy();
    for (int32_t n = MatchRecordStore::kSlots - 1; n >= 0; --n) book->store.slots[n].reset();
}

MatchRecord* MatchRecordBook::find_by_slot(int32_t slot) {
    if (slot == -1) return nullptr;
    if (MatchRecord* r = list.find_by_slot(slot)) return r;
    return store.is_loaded(slot) ? &store.slots[slot] : nullptr;
}

MatchRecord* MatchRecordBook::current() {
    for (int32_t i = 0; i < list.count; ++i)
        if (list.at(i).slot == kCurrentSlot) return &list.at(i);
    return nullptr;
}

void MatchRecordBook::assign_slots(const MatchRecordStore& src) {
    for (int32_t n = 0; n < MatchRecordStore::kSlots; ++n)
        if (&store.slots[n] != &src.slots[n]) store.slots[n].assign(src.slots[n]);
    store.loaded_mask = src.loaded_mask;
}

void MatchRecordBook::loaded_slots(std::vector<MatchRecord*>& out, bool flagged) {
    std::vector<MatchRecord*> all;
    store.list_loaded_slots(all, true);
    for (MatchRecord* r : all)
        if ((r->record_flag != 0) == flagged) out.push_back(r);
}

void MatchRecordBook::slots_with_team(int32_t team_id, std::vector<int32_t>& out) {
    std::vector<MatchRecord*> records;
    list.collect_pointers(records);
    for (MatchRecord* r : records)
        for (const MatchSide* s : {&r->side1, &r->side2})
            if (s->team_id == team_id) out.push_back(r->slot);
}

bool MatchRecordBook::has_team(int32_t team_id) {
    std::vector<int32_t> slots;
    slots_with_team(team_id, slots);
    return !slots.empty();
}

void MatchRecordBook::slots_with_player(int32_t player_id, std::vector<int32_t>& out) {
    std::vector<MatchRecord*> records;
    list.collect_pointers(records);
    for (MatchRecord* r : records) {
        for (const MatchSide* s : {&r->side1, &r->side2}) {
            const int32_t n = std::clamp(s->sheet.count, 0, TeamSheet::kCapacity);
            if (std::find(s->sheet.players, s->sheet.players + n, player_id) != s->sheet.players + n)
                out.push_back(r->slot);
        }
    }
}

bool MatchRecordBook::has_player(int32_t player_id) {
    std::vector<int32_t> slots;
    slots_with_player(player_id, slots);
    return !slots.empty();
}

MatchRecordRefresh g_match_record_refresh = nullptr;
lua_CFunction g_match_record_book_refresh_records = nullptr;

bool MatchRecordBook::refresh_records(MatchState& state, const SaveContext& context) {
    if (!g_match_record_refresh) {
        engine_report_missing_operation("match record refresh", "MatchRecordBook:refresh_records");
        return false;
    }
    std::vector<MatchRecord*> records;
    list.collect_pointers(records);
    for (MatchRecord* r : records) g_match_record_refresh(*r, state, context);
    return true;
}
