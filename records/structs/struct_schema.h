#pragma once
// Struct kinds: flat record types that scripts describe in configuration tables. A kind is a
// named list of typed fields (element count, width in bytes, bounds, default, flags) packed in
// definition order; a field may instead be a script function whose value is computed on read.
// Values of a kind (StructValue) carry the kind's index in their first byte, can be saved as
// records of a RecordDatabase and are visible to scripts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "records/layouts/record_fields.h"
#include "records/record_database.h"
#include "script/binding/name_hash_map.h"

struct lua_State;

enum class StructFieldKind : int32_t {
    Bool = 0,
    Integer = 1,
    Number = 2,
    String = 3,
    Function = 4,  // computed by a script function, no storage
    Struct = 5,    // an array of nested values of another kind
};

struct StructField {
    NameHandle* name;
    int32_t function;  // registry reference in the main script state, -1 for none
    int32_t offset;    // of element 0 in a value's data; -1 until laid out (always for Function)
    float lower;
    float upper;
    uint8_t default_value[16];  // int32 / float in the first four bytes, or a text of at most 15 bytes
    StructFieldKind kind;
    uint16_t width;  // bytes per element (Struct: 3 + the nested kind's data size)
    uint8_t nested_kind;  // 255: none
    uint8_t count;
    uint8_t transient;
    uint8_t read_only;
    uint8_t is_signed;

    void init();
    // Drops the function reference (in the main script state) and the name.
    void release();

    int32_t default_int() const;
    float default_float() const;
    const char* default_text() const { return reinterpret_cast<const char*>(default_value); }
    bool saved() const { return kind != StructFieldKind::Function && !transient && !read_only; }
};
static_assert(offsetof(StructField, function) == 8 && offsetof(StructField, offset) == 12 &&
              offsetof(StructField, lower) == 16 && offsetof(StructField, default_value) == 24 &&
              offsetof(StructField, kind) == 40 && offsetof(StructField, width) == 44 &&
              offsetof(StructField, nested_kind) == 46 && offsetof(StructField, count) == 47 &&
              offsetof(StructField, transient) == 48 && sizeof(StructField) == 56);

// Slot of a kind's field map: the field name, then its descriptor.
struct StructFieldSlot {
    NameHandle* key;
    StructField field;
};
static_assert(sizeof(StructFieldSlot) == 64);

struct StructKind {
    NameHandle* name;
    int32_t data_size;
    uint8_t index;
    NameHashMap fields;  // StructFieldSlot entries

    StructField* field_at_slot(int32_t i) const { return &reinterpret_cast<StructFieldSlot*>(fields.slot(i))->field; }
    // Whether `field` is one of this kind's descriptors.
    bool owns(const StructField* field) const;
};

struct StructKindList {
    static constexpr int32_t kCapacity = 32;
    int32_t count;
    int32_t capacity;
    uint64_t reserved;
    StructKind kinds[kCapacity];

    void init() {
        count = 0;
        capacity = kCapacity;
        reserved = 0;
    }
    // Releases every kind, newest first; count 0.
    void release();
};

struct StructRegistry {
    NameHashMap kind_by_name;  // name -> uint8 index (16-byte entries)
    StructKindList kinds;

    void init();
    void destroy();
};

// The registry every value resolves its kind byte through. The engine creates and installs it.
extern StructRegistry* g_struct_registry;

// A value: byte 0 the kind index, bytes 1-2 the data length (host order, unaligned), then data.
struct StructValue {
    static constexpr uint32_t kHeader = 3;
    uint8_t kind_index;
    uint8_t length_bytes[2];

    uint16_t length() const { return static_cast<uint16_t>(length_bytes[0] | (length_bytes[1] << 8)); }
    void set_length(uint16_t n) {
        length_bytes[0] = static_cast<uint8_t>(n);
        length_bytes[1] = static_cast<uint8_t>(n >> 8);
    }
    uint8_t* data() { return reinterpret_cast<uint8_t*>(this) + kHeader; }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this) + kHeader; }
    const StructKind* kind() const;

    // A new value of the kind with its defaults, from the engine heap (null when it cannot be
    // had or the kind does not fit a value's 16-bit length); freed with destroy.
    static StructValue* create(const StructKind& kind);
    static void destroy(StructValue* value);

    // dst's kind byte = src's, then src's data copied as far as dst's length reaches; refused
    // (false) when src's kind would need more data than dst holds.
    static bool assign(StructValue* dst, const StructValue* src);
    static bool equals(const StructValue* a, const StructValue* b, bool bytewise);
};
static_assert(sizeof(StructValue) == 3);

constexpr int32_t kStructIndexWhole = -1;  // the field as a whole
constexpr int32_t kStructNoIndex = -2;     // element 0; computed fields get no index

struct StructVec4 {
    float v[4];
};

namespace StructSchema {

// Scale factors of 1- and 2-byte number codes and the rounding addend.
constexpr float kScale1 = 255.0f;
constexpr float kScale2 = 65535.0f;
constexpr float kRounding = 0.5f;
// What a number of a width other than 1, 2 and 4 reads as.
constexpr float kUnstoredNumber = 0.0f;

// Texts of the configuration.
constexpr const char* kKindsKey = "kinds";
#define STRUCT_SPEC_KEYS(X)         \
    X(Transient, "transient")       \
    X(ReadOnly, "read_only")        \
    X(Signed, "signed")             \
    X(Count, "count")               \
    X(Width, "width")               \
    X(Type, "type")                 \
    X(Lower, "min")                 \
    X(Upper, "max")                 \
    X(Default, "default")           \
    X(KindName, "kind")
#define STRUCT_SPEC_KEY_CONSTANT(id, text) constexpr const char* k##id##Key = text;
STRUCT_SPEC_KEYS(STRUCT_SPEC_KEY_CONSTANT)
#undef STRUCT_SPEC_KEY_CONSTANT
// Type names; the first four are also the group keys of a value's table form.
constexpr const char* kBoolType = "bool";
constexpr const char* kIntegerType = "integer";
constexpr const char* kNumberType = "number";
constexpr const char* kStringType = "string";
constexpr const char* kStructType = "struct";

// Defining kinds, on the given script state (the main state, which keeps the function
// references). Errors of the walk (a count that is not a number, ...) are script errors;
// define_all runs the walk protected and returns false when one was raised, after the kinds
// before it were defined (the message goes to `error` when given, else to the script error
// reporter).
bool define_all(StructRegistry& registry, lua_State* L, int config_ref, std::string* error = nullptr);
// The kind table at stack index `table`.
void define_kinds(lua_State* L, int table, StructRegistry& registry);
// One kind from the field table at stack index `field_table`; null when the list is full.
StructKind* define_kind(lua_State* L, StructRegistry& registry, const char* name, int field_table);
// One field of `kind` from the value at stack index `value`.
void define_field(lua_State* L, StructRegistry& registry, StructKind& kind, int32_t& size, NameHandle* name,
                  int value);

// Visits every entry of the table at `table` (key and value stack indices), through its
// metatable's __pairs when it has one, else through raw next; the walk the definitions use.
void traverse_table(lua_State* L, int table, void (*visit)(lua_State* L, int key, int value, void* user), void* user);

StructKind* find_kind(const StructRegistry& registry, const NameArg& name);
StructField* find_field(const StructKind& kind, const NameArg& name);
// A name that may carry an element index after '#': pos#2 is element 2 of pos.
StructField* find_field_indexed(const StructKind& kind, const char* name, int32_t* index_out);
void release_fields(StructKind& kind);

// Defaults.
void reset_defaults(StructValue* value);
void set_field_default(StructValue* value, const StructField& field, int32_t index);
void store_scaled(uint8_t* out, uint32_t width, float v, float lower, float upper);

// Reads (an index outside the field or the value reads as 0 / an empty text).
bool field_bool(StructValue* value, const StructField& field, int32_t index);
uint32_t field_int(StructValue* value, const StructField& field, int32_t index);
float field_number(StructValue* value, const StructField& field, int32_t index);
// A text that stays valid until the next computed string read.
const char* field_string(StructValue* value, const StructField& field, int32_t index);
// Null for computed fields and for an element outside the value.
uint8_t* field_address(StructValue* value, const StructField& field, int32_t index);
StructVec4 field_vec(StructValue* value, const StructField& field, float fill, int32_t start, int32_t lanes);
StructVec4 field_vec2(StructValue* value, const StructField& field, float fill, int32_t start);
StructVec4 field_vec3(StructValue* value, const StructField& field, float fill, int32_t start);
StructVec4 field_vec4(StructValue* value, const StructField& field, float fill, int32_t start);
// By name; a name that matches no field gives every lane the fill.
StructVec4 field_vec2_by_name(StructValue* value, const char* name, float fill, int32_t index);
StructVec4 field_vec3_by_name(StructValue* value, const char* name, float fill, int32_t index);
StructVec4 field_vec4_by_name(StructValue* value, const char* name, float fill, int32_t index);

// Writes (an element outside the field or the value is not written).
void set_field_bool(StructValue* value, const StructField* field, bool b, int32_t index);
void set_field_int(StructValue* value, const StructField* field, uint32_t v, int32_t index);
void set_field_number(StructValue* value, const StructField* field, float x, int32_t index);
void set_field_string(StructValue* value, const StructField* field, const char* text, int32_t index);
void set_field_bool_by_name(StructValue* value, const char* name, bool b);

// A new registry reference to the function of the field of exactly that name, or -1.
int32_t field_function_ref(StructValue* value, const NameArg& name);

// Computed fields' functions running now: native readers walk a kind's fields around these calls,
// so what would free the fields of a kind (clearing its field map) is refused meanwhile.
int32_t computed_calls();
struct ComputedCallScope {
    ComputedCallScope();
    ~ComputedCallScope();
    ComputedCallScope(const ComputedCallScope&) = delete;
    ComputedCallScope& operator=(const ComputedCallScope&) = delete;
};

// Saved records. Layout of a kind: kLayoutPrefix + kind name; element i of field f: f[i].
void declare_layout(RecordDatabase& db, const StructKind& kind, RecordLayout** out = nullptr);
void write_record(const StructValue* value, RecordDatabase& db, ByteBuffer& buffer, uint32_t base);
void read_record(StructValue* value, const RecordDatabase& db, const RecordBlob& blob, uint32_t base);
ComposedName layout_name_of(const StructKind& kind);
ComposedName element_name_of(const StructField& field, int32_t index);

// A whole schema blob of one value, and its load.
bool save_blob(const StructValue* value, ByteBuffer& out);
RecordTableStatus load_blob(StructValue* value, const RecordBlob& blob);

}  // namespace StructSchema
