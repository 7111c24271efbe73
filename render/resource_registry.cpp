// Blob reads, material registration by name and the blobs' lifetime.
#include "render/resource_registry.h"

#include <cstdio>
#include <new>
#include <thread>

#include "render/material.h"
#include "render/material_blob.h"
#include "script/binding/heap.h"

ResourceRegistry::ResourceRegistry(FileReadService* files) : files_(files) {
    materials_.reserve(64);
    blobs_.reserve(16);
    scene_resources_.init(sizeof(NamedResourceEntry), -1);
    named_resources_.init(sizeof(NamedResourceEntry), -1);
}

ResourceRegistry::~ResourceRegistry() {
    // Blobs still held are their holders' to release; the tables let go of their names.
    materials_.clear();
    blobs_.clear();
    // Scene resources still in the table are freed with it; named resources belong to their
    // holders until their last release.
    for (int32_t i = 0; i < scene_resources_.capacity; ++i) {
        if (!scene_resources_.is_live(i)) continue;
        auto* resource = static_cast<SceneResource*>(reinterpret_cast<NamedResourceEntry*>(scene_resources_.slot(i))->resource);
        name_release(resource->name);
        delete resource;
    }
    // Comes after the loop, which still reads this table's slots.
    scene_resources_.destroy();
    named_resources_.destroy();
}

// Lookup, creation and the new reference happen under one lock, so two callers asking for the same
// new name share one blob and one read.
BlobResource* ResourceRegistry::acquire_blob(NameHandle* name) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool existed = false;
    int32_t slot = blobs_.find(name, &existed);
    BlobResource* blob = existed ? blobs_.at(slot).blob : nullptr;
    if (!blob && !blobs_.has_room_for(name)) return nullptr;
    if (!blob) {
        void* p = engine_heap().allocate(sizeof(BlobResource));
        if (!p) throw std::bad_alloc();  // nothing entered yet; the lock goes with its guard
        blob = new (p) BlobResource{};
        blob->count.store(0);
        blob->registry = this;
        blob->name = name_add_ref(StringPool::instance().empty());
        std::memset(&blob->read, 0, sizeof(blob->read));
        // With no file service, or a read that cannot start, the blob is finished at once with
        // valid still 0, and files_ is not asked about its status later.
        if (!files_ || !files_->start_read(&blob->read, name ? name->c_str() : "")) blob->loaded = 1;
        slot = blobs_.insert(name, &existed);
        blobs_.at(slot).blob = blob;
    }
    blob->count.fetch_add(1);
    return blob;
}

// Needs data that passed the blob check, and the mutex already held. If a name is registered
// already, this blob takes the entry over, so the latest registration wins.
void ResourceRegistry::register_materials(BlobResource* blob) {
    const MaterialBlob mb{blob->data};
    uint32_t left_out = 0;
    for (uint32_t i = 0; i < mb.count(); ++i) {
        // A material without a name cannot be asked for, and the empty name marks free slots.
        if (!mb.name(i)[0]) continue;
        NameHandle* n = StringPool::instance().intern(mb.name(i));
        if (!materials_.has_room_for(n)) {
            ++left_out;
            name_release(n);
            continue;
        }
        bool existed = false;
        const int32_t slot = materials_.insert(n, &existed);
        materials_.at(slot).blob = blob;
        materials_.at(slot).index = static_cast<int32_t>(i);
        name_release(n);
    }
    if (left_out > 0) {
        char problem[160];
        std::snprintf(problem, sizeof problem,
                      "%u of its materials are not registered: the registry's material table holds %d names",
                      left_out, kMaxMaterials);
        // blob->name is not the requested name, so the report takes it from the table entry that
        // points at this blob.
        for (int32_t b = blobs_.next_slot(-1); b >= 0; b = blobs_.next_slot(b))
            if (blobs_.at(b).blob == blob) report_problem("resources", blobs_.at(b).name->c_str(), problem);
    }
}

// Pass take_lock as false only when already holding the mutex, which one thread cannot lock twice.
// True means just that the read has ended, perhaps in failure; valid tells whether there is data
// to use.
bool ResourceRegistry::poll_blob(BlobResource* blob, bool take_lock, bool register_now) {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    if (take_lock) lock.lock();
    if (blob->loaded) return true;
    const int32_t status = files_->status(blob->read.handle);
    if (status == kFileReadDone) {
        blob->data = static_cast<const unsigned char*>(blob->read.buffer.data);
        blob->size = static_cast<uint32_t>(blob->read.buffer.size);
        blob->valid = material_blob_check(blob->data, blob->size) ? 1 : 0;
        // Reached only in the call that first sees the read done. After that loaded ends every
        // call early, so passing false here leaves the blob's names unregistered.
        if (register_now && blob->valid) register_materials(blob);
        blob->loaded = 1;
        return true;
    }
    if (status == kFileReadFailed) {
        blob->loaded = 1;
        return true;
    }
    return false;
}

// Once this returns 0 the blob is gone and the pointer must not be used. The order matters: the
// blob leaves blobs_ first, then its material names are read from its data, and only after that
// are the read closed and the buffer freed.
int32_t ResourceRegistry::release_blob(BlobResource* blob, bool take_lock) {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    if (take_lock) lock.lock();
    const int32_t left = blob->count.fetch_sub(1) - 1;
    if (left != 0) return left;
    for (int32_t s = blobs_.next_slot(-1); s >= 0; s = blobs_.next_slot(s))
        if (blobs_.at(s).blob == blob) {
            blobs_.erase(s);
            break;
        }
    if (blob->valid) {
        const MaterialBlob mb{blob->data};
        for (uint32_t i = 0; i < mb.count(); ++i) {
            NameHandle* n = StringPool::instance().intern(mb.name(i));
            bool found = false;
            const int32_t slot = materials_.find(n, &found);
            // Only this blob's own entry goes; a later blob that took the name keeps it.
            if (found && materials_.at(slot).blob == blob) materials_.erase(slot);
            name_release(n);
        }
    }
    // A read still running must end before its buffer goes. With take_lock the mutex stays held
    // meanwhile, so other calls that lock the registry wait too.
    while (!blob->loaded) {
        const int32_t status = files_->status(blob->read.handle);
        if (status == kFileReadDone || status == kFileReadFailed) blob->loaded = 1;
        else std::this_thread::yield();
    }
    if (blob->read.handle) files_->close(&blob->read);
    blob->read.buffer.reset();
    name_release(blob->name);
    // Undoes the placement new of acquire_blob; the memory came from the engine heap, so a plain
    // delete would not fit.
    blob->~BlobResource();
    engine_heap().free(blob);
    return 0;
}

// Copies the entry under the lock but takes no reference on the blob, so the copied pointer is
// good only while someone holds that blob. out is left untouched when the name is not found.
bool ResourceRegistry::find_material(NameHandle* name, MaterialNameEntry* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool found = false;
    const int32_t slot = materials_.find(name, &found);
    if (found) *out = materials_.at(slot);
    return found;
}

MaterialInstance* ResourceRegistry::create_material_instance(NameHandle* material_name, RenderStateBlock* extra, bool variant) {
    MaterialInstance* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bool found = false;
        const int32_t slot = materials_.find(material_name, &found);
        if (!found) return nullptr;
        // A reference into the table, so it is used only inside this block, while the lock keeps
        // the entry from being erased or moved.
        const MaterialNameEntry& e = materials_.at(slot);
        const MaterialBlob mb{e.blob->data};
        void* p = engine_heap().allocate(sizeof(MaterialInstance), 16);
        // Running out of memory also gives null, so a null result does not prove that the name is
        // unregistered.
        if (!p) return nullptr;
        instance = new (p) MaterialInstance(e.blob, e.index, NameArg(mb.name(static_cast<uint32_t>(e.index))), variant);
        if (extra) instance->presets.push(extra);
    }
    // Binding takes the registry's lock itself.
    instance->ensure_bound();
    return instance;
}
