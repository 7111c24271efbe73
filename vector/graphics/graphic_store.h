#pragma once
// The store of the user's own graphics: up to 3,072 items with ids from 1,024 upwards whose data
// blocks are packed into one 41,000,000-byte arena. The arena also holds a directory of the items
// and the map from id to block, so the whole store saves as one blob (a schema-blob header and
// the arena bytes) through the user file store's asynchronous writer and loads back from it.
//
// Arena layout (little-endian, unaligned): the directory of 5,000 entries of 97 bytes at 0, the
// id map of 5,000 {id, offset} pairs at 485,000 (live pairs first), the data region from 525,000
// holding GraphicData blocks (capacity, length, capacity bytes); offsets count from the region.
#include <cstdint>

#include "platform/files/user_file_store.h"
#include "records/record_database.h"
#include "vector/graphics/graphic_item.h"

class GraphicStore {
public:
    static constexpr int32_t kCapacity = 3072;
    static constexpr uint32_t kArenaSize = 41000000;
    static constexpr int32_t kDirectoryEntries = 5000;
    static constexpr uint32_t kEntrySize = 97;
    static constexpr uint32_t kIdMapStart = 485000;
    static constexpr uint32_t kDataStart = 525000;
    static constexpr uint32_t kDataRegionSize = kArenaSize - kDataStart;
    static constexpr uint32_t kHeaderAllowance = 102400;
    static constexpr uint32_t kBlockHeaderSize = 8;
    static constexpr int32_t kDataMapLimit = 5000;
    static constexpr int32_t kRemapLimit = 3072;
    static constexpr int32_t kFirstId = 1024;
    static_assert(kIdMapStart == kDirectoryEntries * kEntrySize && kDataStart == kIdMapStart + kDataMapLimit * 8);

    // Directory entry fields.
    static constexpr uint32_t kEntryName = 4;
    static constexpr uint32_t kEntryHeader = 68;
    static constexpr uint32_t kEntryFlags = 92;
    static constexpr uint32_t kEntryMask = 93;

    // The saved blob's root layout and its fields.
    static constexpr const char* kRootLayout = "GraphicStore";
    static constexpr const char* kRemapCount = "remap_count";
    static constexpr const char* kRemapKeys = "remap_keys";
    static constexpr const char* kRemapValues = "remap_values";
    static constexpr const char* kNextId = "next_id";
    // The two name patterns of copies.
    static constexpr const char* kCopyPatternA = "%s copy";
    static constexpr const char* kCopyPatternB = "%s new";

    GraphicStore();
    ~GraphicStore() { destroy(); }
    GraphicStore(const GraphicStore&) = delete;
    GraphicStore& operator=(const GraphicStore&) = delete;

    void destroy();
    bool reset();
    void discard();

    bool has_id(int32_t id) const { return find_by_id(id) != nullptr; }
    GraphicItem* find_by_id(int32_t id) const;
    GraphicItem* find_by_data_id(uint32_t data_id) const;
    GraphicData* data_of(int32_t id) const;
    bool can_edit(const GraphicItem& item) const { return !is_writing() && data_of(item.id); }

    int32_t add(const char* name);
    GraphicItem* add_copy(const GraphicItem& source, bool pattern_a, bool keep_header);
    int32_t duplicate(int32_t id);
    int32_t find_or_add(const GraphicItem& source, bool keep_header);
    void remove(int32_t id);
    bool set_data(GraphicItem& item, const GraphicData& block);
    bool release_data(GraphicItem& item);
    void mark_user_items();

    // Builds the blob and starts its write (false when a write is pending, no store is given or
    // the write could not be started).
    bool save(UserFileUser* user, const UserFileDescriptor& file, UserFileBytes extra, UserFileStore* files);
    // The saved blob alone (owned by `out`); false when the buffer could not be allocated.
    bool build_blob(ByteBuffer& out);
    void update(float seconds);
    bool is_writing() const { return pending_write != nullptr; }

    // Replaces the store by a saved blob. False when the blob's table and root record do not fit
    // in it (the store is unchanged then) or when the directory was inconsistent (the items that
    // could be linked are kept).
    bool load(const uint8_t* blob, uint32_t size);

    bool parse_directory();
    void write_directory();

    int32_t free_slots() const { return capacity - count; }
    uint8_t* data_region() const { return arena.data ? arena.data + kDataStart : nullptr; }
    const GraphicItem& item(int32_t i) const { return items[i]; }
    GraphicItem& item(int32_t i) { return items[i]; }

    // The block placement: the first gap after a mapped block (in map slot order) that holds
    // `size` bytes; an offset in the data region, or -1.
    int64_t allocate_block(uint32_t size) const;

    // A slot of the item list: set when it is taken (append_item), so the list's pages are
    // touched only as items are added.
    struct ItemSlot : GraphicItem {
        ItemSlot() : GraphicItem(Unset{}) {}
    };

    int32_t count;
    int32_t capacity;
    ItemSlot items[kCapacity];
    IntHashMap<6666 * 8> data_map;  // {id, offset}
    ByteBuffer arena;
    UserFileRequestHandle* pending_write;
    IntHashMap<4096 * 8> id_remap;  // {dropped id, kept id}
    int32_t next_id;
    ByteBuffer blob_copy;

private:
    GraphicItem& append_item(int32_t id, const char* name);
    void drop_last_item() { count -= 1; }
    void remove_item_at(int32_t index);
    // Maps the id to a block offset (the map has room: callers check).
    void map_block(int32_t id, int64_t offset);
    GraphicData* block_at(int32_t offset) const;
    // A block of the data region whose header and bytes lie inside it.
    bool block_fits(int64_t offset) const;
    void merge_duplicates();
};
