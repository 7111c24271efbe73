#pragma once
// User file bundles: several user files packed into one compressed blob that a script saves as
// one file, loads again and restores file by file into the user file store.
#include <cstdint>

#include "platform/files/async_file_service.h"
#include "platform/files/user_file_store.h"
#include "script/binding/dyn_array.h"
#include "script/binding/lua_class.h"

// Bytes owned (or not) by a bundle entry.
struct BundleBytes {
    uint8_t* data;
    int32_t capacity;
    int32_t size;
    uint8_t owned;

    static BundleBytes* create(int32_t capacity);  // zero-filled, owned; null when refused
    void free_storage();
    static void destroy(BundleBytes*& bytes);
};
static_assert(sizeof(BundleBytes) == 24 && offsetof(BundleBytes, owned) == 16);

constexpr uint8_t kBundleEntryKindCount = 26;
constexpr uint8_t kBundleEntryKindNone = 26;
constexpr int32_t kBundleNameBuffer = 128;
constexpr uint32_t kBundleWriteChunk = 0x10000;
constexpr const char* kBundleFileName = "user_files.bundle";
constexpr const char* kBundleFileService = "BUNDLE_FILES";

struct UserFileBundleEntry {
    NameHandle* owner_name;
    NameHandle* folder_name;
    NameHandle* file_name;
    uint8_t kind;
    uint32_t packed_size;
    uint32_t plain_size;
    BundleBytes* packed;
    BundleBytes* unpacked;
    UserFileRequestHandle* pending_write;
    // Holders: the bundle's list and every script value of the entry, so an entry a script still
    // holds outlives the bundle's clear.
    int32_t references;

    // A new entry with one reference, or null when its block cannot be had.
    static UserFileBundleEntry* create();
    static UserFileBundleEntry* retain(UserFileBundleEntry* e);
    static void release(UserFileBundleEntry* e);

    // Decompresses the packed bytes and starts their write into the store. False when the
    // bytes do not decompress, a write is already running, or the store refuses.
    bool restore(UserFileStore* store, UserFileUser* user, const UserFileDescriptor& target, UserFileBytes extra);
    // True once the running write has completed (the handle and the decompressed bytes go).
    bool poll(float dt);
};
static_assert(offsetof(UserFileBundleEntry, kind) == 24 && offsetof(UserFileBundleEntry, packed_size) == 28 &&
              offsetof(UserFileBundleEntry, packed) == 40 && offsetof(UserFileBundleEntry, pending_write) == 56);

struct UserFileBundle {
    uintptr_t unused;
    DynArray8 entries;  // UserFileBundleEntry*, grow step -1
    AsyncFileInterface* files;

    void init(AsyncFileInterface* file_interface);
    // Compresses the file's bytes into a new entry named after the file's two names; the source
    // is emptied. False when the bytes could not be packed (nothing is added then).
    bool add(uint8_t kind, ByteBuffer& bytes, const UserFileDescriptor& file);
    // The serialized bundle (owned bytes; the caller releases them). False when refused.
    bool serialize(NameHandle* owner, ByteBuffer* out) const;
    // Writes the block to the bundle file in chunks of at most 64 KiB; false on any shortfall and
    // when the written file could not take the bundle file's place (the old one is kept).
    bool write_file(const uint8_t* data, uint32_t size) const;
    // Appends the entries of the bundle file; false (and nothing appended) when the file cannot
    // be opened, ends early or holds lengths it cannot, each reported with the file's path.
    bool read_file();
    void clear();
    int32_t count() const { return entries.count; }
    UserFileBundleEntry* entry(int32_t i) const { return entries.as<UserFileBundleEntry*>(i); }

    // Serialized size: owner length + 9 plus, per entry, folder + file + packed + 19.
    uint64_t serialized_size(NameHandle* owner) const;
};

extern LuaBoundClass g_user_file_bundle_class;
extern LuaBoundClass g_user_file_bundle_entry_class;
extern LuaBoundClass g_bundle_entry_kind_class;
