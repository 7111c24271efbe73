// The entry library's lists, its duplicate removal and pick, and its stored form.
#include "game/bindings/entry_library.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "game/data/defs/curve_definition_class.h"
#include "game/data/defs/curve_definition_schema.h"
#include "geometry/random.h"
#include "platform/services/engine_registry.h"
#include "platform/services/file_system_service.h"
#include "platform/services/service_registry.h"
#include "records/layouts/counted_arrays.h"
#include "script/binding/dyn_array.h"
#include "script/binding/heap.h"

namespace {

// Keeps the entry lists in fixed arrays and converts the whole library to and from a schema blob.
// Only the first count entries of a list are constructed; the slots behind them are raw bytes, so
// adding, removing and resizing must construct or destruct exactly the entries that cross that
// boundary. The stored form nests root, group, list and entry, each level with a declare, a write
// and a read routine that find members by name. Saving builds the blob in memory and then writes
// the file; loading reads the whole file first and then decodes it over the existing library.
void negate_x_z(float* v) {
    v[0] = -v[0];
    v[2] = -v[2];
}
void negate_x_z(Float4ValueA& v) {
    v.x = -v.x;
    v.z = -v.z;
}

}  // namespace

// ---- entries -------------------------------------------------------------------------------

void LibraryEntry::construct() {
    // Clears the 80 bytes in front of the definition, padding included. The definition is set up
    // by its own construct, so the memset must stop at its offset.
    std::memset(static_cast<void*>(this), 0, offsetof(LibraryEntry, definition));
    definition.construct();
}

void LibraryEntry::copy_from(const LibraryEntry& other) {
    // Copying an entry onto itself would hand memcpy overlapping ranges and assign the definition
    // to itself.
    if (this == &other) return;
    // The bytes before the definition own nothing and can be copied raw. The definition has a
    // counted list, so it goes through its own assignment, which needs a constructed target.
    std::memcpy(static_cast<void*>(this), &other, offsetof(LibraryEntry, definition));
    curve_definition_assign(definition, other.definition);
}

void LibraryEntry::turn_half() {
    // Negating through unsigned keeps the smallest int32 defined: it wraps to itself instead of
    // overflowing. Other values just change sign, 5 to -5.
    signed_value = static_cast<int32_t>(0u - static_cast<uint32_t>(signed_value));
    negate_x_z(vector_a);
    negate_x_z(vector_b);
    // The tail vector is reached by byte offset from the definition's base, so it is copied out,
    // negated and copied back rather than accessed through a float pointer. Only x and z change:
    // (1, 2, 3, 4) becomes (-1, 2, -3, 4), a half turn about the y axis, and a second call
    // restores it.
    auto* header = reinterpret_cast<uint8_t*>(static_cast<CurveDefinitionBase*>(&definition));
    float tail[4];
    std::memcpy(tail, header + kCurveTailVectorOffset, sizeof tail);
    negate_x_z(tail);
    std::memcpy(header + kCurveTailVectorOffset, tail, sizeof tail);
    // Default vector 1 is left as it is. The pointer to x is indexed up to 2, which relies on x, y
    // and z lying next to each other.
    for (int k : {0, 3, 2}) negate_x_z(&definition.vectors[k].x);
}

uint32_t LibraryEntry::duplicate_key() const {
    uint32_t key;
    // The key is read with memcpy at a byte offset, which needs neither a uint32_t object nor its
    // alignment at that place.
    std::memcpy(&key, reinterpret_cast<const uint8_t*>(static_cast<const CurveDefinitionBase*>(&definition)) + kCurveKeyOffset,
                sizeof key);
    return key;
}
void LibraryEntry::set_duplicate_key(uint32_t key) {
    std::memcpy(reinterpret_cast<uint8_t*>(static_cast<CurveDefinitionBase*>(&definition)) + kCurveKeyOffset, &key,
                sizeof key);
}

// ---- lists ---------------------------------------------------------------------------------

bool EntryList::remove(int32_t index) {
    if (index < 0 || index >= count) return false;
    // The removed entry must release its definition before the move overwrites its bytes. With 5
    // entries and index 1, the 3 later ones move down. Ownership of their lists moves with the
    // bytes, so the old last slot, now outside count, must not be destructed as well.
    entries[index].destruct();
    // Entries are plain bytes: the later ones move down as they are.
    std::memmove(static_cast<void*>(&entries[index]), &entries[index + 1],
                 static_cast<size_t>(count - index - 1) * sizeof(LibraryEntry));
    --count;
    return true;
}

void EntryList::add(const LibraryEntry& entry) {
    // An entry of this list is destroyed or moves when a full list drops its oldest one: it is
    // copied aside first (on the heap: an entry is large).
    if (count >= capacity && &entry >= entries && &entry < entries + kEntryListCapacity) {
        // The copy has its own definition, so dropping the oldest entry cannot disturb it. The
        // nested call gets an entry outside the list and therefore does not come back here. When
        // the list is not full nothing moves, and an entry of the list can be copied directly.
        const auto aside = std::make_unique<LibraryEntry>();
        aside->construct();
        aside->copy_from(entry);
        add(*aside);
        aside->destruct();
        return;
    }
    if (count >= capacity) remove(0);
    // The slot may still hold the bytes of an entry that moved down, including its definition's
    // list. Constructing the definition first keeps the assignment in copy_from from treating that
    // list as the slot's own.
    LibraryEntry& slot = entries[count++];
    std::memcpy(static_cast<void*>(&slot), &entry, offsetof(LibraryEntry, definition));
    slot.definition.construct();
    slot.copy_from(entry);
}

void EntryList::clear() {
    // Only constructed entries are destructed. With count at 0 afterwards, a second clear does
    // nothing.
    for (int32_t i = count - 1; i >= 0; --i) entries[i].destruct();
    count = 0;
}

// Keeps the first entry of each key and the order of the rest. After a removal j stays, because
// the next entry has slid into its place. Keys 7, 4, 7, 7 become 7, 4: both later sevens are
// removed at j = 2, and count falls from 4 to 2.
void EntryList::remove_duplicates() {
    for (int32_t i = 1; i <= count; ++i) {
        const uint32_t key = entries[i - 1].duplicate_key();
        for (int32_t j = i; j < count;) {
            if (entries[j].duplicate_key() == key)
                remove(j);
            else
                ++j;
        }
    }
}

void EntryList::resize(int32_t m) {
    // The limit keeps the loops inside the array: 30 becomes 25 and -3 becomes 0. After it at most
    // one of the two loops runs, and entries below both the old and the new count keep their
    // contents.
    m = m < 0 ? 0 : (m > kEntryListCapacity ? kEntryListCapacity : m);
    while (count < m) entries[count++].construct();
    for (int32_t i = count - 1; i >= m; --i) entries[i].destruct();
    count = m;
}

// ---- library -------------------------------------------------------------------------------

void EntryLibrary::init() {
    // Runs on raw memory: it sets the list headers only and leaves the entries unconstructed until
    // something is added or resized in.
    for (EntryGroup& g : groups)
        for (EntryList& l : g.lists) l.init();
}

void EntryLibrary::destroy() {
    for (int32_t g = kEntryGroupCount - 1; g >= 0; --g)
        for (int32_t l = kEntryListsPerGroup - 1; l >= 0; --l) groups[g].lists[l].clear();
}

// Each list is handled by itself, so the same key may remain in two different lists.
void EntryLibrary::remove_duplicates() {
    for (EntryGroup& g : groups)
        for (EntryList& l : g.lists) l.remove_duplicates();
}

// Collects pointers to the matching entries, then takes one by remainder. With 3 matches and a
// stepped state of 1007, 1007 % 3 = 2 selects the third match. The result points into the list, so
// adding to or removing from the list can change what it refers to.
LibraryEntry* EntryLibrary::pick(EntryList& list, bool key7, bool key3, int32_t& state) {
    DynArray8 matches;
    matches.init();
    for (int32_t i = 0; i < list.count; ++i) {
        LibraryEntry& e = list.entries[i];
        // The flag bytes are compared with exactly 0 or 1.
        if (e.flags[7] == (key7 ? 1 : 0) && e.flags[3] == (key3 ? 1 : 0)) matches.push(&e);
    }
    LibraryEntry* chosen = nullptr;
    if (matches.count > 0) {
        // The step is inside the test so that a pick without matches uses up no random number, and
        // so that the remainder is never taken by zero.
        state = lcg31_step(state);
        chosen = matches.as<LibraryEntry*>(state % matches.count);
    }
    matches.release();
    return chosen;
}

// ---- stored form ---------------------------------------------------------------------------

namespace {

// Layout and member names are what a reader looks up in a stored file. Renaming one makes the data
// already saved under the old name unreachable.
constexpr const char* kRootLayout = "EntryLibraryLayout";
constexpr const char* kGroupLayout = "EntryGroupLayout";
constexpr const char* kEntryLayout = "LibraryEntryLayout";
constexpr const char* kTickLayout = "TickTimeLayout";
constexpr const char* kGroupsMember = "groups";
constexpr const char* kTickValueField = "value";
// The position in this table is the list's index in its group, so list_0 is the list for (true,
// true) and list_3 the one for (false, false).
constexpr const char* kListNames[kEntryListsPerGroup] = {"list_0", "list_1", "list_2", "list_3"};
constexpr uint16_t kVectorBytes = 16;

// Each row carries its own index because the stored order is not the index order: flag_4 comes
// before flag_3.
struct LibraryFlagField {
    const char* name;
    int32_t index;
};
constexpr LibraryFlagField kFlagFields[] = {
#define LIBRARY_ENTRY_FLAG_FIELD(name, index) {#name, index},
    LIBRARY_ENTRY_FLAGS(LIBRARY_ENTRY_FLAG_FIELD)
#undef LIBRARY_ENTRY_FLAG_FIELD
};

// One routine per member kind, expanded over the member list.
enum class Kind { Vector, Tick, Int32, Uint32, Definition };

void declare_tick(SchemaContext& ctx) {
    RecordField::add_builtin(*ctx.layout, *ctx.db, kTickValueField, BuiltinLayout::Int64, 1);
}
void write_tick(SchemaContext& ctx) {
    RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, static_cast<const uint8_t*>(ctx.object),
                             kTickValueField, 8);
}
// Accepts an integer of another stored width. Without the field the tick keeps its value.
void read_tick(SchemaContext& ctx) {
    const RecordField* field = ctx.layout->find_field(kTickValueField);
    if (!field) return;
    const uint32_t width = record_field_width(*ctx.db, *field);
    bool ok = false;
    const uint64_t raw = read_stored_element(*ctx.blob, uint64_t{ctx.base} + field->offset, width, ctx.native(), &ok);
    if (!ok) return;  // a width other than 1, 2, 4 or 8 reads nothing
    int64_t value = static_cast<int64_t>(raw);
    if (width < 8) {  // narrower stored integers are widened with their sign
        // The value is shifted to the top of the 64 bits and back with its sign: a 2-byte 0xFFFE
        // is shifted by 48 both ways and gives -2 instead of 65534.
        const int shift = static_cast<int>(64 - 8 * width);
        value = static_cast<int64_t>(raw << shift) >> shift;
    }
    std::memcpy(ctx.object, &value, sizeof value);
}

void declare_value(SchemaContext& ctx, const char* name, Kind kind) {
    RecordLayout& l = *ctx.layout;
    switch (kind) {
        // Stored as 16 single bytes, so the layout does not show that they form four floats;
        // read_vector has to swap the lanes itself.
        case Kind::Vector: RecordField::add_u8(l, *ctx.db, name, kVectorBytes); break;
        case Kind::Tick: SchemaBlob::declare_nested(ctx, name, kTickLayout, declare_tick); break;
        case Kind::Int32: RecordField::add_by_type_name_a(l, *ctx.db, name, 1); break;
        case Kind::Uint32: RecordField::add_by_type_name_b(l, *ctx.db, name, 1); break;
        case Kind::Definition: CurveDefinitionSchema::declare_member(ctx, name); break;
    }
}

void write_value(SchemaContext& ctx, const char* name, Kind kind, void* member) {
    switch (kind) {
        case Kind::Vector:
            RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, static_cast<const uint8_t*>(member),
                                     name, kVectorBytes);
            break;
        case Kind::Tick: SchemaBlob::write_nested(ctx, name, kTickLayout, write_tick, member, 8, 1); break;
        // Signed and unsigned words have the same 4 bytes, so one writer serves both. They part on
        // reading, where a narrower stored value must be widened with or without its sign.
        case Kind::Int32:
        case Kind::Uint32:
            RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base,
                                         static_cast<const uint32_t*>(member), name, 1);
            break;
        case Kind::Definition:
            CurveDefinitionSchema::write_member(ctx, *static_cast<const CurveDefinition*>(member), name);
            break;
    }
}

// A vector is 16 bytes as stored; another stored size leaves it unchanged. A blob of the other
// byte order holds its four lanes swapped.
void read_vector(SchemaContext& ctx, const char* name, uint8_t* out) {
    const RecordField* field = ctx.layout->find_field(name);
    // Width times count is compared, not the element type: 16 elements of 1 byte and 4 of 4 bytes
    // both pass.
    if (!field || uint64_t{record_field_width(*ctx.db, *field)} * field->count != kVectorBytes) return;
    // The sum is taken in 64 bits so that base plus offset cannot wrap.
    const uint64_t at = uint64_t{ctx.base} + field->offset;
    uint8_t bytes[kVectorBytes] = {};
    // Bytes the blob does not hold read as zero.
    for (uint32_t k = 0; k < kVectorBytes; ++k) bytes[k] = ctx.blob->holds(at + k, 1) ? ctx.blob->data[at + k] : 0;
    if (!ctx.native())
        for (int lane = 0; lane < 4; ++lane)
            for (int k = 0; k < 2; ++k) {
                // Two exchanges reverse a lane, byte 0 with 3 and byte 1 with 2: 3F 80 00 00
                // becomes 00 00 80 3F.
                const uint8_t t = bytes[lane * 4 + k];
                bytes[lane * 4 + k] = bytes[lane * 4 + 3 - k];
                bytes[lane * 4 + 3 - k] = t;
            }
    std::memcpy(out, bytes, sizeof bytes);
}

void read_value(SchemaContext& ctx, const char* name, Kind kind, void* member) {
    switch (kind) {
        case Kind::Vector: read_vector(ctx, name, static_cast<uint8_t*>(member)); break;
        case Kind::Tick: SchemaBlob::read_nested(ctx, name, kTickLayout, read_tick, member, 8, 1); break;
        case Kind::Int32:
        case Kind::Uint32: {
            const RecordField* field = ctx.layout->find_field(name);
            // A missing number keeps the member's current value, which is zero in an entry that
            // resize has just constructed.
            if (!field) break;
            const uint32_t width = record_field_width(*ctx.db, *field);
            if (kind == Kind::Int32)
                read_int_elements_by_width(width, *field, *ctx.blob, ctx.base, static_cast<int32_t*>(member), 1,
                                           ctx.native());
            else
                read_uint_elements_by_width(width, *field, *ctx.blob, ctx.base, static_cast<uint32_t*>(member), 1,
                                            ctx.native());
            break;
        }
        case Kind::Definition:
            CurveDefinitionSchema::read_member(ctx, *static_cast<CurveDefinition*>(member), name);
            break;
    }
}

#define LIBRARY_ENTRY_VALUE_ROW(name, kind) {#name, Kind::kind, offsetof(LibraryEntry, name)},
struct ValueField {
    const char* name;
    Kind kind;
    size_t offset;
};
// Declaring, writing and reading walk this one table, so a member added to LIBRARY_ENTRY_VALUES
// enters all three. Its kind must match the member's real type, since the routines cast by kind.
const ValueField kValueFields[] = {LIBRARY_ENTRY_VALUES(LIBRARY_ENTRY_VALUE_ROW)};
#undef LIBRARY_ENTRY_VALUE_ROW

void declare_entry(SchemaContext& ctx) {
    for (const LibraryFlagField& f : kFlagFields) RecordField::add_bool(*ctx.layout, *ctx.db, f.name, 1);
    for (const ValueField& v : kValueFields) declare_value(ctx, v.name, v.kind);
}
void write_entry(SchemaContext& ctx) {
    auto* e = static_cast<LibraryEntry*>(ctx.object);
    for (const LibraryFlagField& f : kFlagFields)
        RecordField::write_bytes(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &e->flags[f.index], f.name, 1);
    for (const ValueField& v : kValueFields) write_value(ctx, v.name, v.kind, reinterpret_cast<uint8_t*>(e) + v.offset);
}
void read_entry(SchemaContext& ctx) {
    auto* e = static_cast<LibraryEntry*>(ctx.object);
    for (const LibraryFlagField& f : kFlagFields) {
        uint8_t& flag = e->flags[f.index];
        const RecordField* field = ctx.layout->find_field(f.name);
        if (!field) {
            // A missing flag is cleared, unlike a missing value, which keeps what the entry held.
            flag = 0;
            continue;
        }
        const uint32_t width = record_field_width(*ctx.db, *field);
        if (width == 1) {
            const uint64_t at = uint64_t{ctx.base} + field->offset;
            flag = ctx.blob->holds(at, 1) ? ctx.blob->data[at] : 0;
        } else {
            // Other widths go through the element reader, which knows the stored size and the byte
            // order.
            read_bool_elements_by_width(width, *field, *ctx.blob, ctx.base, &flag, 1, ctx.native());
        }
    }
    for (const ValueField& v : kValueFields) read_value(ctx, v.name, v.kind, reinterpret_cast<uint8_t*>(e) + v.offset);
}

void declare_group(SchemaContext& ctx) {
    for (const char* name : kListNames)
        CountedArray::declare_records(ctx, name, kEntryLayout, declare_entry, kEntryListCapacity);
}
void write_group(SchemaContext& ctx) {
    auto* g = static_cast<EntryGroup*>(ctx.object);
    // Only the first count entries are written, as the slots behind them are not constructed. A
    // count is at most 25, so the cast to 16 bits loses nothing.
    for (int32_t l = 0; l < kEntryListsPerGroup; ++l)
        CountedArray::write_records(ctx, kListNames[l], kEntryLayout, write_entry, g->lists[l].entries,
                                    sizeof(LibraryEntry), static_cast<uint16_t>(g->lists[l].count));
}
void read_group(SchemaContext& ctx) {
    auto* g = static_cast<EntryGroup*>(ctx.object);
    for (int32_t l = 0; l < kEntryListsPerGroup; ++l) {
        EntryList& list = g->lists[l];
        const uint16_t stored = CountedArray::read_count(ctx, kListNames[l]);
        // The list is resized before reading because the entries must be constructed before
        // read_entry fills them. A stored count of 30 gives 25 entries, and the limited
        // list.count, not the stored number, is passed on below.
        list.resize(stored);
        CountedArray::read_records(ctx, kListNames[l], kEntryLayout, read_entry, list.entries, sizeof(LibraryEntry),
                                   static_cast<uint16_t>(list.count), kEntryListCapacity);
    }
}

void declare_root(SchemaContext& ctx) {
    CountedArray::declare_records(ctx, kGroupsMember, kGroupLayout, declare_group, kEntryGroupCount);
}
void write_root(SchemaContext& ctx) {
    auto* lib = static_cast<EntryLibrary*>(ctx.object);
    CountedArray::write_records(ctx, kGroupsMember, kGroupLayout, write_group, lib->groups, sizeof(EntryGroup),
                                kEntryGroupCount);
}
// Without the root layout the library stays as it was; groups past the stored count, and all
// groups when the group layout is missing, keep their contents.
void read_root(SchemaContext& ctx) {
    if (!ctx.layout) return;
    auto* lib = static_cast<EntryLibrary*>(ctx.object);
    CountedArray::read_records(ctx, kGroupsMember, kGroupLayout, read_group, lib->groups, sizeof(EntryGroup),
                               CountedArray::read_count(ctx, kGroupsMember), kEntryGroupCount);
}

// Both the file and the in-memory blob use this record, so they share one stored form.
const SchemaRecordType kLibraryRecord{kRootLayout, declare_root, write_root, read_root};

FileSystemService* data_files(const ServiceRegistry* services, const char* user) {
    return require_service<FileSystemService>(services, kDataFileSystemName, user);
}

}  // namespace

// On success the caller owns the buffer and must release it, as save does.
bool EntryLibrary::save_blob(ByteBuffer& out) const { return SchemaBlob::save(kLibraryRecord, this, out); }

bool EntryLibrary::load_blob(const uint8_t* data, uint32_t size) {
    const RecordBlob blob{data, size};
    // Only a full load counts as success; unlike load, this path reports nothing.
    return SchemaBlob::load(kLibraryRecord, this, blob).status == SchemaLoadStatus::Loaded;
}

bool EntryLibrary::save(const ServiceRegistry* services) const {
    FileSystemService* fs = data_files(services, "EntryLibrary:save");
    if (!fs) return false;
    ByteBuffer buffer;
    if (!save_blob(buffer)) return false;
    bool ok = false;
    if (FileRecord* file = fs->open(kEntryLibraryPath, true, false, -1)) {
        const uint32_t written = fs->write(file, buffer.data, buffer.size);
        file->position += written;
        // Success needs the full size written and the commit done. The commit stands first in the
        // next expression so that it runs after a short write too, while the result stays false.
        ok = written == buffer.size;
        ok = fs->commit(file) && ok;
    }
    buffer.release();
    return ok;
}

bool EntryLibrary::load(const ServiceRegistry* services) {
    FileSystemService* fs = data_files(services, "EntryLibrary:load");
    if (!fs) return false;
    static constexpr const char* kUser = "entry library";
    // The file is read whole, up to a bound no library this engine writes comes near (a file
    // larger than that, a sparse one of gigabytes for one, is refused before a byte is read).
    ByteBuffer buffer;
    buffer.init();
    // The callback captures nothing and gets the buffer through its context pointer. Null tells
    // the reader that there is no room, either for zero bytes or after a failed reserve.
    const WholeFileBuffer into = [](void* context, size_t bytes) -> uint8_t* {
        auto* b = static_cast<ByteBuffer*>(context);
        return bytes > 0 && b->reserve(static_cast<uint32_t>(bytes)) ? b->data : nullptr;
    };
    uint32_t got = 0;
    // Starting as Refused makes a file that was read with zero bytes end in the damage report
    // below, without a decode.
    SchemaLoadResult r{SchemaLoadStatus::Refused, RecordTableStatus::Ok, 0, 0};
    if (!read_whole_file(*fs, kEntryLibraryPath, kEntryLibraryMaxBytes, kUser, into, &buffer, &got)) {
        buffer.release();
        return false;
    }
    if (got > 0) r = SchemaBlob::load(kLibraryRecord, this, RecordBlob{buffer.data, got});
    // The bytes are no longer needed: the reports below use only got and the numbers in r.
    buffer.release();
    if (r.status == SchemaLoadStatus::Cut) {
        // The text takes at most 102 characters, even with a 10-digit and a 20-digit number.
        char problem[160];
        std::snprintf(problem, sizeof problem,
                      "is cut short (%u of the %llu bytes its table states): the library is unchanged", got,
                      static_cast<unsigned long long>(r.stated));
        report_file_problem(*fs, kEntryLibraryPath, kUser, problem);
    } else if (r.status != SchemaLoadStatus::Loaded) {
        report_file_problem(*fs, kEntryLibraryPath, kUser, "is damaged (no library record in it): the library is unchanged");
    }
    return r.status == SchemaLoadStatus::Loaded;
}
