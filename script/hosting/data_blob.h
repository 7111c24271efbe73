#pragma once
// Data-blob assets: read-only binary blobs of named groups of entries. Every name is held once in
// the blob's name directory and referred to by index; records reach each other through signed byte
// offsets relative to the record that holds them. A blob is checked whole when it is loaded
// (`data_blob_validate`), so the readers below trust every offset, count and index.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "script/binding/asset_base.h"
#include "script/binding/hash.h"
#include "script/binding/lua_class.h"

// The name hash of the blob's directories: FNV-1a over the bytes sign-extended, names as written.
inline uint32_t blob_name_hash32(const char* text, size_t length) { return hash_name32(text, length); }
inline uint32_t blob_name_hash32(const char* text) { return hash_name32(text); }

namespace blob_detail {
inline int32_t word(const void* record, int32_t index) {
    int32_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(record) + 4 * index, 4);
    return v;
}
template <typename T>
const T* at(const void* record, int32_t offset) {
    return reinterpret_cast<const T*>(static_cast<const unsigned char*>(record) + offset);
}
}  // namespace blob_detail

// The name directory: count, hashes, text offsets (relative to the directory), texts.
struct BlobNameDirectory {
    uint32_t count() const { return static_cast<uint32_t>(blob_detail::word(this, 0)); }
    uint32_t hash(int32_t i) const { return static_cast<uint32_t>(blob_detail::word(this, 1 + i)); }
    const char* text(int32_t i) const {
        return blob_detail::at<char>(this, blob_detail::word(this, 1 + static_cast<int32_t>(count()) + i));
    }
    // The first index whose hash equals the name's, or -1.
    int32_t find(const char* name, size_t length) const;
};

struct BlobParamList {
    const BlobNameDirectory* directory() const { return blob_detail::at<BlobNameDirectory>(this, blob_detail::word(this, 1)); }
    int32_t count() const { return blob_detail::word(this, 2); }
    int32_t key(int32_t i) const { return blob_detail::word(this, 3 + 4 * i + 1); }
    int32_t kind(int32_t i) const { return blob_detail::word(this, 3 + 4 * i + 2); }
    int32_t raw(int32_t i) const { return blob_detail::word(this, 3 + 4 * i + 3); }
    float as_float(int32_t i) const {
        const int32_t bits = raw(i);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // The first item whose key text equals the text: its kind and raw value; false otherwise.
    bool find_param(const char* name, int32_t* kind_out, int32_t* value_out) const;
    // The first item whose key's directory hash equals the hash; -1 when none.
    int32_t find_by_hash(uint32_t key_hash) const;
};

struct BlobNameList {
    const BlobNameDirectory* directory() const { return blob_detail::at<BlobNameDirectory>(this, blob_detail::word(this, 1)); }
    int32_t count() const { return blob_detail::word(this, 2); }
    const char* text(int32_t i) const { return directory()->text(blob_detail::word(this, 3 + i)); }
};

struct BlobExtra {
    int32_t first_word;
};

struct Mask128;

struct BlobEntry {
    static constexpr int32_t kWords = 14;
    // ORs the bit of each registered tag name of the list into the mask (script/hosting/blob_tag_mask.cpp).
    // No list, or names that are not tags, add nothing; the mask is never cleared.
    static void tag_mask(const BlobNameList* list, Mask128& mask);
    const BlobNameDirectory* directory() const { return blob_detail::at<BlobNameDirectory>(this, blob_detail::word(this, 1)); }
    int32_t name_index() const { return blob_detail::word(this, 2); }
    int32_t alt_name_index() const { return blob_detail::word(this, 3); }
    const char* name() const { return name_index() < 0 ? nullptr : directory()->text(name_index()); }
    const char* alt_name() const { return alt_name_index() < 0 ? nullptr : directory()->text(alt_name_index()); }
    // The directory's stored hash of the entry's name (0 for an unnamed entry).
    uint32_t name_hash() const { return name_index() < 0 ? 0 : directory()->hash(name_index()); }
    int32_t nested_count() const { return blob_detail::word(this, 4); }
    const BlobParamList* params() const {
        const int32_t o = blob_detail::word(this, 5);
        return o ? blob_detail::at<BlobParamList>(this, o) : nullptr;
    }
    const BlobNameList* name_list(int32_t k) const {
        const int32_t o = blob_detail::word(this, 6 + k);
        return o ? blob_detail::at<BlobNameList>(this, o) : nullptr;
    }
    const BlobExtra* extra() const {
        const int32_t o = blob_detail::word(this, 12);
        return o ? blob_detail::at<BlobExtra>(this, o) : nullptr;
    }
    const BlobEntry* nested(int32_t k) const {
        const int32_t table = blob_detail::word(this, 13);
        return blob_detail::at<BlobEntry>(this, blob_detail::word(blob_detail::at<void>(this, table), k));
    }
};

struct DataBlob;
struct WeightedList;

struct BlobGroup {
    static constexpr int32_t kWords = 9;
    const DataBlob* blob() const { return blob_detail::at<DataBlob>(this, blob_detail::word(this, 4)); }
    const BlobNameDirectory* directory() const { return blob_detail::at<BlobNameDirectory>(this, blob_detail::word(this, 5)); }
    int32_t name_index() const { return blob_detail::word(this, 1); }
    const char* name() const { return name_index() < 0 ? "" : directory()->text(name_index()); }
    int32_t child_count() const { return blob_detail::word(this, 2); }
    int32_t tag_count() const { return blob_detail::word(this, 3); }
    int32_t child_index(int32_t k) const { return blob_detail::word(blob_detail::at<void>(this, blob_detail::word(this, 7)), k); }
    const char* tag(int32_t k) const {
        return directory()->text(blob_detail::word(blob_detail::at<void>(this, blob_detail::word(this, 8)), k));
    }
    const BlobEntry* child(int32_t k) const;
    // Appends every child in order; children past the list's capacity are dropped.
    void append_children(WeightedList* list) const;
};

struct DataBlob {
    static constexpr size_t kHeaderBytes = 28;
    const BlobNameDirectory* directory() const { return blob_detail::at<BlobNameDirectory>(this, blob_detail::word(this, 3)); }
    bool has_entry_names() const { return blob_detail::word(this, 4) != 0; }
    const BlobNameDirectory* entry_names() const { return blob_detail::at<BlobNameDirectory>(this, blob_detail::word(this, 4)); }
    // Entry table slot i; slot -1, the word before the table, is the default entry.
    const BlobEntry* entry(int32_t i) const {
        const int32_t table = blob_detail::word(this, 5);
        return blob_detail::at<BlobEntry>(this, blob_detail::word(this, (table >> 2) + i));
    }
    // Group table slot i; slot -1, the word before the table, is the default group.
    const BlobGroup* group(int32_t i) const {
        const int32_t table = blob_detail::word(this, 6);
        return blob_detail::at<BlobGroup>(this, blob_detail::word(this, (table >> 2) + i));
    }
    uint32_t group_count() const { return directory()->count(); }
    // The group of the name; the default group for a name that is not in the directory.
    const BlobGroup* find_group(const char* name) const;
    // The entry of the name in the entry-name directory; the default entry when it is not there.
    const BlobEntry* find_entry_by_name(const char* name) const;
};

// True when every offset, count and name index of the blob lies inside its `size` bytes and every
// text is terminated inside it; the bytes must start on a 4-byte boundary.
bool data_blob_validate(const void* bytes, size_t size);

// An asset as the library hands it out: its second word points to the blob's bytes.
struct BlobAsset : AssetBase {
    BlobAsset() = default;
    ~BlobAsset() override;
    unsigned char* bytes = nullptr;
    size_t size = 0;
    const DataBlob* blob() const { return reinterpret_cast<const DataBlob*>(bytes); }
};

// What a file of the library holds, told by its name's extension: ".catalogue" a record catalogue
// (StringTableAsset), ".textmap" a text map (TextMapAsset), any other name a data blob.
enum class AssetKind : uint8_t { blob, catalogue, text_map };
AssetKind asset_kind_of(const char* name);

// Loads assets by name from a file source, checks them whole, and hands out shared assets:
// loading a name again gives the same asset. An asset whose last load is released is kept until
// the library closes (script values and string-list references may still point into it), and a
// later load of its name takes it up again without reading the file. A file that cannot be read or
// fails its checks gives nothing; its problem is reported once per name through the report
// callback (when there is one), naming the file.
class BlobFileSource;
class BlobLibrary {
public:
    using ProblemReport = void (*)(void* context, const char* name, const char* problem);
    explicit BlobLibrary(BlobFileSource* files, ProblemReport report = nullptr, void* context = nullptr)
        : files_(files), report_(report), report_context_(context) {}
    ~BlobLibrary();
    BlobLibrary(const BlobLibrary&) = delete;
    BlobLibrary& operator=(const BlobLibrary&) = delete;

    // The asset of the name (of the kind its name tells, stored in *kind when set), or null.
    AssetBase* load_asset(const char* name, AssetKind* kind = nullptr);
    // The data blob of the name, or null (also for a name of another kind of asset).
    BlobAsset* load(const char* name);
    void release(AssetBase* asset);
    // The number of loads of the name still held (0 when it is not loaded).
    int32_t lookup(const char* name) const;

private:
    static constexpr int32_t kNameCapacity = 128;
    struct Held {
        char name[kNameCapacity];
        AssetBase* asset;
        int32_t loads;
    };
    static constexpr int32_t kMaxHeld = 64;
    static constexpr int32_t kMaxReported = 64;
    // The asset of a file's bytes (engine heap, 16-byte aligned), which it takes over; null (the
    // bytes freed) when they fail the kind's checks.
    static AssetBase* make_asset(const char* name, AssetKind kind, unsigned char* bytes, size_t size);
    void report_once(const char* name, const char* problem);

    BlobFileSource* files_;
    ProblemReport report_;
    void* report_context_;
    Held held_[kMaxHeld] = {};
    int32_t held_count_ = 0;
    std::vector<Held> released_;
    char reported_[kMaxReported][kNameCapacity] = {};
    int32_t reported_count_ = 0;
};

extern LuaBoundClass g_blob_library_class;
extern LuaBoundClass g_blob_asset_class;
extern LuaBoundClass g_data_blob_class;
extern LuaBoundClass g_blob_group_class;
extern LuaBoundClass g_blob_entry_class;
extern LuaBoundClass g_blob_extra_class;
extern LuaBoundClass g_blob_name_list_class;
extern LuaBoundClass g_blob_param_list_class;

// Pushes an iteration triple (step function, self at `self_index`, 0).
void lua_push_iteration(lua_State* L, lua_CFunction step, int self_index);
