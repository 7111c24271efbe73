/*
 * Keeps a list of graphics and packs their data blocks into one byte arena, with a hash map from
 * item id to block offset deciding which ranges are taken. Adding, copying and replacing data
 * follow one path: allocate_block finds a gap, map_block records it, the block is filled and
 * write_directory refreshes the directory at the front of the arena. Saving wraps the arena in a
 * schema record and hands it to an asynchronous request; adding items and changing data are
 * refused until update() sees that request finish. Loading copies the arena in, lets
 * parse_directory rebuild the list and the map, then folds equal graphics together. The list and
 * the map are the working state, and the directory is a copy that lags behind until it is
 * rewritten.
 */
#include "vector/graphics/graphic_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "records/layouts/record_fields.h"
#include "records/layouts/schema_blob.h"
#include "vector/graphics/vector_id_map.h"

namespace {

// Writes byte by byte because arena fields have no alignment: directory entries are 97 bytes
// apart, so entry 1 starts at byte 97. The value 1024 (0x400) is stored as 00 04 00 00.
void put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
// Each byte is widened to uint32_t before it is shifted; as a plain int, a top byte of 0x80 or
// more would be shifted into the sign bit.
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The stored header takes 24 bytes. Bytes 2, 3 and 23 belong to no field, and the memset keeps
// them zero, so equal headers always give equal bytes. The offsets have to stay in step with
// get_header.
void put_header(uint8_t* p, const GraphicHeader& h) {
    std::memset(p, 0, 24);
    p[0] = static_cast<uint8_t>(h.linked);
    p[1] = static_cast<uint8_t>(h.linked >> 8);
    put32(p + 4, static_cast<uint32_t>(h.ref_a));
    put32(p + 8, static_cast<uint32_t>(h.ref_b));
    put32(p + 12, static_cast<uint32_t>(h.document_id));
    p[16] = h.b0;
    p[17] = h.b1;
    p[18] = h.b2;
    p[19] = h.b3;
    p[20] = h.tail[0];
    p[21] = h.tail[1];
    p[22] = h.tail[2];
}
// Mirror of put_header. The signed fields travel as uint32_t bit patterns, so -1 is stored as four
// FF bytes and comes back as -1.
GraphicHeader get_header(const uint8_t* p) {
    GraphicHeader h;
    h.init();
    h.linked = static_cast<uint16_t>(p[0] | p[1] << 8);
    h.ref_a = static_cast<int32_t>(get32(p + 4));
    h.ref_b = static_cast<int32_t>(get32(p + 8));
    h.document_id = static_cast<int32_t>(get32(p + 12));
    h.b0 = p[16];
    h.b1 = p[17];
    h.b2 = p[18];
    h.b3 = p[19];
    h.tail[0] = p[20];
    h.tail[1] = p[21];
    h.tail[2] = p[22];
    return h;
}

// The length limit keeps the comparison inside both name arrays even when a name fills its array
// without a terminating zero.
bool names_equal(const GraphicItem& a, const GraphicItem& b) {
    return std::strncmp(a.name, b.name, GraphicItem::kNameBytes) == 0;
}

// Same capacity, same name, same first capacity + 8 bytes.
bool same_graphic(const GraphicItem& a, const GraphicItem& b) {
    // The capacities have to be equal before the memcmp below, because its length is taken from
    // one block and applied to both. The test also discards most unequal pairs without touching
    // their bytes.
    if (!a.data || !b.data || a.data->capacity != b.data->capacity || !names_equal(a, b)) return false;
    return std::memcmp(a.data, b.data, sizeof(GraphicData) + a.data->capacity) == 0;
}

// A map slot is two 32-bit integers, the key and then the value. The slot has to be a live one;
// callers check that with find() or is_live().
int32_t map_value(const IntHashMap<6666 * 8>& map, int32_t slot) {
    return reinterpret_cast<const int32_t*>(map.slot(slot))[1];
}

}  // namespace

GraphicStore::GraphicStore() : count(0), capacity(kCapacity), pending_write(nullptr), next_id(kFirstId) {
    // -1 is the key that marks an empty slot, so it can't be mapped as an id; parse_directory and
    // load skip it for that reason. Each slot takes 8 bytes, the id and the offset.
    data_map.init(-1, 0, 8);
    data_map.reserve(kDataMapLimit);
    arena.init();
    // The arena is taken at its full size up front. Items hold raw pointers into it, so it must
    // not be reallocated while any item is in use.
    arena.reserve(kArenaSize);
    id_remap.init(-1, 0, 8);
    id_remap.reserve(kRemapLimit);
    blob_copy.init();
}

void GraphicStore::destroy() {
    data_map.clear();
    id_remap.clear();
    // A request still under way is cancelled before it is deleted. Clearing the pointer lets
    // destroy() run again, as it does when it is called by hand and then by the destructor.
    if (pending_write) {
        pending_write->cancel();
        delete pending_write;
        pending_write = nullptr;
    }
    blob_copy.release();
    arena.release();
    count = 0;
}

// An arena of the right size is zeroed in place instead of being reserved again. Parsing the
// zeroed directory finds id 0 in each entry and so leaves the list empty. The id counter, the
// remap table and a pending write are left as they are.
bool GraphicStore::reset() {
    count = 0;
    data_map.clear();
    if (arena.size != kArenaSize) arena.reserve(kArenaSize);
    else std::memset(arena.data, 0, kArenaSize);
    return parse_directory();
}

// Forgets the items and cancels a pending write but leaves the arena bytes alone, so the old
// directory stays there until write_directory or a load replaces it.
void GraphicStore::discard() {
    count = 0;
    data_map.clear();
    if (pending_write) {
        pending_write->cancel();
        delete pending_write;
        pending_write = nullptr;
    }
}

// A linear scan over the list. The result points into the item array, and removing an item moves
// the later ones down a place, so a pointer kept across a removal can end up on a different item.
GraphicItem* GraphicStore::find_by_id(int32_t id) const {
    for (int32_t i = 0; i < count; ++i)
        if (items[i].id == id) return const_cast<ItemSlot*>(&items[i]);
    return nullptr;
}

GraphicItem* GraphicStore::find_by_data_id(uint32_t data_id) const {
    // 0xFFFFFFFF is the bit pattern of the document id -1, which add_copy gives to a copy without
    // a header, so it must not match anything.
    if (data_id < kFirstDataId || data_id == 0xFFFFFFFFu) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const GraphicHeader& h = items[i].header;
        // The document id counts only when the rest of the link is complete: linked is set and
        // both references differ from -1.
        if (h.linked != 0 && h.ref_a != -1 && h.ref_b != -1 && static_cast<uint32_t>(h.document_id) == data_id)
            return const_cast<ItemSlot*>(&items[i]);
    }
    return nullptr;
}

// Performs no checks: the arena must exist and the offset must come from allocate_block or have
// passed block_fits.
GraphicData* GraphicStore::block_at(int32_t offset) const {
    return reinterpret_cast<GraphicData*>(arena.data + kDataStart + static_cast<uint32_t>(offset));
}

bool GraphicStore::block_fits(int64_t offset) const {
    // The fixed 8-byte header has to fit before its capacity can be read. The sums are 64-bit, so
    // a huge capacity can't wrap around. With a region of 40,475,000 bytes, a block at 40,474,992
    // fits only if its capacity is 0.
    if (!arena.data || offset < 0 || offset + kBlockHeaderSize > kDataRegionSize) return false;
    const uint32_t cap = get32(arena.data + kDataStart + offset);
    return offset + kBlockHeaderSize + cap <= kDataRegionSize;
}

GraphicData* GraphicStore::data_of(int32_t id) const {
    // find() answers a miss with an index at or past capacity(), not with a negative number, hence
    // the form of this test.
    const int32_t s = data_map.find(id);
    if (s >= data_map.capacity() || !arena.data) return nullptr;
    return block_at(map_value(data_map, s));
}

// Nothing is reserved here: the range counts as taken only once map_block records it, so two calls
// in a row without mapping return the same offset.
int64_t GraphicStore::allocate_block(uint32_t size) const {
    if (!arena.data) return -1;
    // With no mapped block there is no block end to search from, so an empty region starts at
    // offset 0.
    if (data_map.count() == 0) return size <= kDataRegionSize ? 0 : -1;
    // Offsets sorted once: the next block above each one is found by a binary search.
    std::vector<int64_t> sorted;
    sorted.reserve(static_cast<size_t>(data_map.count()));
    for (int32_t i = 0; i < data_map.capacity(); ++i)
        if (data_map.is_live(i)) sorted.push_back(map_value(data_map, i));
    std::sort(sorted.begin(), sorted.end());
    for (int32_t i = 0; i < data_map.capacity(); ++i) {
        if (!data_map.is_live(i)) continue;
        // The candidate start is the end of this block, and the gap runs to the next higher offset
        // or to the end of the region. Blocks at 0 with capacity 92 and at 300 leave 100 to 300,
        // so a request for 200 gets offset 100 and one for 201 looks further.
        const int64_t at = map_value(data_map, i);
        if (at < 0 || at + kBlockHeaderSize > kDataRegionSize) continue;
        const int64_t end = at + kBlockHeaderSize + get32(arena.data + kDataStart + at);
        // upper_bound looks for an offset strictly above this one, so the block does not find
        // itself as its own neighbour.
        const auto above = std::upper_bound(sorted.begin(), sorted.end(), at);
        const int64_t next = above == sorted.end() ? static_cast<int64_t>(kDataRegionSize) : *above;
        // The comparison is signed: if blocks overlap, the gap is negative and is refused, where
        // an unsigned difference would look enormous.
        if (next - end >= static_cast<int64_t>(size)) return end;
    }
    return -1;
}

GraphicItem& GraphicStore::append_item(int32_t id, const char* name) {
    // Does not test for a full list; callers do so first. The slots are left unset by their
    // constructor, so init() has to run before any field is used.
    GraphicItem& it = items[count++];
    it.init();
    it.id = id;
    it.set_name(name);
    return it;
}

void GraphicStore::remove_item_at(int32_t index) {
    // Shifting down keeps the items in order, which matters to merge_duplicates, since it keeps
    // the earliest of several equal graphics.
    for (int32_t i = index; i + 1 < count; ++i) items[i] = items[i + 1];
    count -= 1;
}

void GraphicStore::map_block(int32_t id, int64_t offset) {
    bool found = false;
    // An id that is already mapped gets its offset overwritten, so of several pairs for one id the
    // last one wins.
    const int32_t s = data_map.find_or_insert(&id, &found);
    if (s < 0) return;
    int32_t* e = reinterpret_cast<int32_t*>(data_map.slot(s));
    e[0] = id;
    e[1] = static_cast<int32_t>(offset);
}

int32_t GraphicStore::add(const char* name) {
    if (count >= capacity) return 0;
    // The id is used up even when the add fails further down; a later add simply gets the next
    // number.
    const int32_t id = next_id++;
    GraphicItem& it = append_item(id, name);
    if (is_writing()) {
        drop_last_item();
        return 0;
    }
    // A mapping left under this id is removed before the search for space, so that its old range
    // is not treated as taken.
    if (int_hash_map_erase(data_map, id)) it.data = nullptr;
    // A complete block in stored form: capacity 7 and length 7 as little-endian integers, followed
    // by the 7 stream bytes, 15 bytes in all.
    static constexpr uint8_t kEmpty[15] = {7, 0, 0, 0, 7, 0, 0, 0, 0x00, 0x13, 0x88, 0x13, 0x88, 0x01, 0x01};
    const int64_t at = data_map.count() >= kDataMapLimit ? -1 : allocate_block(sizeof kEmpty);
    if (at < 0) {
        drop_last_item();
        return 0;
    }
    map_block(id, at);
    std::memcpy(arena.data + kDataStart + at, kEmpty, sizeof kEmpty);
    it.data = block_at(static_cast<int32_t>(at));
    write_directory();
    return id;
}

GraphicItem* GraphicStore::add_copy(const GraphicItem& source, bool pattern_a, bool keep_header) {
    if (count >= capacity) return nullptr;
    char base[GraphicItem::kNameBytes];
    std::memcpy(base, source.name, sizeof base);
    base[GraphicItem::kNameBytes - 1] = 0;
    char name[261];
    std::snprintf(name, sizeof name, pattern_a ? kCopyPatternA : kCopyPatternB, base);
    // The source may be an item of this store: copy what is needed before appending.
    const GraphicHeader header = source.header;
    const uint32_t mask = source.category_mask;
    const uint8_t flags = source.flags;
    const GraphicData* from = source.data;
    const int32_t id = next_id++;
    GraphicItem& it = append_item(id, name);
    it.category_mask = mask;
    it.flags = flags;
    it.header = header;
    // The copy loses its link: with linked at 0 and ref_b at -1, find_by_data_id can't return it
    // in place of the source. ref_a and b3 keep the source's values.
    if (!keep_header) {
        it.header.linked = 0;
        it.header.ref_b = -1;
        it.header.document_id = -1;
        it.header.b0 = 0;
        it.header.b1 = 0;
        it.header.b2 = 5;
        it.header.tail[0] = it.header.tail[1] = it.header.tail[2] = 255;
    }
    if (is_writing() || !from) {
        drop_last_item();
        return nullptr;
    }
    if (int_hash_map_erase(data_map, id)) it.data = nullptr;
    // The sum is made in 64 bits because a capacity near the 32-bit limit would wrap:
    // 4,294,967,295 + 8 would become 7 and pass as a tiny block.
    const uint64_t bytes = static_cast<uint64_t>(from->capacity) + kBlockHeaderSize;
    const int64_t at =
        data_map.count() >= kDataMapLimit || bytes > kDataRegionSize ? -1 : allocate_block(static_cast<uint32_t>(bytes));
    if (at < 0) {
        drop_last_item();
        return nullptr;
    }
    map_block(id, at);
    GraphicData* block = block_at(static_cast<int32_t>(at));
    // The length is limited to the capacity, so a source whose length field is too large can't
    // make the copy read past its own block.
    const uint32_t used = std::min(uint32_t{from->capacity}, uint32_t{from->used});
    block->capacity = from->capacity;
    block->used = used;
    std::memmove(block->bytes(), from->bytes(), used);
    it.data = block;
    write_directory();
    return &it;
}

int32_t GraphicStore::duplicate(int32_t id) {
    // Tested before add_copy as well, so a refused duplicate does not use up an id.
    if (is_writing()) return 0;
    const GraphicItem* source = find_by_id(id);
    if (!source) return 0;
    const GraphicItem* copy = add_copy(*source, true, false);
    return copy ? copy->id : 0;
}

int32_t GraphicStore::find_or_add(const GraphicItem& source, bool keep_header) {
    if (is_writing() || !source.data) return 0;
    for (int32_t i = 0; i < count; ++i) {
        GraphicItem& it = items[i];
        if (same_graphic(it, source)) {
            // An equal graphic is reused and only takes over the source's header, whatever
            // keep_header says. The directory picks up the change at its next rewrite, which
            // build_blob does before saving.
            copy_graphic_header(it.header, source.header);
            return it.id;
        }
    }
    char name[GraphicItem::kNameBytes];
    std::memcpy(name, source.name, sizeof name);
    name[GraphicItem::kNameBytes - 1] = 0;
    GraphicItem* copy = add_copy(source, false, keep_header);
    if (!copy) return 0;
    // add_copy has stored the name with a suffix, in the item and in the directory. Putting the
    // plain name back therefore needs a second write_directory.
    copy->set_name(name);
    write_directory();
    return copy->id;
}

void GraphicStore::remove(int32_t id) {
    for (int32_t i = 0; i < count; ++i) {
        if (items[i].id != id) continue;
        // During a write the mapping stays, so allocate_block goes on treating the block's range
        // as taken.
        if (!is_writing()) int_hash_map_erase(data_map, id);
        remove_item_at(i);
        write_directory();
        return;
    }
}

bool GraphicStore::set_data(GraphicItem& item, const GraphicData& block) {
    // This limit also keeps used + kBlockHeaderSize in the call below from overflowing.
    if (is_writing() || block.used > kDataRegionSize - kBlockHeaderSize) return false;
    if (data_map.find(item.id) >= data_map.capacity()) return false;
    // The block is taken as its stream alone: its capacity is what it holds.
    const uint32_t used = std::min(uint32_t{block.used}, uint32_t{block.capacity});
    // The new range is found while the old block is still mapped. A failure therefore leaves the
    // item with its old data, and the new block can't overlap the old one; the price is that both
    // must fit at the same time.
    const int64_t at = allocate_block(used + kBlockHeaderSize);
    if (at < 0) return false;
    int_hash_map_erase(data_map, item.id);
    map_block(item.id, at);
    GraphicData* dst = block_at(static_cast<int32_t>(at));
    const uint8_t* from = block.bytes();
    // The stream is moved before the header is written, and its length was read earlier, so the
    // item's own current block can be passed as the source.
    std::memmove(dst->bytes(), from, used);
    dst->capacity = used;
    dst->used = used;
    item.data = dst;
    write_directory();
    return true;
}

bool GraphicStore::release_data(GraphicItem& item) {
    // Only the mapping goes; the item stays in the list without data. parse_directory drops such
    // an item when the arena is read back.
    if (is_writing() || !int_hash_map_erase(data_map, item.id)) return false;
    item.data = nullptr;
    return true;
}

void GraphicStore::mark_user_items() {
    for (int32_t i = 0; i < count; ++i) {
        if (!graphic_id_is_user(static_cast<uint32_t>(items[i].id))) continue;
        items[i].set_present(false);
        items[i].set_user_flag(true);
    }
}

// ---- Directory ----

void GraphicStore::write_directory() {
    if (!arena.data) return;
    GraphicHeader empty_header;
    empty_header.init();
    for (int32_t j = 0; j < kDirectoryEntries; ++j) {
        uint8_t* e = arena.data + static_cast<size_t>(j) * kEntrySize;
        std::memset(e, 0, kEntrySize);
        const GraphicItem* it = j < count && items[j].id != 0 ? &items[j] : nullptr;
        put32(e, it ? static_cast<uint32_t>(it->id) : 0);
        // At most kNameBytes - 1 characters are copied into an entry already zeroed, which leaves
        // the stored name terminated.
        if (it) std::memcpy(e + kEntryName, it->name, strnlen(it->name, GraphicItem::kNameBytes - 1));
        put_header(e + kEntryHeader, it ? it->header : empty_header);
        e[kEntryFlags] = it ? it->flags : 0;
        put32(e + kEntryMask, it ? it->category_mask : 0);
    }
    uint8_t* pairs = arena.data + kIdMapStart;
    std::memset(pairs, 0, static_cast<size_t>(kDataMapLimit) * 8);
    int32_t n = 0;
    // Live pairs are packed at the front in slot order. The rest stay zero, and parse_directory
    // skips them because their id is 0.
    for (int32_t i = 0; i < data_map.capacity() && n < kDataMapLimit; ++i) {
        if (!data_map.is_live(i)) continue;
        put32(pairs + n * 8, static_cast<uint32_t>(data_map.key_at(i)));
        put32(pairs + n * 8 + 4, static_cast<uint32_t>(map_value(data_map, i)));
        ++n;
    }
}

bool GraphicStore::parse_directory() {
    count = 0;
    data_map.clear();
    if (!arena.data || arena.size == 0) return true;
    // The arena is always kArenaSize bytes, so every entry and pair lies inside it.
    for (int32_t j = 0; j < kDirectoryEntries && count < capacity; ++j) {
        const uint8_t* e = arena.data + static_cast<size_t>(j) * kEntrySize;
        const int32_t id = static_cast<int32_t>(get32(e));
        if (id == 0) continue;
        char name[GraphicItem::kNameBytes];
        std::memcpy(name, e + kEntryName, sizeof name);
        name[GraphicItem::kNameBytes - 1] = 0;
        GraphicItem& it = append_item(id, name);
        const GraphicHeader h = get_header(e + kEntryHeader);
        // When the stored header does not count as set, the item keeps the defaults from init()
        // and takes over b1 alone.
        if (graphic_header_is_set(h)) it.header = h;
        else it.header.b1 = h.b1;
        it.flags = e[kEntryFlags];
        it.category_mask = get32(e + kEntryMask);
    }
    int32_t pairs = 0;
    const uint8_t* map = arena.data + kIdMapStart;
    for (int32_t j = 0; j < kDataMapLimit; ++j) {
        const int32_t id = static_cast<int32_t>(get32(map + j * 8));
        const int32_t offset = static_cast<int32_t>(get32(map + j * 8 + 4));
        // A pair whose block leaves the data region, or the map's empty key, names no block and
        // is not counted.
        if (id == 0 || id == -1 || !block_fits(offset)) continue;
        ++pairs;
        map_block(id, offset);
    }
    // Links are made after all pairs are read, since an item's entry says nothing about where its
    // block lies.
    int32_t linked = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (items[i].data) continue;
        items[i].data = data_of(items[i].id);
        if (items[i].data) ++linked;
    }
    // Walking backwards means that the shift after a removal moves only items that have already
    // been checked.
    for (int32_t i = count - 1; i >= 0; --i)
        if (!items[i].data) remove_item_at(i);
    // More linked items than pairs means that entries share an id: two entries with id 1030 and a
    // single pair for it give linked 2 and pairs 1, so the result is false.
    return !(pairs > kDataMapLimit || linked > pairs);
}

// ---- Saving and loading ----

namespace {

void declare_root(SchemaContext& ctx) {
    RecordField::add_u16(*ctx.layout, *ctx.db, GraphicStore::kRemapCount, 1);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, GraphicStore::kRemapKeys, GraphicStore::kRemapLimit);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, GraphicStore::kRemapValues, GraphicStore::kRemapLimit);
    RecordField::add_by_type_name_a(*ctx.layout, *ctx.db, GraphicStore::kNextId, 1);
}

void write_root(SchemaContext& ctx) {
    const auto* store = static_cast<const GraphicStore*>(ctx.object);
    // Keys and values are gathered into parallel arrays, so index i in both belongs to one pair.
    // load() puts them together again in the same way.
    std::vector<uint32_t> keys, values;
    const auto& remap = store->id_remap;
    for (int32_t i = 0; i < remap.capacity(); ++i) {
        if (!remap.is_live(i)) continue;
        const int32_t* e = reinterpret_cast<const int32_t*>(remap.slot(i));
        keys.push_back(static_cast<uint32_t>(e[0]));
        values.push_back(static_cast<uint32_t>(e[1]));
    }
    const uint16_t n = static_cast<uint16_t>(keys.size());
    const auto c = static_cast<int32_t>(keys.size());
    RecordField::write_u16_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &n, GraphicStore::kRemapCount, 1);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, keys.data(), GraphicStore::kRemapKeys, c);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, values.data(), GraphicStore::kRemapValues,
                                 c);
    const uint32_t next = static_cast<uint32_t>(store->next_id);
    RecordField::write_u32_array(*ctx.layout, *ctx.db, *ctx.buffer, ctx.base, &next, GraphicStore::kNextId, 1);
}

uint32_t arena_bytes(const void*) { return GraphicStore::kArenaSize; }
// The arena goes into the blob as raw bytes, always kArenaSize of them to match arena_bytes.
void write_arena(const void* object, uint8_t* out) {
    const auto* store = static_cast<const GraphicStore*>(object);
    if (store->arena.data) std::memcpy(out, store->arena.data, GraphicStore::kArenaSize);
}

const SchemaRecordType kStoreType{GraphicStore::kRootLayout, declare_root, write_root, nullptr, arena_bytes,
                                  write_arena};

// Integers of a stored field, widths converted; -1 when the field is missing.
int32_t read_int_field(const SchemaContext& ctx, const char* name, int32_t* out, int32_t n) {
    const RecordField* f = ctx.layout->find_field(name);
    if (!f) return -1;
    if (n > f->count) n = f->count;
    if (n <= 0) return 0;
    const uint32_t width = record_field_width(*ctx.db, *f);
    for (int32_t i = 0; i < n; ++i) out[i] = 0;
    if (!read_int_elements_by_width(width, *f, *ctx.blob, ctx.base, out, n, ctx.native())) return -1;
    return n;
}

}  // namespace

bool GraphicStore::build_blob(ByteBuffer& out) {
    // The blob takes the arena as it stands, so the directory has to be brought up to date first.
    write_directory();
    return SchemaBlob::save(kStoreType, this, out);
}

bool GraphicStore::save(UserFileUser* user, const UserFileDescriptor& file, UserFileBytes extra,
                        UserFileStore* files) {
    // Even a refused save refreshes the directory, so the arena reflects the current items.
    if (is_writing() || !files) {
        write_directory();
        return false;
    }
    ByteBuffer blob;
    if (!build_blob(blob)) return false;
    // The last blob loaded came from whatever file the script read: an unchanged store is written
    // unless the file being written holds it (a save under another name, or after a delete).
    const UserFileBytes previous{blob_copy.data, blob_copy.size};
    pending_write =
        files->write_async(user, file, UserFileBytes{blob.data, blob.size}, blob_copy.data ? &previous : nullptr, extra,
                           true, UserFileRoom::shared, UserFilePrevious::last_loaded);
    blob.release();
    return pending_write != nullptr;
}

void GraphicStore::update(float seconds) {
    // Deleting the finished request is what makes is_writing() false again, so edits stay blocked
    // until the owner calls update().
    if (pending_write && pending_write->update(seconds)) {
        delete pending_write;
        pending_write = nullptr;
    }
}

bool GraphicStore::load(const uint8_t* blob, uint32_t size) {
    // Bytes that were never filled (no storage yet) read as an empty blob.
    if (!blob) size = 0;
    const RecordBlob in{blob, size};
    RecordDatabase db;
    db.init();
    RecordTableStatus status = RecordTableStatus::Ok;
    const uint32_t table = db.read_table(in, 0, &status);
    // The arena follows the table and the root record. The sum is 64-bit so that it can't wrap,
    // and it is checked before anything in the store changes.
    const uint64_t arena_at = static_cast<uint64_t>(table) + db.largest_layout_size();
    if (arena_at > in.size || !arena.data) {
        db.destroy();
        return false;
    }
    // The last blob's buffer is reused when it is large enough (a reload of a store of the same
    // size copies the bytes without a new allocation).
    if (blob_copy.owns && blob_copy.data && blob_copy.capacity >= size && size > 0) {
        std::memcpy(blob_copy.data, blob, size);
        blob_copy.size = size;
    } else {
        blob_copy.assign(blob, size);
    }
    RecordLayout* root = table ? db.find_layout(kRootLayout) : nullptr;
    if (root) {
        const SchemaContext ctx{root, &db, this, nullptr, &in, table, 0};
        id_remap.clear();
        uint16_t stored = 0;
        RecordField::read_u16(*root, db, in, table, &stored, kRemapCount, 0);
        const int32_t n = std::min<int32_t>(stored, kRemapLimit);
        std::vector<int32_t> keys(static_cast<size_t>(kRemapLimit)), values(static_cast<size_t>(kRemapLimit));
        const int32_t got_keys = read_int_field(ctx, kRemapKeys, keys.data(), n);
        const int32_t got_values = read_int_field(ctx, kRemapValues, values.data(), n);
        // A missing or unreadable field gives -1, which makes the smaller count negative, and the
        // loop then does not run.
        const int32_t pairs = std::min(got_keys, got_values);
        for (int32_t i = 0; i < pairs; ++i) {
            if (keys[static_cast<size_t>(i)] == -1) continue;
            bool found = false;
            const int32_t s = id_remap.find_or_insert(&keys[static_cast<size_t>(i)], &found);
            int32_t* e = reinterpret_cast<int32_t*>(id_remap.slot(s));
            e[0] = keys[static_cast<size_t>(i)];
            e[1] = values[static_cast<size_t>(i)];
        }
        int32_t next = next_id;
        if (read_int_field(ctx, kNextId, &next, 1) == 1) next_id = next;
    }
    db.destroy();
    // A blob shorter than the arena is accepted: the remainder is zeroed, and zeroed entries and
    // pairs read as absent.
    const uint64_t take = std::min<uint64_t>(in.size - arena_at, kArenaSize);
    if (take > 0) std::memcpy(arena.data, blob + arena_at, static_cast<size_t>(take));
    std::memset(arena.data + take, 0, static_cast<size_t>(kArenaSize - take));
    const bool consistent = parse_directory();
    merge_duplicates();
    // The next id follows the largest one in the list. An empty list gives 1024, and a largest id
    // of 1030 gives 1031.
    int32_t largest = kFirstId - 1;
    for (int32_t i = 0; i < count; ++i) largest = std::max(largest, items[i].id);
    next_id = largest + 1;
    return consistent;
}

// The first pass only records {dropped id, kept id}, so the list indices stay valid while it runs.
// If 1024, 1025 and 1026 are equal, 1025 and 1026 both map to 1024, and 1025 is then passed over
// as a possible original because it is already a key.
void GraphicStore::merge_duplicates() {
    std::vector<int32_t> live;
    for (int32_t i = 0; i < count; ++i)
        if (items[i].id != 0) live.push_back(i);
    auto is_key = [&](int32_t id) { return id_remap.find(id) < id_remap.capacity(); };
    for (size_t a = 0; a < live.size() && id_remap.count() < kRemapLimit; ++a) {
        const GraphicItem& A = items[live[a]];
        if (is_key(A.id)) continue;
        for (size_t b = a + 1; b < live.size() && id_remap.count() < kRemapLimit; ++b) {
            const GraphicItem& B = items[live[b]];
            if (is_key(B.id) || !same_graphic(A, B)) continue;
            int32_t key = B.id;
            bool found = false;
            const int32_t s = id_remap.find_or_insert(&key, &found);
            if (s < 0) continue;
            int32_t* e = reinterpret_cast<int32_t*>(id_remap.slot(s));
            e[0] = B.id;
            e[1] = A.id;
        }
    }
    // Removes an item for each key in the remap, which includes the keys that load() read from the
    // blob.
    for (int32_t s = 0; s < id_remap.capacity(); ++s) {
        if (!id_remap.is_live(s)) continue;
        const int32_t id = id_remap.key_at(s);
        for (int32_t i = count - 1; i >= 0; --i)
            if (items[i].id == id) {
                remove_item_at(i);
                break;
            }
    }
}
