#pragma once
// The generic producer and dispatcher of per-entity jobs. A job kind lists, declaratively, the
// references its kernel takes (in the kernel's order) and where each comes from relative to the
// owning object; JobProducer builds one record per listed entity from it, keeps the records while
// nothing they point at has moved, and hands them to a free worker.
#include <cstddef>
#include <cstdint>

#include "game/state/jobs/job_system.h"

struct JobHeldRange;

enum class JobRefSource : uint8_t {
    kOwnerValue,      // a block inside the owner at `owner_offset`, of `size` bytes
    kTableElement,    // the entity's element of the table whose pointer lies at `owner_offset`;
                      // the size is the table's stride
    kElementPointer,  // a block whose pointer lies at `field_offset` in the entity's element of that
                      // table; the size is `block_size` of the block, read now
    kWholeTable,      // the table whose pointer lies at `owner_offset` itself; the size is the
                      // table's byte size (kernels that look other entities up in it)
    kOwnerPointer,    // a block shared by every entity, whose pointer lies at `owner_offset`, of
                      // `size` bytes (absent when null); read again at every build like kElementPointer
};

struct JobRef {
    JobRefSource source;
    int32_t owner_offset;
    int32_t size;
    int32_t field_offset;
    int32_t (*block_size)(const void* block);
};

struct lua_State;
class JobProducer;
// Raises the refusal of the producer's last dispatch for the bound owner at owner_arg, naming the
// held object through the owner's member the refused reference reads ("TargetTrackJobs's states,
// entity 1: jobs are running on it; ..."). Nothing when the dispatch was not refused.
void refuse_job_dispatch(lua_State* L, int owner_arg, const JobProducer& producer);

enum class JobArgument : uint8_t {
    kNone,      // argument flag 0, argument unwritten
    kConstant,  // the kind's argument value
    kEntity,    // the entity index
};

struct JobKind {
    const JobTypeDescriptor* descriptor;
    JobArgument argument;
    int64_t argument_value;
    const JobRef* inputs;
    int32_t input_count;
    const JobRef* outputs;
    int32_t output_count;
    const void* completion_tag;  // the dispatching module's static record
};

class JobProducer {
public:
    // Called by dispatch after the records are ready and a worker is claimed, before the records
    // are handed over: the owner writes the values its kernels read per dispatch.
    using PrepareFn = void (*)(void* owner);

    explicit JobProducer(const JobKind* kind);
    ~JobProducer();
    JobProducer(const JobProducer&) = delete;
    JobProducer& operator=(const JobProducer&) = delete;

    // Fills the records for the list unless the kept records still hold: same job system, same
    // list, the same tables with every entity in the same slot. Block pointers read through
    // elements or in the owner are read again each time, and a replaced block is taken with its size. Returns true when the records were filled anew. Waits for
    // a running submission first.
    bool build(JobSystem* system, void* owner, const EntityList& list);
    // Nothing for an empty list; otherwise waits for the previous submission, builds, claims a
    // worker, calls prepare, and submits (when no worker can be had, the records run on the
    // calling thread before it returns). True when the records were handed over or run. Until
    // the submission is waited for, the owner's value blocks, its table and block pointers and
    // the tables that the kind names are held (script/binding/job_holds.h): scripts cannot change
    // them.
    // The whole blocks read through pointers are held with them. A dispatch whose jobs would write
    // what another holder's jobs read or write, or read what they write (an element, a block, a
    // whole table), hands nothing over and returns false, with the other's reason in refusal() (a
    // script's call raises it).
    bool dispatch(JobSystem* system, void* owner, const EntityList& list, PrepareFn prepare = nullptr);
    // The reason the last dispatch was refused, or null.
    const char* refusal() const { return refusal_; }
    // What of the owner the last refused dispatch would have shared with the running jobs: the
    // kind's reference and the entity whose element, or the block its element names, that is
    // (kNoEntity for a whole table or a shared block). False when the last dispatch was not
    // refused.
    bool refused_reference(const JobRef** ref, EntityIndex* entity) const;
    // The reason of another holder whose running jobs the built records' jobs would race with
    // (job_hold_conflict, which also gives `where`), or null. An owner that writes the elements its
    // jobs use after a fill asks first and leaves them alone: dispatch is then refused, and the
    // next build fills anew.
    const char* conflict(const void** where = nullptr);
    // Waits for the kept submission and releases it.
    void wait();
    // Room for at least this many records in the first array allocated, so that lists up to it
    // never grow the array (owners whose script constructor takes a record capacity).
    void reserve(int32_t records) { capacity_ = records; }
    // Waits for the kept submission, frees the records and forgets the build (a later build fills
    // new records even for the same list).
    void release();

    JobSystem* job_system() const { return system_; }
    JobRecord* records() const { return records_; }
    int32_t record_count() const { return JobSystem::job_count(records_); }
    bool pending() const { return handle_ != nullptr; }
    const EntityList& kept_list() const { return kept_; }
    int64_t fill_count() const { return fills_; }

private:
    struct TableSnapshot {
        const ComponentTable* table;
        int32_t stride;
        int32_t capacity;
        EntityIndex slots[kMaxEntities];
    };

    void fill(void* owner);
    bool tables_unchanged(void* owner) const;
    void prefetch_table_headers(const void* owner) const;
    void refresh_blocks(void* owner);
    void resolve(const JobRef& ref, uint8_t* owner, uint32_t e, ComponentRef* out) const;
    static const ComponentTable* table_at(const JobRef& ref, const uint8_t* owner);

    const JobKind* kind_;
    JobSystem* system_ = nullptr;
    JobRecord* records_ = nullptr;
    JobWaitHandle* handle_ = nullptr;
    struct PointerRef {
        const JobRef* ref;
        int32_t slot;  // index into the record's inputs, or kMaxInputs + index into its outputs
    };
    static constexpr int32_t kMaxPointerRefs = 8;

    // What a kept build last read for each reference read through a pointer, so that an
    // unchanged build compares against these compact arrays and leaves the records untouched:
    // the address of the pointer field per entity (null: no element) and the block it held (for a
    // pointer in the owner, only blocks[0]). Valid while the tables are unchanged.
    struct PointerCache {
        const uint8_t* fields[kMaxEntities];
        void* blocks[kMaxEntities];
    };
    void note_pointer_blocks(void* owner);
    int32_t kept_ranges(void* owner, JobHeldRange* out) const;
    int32_t used_ranges();

    TableSnapshot* snapshots_ = nullptr;  // one per table reference of the kind
    PointerCache* pointer_caches_ = nullptr;  // one per entry of pointer_refs_
    int32_t snapshot_count_ = 0;
    PointerRef pointer_refs_[kMaxPointerRefs] = {};  // the kind's references read through elements
    int32_t pointer_ref_count_ = 0;
    int64_t fills_ = 0;
    int32_t capacity_ = 0;
    bool holding_ = false;  // the owner's fields are held while a submission runs
    const char* refusal_ = nullptr;
    const void* refused_at_ = nullptr;  // the first byte the refused dispatch shared with running jobs
    // What a submission's kernels read and write (used_ranges), grown to the records.
    JobHeldRange* held_ = nullptr;
    int32_t held_capacity_ = 0;
    int32_t held_count_ = 0;
    bool held_stale_ = true;  // the records changed since held_ was made
    bool refill_ = false;     // a refused dispatch: the next build fills anew
    EntityList kept_ = EntityList::make();
};
