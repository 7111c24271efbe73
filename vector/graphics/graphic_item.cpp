/*
 * Keeps graphic items in a fixed array of slots indexed by id and fills them, together with a list
 * of templates, from a binary file. load_from() reads the records through a buffered reader, puts
 * each stream in a block of its own and sets the bit in present that lets get() hand the slot out.
 * The blocks belong to two block lists while the items merely point at them, so clear() drops
 * those pointers before it releases the blocks. The slot array must be allocated before a load,
 * because records are written straight into it.
 */
#include "vector/graphics/graphic_item.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/services/service_registry.h"
#include "script/binding/file_system.h"
#include "script/binding/heap.h"

// ---- Items ----

void GraphicItem::init() {
    // Forgets the data pointer without releasing it, so a block must have another owner.
    id = 0;
    std::memset(name, 0, sizeof name);
    header.init();
    flags = 0;
    category_mask = 0;
    data = nullptr;
}

// The target needs a block of its own that is at least as large. Header and bytes are copied
// together, so the target also takes over the capacity of the source: a block of 100 that receives
// one of 40 reports 40 afterwards.
bool GraphicItem::copy_data(const GraphicItem& other) {
    if (!other.data || !data || data->capacity < other.data->capacity) return false;
    std::memcpy(data, other.data, sizeof(GraphicData) + other.data->capacity);
    return true;
}

// The other fields are copied even when the stream cannot be, so after false the item has the new
// name and header but still its old data.
bool GraphicItem::copy_from(const GraphicItem& other, bool with_data) {
    id = other.id;
    std::memcpy(name, other.name, sizeof name);
    copy_graphic_header(header, other.header);
    flags = other.flags;
    category_mask = other.category_mask;
    return !with_data || copy_data(other);
}

// Numbers outside 0 to 31 are ignored, since shifting a 32-bit value by them would be undefined.
void GraphicItem::set_category(int32_t n, bool on) {
    if (n < 0 || n >= 32) return;
    if (on)
        category_mask |= 1u << n;
    else
        category_mask &= ~(1u << n);
}

// Copies at most kNameBytes - 1 characters, so the zero fill leaves a terminator; null gives an
// empty name. The field is cleared first, so text must not point into it.
void GraphicItem::set_name(const char* text) {
    std::memset(name, 0, sizeof name);
    if (text) std::memcpy(name, text, strnlen(text, kNameBytes - 1));
}

Name GraphicItem::file_path(FileSystem& file_system) const {
    // The stored name is zero-filled, but a loaded one need not end inside the field.
    char text[kNameBytes + 1];
    const size_t n = strnlen(name, kNameBytes);
    std::memcpy(text, name, n);
    text[n] = 0;
    PathString path;
    path.init();
    // Without a folder the name is not appended, and the result is whatever path holds at that
    // point.
    if (file_system.folder_for(text, path)) path.append(text, n);
    return Name(path.data, static_cast<uint32_t>(path.length));
}

// Keeps just the first character: "Star" becomes "S-" and the suffix. The suffix is cut to
// kNameBytes - 3, which after those two characters leaves a byte for the terminator. An empty name
// stays empty, because the text then begins with a zero.
void GraphicItem::rename_with_suffix() {
    char text[kNameBytes] = {};
    text[0] = name[0];
    text[1] = '-';
    std::memcpy(text + 2, kGraphicSuffixName, strnlen(kGraphicSuffixName, kNameBytes - 3));
    set_name(text);
}

// ---- Greying ----

void grey_template_stream(uint8_t* bytes, uint32_t length) {
    uint32_t pos = 0;
    while (pos < length) {
        const uint8_t op = bytes[pos++];
        if (op == kOpEnd) return;
        const uint32_t n = path_operand_length(op);
        // Compared by subtraction so that no sum can wrap. With length 12 and pos 10, an operand
        // of 4 bytes does not fit in the 2 left and the walk ends.
        if (n > length - pos) return;
        if (op == kOpSolidColour) {
            // The colour is overwritten in place with opaque mid grey, so the stream keeps its
            // length.
            bytes[pos] = bytes[pos + 1] = bytes[pos + 2] = 128;
            bytes[pos + 3] = 255;
        }
        pos += n;
    }
}

// ---- Reading ----

void ChunkReader64K::open(FileSystem* fs, FileHandle* h) {
    file_system = fs;
    handle = h;
    // A position at or past filled makes the first read() fetch from the file.
    position = kBufferBytes;
    filled = 0;
    // Starts from the size of the whole file, so the count is right only for a handle that still
    // stands at the beginning.
    remaining = fs->size(h);
}

// A request for more than the file has left fails before anything is copied; a failed refill
// midway leaves out partly written. A request may span refills: 30 bytes with 10 buffered are
// copied as 10, then 20 after the refill.
bool ChunkReader64K::read(void* out, uint32_t n) {
    if (static_cast<int64_t>(n) > remaining) return false;
    auto* dst = static_cast<uint8_t*>(out);
    while (n > 0) {
        if (position >= filled) {
            const int64_t got = file_system->read(handle, buffer, kBufferBytes);
            if (got <= 0) return false;
            handle->position += got;
            filled = static_cast<int32_t>(got);
            position = 0;
        }
        const uint32_t take = std::min<uint32_t>(n, static_cast<uint32_t>(filled - position));
        std::memcpy(dst, buffer + position, take);
        dst += take;
        position += static_cast<int32_t>(take);
        n -= take;
        // Counts bytes handed out, not bytes buffered, so the loader can compare a length from the
        // file with it directly.
        remaining -= take;
    }
    return true;
}

// ---- Table ----

GraphicTable::GraphicTable(MayLackSlots) : slots(nullptr) {
    std::memset(present, 0, sizeof present);
    blocks.init(-1);
    templates.init(-1);
    template_blocks.init(-1);
    // A failed allocation leaves slots null, which the caller has to check.
    take_slots();
}

GraphicTable::GraphicTable() : GraphicTable(MayLackSlots{}) {
    if (!slots) throw std::bad_alloc();  // the delegated-to constructor's table goes with its destructor
}

bool GraphicTable::take_slots() {
    if (slots) return true;
    slots = static_cast<GraphicItem*>(engine_heap().allocate(sizeof(GraphicItem) * kSlots, 16));
    if (!slots) return false;
    // The heap returns raw memory, so the items are constructed in place. destroy() frees the
    // array without running their destructors.
    for (int32_t i = 0; i < kSlots; ++i) new (&slots[i]) GraphicItem();
    return true;
}

void GraphicTable::clear() {
    // No slot or template keeps a stream it no longer owns.
    if (slots)
        for (int32_t i = 0; i < kSlots; ++i) slots[i].data = nullptr;
    for (int32_t i = 0; i < templates.count; ++i) templates.as<GraphicItem>(i).data = nullptr;
    for (int32_t i = 0; i < blocks.count; ++i) GraphicData::release(blocks.as<GraphicData*>(i));
    for (int32_t i = 0; i < template_blocks.count; ++i) GraphicData::release(template_blocks.as<GraphicData*>(i));
    // Ids and names stay in the slots; with the bits cleared, get() no longer hands them out.
    std::memset(present, 0, sizeof present);
    blocks.release();
    templates.release();
    template_blocks.release();
}

// A second call returns at once, because slots is null by then.
void GraphicTable::destroy() {
    if (!slots) return;
    clear();
    engine_heap().free(slots);
    slots = nullptr;
}

GraphicItem* GraphicTable::get(uint32_t id) {
    // The id is unsigned, so one converted from a negative number is huge and is refused here too.
    if (id >= static_cast<uint32_t>(kSlots)) return nullptr;
    // One bit stands for one slot: id 70 is bit 6 of word 2.
    return (present[id / 32] >> (id % 32)) & 1u ? &slots[id] : nullptr;
}

void GraphicTable::collect_present(DynArray8& out) {
    // Items are added in ascending id order. If out cannot grow, those added before the exception
    // remain in it.
    for (uint32_t id = 0; id < static_cast<uint32_t>(kSlots); ++id) {
        GraphicItem* item = get(id);
        if (item && item->id != 0 && !out.push(item)) throw std::bad_alloc();
    }
}

void GraphicTable::load_file(ServiceRegistry* registry) {
    // Cleared before the file system is looked up, so without one the table reads as empty.
    std::memset(present, 0, sizeof present);
    FileSystem* fs = registry ? registry->get<FileSystem>(kFileSystemName) : nullptr;
    if (fs) load_from(fs, kFilePath);
}

void GraphicTable::load_from(FileSystem* fs, const char* path) {
    std::memset(present, 0, sizeof present);
    FileHandle* h = fs ? fs->open(path, 0, 1, -1) : nullptr;
    if (!h) return;
    auto* reader = static_cast<ChunkReader64K*>(engine_heap().allocate(sizeof(ChunkReader64K), 16));
    if (!reader) {
        std::fprintf(stderr, "graphic items: no memory for a reader of '%s'; nothing is loaded\n", path);
        fs->close(h);
        return;
    }
    // No constructor has run on this memory, so open() has to set the fields before the first
    // read().
    reader->open(fs, h);
    // Memory that cannot be had stops the load where it is, as the end of a truncated file does
    // (what was read stays).
    auto refuse = [path](size_t bytes) {
        std::fprintf(stderr, "graphic items: no memory for %zu bytes while loading '%s'; the rest is not loaded\n", bytes,
                     path);
    };
    // Every count and length is checked against the bytes the file still holds, so a truncated
    // or corrupted file stops the load instead of asking for more than it can give.
    auto load = [&] {
        uint8_t version = 0;
        if (!reader->read(&version, 1) || version != kFileVersion) return;
        // Numbers are read straight into variables, so the file must hold them in the byte order
        // of the machine.
        uint32_t n = 0;
        if (!reader->read(&n, 4)) return;
        for (uint32_t r = 0; r < n; ++r) {
            int32_t id = 0;
            char name[GraphicItem::kNameBytes];
            uint8_t flag = 0;
            uint32_t length = 0;
            if (!reader->read(&id, 4) || !reader->read(name, sizeof name) || !reader->read(&flag, 1) ||
                !reader->read(&length, 4) || length > reader->remaining)
                return;
            GraphicData* block = GraphicData::allocate(length);
            if (!block) return refuse(length);
            if (!reader->read(block->bytes(), length)) {
                GraphicData::release(block);
                return;
            }
            block->used = length;
            // The stream has been read by now, so the reader already stands at the next record.
            if (id < 1 || id >= kSlots) {  // outside the table: skipped
                GraphicData::release(block);
                continue;
            }
            // Room in the list is secured before the slot is touched, so no slot points at a block
            // that clear() would miss. Starting from an empty list, the requests are for 8, 24 and
            // 56 entries if reserve() gives just what is asked.
            if (blocks.count == blocks.capacity && !blocks.reserve(blocks.count * 2 + 8)) {
                GraphicData::release(block);
                return refuse(sizeof(GraphicData*));
            }
            GraphicItem& slot = slots[id];
            slot.id = id;
            slot.set_present(true);
            std::memcpy(slot.name, name, sizeof name);
            slot.name[GraphicItem::kNameBytes - 1] = 0;
            slot.flags = flag ? static_cast<uint8_t>(slot.flags | kGraphicFileFlag)
                              : static_cast<uint8_t>(slot.flags & ~kGraphicFileFlag);
            slot.set_category(kGraphicCategoryBuiltin, true);
            // When an id occurs twice the later record wins. The earlier block stays in blocks and
            // is released by clear().
            slot.data = block;
            blocks.push(block);  // room taken above
            present[id / 32] |= 1u << (id % 32);
        }
        uint32_t m = 0;
        if (!reader->read(&m, 4)) return;
        // A template takes at least 5 bytes: no more can follow than the file holds.
        const int32_t room = static_cast<int32_t>(std::min<int64_t>(m, reader->remaining / 5));
        // With 50 bytes left, a claimed 1,000 templates ask for room for 10. A failed reservation
        // does not end the load here, as the loop asks again when it needs room.
        if (template_blocks.capacity < room) template_blocks.reserve(room);
        if (templates.capacity < room) templates.reserve(room);
        for (uint32_t i = 0; i < m; ++i) {
            uint8_t kind = 0;
            uint32_t length = 0;
            if (!reader->read(&kind, 1) || !reader->read(&length, 4) || length > reader->remaining) return;
            GraphicData* block = GraphicData::allocate(length);
            if (!block) return refuse(length);
            if (!reader->read(block->bytes(), length)) {
                GraphicData::release(block);
                return;
            }
            block->used = length;
            if (kind < 1 || kind > 32) {  // no category bit for it: skipped
                GraphicData::release(block);
                continue;
            }
            if (template_blocks.count == template_blocks.capacity && !template_blocks.reserve(template_blocks.count * 2 + 8)) {
                GraphicData::release(block);
                return refuse(sizeof(GraphicData*));
            }
            auto* item = static_cast<GraphicItem*>(templates.insert_at(templates.count));
            if (!item) {
                GraphicData::release(block);
                return refuse(sizeof(GraphicItem));
            }
            new (item) GraphicItem();
            // The id is the position in the file, so a skipped template leaves a gap: if the
            // second of three is skipped, the ids are 0 and 2.
            item->id = static_cast<int32_t>(i);
            // Kinds 1 to 32 map to category bits 0 to 31.
            item->set_category(kind - 1, true);
            grey_template_stream(block->bytes(), block->used);
            item->data = block;
            template_blocks.push(block);  // room taken above
        }
    };
    // Every return inside the lambda leads here, so the reader and the handle are given back
    // however the load ends.
    load();
    engine_heap().free(reader);
    fs->close(h);
}
