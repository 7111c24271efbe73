#pragma once
// The job record: one per entity, filled by a producer and run by a worker of the job system.
// Records lie end to end; the job proper (what the kernel receives as its EntityContext) starts
// at offset 8.
#include <cstddef>
#include <cstdint>

#include "script/hosting/component_table.h"

struct JobRecord {
    static constexpr int32_t kMaxInputs = 96;
    static constexpr int32_t kMaxOutputs = 12;

    uint64_t system_word;          // the job system's; producers never write it
    EntityContext context;         // descriptor, then the argument
    uint8_t reserved_a[24];        // producers never write it
    ComponentRef inputs[kMaxInputs];
    ComponentRef outputs[kMaxOutputs];
    uint8_t reserved_b[4];
    uint8_t has_argument;          // 1 when the producer set the argument
    uint8_t input_count;
    uint8_t output_count;
    uint8_t reserved_c;
};
static_assert(sizeof(JobRecord) == 1792);
static_assert(offsetof(JobRecord, context) == 8 && offsetof(JobRecord, context.argument) == 24);
static_assert(offsetof(JobRecord, inputs) == 56 && offsetof(JobRecord, outputs) == 1592);
static_assert(offsetof(JobRecord, has_argument) == 1788 && offsetof(JobRecord, input_count) == 1789 &&
              offsetof(JobRecord, output_count) == 1790);

// Appends an input or output reference to a record.
inline void job_add_input(JobRecord* r, const void* data, int64_t size) {
    if (r->input_count < JobRecord::kMaxInputs) r->inputs[r->input_count++] = ComponentRef{size, const_cast<void*>(data)};
}
inline void job_add_output(JobRecord* r, void* data, int64_t size) {
    if (r->output_count < JobRecord::kMaxOutputs) r->outputs[r->output_count++] = ComponentRef{size, data};
}
// Runs a record's kernel on the calling thread.
inline void job_run_inline(JobRecord* r, float dt) {
    job_type_kernel(r->context.descriptor)(dt, &r->context, r->inputs, nullptr, r->outputs);
}
