#pragma once
// Planned reading of records with many fields. A record type describes its members once, as a
// table of field names with their place and type in the object; the reader resolves that table
// against the stored layouts of a blob into a list of copy and convert steps, and runs the steps.
// The conversions are those of the field readers (widths 1, 2, 4 and 8, byte order, zeros past
// the end, missing fields left alone). Steps that copy like-sized native values between
// neighbouring places are merged into one copy, and a reader that sees the same layout table
// again reuses its steps without parsing the table: loading a blob written with the program's own
// layouts is then close to a copy of its bytes.
#include <cstdint>
#include <span>
#include <vector>

#include "records/layouts/schema_blob.h"
#include "script/binding/hash.h"

// What a member is in the object.
enum class PlanFieldTarget : uint8_t {
    U8,    // low 8 bits (read_u8, read_bytes)
    U16,   // widths 1, 2, 4; an 8-byte stored value leaves it (read_u16)
    U32,   // zero-extended or low 32 bits (read_u32_array)
    I32,   // sign-extended or low 32 bits (read_i32_array)
    Bool,  // a 1-byte value as stored, wider ones 1 when non-zero (read_bool)
};

struct PlanField {
    const char* name;
    uint32_t hash;           // hash_name32(name)
    uint32_t object_offset;  // of element 0 in the object
    PlanFieldTarget target;
    uint16_t count;          // elements the object holds
};

constexpr PlanField plan_field(const char* name, uint32_t object_offset, PlanFieldTarget target, uint16_t count = 1) {
    return {name, hash_name32(name), object_offset, target, count};
}

struct RecordPlanSpec;

// A member that is an array of nested records: at most `capacity` elements, each read through
// `element`, found in the stored table by the element plan's layout name.
struct PlanNested {
    const char* member;
    uint32_t hash;
    const RecordPlanSpec* element;
    uint32_t object_offset;
    uint32_t object_stride;
    uint16_t capacity;
};

constexpr PlanNested plan_nested(const char* member, const RecordPlanSpec* element, uint32_t object_offset,
                                 uint32_t object_stride, uint16_t capacity) {
    return {member, hash_name32(member), element, object_offset, object_stride, capacity};
}

struct RecordPlanSpec {
    const char* layout_name;
    std::span<const PlanField> fields;
    std::span<const PlanNested> nested = {};
};

class RecordReader {
public:
    RecordReader();
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // Fills `object` from a schema blob by the plan of its root record.
    SchemaLoadResult load(const RecordPlanSpec& root, void* object, const RecordBlob& blob);

    struct Step {
        uint32_t src;     // offset in the stored record
        uint32_t dst;     // offset in the object
        uint32_t bytes;   // a copy: bytes; a nested array: object stride
        uint16_t count;   // elements (nested: elements to read)
        uint8_t width;    // stored element width (nested: unused)
        uint8_t op;       // a conversion by its member kind, a copy or a nested array
        uint32_t stored_size;  // nested: stored element size
        int32_t plan;          // nested: index of the element plan
    };

private:
    struct Plan {
        std::vector<Step> exact;   // one step per member, for records cut short
        std::vector<Step> merged;  // neighbouring copies joined, for records wholly inside the data
        uint64_t extent = 0;       // bytes of the stored record the steps reach
    };

    void forget();
    int32_t build(const RecordPlanSpec& wanted, const RecordLayout& stored, int depth);
    void run(const Plan& plan, const RecordBlob& blob, uint64_t base, uint8_t* object) const;

    RecordDatabase db_;
    bool have_db_ = false;
    const RecordPlanSpec* root_ = nullptr;
    std::vector<uint8_t> table_;  // the stored table the plans were built for
    uint32_t table_size_ = 0;
    uint32_t root_size_ = 0;  // the stored root record's bytes
    int32_t root_plan_ = -1;
    std::vector<Plan> plans_;
};
