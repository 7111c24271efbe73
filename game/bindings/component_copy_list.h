#pragma once
// Up to 128 whole-memory copies, each from one component table (or any block) onto another,
// performed together when a script asks or as a job on a worker of the job system.
#include <cstdint>

#include "game/state/jobs/job_record.h"

struct CopyEntry {
    void* destination;
    const void* source;
    int64_t bytes;
};
static_assert(sizeof(CopyEntry) == 24);

struct ComponentCopyList {
    static constexpr int32_t kCapacity = 128;
    int32_t count;
    int32_t capacity;
    int64_t reserved;
    CopyEntry entries[kCapacity];

    void construct();
    void clear() { count = 0; }
    // Appends a copy of the whole source table over the destination; nothing on a full list.
    void add(ComponentTable* destination, const ComponentTable* source);
    // Appends a copy of `bytes` bytes; nothing on a full list.
    void add_raw(void* destination, const void* source, int64_t bytes);
    // Every entry in order (plain memory copies); the entries stay.
    void run() const;

    // The bytes a copy of a whole table takes: the component-table size rule.
    static int64_t table_bytes(const ComponentTable& table);
};
static_assert(sizeof(ComponentCopyList) == 16 + 128 * 24);

// The job entry: input 0 is {the list's size, the list}. No list: nothing; a size other than the
// list's ends the process. The second type runs the list of output 0, the third clears it.
void copy_list_run_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                          ComponentRef* outputs);
void copy_list_run_output_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                                 ComponentRef* outputs);
void copy_list_clear_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused,
                            ComponentRef* outputs);
extern const JobTypeDescriptor g_copy_list_run_job_type;
extern const JobTypeDescriptor g_copy_list_run_output_job_type;
extern const JobTypeDescriptor g_copy_list_clear_job_type;
