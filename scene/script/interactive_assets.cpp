// The asset context: its construction from script tables, the instance-file index and release.
#include "scene/script/interactive_assets.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "anim/named_resource.h"
#include "render/model_loader.h"
#include "render/resource_registry.h"
#include "scene/records/name_constants.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"

StyleTexture* StyleTexture::acquire(ResourceRegistry* registry, const char* name) {
    NamedResource* r = NamedResource::find_or_load(registry, name);
    return r ? new StyleTexture(registry, r) : nullptr;
}

TextureHandle StyleTexture::handle() const {
    TextureHandle h = kNoTexture;
    return *NamedResource::gpu_handle(resource_, &h);
}

// The count is a plain integer, so add_ref and release must not run on several threads at once.
void StyleTexture::release() {
    if (--references_ > 0) return;
    NamedResource::release(registry_, resource_);
    delete this;
}

// The name starts as a counted reference to the pool's empty name, so destroy has a reference to
// release even when no name was ever set.
void StyleRecord::init() {
    name = name_add_ref(StringPool::instance().empty());
    slot_names.init(-1);
    slot_textures.init(-1);
    texture_list_a.init(-1);
    texture_list_b.init(-1);
}

// Does not release the textures in the three handle arrays; InteractiveAssets::release does that
// before it calls this.
void StyleRecord::destroy(StyleRecord& r) {
    name_handle_array_release_all(r.slot_names);
    r.slot_names.release();
    r.slot_textures.release();
    r.texture_list_a.release();
    r.texture_list_b.release();
    name_release_and_clear(r.name);
}

// Only zeroes the record and frees nothing, so owned buffers must be gone first. Zero means no
// request, no bytes and state 0, still waiting.
FileLoadRecord* FileLoadRecord::clear(FileLoadRecord* r) {
    std::memset(r, 0, sizeof *r);
    return r;
}

namespace {

// A zero-filled buffer of `bytes`, or null when it cannot be had.
ByteBufferRecord* new_buffer(int32_t bytes) {
    auto* b = static_cast<ByteBufferRecord*>(engine_heap().allocate(sizeof(ByteBufferRecord)));
    if (!b) return nullptr;
    b->data = static_cast<uint8_t*>(engine_heap().allocate(static_cast<size_t>(bytes)));
    if (!b->data) {
        engine_heap().free(b);
        return nullptr;
    }
    std::memset(b->data, 0, static_cast<size_t>(bytes));
    b->size = b->capacity = bytes;
    b->owned = 1;
    return b;
}

// Nulls the caller's pointer, so a second call does nothing and take_buffers can tell which
// buffers are absent.
void delete_buffer(ByteBufferRecord*& b) {
    if (!b) return;
    if (b->owned) engine_heap().free(b->data);
    engine_heap().free(b);
    b = nullptr;
}

template <typename T>
T* heap_new() {
    void* p = engine_heap().allocate(sizeof(T));
    if (!p) throw std::bad_alloc();
    return new (p) T();
}

// The copy avoids an unaligned read: names of varying length can put the index fields at any
// offset.
uint32_t read_u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

bool InteractiveAssets::init_fields() {
    for (DynArray8* a : {&name_list_a, &name_list, &name_list_c, &style_table, &item_catalogue, &unnamed, &group_catalogue})
        a->init(-1);
    for (int k = 0; k < 4; ++k) {
        level_tables[k].init(-1);
        level_keys[k] = k + 1;
    }
    FileLoadRecord::clear(&instance_load);
    file_service = nullptr;
    part_runs.init(static_cast<int32_t>(sizeof(PartRunEntry)), -1);
    // The buffer pointers must be null before take_buffers runs, since it allocates only where it
    // finds null.
    for (ByteBufferRecord*& b : slot_buffers) b = nullptr;
    geometry_buffer = nullptr;
    instance_data_offset = 0;
    model_size_total = 0;
    index_refused = 0;
    return take_buffers();
}

// Asks in total for 20 x 262,144 + 5,242,880 = 10,485,760 bytes of buffer data. On failure the
// buffers already taken stay, and freeing them is up to the caller.
bool InteractiveAssets::take_buffers() {
    for (ByteBufferRecord*& b : slot_buffers) {
        if (!b) b = new_buffer(kSlotBufferBytes);
        if (!b) return false;
    }
    if (!geometry_buffer) geometry_buffer = new_buffer(kGeometryBytes);
    return geometry_buffer != nullptr;
}

InteractiveAssets::InteractiveAssets() {
    // C++ runs no destructor for an object whose constructor throws, so release() would not free
    // these.
    if (!init_fields()) {
        free_geometry_buffers();  // the buffers taken so far; nothing else is held yet
        throw std::bad_alloc();
    }
}

namespace {

// Gives the request back and frees the buffers the record owns.
void end_instance_load(ModelFileService*& service, FileLoadRecord& load) {
    // end_load needs the request pointer, so it comes before clear wipes the record. Arrived bytes
    // stay with the record and are freed here, unless they are marked as not owned.
    if (service) service->end_load(load);
    service = nullptr;
    if (load.head.owned) engine_heap().free(load.head.data);
    if (load.bytes.owned) engine_heap().free(load.bytes.data);
    FileLoadRecord::clear(&load);
}

}  // namespace

void InteractiveAssets::request_instance_file(ModelFileService* service) {
    end_instance_load(file_service, instance_load);
    part_runs.clear();
    instance_data_offset = 0;
    index_refused = 0;
    if (!service) return;
    instance_load = service->load_file(NameArg(g_instance_file_name));
    instance_load.state = 0;
    file_service = service;
}

// Owned bytes must come from the engine heap, since end_instance_load frees them there; otherwise
// the caller has to keep them alive while the context uses them. State 1 lets is_loaded go
// straight to the index.
void InteractiveAssets::set_instance_file(uint8_t* bytes, int32_t size, bool owned) {
    end_instance_load(file_service, instance_load);
    instance_load.bytes = ByteBufferRecord{bytes, size, size, static_cast<uint8_t>(owned ? 1 : 0)};
    instance_load.state = 1;
    // A new file means a new index.
    part_runs.clear();
    instance_data_offset = 0;
    index_refused = 0;
}

bool InteractiveAssets::is_loaded() {
    // The service is asked only in state 0; any other answer is kept, so a failed load is not
    // polled again.
    if (instance_load.state == 0 && file_service) instance_load.state = file_service->load_state(instance_load);
    if (instance_load.state != 1) return false;
    if (part_runs.count > 0 || index_refused) return true;
    if (!parse_index()) {
        // Runs added before the bad entry are dropped, so a refused index leaves none behind.
        // index_refused keeps later calls from parsing and reporting it again.
        part_runs.clear();
        instance_data_offset = 0;
        index_refused = 1;
        std::fprintf(stderr, "interactive assets: the instance file's index is malformed; no part runs\n");
    }
    return true;
}

// Every count, length, terminator and run is checked against the file with 64-bit sums.
bool InteractiveAssets::parse_index() {
    const uint8_t* data = instance_load.bytes.data;
    const uint64_t size = instance_load.bytes.size > 0 ? static_cast<uint64_t>(instance_load.bytes.size) : 0;
    if (!data || size < 4) return false;
    // An entry is 4 length bytes, the name, 1 zero byte and 4 + 4 bytes for the run, so 13 with an
    // empty name. In a 100-byte file n can be 7 at most; a larger claim is refused before the map
    // is sized by it.
    const uint32_t n = read_u32(data);
    // Each entry takes at least 13 bytes.
    if (static_cast<uint64_t>(n) * 13 > size - 4) return false;
    // First pass: the index's extent, so runs can be checked against the records after it.
    uint64_t c = 4;
    for (uint32_t i = 0; i < n; ++i) {
        if (c + 4 > size) return false;
        // For the name "abc" at c = 4: length 3, terminator at 11, first at 12, count at 16 and
        // the next entry at 20.
        const uint64_t length = read_u32(data + c);
        if (c + length + 13 > size) return false;
        if (data[c + 4 + length] != 0) return false;
        c += length + 13;
    }
    // Rounds down, so a partial record at the end does not count: after a 20-byte index, a
    // 200-byte file holds 3 records and a 199-byte file 2.
    const uint64_t records = (size - c) / kRecordBytes;
    if (c > static_cast<uint64_t>(INT32_MAX)) return false;
    part_runs.clear();
    if (n > 0 && !part_runs.rehash(static_cast<int32_t>(n))) return false;
    uint64_t at = 4;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t length = read_u32(data + at);
        const char* text = reinterpret_cast<const char*>(data + at + 4);
        int32_t first, count;
        std::memcpy(&first, data + at + length + 5, 4);
        std::memcpy(&count, data + at + length + 9, 4);
        if (first < 0 || count < 0 || static_cast<uint64_t>(first) + static_cast<uint64_t>(count) > records) return false;
        // strlen stops within the entry because the first pass found its zero byte; a name with an
        // inner zero is cut there.
        NameHandle* name = StringPool::instance().intern(text, static_cast<uint32_t>(std::strlen(text)));
        bool found = false;
        const int32_t slot = part_runs.find_or_insert(NameArg(name), &found);
        if (slot < 0) {
            name_release(name);
            return false;
        }
        PartRunEntry* e = run_at(slot);
        // A new entry takes its own reference to the key, as the local one is released below. A
        // repeated name reuses its slot, and the later run replaces the earlier.
        if (!found) {
            e->key = name_add_ref(name);
            e->records = nullptr;
        }
        e->first = first;
        e->count = count;
        e->records = nullptr;
        name_release(name);
        at += length + 13;
    }
    instance_data_offset = static_cast<int32_t>(at);
    return true;
}

// An index out of range gives null, which level() turns into -1, so the two calls can be chained
// without a check between them.
const LevelList* InteractiveAssets::level_list(int32_t t, int32_t c, int32_t l) const {
    if (t < 0 || t > 3) return nullptr;
    const LevelTable& table = level_tables[t];
    if (c < 0 || c >= table.count) return nullptr;
    const LevelColumn& column = table.as<LevelColumn>(c);
    if (l < 0 || l >= column.count) return nullptr;
    return &column.as<LevelList>(l);
}

int32_t InteractiveAssets::level_table_of_kind(int32_t kind) {
    switch (kind) {
        case 2: return 0;
        case 4: return 1;
        case 3: return 2;
        case 5: return 3;
        default: return -1;
    }
}

void InteractiveAssets::free_geometry_buffers() {
    for (int k = kSlotCount - 1; k >= 0; --k) delete_buffer(slot_buffers[k]);
    delete_buffer(geometry_buffer);
}

// The first match wins. The name is lent without an added reference, so it is good only while the
// catalogue entry holds it.
const NameHandle* InteractiveAssets::item_name(int32_t key) const {
    for (int32_t i = 0; i < item_catalogue.count; ++i) {
        const ItemCatalogueEntry* e = item_at(i);
        if (e && e->key == key) return e->name;
    }
    return nullptr;
}

// Drops what the records refer to first, then frees the records and arrays. The registry and the
// file service must still be alive here, since textures and the open request are given back to
// them.
void InteractiveAssets::release() {
    for (int32_t i = 0; i < style_table.count; ++i) {
        StyleRecord* r = style_table.as<StyleRecord*>(i);
        for (DynArray8* handles : {&r->slot_textures, &r->texture_list_a, &r->texture_list_b}) {
            for (int32_t k = 0; k < handles->count; ++k) {
                if (auto* texture = handles->as<StyleTexture*>(k)) texture->release();
            }
            handles->count = 0;
        }
        name_handle_array_release_all(r->slot_names);
    }
    for (int32_t i = 0; i < group_catalogue.count; ++i) {
        GroupCatalogueEntry* e = group_catalogue.as<GroupCatalogueEntry*>(i);
        for (int32_t k = 0; k < e->descs.count; ++k) {
            auto* d = static_cast<InteractiveObjectDesc*>(e->descs.pointer(k));
            if (d) {
                // The description lives in engine-heap memory, so its destructor is called by hand
                // before that memory goes back to the same heap.
                d->~InteractiveObjectDesc();
                engine_heap().free(d);
            }
        }
        e->descs.count = 0;
    }
    free_geometry_buffers();
    end_instance_load(file_service, instance_load);
    if (part_runs.entries) {
        part_runs.clear();
        part_runs.release();
    }
    name_release_and_clear(part_runs.empty_key);

    for (int32_t i = 0; i < group_catalogue.count; ++i) {
        GroupCatalogueEntry* e = group_catalogue.as<GroupCatalogueEntry*>(i);
        name_release(e->name);
        e->descs.release();
        engine_heap().free(e);
    }
    group_catalogue.release();
    unnamed.release();
    for (LevelTable& table : level_tables) {
        for (int32_t c = 0; c < table.count; ++c) {
            LevelColumn& column = table.as<LevelColumn>(c);
            // Lists are stored inside their column's array and columns inside the table's, so they
            // are released from the inside out.
            for (int32_t l = 0; l < column.count; ++l) column.as<LevelList>(l).release();
            column.release();
        }
        table.release();
    }
    for (int32_t i = 0; i < item_catalogue.count; ++i) {
        ItemCatalogueEntry* e = item_catalogue.as<ItemCatalogueEntry*>(i);
        name_release(e->name);
        name_release(e->alt_name);
        engine_heap().free(e);
    }
    item_catalogue.release();
    for (int32_t i = 0; i < style_table.count; ++i) {
        StyleRecord* r = style_table.as<StyleRecord*>(i);
        StyleRecord::destroy(*r);
        engine_heap().free(r);
    }
    style_table.release();
    for (DynArray8* list : {&name_list_a, &name_list, &name_list_c}) {
        name_handle_array_release_all(*list);
        list->release();
    }
}
