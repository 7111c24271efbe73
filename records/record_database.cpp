/*
 * Keeps the layouts of one save or load: creates them, finds them by name hash or index, and turns
 * them into a stored table and back. Layouts live in two lists, program and built-in, and each
 * list has a hash map from name hash to index; a separate open-addressed map leads from index to
 * printable name. A saver adds layouts and fields, sizes a buffer with serialized_size and fills
 * it with write_table. A loader calls init, then read_table, and looks fields up by hash. init has
 * to run before anything else, since the built-ins give elements their widths, and destroy frees
 * layouts, names and maps together.
 */
#include "records/record_database.h"

#include <cstring>
#include <new>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/value_classes.h"

namespace {

struct BuiltinSpec {
    const char* name;
    uint32_t width;
};

// Entry k describes layout index 65000 + k. The enum is expanded from the same list, so the two
// orders agree; stored tables hold these indices, so a new order would change the meaning of saved
// fields.
constexpr BuiltinSpec kBuiltins[] = {
#define RECORD_BUILTIN_SPEC(kind, name, width) {name, width},
    RECORD_BUILTIN_LAYOUTS(RECORD_BUILTIN_SPEC)
#undef RECORD_BUILTIN_SPEC
};
static_assert(sizeof(kBuiltins) / sizeof(kBuiltins[0]) == kBuiltinLayoutCount);

// Computed at compile time, so that layout_at can resolve raw bytes to the one-byte unsigned
// built-in without hashing its name on each call.
constexpr uint32_t kUint8NameHash = hash_name32(kBuiltins[static_cast<int>(BuiltinLayout::Uint8)].name);

// A layout with no fields, or null when its block cannot be had.
RecordLayout* new_layout(uint16_t index, uint8_t native_order) {
    // The block is raw heap memory and no constructor runs, so every member has to be set by hand
    // here.
    auto* layout = static_cast<RecordLayout*>(engine_heap().allocate(sizeof(RecordLayout)));
    if (!layout) return nullptr;
    layout->fields.init(-1, -1, sizeof(RecordFieldSlot));
    layout->fields.reserve(0);
    layout->size = 0;
    layout->index = index;
    layout->native_order = native_order;
    return layout;
}

// The order matters: clear_fields walks the slots to drop the name references, so it must run
// while the map still has its storage, and the layout's own block goes last.
void free_layout(RecordLayout* layout) {
    layout->clear_fields();
    layout->fields.release();
    engine_heap().free(layout);
}

// Index stored for a hash in one of the layout-name maps, or -1.
int32_t index_in(const HeapIntHashMap& map, uint32_t hash) {
    // The map reports a miss as a position at or past its capacity, hence the comparison instead
    // of a test for a negative value.
    int32_t i = map.find(static_cast<int32_t>(hash));
    if (i >= map.capacity()) return -1;
    return reinterpret_cast<const LayoutIndexSlot*>(map.slot(i))->index;
}

// Adds the hash or, when it is present already, replaces its index. False means that the map gave
// no slot, as happens for its empty key, -1.
bool store_index(HeapIntHashMap& map, uint32_t hash, uint16_t index) {
    const int32_t key = static_cast<int32_t>(hash);
    bool found = false;
    int32_t i = map.find_or_insert(&key, &found);
    if (i < 0) return false;
    auto* slot = reinterpret_cast<LayoutIndexSlot*>(map.slot(i));
    if (!found) slot->key = key;
    slot->index = index;
    return true;
}

// The result is a reference the caller owns: an extra one on a handle that exists already, or the
// one that interning the text returns.
NameHandle* handle_for(const NameArg& name) {
    if (name.handle) return name_add_ref(name.handle);
    const char* text = name.c_str();
    return StringPool::instance().intern(text ? text : "", name.length());
}

// ---- byte order ----------------------------------------------------------------------------

uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }

// Cursor over stored bytes: a value that does not lie wholly inside the data reads as 0 and
// the position still advances; `overrun` records that it happened.
struct TableReader {
    const RecordBlob& in;
    // 64 bits wide, so that adding a 32-bit length taken from the data cannot wrap round before it
    // is compared with the size.
    uint64_t pos;
    bool swapped;
    bool overrun = false;

    // Gives the bytes as stored, without swapping; u16 and u32 build on it. The copy goes through
    // memcpy because table values are packed and may lie at odd addresses.
    template <typename T>
    T read() {
        T v{};
        if (in.holds(pos, sizeof(T))) std::memcpy(&v, in.data + pos, sizeof(T));
        else overrun = true;
        // Advancing even after a miss lets a caller read several values in a row and test
        // `overrun` once at the end.
        pos += sizeof(T);
        return v;
    }
    uint8_t u8() { return read<uint8_t>(); }
    uint16_t u16() {
        uint16_t v = read<uint16_t>();
        return swapped ? swap16(v) : v;
    }
    uint32_t u32() {
        uint32_t v = read<uint32_t>();
        return swapped ? swap32(v) : v;
    }
};

// Writes in machine order with no bounds check: the caller has made sure of the room. memcpy
// allows any alignment.
template <typename T>
void put(uint8_t* data, uint32_t& pos, T value) {
    std::memcpy(data + pos, &value, sizeof(T));
    pos += sizeof(T);
}

}  // namespace

const char* builtin_layout_name(BuiltinLayout b) { return kBuiltins[static_cast<int>(b)].name; }

uint32_t record_name_hash(const NameArg& name) {
    const char* text = name.c_str();
    // Null text hashes as a name of no bytes does, which for FNV-1a is the starting basis.
    return text ? hash_name32(text) : kFnv32Basis;
}

const char* record_table_status_text(RecordTableStatus status) {
    switch (status) {
        case RecordTableStatus::Ok: return "ok";
        case RecordTableStatus::Truncated: return "layout table runs past the end of the data";
        case RecordTableStatus::BadMagic: return "not a layout table (bad magic)";
        case RecordTableStatus::BadVersion: return "layout table of an unsupported version";
        case RecordTableStatus::BadName: return "layout table with a malformed name entry";
        case RecordTableStatus::NoMemory: return "not enough memory for the layouts of the table";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new status lacks its text.
    return "unknown";
}

// ---- ByteBuffer ----------------------------------------------------------------------------

bool ByteBuffer::reserve(uint32_t n) {
    // The old bytes are dropped first, so a failure leaves an empty buffer. On success size equals
    // n at once, not just the capacity, and a writer may fill the bytes in any order.
    release();
    if (n == 0) return true;
    // Zeroed by the heap: a large buffer's pages count against the process only once written.
    data = static_cast<uint8_t*>(engine_heap().allocate_zeroed(n));
    if (!data) return false;
    size = capacity = n;
    owns = 1;
    return true;
}

bool ByteBuffer::assign(const void* bytes, uint32_t n) {
    // `bytes` must not point into this buffer's own data, which is freed here before the copy is
    // made.
    release();
    if (n == 0) return true;
    // Every byte is written next, so the block need not be zeroed (a large zeroed block would be
    // mapped pages of its own: a map, a fault per page and an unmap for nothing).
    data = static_cast<uint8_t*>(engine_heap().allocate(n));
    if (!data) return false;
    size = capacity = n;
    owns = 1;
    std::memcpy(data, bytes, n);
    return true;
}

bool ByteBuffer::resize(uint32_t n) {
    if (n <= capacity) {
        // Shrinking keeps the storage and its old bytes, so growing again has to clear them: going
        // from size 10 to 4 and then to 8 zeroes bytes 4 to 7.
        if (n > size) std::memset(data + size, 0, n - size);
        size = n;
        return true;
    }
    // Doubles from the present capacity, or from 64: an empty buffer asked for 100 bytes gets 128.
    // Above 0x7FFFFFFF another doubling would overflow 32 bits, so n itself is taken.
    uint32_t grown = capacity > 0 ? capacity : 64;
    while (grown < n) grown = grown > 0x7FFFFFFFu ? n : grown * 2;
    auto* bytes = static_cast<uint8_t*>(engine_heap().allocate(grown));
    if (!bytes) return false;
    if (size) std::memcpy(bytes, data, size);
    std::memset(bytes + size, 0, grown - size);
    // Freed only after the copy, so a failed allocation above leaves the buffer usable. Data the
    // buffer does not own stays with its owner.
    if (owns && data) engine_heap().free(data);
    data = bytes;
    size = n;
    capacity = grown;
    owns = 1;
    return true;
}

void ByteBuffer::release() {
    if (owns && data) engine_heap().free(data);
    init();
}

// ---- RecordLayout --------------------------------------------------------------------------

RecordField* RecordLayout::add_field(const RecordDatabase& db, uint32_t hash, uint16_t element_layout,
                                     uint16_t count, const NameArg& name) {
    const int32_t key = static_cast<int32_t>(hash);
    bool found = false;
    int32_t i = fields.find_or_insert(&key, &found);
    if (i < 0) return nullptr;
    RecordFieldSlot* s = slot(i);
    // A repeated name changes nothing: the first declaration's offset, type and count stand, and
    // the record does not grow.
    if (found) return &s->field;
    uint32_t element_size = 1;
    if (element_layout != kRawLayout) {
        const RecordLayout* element = db.layout_at(element_layout);
        // The width is taken now and not followed later, so a nested layout must have all its
        // fields before it is used as an element. An index that names no layout gives width 0, and
        // the field takes no room.
        element_size = element ? element->size : 0;
    }
    s->key = key;
    // The field starts where the record ended until now. In a record of 6 bytes, three u16
    // elements get offset 6 and the size becomes 12.
    s->field.offset = size;
    s->field.layout = element_layout;
    s->field.count = count;
    // The slot keeps its own reference to the name, released by clear_fields. A field added by
    // hash alone has a null name.
    s->field.name = (name.handle || name.text) ? handle_for(name) : nullptr;
    size += element_size * count;
    return &s->field;
}

RecordField* RecordLayout::find_field_by_hash(uint32_t hash) const {
    int32_t i = fields.find(static_cast<int32_t>(hash));
    return i < fields.capacity() ? &slot(i)->field : nullptr;
}

RecordField* RecordLayout::find_field(const NameArg& name) const { return find_field_by_hash(record_name_hash(name)); }

void RecordLayout::clear_fields() {
    for (int32_t i = 0; i < fields.capacity(); ++i) {
        // The map knows nothing of the handles inside its slots, so they are released before the
        // slots are emptied.
        if (fields.is_live(i)) name_release_and_clear(slot(i)->field.name);
    }
    fields.clear();
}

// ---- RecordDatabase ------------------------------------------------------------------------

void RecordDatabase::init() {
    // The last value is the grow step; a negative one makes layout_name_slot double the limit
    // whenever the map is full.
    layout_names = {nullptr, 0, 0, 0, -1};
    main_names.init(-1, -1, sizeof(LayoutIndexSlot));
    builtin_names.init(-1, -1, sizeof(LayoutIndexSlot));
    main_layouts.init(-1);
    builtin_layouts.init(-1);
    flags = 0;
    native_order = 0;
    // A built-in whose room cannot be had gives back what was made and fails the caller's step as
    // every other allocation that cannot be had does.
    try {
        for (int32_t k = 0; k < kBuiltinLayoutCount; ++k) {
            const uint16_t index = static_cast<uint16_t>(kFirstBuiltinLayout + k);
            const uint32_t hash = hash_name32(kBuiltins[k].name);
            // The map grows from empty (its key is a built-in's hash, never the empty key): only
            // a growth that cannot be had refuses, and that throws.
            if (!store_index(builtin_names, hash, index)) fatal_error("record database: a built-in layout name cannot be stored");
            RecordLayout* layout = new_layout(index, 1);
            if (!layout) throw std::bad_alloc();
            if (!builtin_layouts.push(layout)) {
                free_layout(layout);
                throw std::bad_alloc();
            }
            // A built-in is described as one raw field of its own width. Raw elements count as 1
            // byte without a lookup, so this works while the built-ins are still being made: s32
            // gets count 4 and so size 4.
            layout->add_field(*this, hash, kRawLayout, static_cast<uint16_t>(kBuiltins[k].width), kBuiltins[k].name);
        }
    } catch (const std::bad_alloc&) {
        // Works on a half-built database because the lists count only layouts that were pushed;
        // the one whose push failed has been freed above.
        destroy();
        throw;
    }
}

void RecordDatabase::destroy() {
    clear_layout_names();
    main_names.clear();
    // The lists own the layouts; the name maps hold only indices, so nothing is freed through
    // them.
    for (int32_t i = 0; i < main_layouts.count; ++i) free_layout(main_layouts.as<RecordLayout*>(i));
    for (int32_t i = 0; i < builtin_layouts.count; ++i) free_layout(builtin_layouts.as<RecordLayout*>(i));
    main_layouts.count = 0;
    builtin_layouts.count = 0;
    builtin_names.clear();
    builtin_names.release();
    builtin_layouts.release();
    main_layouts.release();
    main_names.release();
    clear_layout_names();
    if (layout_names.entries) engine_heap().free(layout_names.entries);
    layout_names = {nullptr, 0, 0, 0, -1};
}

RecordLayout* RecordDatabase::layout_at(uint16_t index) const {
    if (index < kFirstBuiltinLayout) {
        // A program index is the position in the list, so no map is needed.
        return index < main_layouts.count ? main_layouts.as<RecordLayout*>(index) : nullptr;
    }
    // Tested before the subtraction below, since 0xFFFF lies in the built-in range by value but is
    // no position in that list.
    if (index == kRawLayout) {
        int32_t b = index_in(builtin_names, kUint8NameHash);
        if (b < kFirstBuiltinLayout) return nullptr;
        index = static_cast<uint16_t>(b);
    }
    // 65003 gives position 3; indices from 65013 up to 65534 fall past the thirteen entries and
    // give null.
    const int32_t k = index - kFirstBuiltinLayout;
    return k < builtin_layouts.count ? builtin_layouts.as<RecordLayout*>(k) : nullptr;
}

RecordLayout* RecordDatabase::find_layout_by_hash(uint32_t hash) const {
    int32_t i = index_in(main_names, hash);
    // Program layouts come first, so one that shares its name with a built-in hides it.
    if (i < 0) i = index_in(builtin_names, hash);
    return i < 0 ? nullptr : layout_at(static_cast<uint16_t>(i));
}

RecordLayout* RecordDatabase::find_layout(const NameArg& name) const {
    const uint32_t hf = record_name_hash(name);
    // The name is tried under two hashes, the FNV one used by create_layout and the argument's
    // own. Both are tried among the program layouts before the built-ins are looked at.
    const uint32_t hp = static_cast<uint32_t>(name.hash());
    int32_t i = index_in(main_names, hf);
    if (i < 0) i = index_in(main_names, hp);
    if (i < 0) i = index_in(builtin_names, hf);
    if (i < 0) i = index_in(builtin_names, hp);
    return i < 0 ? nullptr : layout_at(static_cast<uint16_t>(i));
}

RecordLayout* RecordDatabase::find_layout_fnv(const NameArg& name) const {
    return find_layout_by_hash(record_name_hash(name));
}

RecordLayout* RecordDatabase::create_layout_by_hash(uint32_t hash) {
    // The next index is the number of names, which equals the list's length only while each hash
    // is new. Look the name up first, as find_or_create_layout does.
    const uint16_t index = static_cast<uint16_t>(main_names.count());
    if (!store_index(main_names, hash, index)) return nullptr;
    RecordLayout* layout = new_layout(index, native_order);
    if (!layout || !main_layouts.push(layout)) {
        // The name goes again, so the names' indices stay in step with the list.
        if (layout) free_layout(layout);
        main_names.erase(static_cast<int32_t>(hash));
        throw std::bad_alloc();
    }
    return layout;
}

RecordLayout* RecordDatabase::create_layout(const NameArg& name) {
    RecordLayout* layout = create_layout_by_hash(record_name_hash(name));
    if (!layout) return nullptr;
    NameHandle* handle = handle_for(name);
    try {
        // On success the map takes over the reference and `handle` becomes null. When the index is
        // refused, the reference is still here and is given back below.
        set_layout_name(layout->index, handle);
    } catch (const std::bad_alloc&) {
        name_release(handle);  // the layout stays, without its name
        throw;
    }
    name_release(handle);
    return layout;
}

// Null is still possible, with `existed` false, when the name's hash is the map's empty key.
RecordLayout* RecordDatabase::find_or_create_layout(const NameArg& name, bool* existed) {
    if (RecordLayout* layout = find_layout_fnv(name)) {
        if (existed) *existed = true;
        return layout;
    }
    if (existed) *existed = false;
    return create_layout(name);
}

uint32_t RecordDatabase::largest_layout_size() const {
    uint32_t largest = 0;
    for (int32_t i = 0; i < main_layouts.count; ++i) {
        const uint32_t s = main_layouts.as<RecordLayout*>(i)->size;
        if (s > largest) largest = s;
    }
    return largest;
}

// ---- layout names --------------------------------------------------------------------------

bool RecordDatabase::reserve_layout_names(int32_t n) {
    if (n > 0) {
        const int32_t c = int_hash_capacity_for(n);
        auto* fresh = static_cast<LayoutNameSlot*>(engine_heap().allocate(sizeof(LayoutNameSlot) * c));
        if (!fresh) return false;
        // Empty slots are marked by index 64999, not by zero, because 0 is the first program
        // layout.
        for (int32_t i = 0; i < c; ++i) fresh[i] = {kLayoutNameEmptyKey, nullptr};
        for (int32_t i = 0; i < layout_names.capacity; ++i) {
            const LayoutNameSlot& e = layout_names.entries[i];
            if (e.index == kLayoutNameEmptyKey) continue;
            // Positions depend on the capacity, so each entry is placed anew instead of being
            // copied to its old slot. The references move with the entries and no counts change.
            int32_t j = e.index % c;
            while (fresh[j].index != kLayoutNameEmptyKey) j = (j + 1 == c) ? 0 : j + 1;
            fresh[j] = e;
        }
        if (layout_names.entries) engine_heap().free(layout_names.entries);
        layout_names.entries = fresh;
        layout_names.capacity = c;
    }
    // The limit is how many entries may be held before growing; it is kept apart from the
    // capacity, which is the number of slots.
    layout_names.limit = n;
    return true;
}

// Finds the slot of an index or claims one for it. A claimed slot is counted here but still looks
// empty, so the caller must write the index into it before the map is used again.
int32_t RecordDatabase::layout_name_slot(uint16_t index, bool* found) {
    LayoutNameMap& m = layout_names;
    *found = false;
    if (m.capacity > 0) {
        // Linear probing: with 8 slots, index 13 starts at slot 5 and tries 6, 7 and 0 next. The
        // probe count ends the search even if no slot is empty.
        int32_t i = index % m.capacity;
        for (int32_t probes = 0; probes < m.capacity; ++probes) {
            if (m.entries[i].index == index) {
                *found = true;
                return i;
            }
            if (m.entries[i].index == kLayoutNameEmptyKey) {
                if (m.count < m.limit) {
                    m.count += 1;
                    return i;
                }
                // The index is absent and the limit is reached, so the empty slot is not taken and
                // the map grows first.
                break;
            }
            i = (i + 1 == m.capacity) ? 0 : i + 1;
        }
    }
    int32_t new_limit;
    if (m.grow_step == 0) fatal_error("record database: the fixed-size layout name map is full");
    // The limits run 0, 1, 2, 4, 8 and so on; a positive step adds a fixed amount instead.
    if (m.grow_step < 0) new_limit = m.limit > 0 ? m.limit * 2 : 1;
    else new_limit = m.limit + m.grow_step;
    if (new_limit == -1 || !reserve_layout_names(new_limit) || m.capacity <= 0) throw std::bad_alloc();  // the map as it was
    // Growing moved the entries, so the search starts again. The index is known to be absent, and
    // only an empty slot is looked for.
    int32_t i = index % m.capacity;
    while (m.entries[i].index != kLayoutNameEmptyKey) i = (i + 1 == m.capacity) ? 0 : i + 1;
    m.count += 1;
    return i;
}

bool RecordDatabase::set_layout_name(uint16_t index, NameHandle*& name) {
    // An entry under 64999 would read as an empty slot. The caller keeps its reference in this
    // case.
    if (index == kLayoutNameEmptyKey) return false;
    bool found = false;
    const int32_t i = layout_name_slot(index, &found);
    LayoutNameSlot& e = layout_names.entries[i];
    // Renaming drops the reference to the former name; for a new entry the index is written, which
    // completes the claim made by layout_name_slot.
    if (found) name_release(e.name);
    else e.index = index;
    e.name = name;
    name = nullptr;
    return true;
}

void RecordDatabase::clear_layout_names() {
    for (int32_t i = 0; i < layout_names.capacity; ++i) {
        LayoutNameSlot& e = layout_names.entries[i];
        if (e.index != kLayoutNameEmptyKey) name_release(e.name);
        // Capacity and limit stay, so the map can be filled again without a new block.
        e = {kLayoutNameEmptyKey, nullptr};
    }
    layout_names.count = 0;
}

// The handle is borrowed from the map: no reference is added, and it lasts only until the name is
// replaced or cleared.
NameHandle* RecordDatabase::layout_name(uint16_t index) const {
    const LayoutNameMap& m = layout_names;
    if (m.capacity <= 0 || index == kLayoutNameEmptyKey) return nullptr;
    int32_t i = index % m.capacity;
    for (int32_t probes = 0; probes < m.capacity; ++probes) {
        if (m.entries[i].index == index) return m.entries[i].name;
        // Entries are cleared together and not singly, so no gap can open inside a probe chain and
        // the first empty slot proves absence.
        if (m.entries[i].index == kLayoutNameEmptyKey) return nullptr;
        i = (i + 1 == m.capacity) ? 0 : i + 1;
    }
    return nullptr;
}

// ---- layout table --------------------------------------------------------------------------

uint32_t RecordDatabase::serialized_size() const {
    // Must match write_table byte for byte. The header is 4 + 1 + 1 + 2 bytes; a layout takes 6
    // for its name entry and 6 for its record head, and a field takes 12. One layout with two
    // fields and no stored names makes 8 + 12 + 24 = 44.
    uint32_t total = 8;
    for (int32_t i = 0; i < main_layouts.count; ++i) {
        total += 12 + 12 * static_cast<uint32_t>(main_layouts.as<RecordLayout*>(i)->field_count());
    }
    if (flags & kFlagStoreNames) {
        for (int32_t i = 0; i < layout_names.capacity; ++i) {
            const LayoutNameSlot& e = layout_names.entries[i];
            if (e.index != kLayoutNameEmptyKey) total += 6 + (e.name ? e.name->length() : 0);
        }
    }
    return total;
}

uint32_t RecordDatabase::write_table(ByteBuffer& out, uint32_t pos) const {
    // The buffer must already hold serialized_size() bytes from `pos` on; nothing here grows it or
    // checks its end.
    uint8_t* d = out.data;
    uint32_t p = pos;
    // Values go out in machine order, and the magic number lets a reader tell which order that
    // was.
    put<uint32_t>(d, p, kTableMagic);
    put<uint8_t>(d, p, kTableVersion);
    put<uint8_t>(d, p, flags);
    put<uint16_t>(d, p, static_cast<uint16_t>(main_names.count()));
    // Name entries come in slot order, not index order, so each one carries its index. The layout
    // records after them follow the list and need none.
    for (int32_t i = 0; i < main_names.capacity(); ++i) {
        if (!main_names.is_live(i)) continue;
        const auto* s = reinterpret_cast<const LayoutIndexSlot*>(main_names.slot(i));
        put<int32_t>(d, p, s->key);
        put<uint16_t>(d, p, s->index);
    }
    for (int32_t li = 0; li < main_layouts.count; ++li) {
        const RecordLayout* layout = main_layouts.as<RecordLayout*>(li);
        put<uint16_t>(d, p, static_cast<uint16_t>(layout->field_count()));
        put<uint32_t>(d, p, layout->size);
        for (int32_t i = 0; i < layout->fields.capacity(); ++i) {
            if (!layout->fields.is_live(i)) continue;
            const RecordFieldSlot* s = layout->slot(i);
            put<int32_t>(d, p, s->key);
            put<uint32_t>(d, p, s->field.offset);
            put<uint16_t>(d, p, s->field.layout);
            put<uint16_t>(d, p, s->field.count);
        }
    }
    if (flags & kFlagStoreNames) {
        for (int32_t i = 0; i < layout_names.capacity; ++i) {
            const LayoutNameSlot& e = layout_names.entries[i];
            if (e.index == kLayoutNameEmptyKey) continue;
            const uint32_t length = e.name ? e.name->length() : 0;
            put<uint16_t>(d, p, e.index);
            put<int32_t>(d, p, static_cast<int32_t>(length));
            if (length) std::memcpy(d + p, e.name->c_str(), length);
            p += length;
        }
    }
    return p - pos;
}

uint32_t RecordDatabase::read_table(const RecordBlob& in, uint32_t pos, RecordTableStatus* status) {
    RecordTableStatus local;
    RecordTableStatus& result = status ? *status : local;
    result = RecordTableStatus::Ok;

    TableReader r{in, pos, false};
    // Read without swapping, because the byte order is not known until this value has been
    // compared.
    const uint32_t magic = r.read<uint32_t>();
    if (r.overrun) {
        result = RecordTableStatus::Truncated;
        return 0;
    }
    if (swap32(magic) == kTableMagic) {
        r.swapped = true;
    } else if (magic == kTableMagic) {
        // Set only for a matching order. A swapped table relies on the 0 that init stored, which
        // is why the database must be fresh.
        native_order = 1;
    } else {
        result = RecordTableStatus::BadMagic;
        return 0;
    }
    const uint8_t version = r.u8();
    if (version >= 2) {
        result = RecordTableStatus::BadVersion;
        return 0;
    }
    const uint8_t stored_flags = r.u8();
    const uint16_t n = r.u16();
    // Every layout needs a 6-byte name entry and a 6-byte record head: a count the data cannot
    // hold is refused before anything is allocated for it.
    if (r.overrun || !in.holds(r.pos, 12ull * n)) {
        result = RecordTableStatus::Truncated;
        return 0;
    }
    flags = stored_flags;
    // Room the table's counts ask for that cannot be had refuses the table (nothing of it stays),
    // as a malformed one is: the entries and fields below then never need a map to grow.
    if (!main_names.reserve(n) || !main_layouts.reserve(n)) {
        result = RecordTableStatus::NoMemory;
        return 0;
    }

    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t hash = r.u32();
        const uint16_t index = r.u16();
        // A hash equal to the empty key gets no entry, so that layout can be reached by index
        // only. For a repeated hash the later index wins.
        store_index(main_names, hash, index);
    }
    for (uint32_t k = 0; k < n && !r.overrun; ++k) {
        RecordLayout* layout = new_layout(0, native_order);
        // The layout joins the list before it is filled, so that the clean-up at the end also
        // frees one whose reading stops halfway.
        if (!layout || !main_layouts.push(layout)) {
            if (layout) free_layout(layout);
            result = RecordTableStatus::NoMemory;
            break;
        }
        const uint16_t m = r.u16();
        // The stored size is taken as it is, not summed from the fields, so records keep the
        // stride they were written with.
        layout->size = r.u32();
        // A field takes 12 bytes, so the count is checked against the data left before any room is
        // reserved for it.
        if (!in.holds(r.pos, 12ull * m)) {
            r.overrun = true;
            break;
        }
        if (!layout->fields.reserve(m)) {
            result = RecordTableStatus::NoMemory;
            break;
        }
        for (uint32_t f = 0; f < m; ++f) {
            const int32_t key = static_cast<int32_t>(r.u32());
            // Braces make the reads run from left to right, in stored order: offset, layout,
            // count. As plain function arguments they could run in any order.
            RecordField field{r.u32(), r.u16(), r.u16(), nullptr};
            bool found = false;
            const int32_t i = layout->fields.find_or_insert(&key, &found);
            if (i < 0) continue;  // the empty key cannot name a field
            RecordFieldSlot* s = layout->slot(i);
            s->key = key;
            s->field = field;
        }
        // Records carry no index of their own; the position in the table is the index.
        layout->index = static_cast<uint16_t>(k);
    }
    if (!r.overrun && result == RecordTableStatus::Ok && (flags & kFlagStoreNames) && n != 0) {
        char work[kMaxStoredName];
        for (uint32_t k = 0; k < n && !r.overrun; ++k) {
            const uint16_t index = r.u16();
            const int32_t length = static_cast<int32_t>(r.u32());
            if (r.overrun) break;
            if (length < 0) {
                result = RecordTableStatus::BadName;
                break;
            }
            if (!in.holds(r.pos, static_cast<uint64_t>(length))) {
                r.overrun = true;
                break;
            }
            // Only the first 512 bytes of a name are kept, but the position moves past all of
            // them: a name of 600 bytes keeps 512 and skips 600, so the next entry is read from
            // its start.
            const int32_t kept = length < kMaxStoredName ? length : kMaxStoredName;
            if (kept) std::memcpy(work, in.data + r.pos, static_cast<size_t>(kept));
            r.pos += static_cast<uint64_t>(length);
            NameHandle* name = StringPool::instance().intern(work, static_cast<uint32_t>(kept));
            // A refused index leaves the reference with this loop, which has to drop it.
            if (!set_layout_name(index, name)) name_release(name);
        }
    }
    // A reason found earlier, such as a malformed name, is not replaced by the general one.
    if (r.overrun && result == RecordTableStatus::Ok) result = RecordTableStatus::Truncated;
    if (result != RecordTableStatus::Ok) {
        // A refused table leaves no program layouts behind: every later lookup finds nothing.
        clear_layout_names();
        main_names.clear();
        for (int32_t i = 0; i < main_layouts.count; ++i) free_layout(main_layouts.as<RecordLayout*>(i));
        main_layouts.count = 0;
        return 0;
    }
    return static_cast<uint32_t>(r.pos - pos);
}

// ---- script views --------------------------------------------------------------------------

namespace {

constexpr const char* kDescribeRootKey = "layouts";
constexpr const char* kDescribeSizeKey = "size";
constexpr const char* kDescribeTypeKey = "type";
constexpr const char* kDescribeCountKey = "count";
constexpr const char* kDescribeOffsetKey = "offset";
constexpr const char* kRawTypeName = "binary";
constexpr const char* kUnnamedType = "?";

}  // namespace

void RecordDatabase::describe_to_script(lua_State* L, int target) const {
    const int top = lua_gettop(L);
    // Turns a relative index into an absolute one, because the pushes below move the top: with 5
    // values on the stack, -1 becomes 5. Pseudo-indices do not depend on the top and stay as they
    // are.
    if (target < 0 && target > LUA_REGISTRYINDEX) target = top + target + 1;
    lua_createtable(L, 0, 10);
    for (int32_t li = 0; li < main_layouts.count; ++li) {
        const RecordLayout* layout = main_layouts.as<RecordLayout*>(li);
        lua_newtable(L);
        lua_pushinteger(L, static_cast<lua_Integer>(layout->size));
        lua_setfield(L, -2, kDescribeSizeKey);
        for (int32_t i = 0; i < layout->fields.capacity(); ++i) {
            if (!layout->fields.is_live(i)) continue;
            const RecordField& f = layout->slot(i)->field;
            if (!f.name) continue;  // stored tables keep only hashes: a field without a name cannot be keyed
            lua_newtable(L);
            const char* type_name = kUnnamedType;
            if (f.layout == kRawLayout) {
                type_name = kRawTypeName;
            } else if (f.layout >= kFirstBuiltinLayout) {
                // The index minus 65000 picks the entry: 65006 gives 6, which is s32. Indices past
                // the last built-in keep the unnamed type.
                if (f.layout - kFirstBuiltinLayout < kBuiltinLayoutCount) type_name = kBuiltins[f.layout - kFirstBuiltinLayout].name;
            } else if (NameHandle* n = layout_name(f.layout)) {
                type_name = n->c_str();
            }
            lua_pushstring(L, type_name);
            lua_setfield(L, -2, kDescribeTypeKey);
            lua_pushinteger(L, f.count);
            lua_setfield(L, -2, kDescribeCountKey);
            lua_pushinteger(L, static_cast<lua_Integer>(f.offset));
            lua_setfield(L, -2, kDescribeOffsetKey);
            // Takes the finished field table off the stack and stores it in the layout's table
            // under the field's name.
            lua_setfield(L, -2, f.name->c_str());
        }
        NameHandle* name = layout_name(layout->index);
        if (name) lua_setfield(L, -2, name->c_str());
        else lua_pop(L, 1);  // a layout without a name has no key to be stored under
    }
    lua_setfield(L, target, kDescribeRootKey);
    lua_settop(L, top);
}

void RecordField::set_script_table_entry(lua_State* L, int target, const char* name, const RecordField& field,
                                         uint32_t value) {
    // A field of a program layout is a nested record, not a scalar, and the target is left as it
    // was.
    if (field.layout < kFirstBuiltinLayout) return;
    const int top = lua_gettop(L);
    if (target < 0 && target > LUA_REGISTRYINDEX) target = top + target + 1;
    switch (field.layout) {
        case builtin_index(BuiltinLayout::Bool): lua_pushstring(L, value ? "true" : "false"); break;
        case builtin_index(BuiltinLayout::Char): {
            const char c = static_cast<char>(value & 0xFF);
            lua_pushlstring(L, &c, 1);
            break;
        }
        // The low bits are cut out first and then read as signed, so 0xFF becomes -1 here and
        // 0xFFFE becomes -2 in the 16-bit case.
        case builtin_index(BuiltinLayout::Int8): lua_pushinteger(L, static_cast<int8_t>(value & 0xFF)); break;
        case builtin_index(BuiltinLayout::Uint8): lua_pushinteger(L, value & 0xFF); break;
        case builtin_index(BuiltinLayout::Int16): lua_pushinteger(L, static_cast<int16_t>(value & 0xFFFF)); break;
        case builtin_index(BuiltinLayout::Uint16): lua_pushinteger(L, value & 0xFFFF); break;
        case builtin_index(BuiltinLayout::Int32): lua_pushinteger(L, static_cast<int32_t>(value)); break;
        // Pushed as a number, so values above 2^31 - 1 stay positive whatever the width of
        // lua_Integer.
        case builtin_index(BuiltinLayout::Uint32): lua_pushnumber(L, static_cast<lua_Number>(value)); break;
        // A 64-bit value widened from 32 bits without sign is exact as a script number.
        case builtin_index(BuiltinLayout::Int64): {
            const Int64Value v{static_cast<int64_t>(static_cast<uint64_t>(value))};
            LuaClassDescriptor* d = &g_int64_value_class.descriptor;
            if (d->push) d->push(L, d, &v);
            else lua_pushnumber(L, static_cast<lua_Number>(v.value));
            break;
        }
        case builtin_index(BuiltinLayout::Float): lua_pushnumber(L, static_cast<lua_Number>(static_cast<float>(value))); break;
        // Raw bytes and the built-ins without a case set nothing; no value has been pushed yet, so
        // the stack needs no repair.
        default: return;
    }
    lua_setfield(L, target, name);
    lua_settop(L, top);
}

RecordBlob check_blob_argument(lua_State* L, int index) {
    size_t n = 0;
    const char* bytes = luaL_checklstring(L, index, &n);
    // A failed check raises a script error and does not return, so the narrowing to 32 bits below
    // cannot cut the length.
    luaL_argcheck(L, n <= 0x7FFFFFFF, index, "blob too large");
    return {reinterpret_cast<const uint8_t*>(bytes), static_cast<uint32_t>(n)};
}

int push_saved_bytes(lua_State* L, ByteBuffer& buffer, bool ok) {
    if (ok)
        lua_pushlstring(L, reinterpret_cast<const char*>(buffer.data), buffer.size);
    else
        lua_pushnil(L);
    // Lua has made its own copy of the bytes by now, so the buffer can go. The returned 1 is the
    // number of results, so a binding can return this call directly.
    buffer.release();
    return 1;
}
