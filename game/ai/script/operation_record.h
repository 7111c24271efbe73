#pragma once
// The parameters of one operation, gathered by scripts: a target object, an owned payload
// buffer, three file locations, two flags and a set of optional values. The record performs
// nothing itself.
#include <cstddef>
#include <cstdint>

#include "platform/files/file_location.h"
#include "script/binding/optional_value.h"

struct ByteBuffer;
struct LuaBoundClass;
extern LuaBoundClass g_operation_spec_class;

static_assert(sizeof(OptionalByte) == 2 && sizeof(OptionalInt32) == 8);

struct OperationSpec {
    void* target;         // an object of a bound class; not owned
    ByteBuffer* payload;  // owned: a 24-byte engine-heap block
    FileLocation location_a;
    FileLocation location_b;
    FileLocation location_c;
    uint8_t flag_a;
    uint8_t flag_b;
    OptionalByte mode;
    OptionalInt32 option_a;
    OptionalInt32 option_b;
    OptionalInt32 index;  // 0-based; scripts see it 1-based
    OptionalInt32 option_c;
    OptionalByte switch_a;
    OptionalByte switch_b;

    OperationSpec();
    ~OperationSpec() { destroy(); }
    OperationSpec(const OperationSpec&) = delete;
    OperationSpec& operator=(const OperationSpec&) = delete;

    void destroy();
    // Replaces the payload by a new buffer with room for n bytes; false when memory is refused.
    bool make_payload(int64_t n);
    // Hands the payload over (null when none); the record holds none afterwards.
    ByteBuffer* take_payload();
    // Replaces the payload by an owned copy of the given buffer's bytes.
    bool set_payload_copy(const ByteBuffer* source);
};
static_assert(sizeof(OperationSpec) == 752 && alignof(OperationSpec) == 8);
static_assert(offsetof(OperationSpec, location_a) == 16 && offsetof(OperationSpec, flag_a) == 712 &&
              offsetof(OperationSpec, option_a) == 716 && offsetof(OperationSpec, index) == 732 &&
              offsetof(OperationSpec, switch_b) == 750);

// Frees a payload buffer: its owned data, then the block.
void free_payload(ByteBuffer* buffer);
