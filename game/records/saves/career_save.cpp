// The career state's saved form and its write worker.
#include "game/records/saves/career_save.h"

#include <algorithm>
#include <cstring>

#include "platform/files/worker_thread.h"

namespace {

using View = CareerListView;

// Member names (those of members 1, 2, 5, 7, 8, 9 and 10 begin with "m") and nested type names.
struct MemberName {
    const char* member;
    const char* type;
};
// The index is the member number less one, and the list arrays in declare_schema and read_schema
// and the calls in write_all rely on this order. Indexes 5, 6 and 8 carry extra fields. Entries 2
// and 3 share one type, so both companion lists must have the same element size and capacity.
constexpr MemberName kMembers[10] = {
    {"m_teams", "CareerTeams"},       {"m_roster", "CareerRoster"},   {"companions_a", "CareerCompanions"},
    {"companions_b", "CareerCompanions"}, {"m_players", "CareerPlayers"}, {"awards", "CareerAwards"},
    {career_save::kMember7, career_save::kMember7Type}, {"m_history", "CareerHistory"}, {"m_ledger", "CareerLedger"},
    {"m_items", "CareerItems"},
};
constexpr const char* kCount = "count";
constexpr const char* kItems = "items";
constexpr const char* kSecondCount = "second_count";
constexpr const char* kSecondItems = "second_items";
constexpr const char* kValues = "values";
constexpr const char* kValuesCount = "values_count";
constexpr const char* kDayValue = career_save::kMember7Value;
constexpr const char* kTrailing = "trailing";   // member 9's trailing value
constexpr const char* kElementImage = "image";

// The element layout of a list: one raw image of the element's bytes.
uint16_t element_layout(RecordDatabase& db, const char* type, uint32_t element_size, const char* suffix) {
    // The suffix keeps the element layouts of one type apart: "CareerAwards" gets
    // "CareerAwardsItem" for its first list and "CareerAwardsSecond" for its second. The element
    // size is narrowed to 16 bits below, so it must stay under 65,536.
    std::string name = std::string(type) + suffix;
    bool existed = false;
    RecordLayout* l = db.find_or_create_layout(name.c_str(), &existed);
    if (!existed) l->add_field(db, record_name_hash(kElementImage), kRawLayout, static_cast<uint16_t>(element_size), kElementImage);
    return l->index;
}

// A counted (or fixed) array of raw elements inside a nested layout.
void declare_list(RecordLayout& type, RecordDatabase& db, const char* type_name, const View& v, const char* count_name,
                  const char* items_name, const char* suffix) {
    // A fixed array gets no count field. write_list and read_list test the same pointer, so a view
    // must stay counted or fixed for the whole life of the form.
    if (v.count) RecordField::add_by_type_name_a(type, db, count_name, 1);
    const uint16_t e = element_layout(db, type_name, v.element_size, suffix);
    type.add_field(db, record_name_hash(items_name), e, static_cast<uint16_t>(v.capacity), items_name);
}

void write_bytes(ByteBuffer& b, uint64_t at, const void* src, uint32_t n) {
    // A write that would pass the end of the buffer is dropped whole, not cut. The 64-bit offset
    // keeps the sum from wrapping at 4 GB.
    if (at + n <= b.size) std::memcpy(b.data + at, src, n);
}

// Writes count and elements (from `bytes`, `n` of them) of a list member of `type` at `at`.
void write_list(const RecordDatabase& db, const RecordLayout& type, ByteBuffer& b, uint64_t at, const View& v,
                const uint8_t* bytes, int32_t n, const char* count_name, const char* items_name) {
    // The view's count pointer only tells whether the list is counted. The number written is n,
    // taken with the snapshot, because the live count may have changed since.
    if (v.count) {
        if (const RecordField* c = type.find_field(count_name)) write_bytes(b, at + c->offset, &n, 4);
    }
    const RecordField* items = type.find_field(items_name);
    if (!items) return;
    // Elements are spaced by the layout's size, while the source steps by the view's element size.
    // Copying the smaller of the two keeps each copy inside its element on both sides.
    const uint32_t stride = db.layout_at(items->layout)->size;
    for (int32_t i = 0; i < n; ++i)
        write_bytes(b, at + items->offset + static_cast<uint64_t>(i) * stride, bytes + static_cast<size_t>(i) * v.element_size,
                    std::min(stride, v.element_size));
}

uint32_t read_u32(const RecordBlob& blob, uint64_t at) {
    // Four bytes that are not all inside the blob read as 0, which for a list count means an empty
    // list.
    uint32_t v = 0;
    if (blob.holds(at, 4)) std::memcpy(&v, blob.data + at, 4);
    return v;
}

// Reads a list member: the stored count cut to the capacity and to the stored element count; each
// element's bytes up to the stored element size (bytes past the blob read as 0). Returns the count.
int32_t read_list(const RecordDatabase& db, const RecordLayout& type, const RecordBlob& blob, uint64_t at, const View& v,
                  const char* count_name, const char* items_name) {
    const RecordField* items = type.find_field(items_name);
    // A fixed array starts from its full capacity. A counted list takes the stored number cut to
    // 0..capacity: 600 stored for a capacity of 512 gives 512, -1 gives 0, and a missing count
    // field also gives 0.
    int32_t n = v.capacity;
    if (v.count) {
        const RecordField* c = type.find_field(count_name);
        const int32_t stored = c ? static_cast<int32_t>(read_u32(blob, at + c->offset)) : 0;
        n = std::clamp(stored, 0, v.capacity);
    }
    // Without stored items a counted list becomes empty, while a fixed array keeps its present
    // elements.
    if (!items) {
        if (v.count) *v.count = 0;
        return 0;
    }
    // The save may have been declared with fewer elements than the view holds now. A fixed array
    // of 32 read from 20 stored ones gets its first 20 replaced and keeps the other 12.
    n = std::min<int32_t>(n, items->count);
    const RecordLayout* el = db.layout_at(items->layout);
    // With no element layout the stride is 0, so nothing is copied below and the n elements are
    // left zeroed.
    const uint32_t stride = el ? el->size : 0;
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* dst = v.at(i);
        // Clearing first gives defined values to bytes the save lacks: a 40-byte stored element
        // read into a 48-byte one leaves bytes 40 to 47 at 0.
        std::memset(dst, 0, v.element_size);
        const uint64_t from = at + items->offset + static_cast<uint64_t>(i) * stride;
        const uint32_t width = std::min(stride, v.element_size);
        if (from < blob.size) std::memcpy(dst, blob.data + from, static_cast<size_t>(std::min<uint64_t>(width, blob.size - from)));
    }
    if (v.count) *v.count = n;
    return n;
}

void snapshot(const View& v, std::vector<uint8_t>& bytes, int32_t& count) {
    // Null data counts as empty, whatever the count says. Otherwise used() limits the count to the
    // capacity, so the copy below cannot run past the list.
    count = v.data ? v.used() : 0;
    if (count == 0) {
        bytes.clear();
        return;
    }
    bytes.assign(v.at(0), v.at(0) + static_cast<size_t>(count) * v.element_size);
    // The clearing works on the copied bytes, so the live elements keep the contents they still
    // need.
    if (v.clear_unheld)
        for (int32_t i = 0; i < count; ++i) v.clear_unheld(bytes.data() + static_cast<size_t>(i) * v.element_size);
}

}  // namespace

CareerSaveForm::~CareerSaveForm() {
    // The worker runs on this object and reads its snapshots, so it must have ended before the
    // members are destroyed.
    if (worker_) WorkerThread::join_and_delete(worker_);
}

RecordLayout* CareerSaveForm::declare_schema(RecordDatabase& db) const {
    bool existed = false;
    RecordLayout* root = db.find_or_create_layout(career_save::kRoot, &existed);
    // A root that already exists is taken as complete and returned as it stands, without adding
    // its members a second time.
    if (!root || existed) return root;
    const View* lists[10] = {&parts_.teams,   &parts_.member2, &parts_.companions_a, &parts_.companions_b, &parts_.players,
                             &parts_.member6, &parts_.member7, &parts_.member8,      &parts_.member9,      &parts_.struct_items};
    for (int m = 0; m < 10; ++m) {
        bool type_existed = false;
        RecordLayout* type = db.find_or_create_layout(kMembers[m].type, &type_existed);
        // For companions_b the type was already made by companions_a, so only the nested member is
        // added to the root. The extra fields of indexes 5, 6 and 8 sit inside this test so that
        // they too are declared once.
        if (!type_existed) {
            declare_list(*type, db, kMembers[m].type, *lists[m], kCount, kItems, "Item");
            if (m == 5) declare_list(*type, db, kMembers[m].type, parts_.member6_second, kSecondCount, kSecondItems, "Second");
            if (m == 6) type->add_field(db, record_name_hash(kDayValue), kRawLayout, 4, kDayValue);
            if (m == 8) {
                declare_list(*type, db, kMembers[m].type, parts_.member9_values, kValuesCount, kValues, "Value");
                RecordField::add_by_type_name_a(*type, db, kTrailing, 1);
            }
        }
        RecordField::add_nested(*root, db, kMembers[m].member, *type, 1);
    }
    return root;
}

bool CareerSaveForm::write_schema(RecordDatabase& db, ByteBuffer& buffer, uint32_t base) {
    // This must come before the snapshots are touched: a running worker is still reading and
    // freeing them. A finished worker is joined here, which makes room for the next one.
    if (!poll_write()) return false;
    snapshot(parts_.teams, teams_.bytes, teams_.count);
    snapshot(parts_.member2, member2_.bytes, member2_.count);
    snapshot(parts_.companions_a, companions_a_.bytes, companions_a_.count);
    snapshot(parts_.companions_b, companions_b_.bytes, companions_b_.count);
    snapshot(parts_.players, players_.bytes, players_.count);
    snapshot(parts_.member6, member6_.bytes, member6_.count);
    snapshot(parts_.member6_second, member6_second_.bytes, member6_second_.count);
    snapshot(parts_.member7, member7_.bytes, member7_.count);
    snapshot(parts_.member8, member8_.bytes, member8_.count);
    snapshot(parts_.member9, member9_.bytes, member9_.count);
    snapshot(parts_.member9_values, member9_values_.bytes, member9_values_.count);
    snapshot(parts_.struct_items, struct_items_.bytes, struct_items_.count);
    member7_value_ = parts_.member7_value ? *parts_.member7_value : 0;
    member9_value_ = parts_.member9_value ? *parts_.member9_value : 0;
    // The worker picks up these three fields, so they are set before it starts. Only pointers are
    // kept: the caller must keep the database and the buffer alive and leave them alone until
    // poll_write returns true or wait_write returns.
    db_ = &db;
    buffer_ = &buffer;
    base_ = base;
    worker_ = WorkerThread::start(write_worker, this, career_save::kThreadName, career_save::kStackBytes,
                                  career_save::kThreadFlags);
    // Without a worker nothing will use the pointers, so they are dropped. The snapshots stay
    // filled until the next call replaces them.
    if (!worker_) {
        db_ = nullptr;
        buffer_ = nullptr;
        return false;
    }
    return true;
}

void CareerSaveForm::write_worker(void* self) {
    if (worker_start_hook) worker_start_hook();
    static_cast<CareerSaveForm*>(self)->write_all();
}

// Runs on the worker thread. Element bytes, counts and the two single values come from the
// snapshots; the views in parts_ supply only element sizes and whether a list or value exists.
// Each snapshot is freed once its member is written, so memory use falls as the write goes on.
void CareerSaveForm::write_all() {
    RecordDatabase& db = *db_;
    ByteBuffer& b = *buffer_;
    const RecordLayout* root = db.find_layout(career_save::kRoot);
    // Finds where a member's nested record starts in the buffer. When the root, the field or the
    // type is not found, type comes back null and the member is skipped, so callers test type
    // before using the offset.
    const auto member = [&](int m, const RecordLayout*& type) -> uint64_t {
        const RecordField* f = root ? root->find_field(kMembers[m].member) : nullptr;
        type = f ? db.find_layout(kMembers[m].type) : nullptr;
        return f ? static_cast<uint64_t>(base_) + f->offset : 0;
    };
    const auto list = [&](int m, const View& v, const uint8_t* bytes, int32_t n) {
        const RecordLayout* type = nullptr;
        const uint64_t at = member(m, type);
        if (type) write_list(db, *type, b, at, v, bytes, n, kCount, kItems);
        return std::pair{type, at};
    };
    const auto drop = [](Snapshot& s) {
        s.bytes.clear();
        // clear() alone keeps the vector's storage; this asks for it to be given back.
        s.bytes.shrink_to_fit();
        s.count = 0;
    };
    list(0, parts_.teams, teams_.bytes.data(), teams_.count);
    drop(teams_);
    list(1, parts_.member2, member2_.bytes.data(), member2_.count);
    drop(member2_);
    list(2, parts_.companions_a, companions_a_.bytes.data(), companions_a_.count);
    drop(companions_a_);
    list(3, parts_.companions_b, companions_b_.bytes.data(), companions_b_.count);
    drop(companions_b_);
    list(4, parts_.players, players_.bytes.data(), players_.count);
    drop(players_);
    // The second list lies in the same nested record as the first, so it reuses the type and
    // offset that list() returns.
    if (auto [type, at] = list(5, parts_.member6, member6_.bytes.data(), member6_.count); type)
        write_list(db, *type, b, at, parts_.member6_second, member6_second_.bytes.data(), member6_second_.count,
                   kSecondCount, kSecondItems);
    drop(member6_);
    drop(member6_second_);
    // The single value is written only when the owner supplied a pointer for it. The value itself
    // is the copy taken in write_schema, not the live one.
    if (auto [type, at] = list(6, parts_.member7, member7_.bytes.data(), member7_.count); type && parts_.member7_value)
        if (const RecordField* d = type->find_field(kDayValue)) write_bytes(b, at + d->offset, &member7_value_, 4);
    drop(member7_);
    list(7, parts_.member8, member8_.bytes.data(), member8_.count);
    drop(member8_);
    if (auto [type, at] = list(8, parts_.member9, member9_.bytes.data(), member9_.count); type) {
        write_list(db, *type, b, at, parts_.member9_values, member9_values_.bytes.data(), member9_values_.count,
                   kValuesCount, kValues);
        if (const RecordField* t = type->find_field(kTrailing); t && parts_.member9_value)
            write_bytes(b, at + t->offset, &member9_value_, 4);
    }
    drop(member9_);
    drop(member9_values_);
    list(9, parts_.struct_items, struct_items_.bytes.data(), struct_items_.count);
    drop(struct_items_);
    // These are cleared on the worker. write_schema sets them again only after poll_write has
    // joined this thread, so the two never write them at once.
    db_ = nullptr;
    buffer_ = nullptr;
    base_ = 0;
}

bool CareerSaveForm::poll_write() {
    if (!worker_) return true;
    if (!worker_->finished()) return false;
    WorkerThread::join_and_delete(worker_);
    // Clearing the pointer marks the form as free for a new write and keeps the destructor from
    // joining the same worker again.
    worker_ = nullptr;
    return true;
}

void CareerSaveForm::wait_write() {
    if (!worker_) return;
    WorkerThread::join_and_delete(worker_);
    worker_ = nullptr;
}

bool CareerSaveForm::load_blob(const RecordBlob& blob) {
    RecordDatabase db;
    db.init();
    // The returned value serves both as the success sign, where 0 means no table, and as the base
    // of the root record passed to read_schema.
    const uint32_t table = db.read_table(blob, 0);
    // A blob cut short before the end of the career record is refused whole, the kept copy too.
    const RecordLayout* root = table ? db.find_layout(career_save::kRoot) : nullptr;
    if (root && !SchemaBlob::root_arrived(*root, table, blob)) {
        db.destroy();
        return false;
    }
    // The copy is made before the state is read and does not depend on its success, so kept_blob()
    // may hold a blob for which this function returned false.
    kept_.assign(blob.data, blob.data + blob.size);
    const bool read = table > 0 && read_schema(db, blob, table);
    db.destroy();
    return read;
}

bool CareerSaveForm::read_schema(RecordDatabase& db, const RecordBlob& blob, uint32_t base) {
    const RecordLayout* root = db.find_layout(career_save::kRoot);
    if (!root || !SchemaBlob::holds_record(*root)) return false;
    const View* lists[10] = {&parts_.teams,   &parts_.member2, &parts_.companions_a, &parts_.companions_b, &parts_.players,
                             &parts_.member6, &parts_.member7, &parts_.member8,      &parts_.member9,      &parts_.struct_items};
    for (int m = 0; m < 10; ++m) {
        const RecordField* f = root->find_field(kMembers[m].member);
        if (!f) continue;  // a missing member keeps its value
        const uint64_t at = static_cast<uint64_t>(base) + f->offset;
        // The nested type is looked up in the save's own table, so offsets and sizes are those of
        // the save. If it is missing, the lists of this member stay unchanged.
        const RecordLayout* type = db.find_layout(kMembers[m].type);
        if (type) {
            read_list(db, *type, blob, at, *lists[m], kCount, kItems);
            if (m == 5) read_list(db, *type, blob, at, parts_.member6_second, kSecondCount, kSecondItems);
            if (m == 6 && parts_.member7_value) {
                if (const RecordField* d = type->find_field(kDayValue)) *parts_.member7_value = static_cast<int32_t>(read_u32(blob, at + d->offset));
            }
            if (m == 8) {
                read_list(db, *type, blob, at, parts_.member9_values, kValuesCount, kValues);
                if (const RecordField* t = type->find_field(kTrailing); t && parts_.member9_value)
                    *parts_.member9_value = static_cast<int32_t>(read_u32(blob, at + t->offset));
            }
        }
        // This runs after the list is read, so it sees the loaded entries. A byte of 2 or more at
        // 32 becomes 0, and one of 5 or more at 33 becomes 3: the pair 1, 7 ends as 1, 3.
        if (m == 5) {
            // Entries carry two bytes after their first 32 that only take small values.
            for (int32_t i = 0; i < parts_.member6.used(); ++i) {
                uint8_t* e = parts_.member6.at(i);
                // Bytes 32 and 33 exist only in elements of at least 34 bytes; the check keeps the
                // accesses below inside the entry.
                if (parts_.member6.element_size < 34) break;
                if (e[32] >= 2) e[32] = 0;
                if (e[33] >= 5) e[33] = 3;
            }
        }
    }
    return true;
}
