#pragma once
// The match-world records a reach search reads besides its profile, the two motion plans and the
// guide, as far as the search relies on them: the request's optional int, the speed table indexed
// by speed class, the two blocks that carry their own byte size, and the records the motion state
// builder takes whole. Each is a script class of its own, so that a search's input members refuse
// a record of another kind before a job would end the process over its size.
#include <cstddef>
#include <cstdint>

#include "game/types/reach/reach_search.h"
#include "game/types/services/world_inputs.h"

// The request source (1,120 bytes): the request's optional int leads it.
struct alignas(8) Component1120 {
    int32_t option;
    uint8_t rest[1120 - 4];
};
static_assert(sizeof(Component1120) == 1120 && offsetof(Component1120, option) == reach_constants::kOptionOffset);

// The speed table (192 bytes): one speed per speed class leads it.
struct alignas(16) Component192 {
    float speeds[reach_constants::kSpeedClasses];
    uint8_t rest[192 - 4 * reach_constants::kSpeedClasses];
};
static_assert(sizeof(Component192) == 192);

// The motion context block: its sixth int32 holds its own byte size. This is its smallest form,
// the header alone; the match world's blocks are larger.
struct alignas(16) MotionContextBlock {
    int32_t words[5];
    int32_t byte_size;
    uint8_t rest[8];
};
static_assert(sizeof(MotionContextBlock) == 32 &&
              offsetof(MotionContextBlock, byte_size) == reach_constants::kContextBlockSizeOffset);

// A block whose first int32 holds its own byte size; its smallest form is the header alone.
struct alignas(16) SizedBlock {
    int32_t byte_size;
    uint8_t rest[12];
};
static_assert(sizeof(SizedBlock) == 16 && offsetof(SizedBlock, byte_size) == reach_constants::kSizedBlockSizeOffset);

// Records the motion state builder takes whole: name, byte size.
#define REACH_WHOLE_RECORDS(X) \
    X(Component64, 64)         \
    X(Component656, 656)       \
    X(Component32, 32)         \
    X(Component14880, 14880)   \
    X(Component23552, 23552)   \
    X(Component91136, 91136)   \
    X(Component629784, 629784)

#define REACH_WHOLE_RECORD_DEFINE(Name, Size) \
    struct alignas(8) Name {                  \
        uint8_t bytes[Size];                  \
    };                                        \
    static_assert(sizeof(Name) == Size);
REACH_WHOLE_RECORDS(REACH_WHOLE_RECORD_DEFINE)
#undef REACH_WHOLE_RECORD_DEFINE

// Their script classes, in field order of the search's input references.
struct LuaBoundClass;
extern LuaBoundClass g_path_tuning_class;            // Component1920
extern LuaBoundClass g_speed_table_class;            // Component192
extern LuaBoundClass g_motion_context_block_class;   // MotionContextBlock
extern LuaBoundClass g_request_source_class;         // Component1120
extern LuaBoundClass g_sized_block_class;            // SizedBlock
#define REACH_WHOLE_RECORD_CLASS_DECLARE(Name, Size) extern LuaBoundClass g_##Name##_class;
REACH_WHOLE_RECORDS(REACH_WHOLE_RECORD_CLASS_DECLARE)
#undef REACH_WHOLE_RECORD_CLASS_DECLARE
