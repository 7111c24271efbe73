#pragma once
// Records of further engine modules that entry lists carry: the entry header (two short labels
// and a handful of settings) and the typed property blob (a type word and up to 1,050 bytes of
// {property key, float value} pairs). Both declare, write and read themselves in schema blobs.
#include <cstddef>
#include <cstdint>

struct ByteBuffer;
struct RecordBlob;
struct RecordDatabase;
struct RecordLayout;

struct EntryHeader {
    static constexpr int32_t kLabelBytes = 20;
    char label_a[kLabelBytes];
    char label_b[kLabelBytes];
    int32_t option_value;  // valid only when option_set
    uint8_t option_set;
    uint8_t byte_a;
    uint8_t pad0[2];
    int32_t count_b;
    uint8_t flags4[4];
    float scale_a;
    float scale_b;
    uint8_t byte_c;
    uint8_t pad1[7];

    // Labels empty, option -1 (unset), count_b 2, flags 0, 0, 0, 1, scales 0.8 and 0.99.
    void reset();
    // Field by field; option_value only when the source's option is set.
    static EntryHeader& assign(EntryHeader& dst, const EntryHeader& src);

    static constexpr const char* kLayout = "EntryHeader";
    static RecordLayout* declare_schema(RecordDatabase& db);
    static void write_schema(const EntryHeader& h, RecordDatabase& db, ByteBuffer& buffer, uint32_t position);
    // Missing members keep their values (labels are cleared); nothing when the layout is absent.
    static void read_schema(EntryHeader& h, RecordDatabase& db, const RecordBlob& blob, uint32_t position);
};
static_assert(sizeof(EntryHeader) == 72 && offsetof(EntryHeader, option_value) == 40 &&
              offsetof(EntryHeader, count_b) == 48 && offsetof(EntryHeader, scale_a) == 56 &&
              offsetof(EntryHeader, byte_c) == 64);

struct PropertyTypeRegistry;

// A cursor over a blob's properties: the next property to look at and the property key sought
// (its low 32 bits are the FNV-1a hash of the property's name).
struct PropertyKeyCursor {
    int32_t position;
    uint64_t key;
};

// The two blob types of an entry.
enum class PropertyBlobType : uint8_t { Main = 0, More = 1 };

struct PropertyBlob {
    static constexpr int32_t kCapacity = 1050;
    static constexpr int32_t kDataBytes = 1052;
    // The type word (the FNV-1a hash of the blob type's name) and the reserved word are kept as
    // 32-bit halves so that the blob packs to 1,076 bytes at 4-byte alignment.
    uint32_t type_word[2];
    int32_t byte_count;
    int32_t capacity;
    uint32_t reserved[2];
    uint8_t data[kDataBytes];

    uint64_t type() const { return type_word[0] | (static_cast<uint64_t>(type_word[1]) << 32); }
    void set_type(uint64_t t) {
        type_word[0] = static_cast<uint32_t>(t);
        type_word[1] = static_cast<uint32_t>(t >> 32);
    }

    static const char* type_name(PropertyBlobType type);
    // An empty blob of the named type.
    static PropertyBlob& construct(PropertyBlob& blob, const char* type_name);
    // Copies the type word and at most 1,050 bytes of the source's data (a longer count is cut).
    void copy_from(uint64_t type, const uint8_t* bytes, int32_t count);

    // The value of a property (entries of {FNV-1a hash of the name, float}); 0 when absent.
    float value_of(const char* name) const;
    // The blob's scale property, 1 when it has none.
    float scale() const;
    // Appends or replaces a property; false when the blob is full.
    bool set_value(const char* name, float value);
    // The graphic id that the next property of the cursor's key holds (its value as a whole
    // number), from the cursor's position on; 0 when there is none or the value is not a
    // positive id. The cursor moves past the property looked at.
    int32_t find_graphic_id(const PropertyTypeRegistry& registry, PropertyKeyCursor& cursor) const;

    static RecordLayout* declare_schema(PropertyBlobType type, RecordDatabase& db);
    static void write_schema(const PropertyBlob& blob, PropertyBlobType type, RecordDatabase& db, ByteBuffer& buffer,
                             uint32_t position);
    // The stored byte count is held to 1,050 and to the bytes stored; nothing when the layout
    // is absent.
    static void read_schema(PropertyBlob& blob, PropertyBlobType type, RecordDatabase& db, const RecordBlob& data,
                            uint32_t position);
};
static_assert(sizeof(PropertyBlob) == 1076 && offsetof(PropertyBlob, byte_count) == 8 &&
              offsetof(PropertyBlob, reserved) == 16 && offsetof(PropertyBlob, data) == 24);
