/*
 * Loads data files asynchronously and shares them by name. acquire hashes the name and looks for a
 * registered or pending slot; failing that, it takes a free slot, starts its read and queues it as
 * pending. update polls the pending slots and moves finished ones into the entry map, whether or
 * not their read succeeded, so it must be called for a read to complete. release lowers the count
 * in that map and, at zero, clears the slot and puts it back on the free list.
 */
#include "anim/models/model_registry.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"

namespace {
constexpr const char* kModelDataPathFormat = "%s%s.bin";
constexpr const char* kModelDataPathPrefix = "models/data/";
}  // namespace

uint32_t model_name_key(const char* text, size_t length) {
    // The length ends the text, not a terminator, so a zero byte is hashed too; an empty text
    // gives the basis itself.
    uint32_t x = kFnv32Basis;
    for (size_t i = 0; i < length; ++i) {
        x ^= fold_ascii_upper(static_cast<unsigned char>(text[i]));
        x *= kFnv32Prime;
    }
    return x;
}

ModelRegistrySlot::ModelRegistrySlot() {
    sections.init(-1, 0, sizeof(ModelSectionEntry));
    sections.reserve(kSectionLimit);
    std::memset(&read, 0, sizeof read);
    read.buffer.init();
}

ModelRegistrySlot::~ModelRegistrySlot() {
    // Closes a read that is still running, since its request lives inside this slot.
    clear();
    sections.release();
}

void ModelRegistrySlot::start_read(const char* name, size_t length) {
    clear();
    // The key is set before the path is checked, so a name that cannot be read still has its own
    // slot, which the next poll finishes with no data.
    key = static_cast<int32_t>(model_name_key(name, length));
    char path[kMaxPath + 1];
    const int n = std::snprintf(path, sizeof path, kModelDataPathFormat, kModelDataPathPrefix, std::string(name, length).c_str());
    // snprintf returns the length the whole path needs, so a value above 261 means the path was
    // cut. A zero byte would end the path early while the key covers the full name.
    if (n < 0 || n > kMaxPath || std::memchr(name, 0, length)) return;  // too long, or a name with a zero byte
    if (!loader_) return;
    reading = loader_->start_read(&read, path);
}

void ModelRegistrySlot::clear() {
    // The entries go first because they point into the buffer freed below. The read is then closed
    // and the buffer reset while their handle and pointer still exist, and init comes after the
    // memset, which would wipe what it sets.
    sections.clear();
    if (reading && loader_) loader_->close(&read);
    read.buffer.reset();
    std::memset(&read, 0, sizeof read);
    read.buffer.init();
    reading = false;
    loaded = false;
    key = 0;
}

bool ModelRegistrySlot::poll() {
    if (loaded) return true;
    if (!reading) {
        loaded = true;  // a read that never started is finished with no data
        return true;
    }
    const int32_t status = loader_->status(read.handle);
    if (status == kFileReadPending) return false;
    loaded = true;
    // Eight bytes are the least that hold the key at bytes 4 to 7. A failed or shorter read still
    // counts as loaded, with no section filed.
    if (status == kFileReadDone && read.buffer.data && read.buffer.size >= 8) {
        const auto* data = static_cast<const unsigned char*>(read.buffer.data);
        int32_t section_key;
        std::memcpy(&section_key, data + 4, 4);
        // The map reserves this value for its empty places, so it cannot be filed as a key.
        if (section_key != sections.fields.empty_key) {
            bool found = false;
            const int32_t s = sections.find_or_insert(&section_key, &found);
            auto* e = reinterpret_cast<ModelSectionEntry*>(sections.slot(s));
            e->key = section_key;
            e->reserved = 0;
            // Points into the read buffer, so it is valid until clear.
            e->data = data + 4;
        }
    }
    return true;
}

const unsigned char* ModelRegistrySlot::section(int32_t k) const {
    // find reports a missing key by an index at or past the capacity.
    const int32_t i = sections.find(k);
    return i < sections.capacity() ? reinterpret_cast<const ModelSectionEntry*>(sections.slot(i))->data : nullptr;
}

ModelRegistry::ModelRegistry(FileReadService* loader) : loader_(loader) {
    entries_.init(-1, -1, sizeof(Entry));
    for (int32_t i = 0; i < kSlots; ++i) free_slots_[i] = i;
    free_count_ = kSlots;
}

ModelRegistry::~ModelRegistry() { entries_.release(); }

int32_t ModelRegistry::references(const ModelRegistrySlot* slot) const {
    const int32_t i = entries_.find(slot->key);
    return i < entries_.capacity() ? reinterpret_cast<const Entry*>(entries_.slot(i))->count : 0;
}

ModelRegistrySlot* ModelRegistry::find(int32_t key) {
    const int32_t i = entries_.find(key);
    if (i < entries_.capacity()) {
        auto* e = reinterpret_cast<Entry*>(entries_.slot(i));
        e->count += 1;
        return e->slot;
    }
    for (int32_t p = 0; p < pending_count_; ++p)
        if (pending_[p].slot->key == key) return pending_[p].slot;
    return nullptr;
}

ModelRegistrySlot* ModelRegistry::acquire(const char* name, Callback callback, void* argument) {
    const size_t length = std::strlen(name);
    if (ModelRegistrySlot* s = find(static_cast<int32_t>(model_name_key(name, length)))) return s;
    if (free_count_ == 0) return nullptr;
    // The free list is a queue, taken from the front and refilled at the back, so a slot just
    // freed is reused last.
    const int32_t index = free_slots_[0];
    std::memmove(free_slots_, free_slots_ + 1, sizeof(int32_t) * static_cast<size_t>(free_count_ - 1));
    free_count_ -= 1;
    ModelRegistrySlot& slot = slots_[index];
    slot.clear();
    slot.index = index;
    slot.set_loader(loader_);
    slot.start_read(name, length);
    // This cannot overflow: each pending entry holds a slot of its own, and there are as many
    // places as slots.
    pending_[pending_count_++] = Pending{callback, argument, &slot};
    return &slot;
}

void ModelRegistry::update() {
    // Finished entries are copied out first because a callback may call acquire, which changes
    // pending_.
    Pending done[kSlots];
    int32_t done_count = 0;
    for (int32_t p = 0; p < pending_count_; ++p)
        if (pending_[p].slot->poll()) done[done_count++] = pending_[p];
    for (int32_t d = 0; d < done_count; ++d) {
        if (done[d].callback && done[d].argument) done[d].callback(done[d].argument, done[d].slot);
        // The entry is searched for again, since the removals and callbacks of this loop may have
        // moved it.
        for (int32_t p = 0; p < pending_count_; ++p)
            if (pending_[p].callback == done[d].callback && pending_[p].slot == done[d].slot) {
                std::memmove(&pending_[p], &pending_[p + 1], sizeof(Pending) * static_cast<size_t>(pending_count_ - p - 1));
                pending_count_ -= 1;
                break;
            }
        // Registration follows the callback, so during the callback the slot still counts as
        // pending and references gives 0 for it.
        int32_t key = done[d].slot->key;
        bool found = false;
        const int32_t i = entries_.find_or_insert(&key, &found);
        if (i < 0 || i >= entries_.capacity()) fatal_report(1, "model registry: no room for a slot");
        *reinterpret_cast<Entry*>(entries_.slot(i)) = Entry{key, found ? reinterpret_cast<Entry*>(entries_.slot(i))->count + 1 : 1, done[d].slot};
    }
}

void ModelRegistry::release(ModelRegistrySlot* slot) {
    if (!slot) return;
    const int32_t i = entries_.find(slot->key);
    if (i >= entries_.capacity()) return;
    auto* e = reinterpret_cast<Entry*>(entries_.slot(i));
    // The slot is compared before the count is lowered, so a different slot with the same key
    // leaves the count alone.
    if (e->slot != slot || --e->count > 0) return;
    const int32_t index = slot->index;
    entries_.erase_at(i);
    if (entries_.count() == 0) entries_.release();
    slot->clear();
    slot->index = -1;
    free_slots_[free_count_++] = index;
}
