#pragma once
// The model registry: asynchronously read data files shared by name among their users. A file is
// read once into one of 16 slots, registered under the case-folded hash of its name when its read
// completes, and reference-counted; the last release frees the slot. A slot files the sections of
// its data in a small inline map.
#include <cstdint>

#include "render/file_read_contract.h"
#include "script/binding/int_hash_map.h"

// FNV-1a over the bytes of a name with A-Z folded to a-z; other bytes are hashed unchanged.
uint32_t model_name_key(const char* text, size_t length);

struct ModelSectionEntry {
    int32_t key;
    int32_t reserved;
    const unsigned char* data;
};
static_assert(sizeof(ModelSectionEntry) == 16);

using IntHashMap96 = IntHashMap<96>;

class ModelRegistrySlot {
public:
    static constexpr int32_t kSectionLimit = 5;
    static constexpr int32_t kMaxPath = 261;

    ModelRegistrySlot();
    ~ModelRegistrySlot();
    ModelRegistrySlot(const ModelRegistrySlot&) = delete;
    ModelRegistrySlot& operator=(const ModelRegistrySlot&) = delete;

    // Starts reading the file of the name; a path over 261 characters is not read (no request).
    void start_read(const char* name, size_t length);
    // Sections emptied, the read closed and its data freed, key 0.
    void clear();
    void set_loader(FileReadService* loader) { loader_ = loader; }
    // Polls the read once; true when it has finished (done or failed). Done data of 8 bytes or
    // more files its section: key = the int32 at byte 4, the entry pointing at byte 4.
    bool poll();
    // The data of a section, or null.
    const unsigned char* section(int32_t key) const;

    IntHashMap96 sections;
    FileReadService* loader_ = nullptr;
    FileReadRequest read;
    bool reading = false;
    bool loaded = false;
    int32_t key = 0;
    int32_t index = -1;
};

class ModelRegistry {
public:
    static constexpr int32_t kSlots = 16;
    using Callback = void (*)(void* argument, ModelRegistrySlot* slot);

    explicit ModelRegistry(FileReadService* loader);
    ~ModelRegistry();

    // The registered slot of the key with one more reference, else a pending slot of the key
    // (count unchanged), else null.
    ModelRegistrySlot* find(int32_t key);
    // The slot of the name: found, or a new read. Null when every slot is in use.
    ModelRegistrySlot* acquire(const char* name, Callback callback = nullptr, void* argument = nullptr);
    // Completes reads: finished slots are registered with one reference and their callbacks run.
    void update();
    // Drops a reference; the last one frees the slot. A slot that is not registered is ignored.
    void release(ModelRegistrySlot* slot);
    int32_t free_count() const { return free_count_; }
    int32_t pending_count() const { return pending_count_; }
    int32_t references(const ModelRegistrySlot* slot) const;

private:
    struct Entry {
        int32_t key;
        int32_t count;
        ModelRegistrySlot* slot;
    };
    static_assert(sizeof(Entry) == 16);
    struct Pending {
        Callback callback;
        void* argument;
        ModelRegistrySlot* slot;
    };

    HeapIntHashMap entries_;
    int32_t free_slots_[kSlots];
    int32_t free_count_ = 0;
    ModelRegistrySlot slots_[kSlots];
    Pending pending_[kSlots];
    int32_t pending_count_ = 0;
    FileReadService* loader_;
};
