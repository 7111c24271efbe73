// The working record list's saved form: a schema blob of the records (count and elements) and
// the raw images of its two id maps, saved through the user file store and read back in place.
#include <cstring>
#include <new>

#include "game/records/match_record_book.h"
#include "platform/files/user_file_store.h"
#include "records/layouts/counted_arrays.h"

namespace {

constexpr const char* kListLayout = "MatchRecordList";
constexpr const char* kRecords = "records";
constexpr const char* kSlotMap = "mapSlotFlags";
constexpr const char* kSecondMap = "mapSecondFlags";
// With 8 bytes per entry the slots take 161 * 8 = 1288 bytes, and in a saved image the map's
// header fields start at byte 1288.
constexpr int32_t kMapSlots = 161;

void declare(SchemaContext& ctx) {
    CountedArray::declare_records(ctx, kRecords, match_record_schema::kLayout, match_record_schema::declare,
                                  MatchRecordList::kCapacity);
    for (const char* m : {kSlotMap, kSecondMap})
        ctx.layout->add_field(*ctx.db, record_name_hash(m), kRawLayout, MatchRecordList::kMapImageBytes, m);
}

void write_image(SchemaContext& ctx, const char* name, const IntHashMap1288& map) {
    const RecordField* f = ctx.layout->find_field(name);
    if (!f || !ctx.buffer->data) return;
    const uint64_t at = static_cast<uint64_t>(ctx.base) + f->offset;
    // The sum is made in 64 bits so that it cannot wrap; an image that does not fit is left out
    // whole rather than written in part.
    if (at + MatchRecordList::kMapImageBytes > ctx.buffer->size) return;
    MatchRecordList::map_image(map, ctx.buffer->data + at);
}

void write(SchemaContext& ctx) {
    auto* list = static_cast<MatchRecordList*>(ctx.object);
    // The saved count is 16 bits wide, and the same narrowed number is used for the count and for
    // the elements so that the two agree.
    const uint16_t n = static_cast<uint16_t>(list->count);
    CountedArray::write_count(ctx, kRecords, n);
    CountedArray::write_records(ctx, kRecords, match_record_schema::kLayout, match_record_schema::write,
                                list->storage, sizeof(MatchRecord), n);
    write_image(ctx, kSlotMap, list->slot_ids);
    write_image(ctx, kSecondMap, list->other_ids);
}

// Takes a stored image when its header and keys are sound; false otherwise (map untouched).
bool take_image(IntHashMap1288& map, const uint8_t* image) {
    IntHashMapFields h;
    std::memcpy(&h, image + kMapSlots * 8, sizeof h);
    // The header must describe exactly the shape this list uses, because the loops here and the
    // later probing go by these numbers and not by sizes found in the file.
    if (h.empty_key != -1 || h.capacity != kMapSlots || h.limit != MatchRecordList::kIdLimit || h.count < 0 ||
        h.count > MatchRecordList::kIdLimit || h.grow_step != 0 || h.entry_size != 8)
        return false;
    int32_t live = 0;
    for (int32_t i = 0; i < kMapSlots; ++i) {
        int32_t key;
        std::memcpy(&key, image + i * 8, 4);
        if (key != -1) ++live;
    }
    // The header's count must match the keys really present: a header saying 12 over 11 keys other
    // than -1 is refused.
    if (live != h.count) return false;
    // The map is overwritten from here on, so a failure in the probing check below leaves it empty
    // and reserved, without its former entries.
    map.init(-1, 0, 8);
    std::memcpy(map.inline_storage.bytes, image, kMapSlots * 8);
    // The entries must point into this map's own storage, because the image carries only the slots
    // and header, no usable address.
    map.entries = map.inline_storage.data();
    map.fields = h;
    // Each stored key must be found where the probing looks for it.
    for (int32_t i = 0; i < kMapSlots; ++i)
        if (map.is_live(i) && map.find(map.key_at(i)) != i) {
            map.init(-1, 0, 8);
            map.reserve(MatchRecordList::kIdLimit);
            return false;
        }
    return true;
}

// Falls back to an empty map when the image is refused. With rebuild the ids are then entered
// again from the records; without it the map stays empty. A layout that lacks the member leaves
// the map as it was.
void read_image(SchemaContext& ctx, const char* name, IntHashMap1288& map, MatchRecordList& list, bool rebuild) {
    const RecordField* f = ctx.layout->find_field(name);
    if (!f) return;
    const uint64_t at = static_cast<uint64_t>(ctx.base) + f->offset;
    // An image that passes the blob's end stays all zeros, and take_image refuses that because its
    // empty_key is 0 and not -1.
    uint8_t image[MatchRecordList::kMapImageBytes] = {};
    if (at + MatchRecordList::kMapImageBytes <= ctx.blob->size) std::memcpy(image, ctx.blob->data + at, sizeof image);
    if (take_image(map, image)) return;
    map.init(-1, 0, 8);
    map.reserve(MatchRecordList::kIdLimit);
    if (!rebuild) return;
    // Only records at or above kFirstCopySlot get an entry, each with flags 0, since the flags
    // themselves were in the refused image.
    for (int32_t i = 0; i < list.count; ++i)
        if (list.at(i).slot >= MatchRecordList::kFirstCopySlot) list.set_flags(list.at(i).slot, 0);
}

void read(SchemaContext& ctx) {
    if (!ctx.layout) return;
    auto* list = static_cast<MatchRecordList*>(ctx.object);
    const uint16_t stored = CountedArray::read_count(ctx, kRecords);
    // A stored count above the capacity is cut to it, so the storage cannot be overrun.
    const int32_t n = stored < MatchRecordList::kCapacity ? stored : MatchRecordList::kCapacity;
    while (list->count < n) new (list->storage[list->count++]) MatchRecord();
    // Grows or shrinks the list to n before reading. With 2 records and n = 5, positions 2, 3 and
    // 4 are constructed; with 8 records, positions 7, 6 and 5 are reset.
    for (int32_t i = list->count - 1; i >= n; --i) list->at(i).reset();
    list->count = n;
    CountedArray::read_records(ctx, kRecords, match_record_schema::kLayout, match_record_schema::read, list->storage,
                               sizeof(MatchRecord), static_cast<uint16_t>(n), MatchRecordList::kCapacity);
    // The maps come after the records because a rebuild walks the slots of the records just read.
    read_image(ctx, kSlotMap, list->slot_ids, *list, true);
    read_image(ctx, kSecondMap, list->other_ids, *list, false);
}

const SchemaRecordType kListType{kListLayout, declare, write, read};

}  // namespace

void MatchRecordList::map_image(const IntHashMap1288& map, uint8_t out[kMapImageBytes]) {
    std::memset(out, 0, kMapImageBytes);
    // Every key starts as -1, so a map with no entries or another capacity gives a table of empty
    // slots instead of zeros, which would read as live keys of 0.
    for (int32_t i = 0; i < kMapSlots; ++i) {
        const int32_t empty = -1;
        std::memcpy(out + i * 8, &empty, 4);
    }
    if (map.capacity() == kMapSlots && map.entries) std::memcpy(out, map.entries, kMapSlots * 8);
    std::memcpy(out + kMapSlots * 8, &map.fields, sizeof map.fields);
}

bool MatchRecordList::save_blob(ByteBuffer& out) const { return SchemaBlob::save(kListType, this, out); }

// Starts a save and returns without waiting: true means only that a task exists, and poll_task
// later records its outcome. One save runs at a time, so a call during a pending one is refused.
bool MatchRecordList::write_blob(UserFileUser* user, const UserFileDescriptor& file, UserFileBytes extra, int32_t,
                                 UserFileStore* store) {
    if (pending_task || !store) return false;
    ByteBuffer blob;
    blob.init();
    if (!save_blob(blob)) return false;
    // The bytes last loaded came from whatever file the script read: an unchanged list is written
    // unless the file being written holds them (a save under another name, or after a delete).
    const UserFileBytes previous{buffer, static_cast<uint32_t>(buffer_size)};
    pending_task = store->write_async(user, file, UserFileBytes{blob.data, blob.size}, buffer ? &previous : nullptr,
                                      extra, true, UserFileRoom::shared, UserFilePrevious::last_loaded);
    // The bytes go as soon as write_async has returned, so the task must not depend on this buffer
    // afterwards.
    blob.release();
    return pending_task != nullptr;
}

bool MatchRecordList::read_blob(const uint8_t* data, uint32_t size) {
    // A blob that ends before the list's record is refused whole: the list and the bytes it was
    // read from stay as they were.
    if (SchemaBlob::stated_size(RecordBlob{data, size}, kListLayout) > size) return false;
    // Only a buffer this list allocated is deleted; one it does not own is just dropped. The data
    // argument must not point into the old buffer, which is gone before the copy is made.
    if (owns_buffer) ::operator delete(buffer);
    buffer = nullptr;
    buffer_size = 0;
    owns_buffer = 0;
    if (size > 0) {
        buffer = ::operator new(size);
        std::memcpy(buffer, data, size);
        buffer_size = size;
        owns_buffer = 1;
    }
    // The raw bytes stay in buffer even when this load reports failure.
    return SchemaBlob::load(kListType, this, RecordBlob{data, size}).status == SchemaLoadStatus::Loaded;
}

// Drops the pending save without touching last_save_result, which keeps the outcome of an earlier
// save.
void MatchRecordList::abandon_save() {
    if (!pending_task) return;
    pending_task->cancel();
    delete pending_task;
    pending_task = nullptr;
}

void MatchRecordList::poll_task(float dt) {
    // The task is deleted once update returns true, and clearing the pointer is what lets
    // write_blob start another save. A result of 0 stands for success.
    if (pending_task && pending_task->update(dt)) {
        last_save_result = pending_task->state() == kAsyncSucceeded ? 0 : pending_task->result();
        delete pending_task;
        pending_task = nullptr;
    }
}
