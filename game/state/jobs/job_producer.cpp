#include "game/state/jobs/job_producer.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "game/state/jobs/cache_prefetch.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/job_holds.h"

namespace {

constexpr char kHeldReason[] = "jobs are running on it; wait for them before changing it";

bool is_table_ref(const JobRef& ref) {
    return ref.source != JobRefSource::kOwnerValue && ref.source != JobRefSource::kOwnerPointer;
}
// References whose block pointer is read again at every build.
bool is_pointer_ref(const JobRef& ref) {
    return ref.source == JobRefSource::kElementPointer || ref.source == JobRefSource::kOwnerPointer;
}

}  // namespace

JobProducer::JobProducer(const JobKind* kind) : kind_(kind) {
    if (kind->input_count < 0 || kind->input_count > JobRecord::kMaxInputs || kind->output_count < 0 ||
        kind->output_count > JobRecord::kMaxOutputs)
        fatal_error("job producer: a job kind with more references than a record holds");
    int32_t tables = 0;
    auto note = [&](const JobRef& ref, int32_t slot) {
        tables += is_table_ref(ref);
        if (!is_pointer_ref(ref)) return;
        if (pointer_ref_count_ == kMaxPointerRefs)
            fatal_error("job producer: a job kind with more references read through pointers than a producer keeps");
        pointer_refs_[pointer_ref_count_++] = PointerRef{&ref, slot};
    };
    for (int32_t i = 0; i < kind->input_count; ++i) note(kind->inputs[i], i);
    for (int32_t i = 0; i < kind->output_count; ++i) note(kind->outputs[i], JobRecord::kMaxInputs + i);
    snapshot_count_ = tables;
    if (tables) {
        snapshots_ = static_cast<TableSnapshot*>(engine_heap().allocate(sizeof(TableSnapshot) * static_cast<size_t>(tables)));
        if (!snapshots_) throw std::bad_alloc();
        std::memset(snapshots_, 0, sizeof(TableSnapshot) * static_cast<size_t>(tables));
    }
    if (pointer_ref_count_ > 0) {
        const size_t bytes = sizeof(PointerCache) * static_cast<size_t>(pointer_ref_count_);
        pointer_caches_ = static_cast<PointerCache*>(engine_heap().allocate(bytes));
        if (!pointer_caches_) {
            engine_heap().free(snapshots_);  // the destructor does not run for a producer never made
            throw std::bad_alloc();
        }
        std::memset(pointer_caches_, 0, bytes);
    }
}

JobProducer::~JobProducer() {
    release();
    engine_heap().free(snapshots_);
    engine_heap().free(pointer_caches_);
    engine_heap().free(held_);
}

const ComponentTable* JobProducer::table_at(const JobRef& ref, const uint8_t* owner) {
    const ComponentTable* table;
    std::memcpy(&table, owner + ref.owner_offset, sizeof table);
    return table;
}

void JobProducer::resolve(const JobRef& ref, uint8_t* owner, uint32_t e, ComponentRef* out) const {
    switch (ref.source) {
    case JobRefSource::kOwnerValue:
        out->data = owner + ref.owner_offset;
        out->size = ref.size;
        return;
    case JobRefSource::kTableElement: {
        auto* table = const_cast<ComponentTable*>(table_at(ref, owner));
        out->data = table ? table->element(e) : nullptr;
        out->size = table ? table->stride : ref.size;
        return;
    }
    case JobRefSource::kWholeTable: {
        auto* table = const_cast<ComponentTable*>(table_at(ref, owner));
        out->data = table;
        out->size = table ? static_cast<int64_t>(table->byte_size()) : 0;
        return;
    }
    case JobRefSource::kOwnerPointer: {
        void* block;
        std::memcpy(&block, owner + ref.owner_offset, sizeof block);
        out->data = block;
        out->size = block ? ref.size : 0;
        return;
    }
    case JobRefSource::kElementPointer: {
        auto* table = const_cast<ComponentTable*>(table_at(ref, owner));
        const uint8_t* element = table ? static_cast<const uint8_t*>(table->element(e)) : nullptr;
        void* block = nullptr;
        if (element) std::memcpy(&block, element + ref.field_offset, sizeof block);
        out->data = block;
        out->size = block ? ref.block_size(block) : 0;
        return;
    }
    }
}

void JobProducer::fill(void* owner_arg) {
    auto* owner = static_cast<uint8_t*>(owner_arg);
    const int32_t n = kept_.size();
    for (int32_t i = 0; i < n; ++i) {
        const EntityIndex e = kept_.entities[i];
        JobRecord& r = records_[i];
        r.context.descriptor = *kind_->descriptor;
        if (kind_->argument == JobArgument::kNone) {
            r.has_argument = 0;
        } else {
            r.has_argument = 1;
            r.context.argument = kind_->argument == JobArgument::kConstant ? kind_->argument_value : int64_t{e};
        }
        r.input_count = 0;
        for (int32_t k = 0; k < kind_->input_count; ++k) resolve(kind_->inputs[k], owner, e, &r.inputs[r.input_count++]);
        r.output_count = 0;
        for (int32_t k = 0; k < kind_->output_count; ++k)
            resolve(kind_->outputs[k], owner, e, &r.outputs[r.output_count++]);
    }
    int32_t s = 0;
    auto snap = [&](const JobRef& ref) {
        if (!is_table_ref(ref)) return;
        TableSnapshot& t = snapshots_[s++];
        t.table = table_at(ref, owner);
        t.stride = t.table ? t.table->stride : 0;
        t.capacity = t.table ? t.table->capacity : 0;
        if (t.table) std::memcpy(t.slots, t.table->slot_of_entity, sizeof t.slots);
    };
    for (int32_t k = 0; k < kind_->input_count; ++k) snap(kind_->inputs[k]);
    for (int32_t k = 0; k < kind_->output_count; ++k) snap(kind_->outputs[k]);
    note_pointer_blocks(owner);
    held_stale_ = true;
}

void JobProducer::note_pointer_blocks(void* owner_arg) {
    if (!pointer_caches_) return;
    auto* owner = static_cast<uint8_t*>(owner_arg);
    const int32_t n = kept_.size();
    for (int32_t p = 0; p < pointer_ref_count_; ++p) {
        const JobRef& ref = *pointer_refs_[p].ref;
        PointerCache& cache = pointer_caches_[p];
        if (ref.source == JobRefSource::kOwnerPointer) {
            std::memcpy(&cache.blocks[0], owner + ref.owner_offset, sizeof(void*));
            continue;
        }
        const ComponentTable* table = table_at(ref, owner);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* element = table ? static_cast<const uint8_t*>(table->element(kept_.entities[i])) : nullptr;
            cache.fields[i] = element ? element + ref.field_offset : nullptr;
            cache.blocks[i] = nullptr;
            if (element) std::memcpy(&cache.blocks[i], cache.fields[i], sizeof(void*));
        }
    }
}

bool JobProducer::tables_unchanged(void* owner_arg) const {
    const auto* owner = static_cast<const uint8_t*>(owner_arg);
    int32_t s = 0;
    auto same = [&](const JobRef& ref) {
        if (!is_table_ref(ref)) return true;
        const TableSnapshot& t = snapshots_[s++];
        const ComponentTable* table = table_at(ref, owner);
        if (table != t.table) return false;
        return !table || (table->stride == t.stride && table->capacity == t.capacity &&
                          std::memcmp(table->slot_of_entity, t.slots, sizeof t.slots) == 0);
    };
    for (int32_t k = 0; k < kind_->input_count; ++k)
        if (!same(kind_->inputs[k])) return false;
    for (int32_t k = 0; k < kind_->output_count; ++k)
        if (!same(kind_->outputs[k])) return false;
    return true;
}

void JobProducer::refresh_blocks(void* owner_arg) {
    if (!pointer_caches_ || !records_) return;
    auto* owner = static_cast<uint8_t*>(owner_arg);
    const int32_t n = kept_.size();
    // Only a block that was replaced is read again (its size with it); a block that changed its
    // own size in place keeps the size of the build, so that its kernel's check catches it.
    // Records are written only when something changed, so they stay shared in the workers' caches.
    auto target_of = [&](int32_t i, int32_t slot) {
        JobRecord& r = records_[i];
        return slot < JobRecord::kMaxInputs ? &r.inputs[slot] : &r.outputs[slot - JobRecord::kMaxInputs];
    };
    for (int32_t p = 0; p < pointer_ref_count_; ++p) {
        const JobRef& ref = *pointer_refs_[p].ref;
        const int32_t slot = pointer_refs_[p].slot;
        PointerCache& cache = pointer_caches_[p];
        if (ref.source == JobRefSource::kOwnerPointer) {
            // One pointer for every entity: read once, and the records only when it changed.
            void* block;
            std::memcpy(&block, owner + ref.owner_offset, sizeof block);
            if (block == cache.blocks[0]) continue;
            cache.blocks[0] = block;
            for (int32_t i = 0; i < n; ++i) resolve(ref, owner, kept_.entities[i], target_of(i, slot));
            held_stale_ = true;
            continue;
        }
        for (int32_t i = 0; i < n; ++i) {
            void* block = nullptr;
            if (cache.fields[i]) std::memcpy(&block, cache.fields[i], sizeof block);
            if (block == cache.blocks[i]) continue;
            cache.blocks[i] = block;
            resolve(ref, owner, kept_.entities[i], target_of(i, slot));
            held_stale_ = true;
        }
    }
}

// Asks for the headers of the kind's tables, which the unchanged-build test reads next: the
// lines that hold the last slots also hold the first elements, which the kernels wrote on a
// worker, and the misses of several tables then overlap instead of coming one after another.
void JobProducer::prefetch_table_headers(const void* owner_arg) const {
    const auto* owner = static_cast<const uint8_t*>(owner_arg);
    auto ask = [&](const JobRef& ref) {
        if (!is_table_ref(ref)) return;
        const auto* header = reinterpret_cast<const char*>(table_at(ref, owner));
        if (!header) return;
        for (size_t at = 0; at < ComponentTable::kHeaderSize; at += 64) prefetch_for_read(header + at);
        prefetch_for_read(header + ComponentTable::kHeaderSize - 1);
    };
    for (int32_t k = 0; k < kind_->input_count; ++k) ask(kind_->inputs[k]);
    for (int32_t k = 0; k < kind_->output_count; ++k) ask(kind_->outputs[k]);
}

bool JobProducer::build(JobSystem* system, void* owner, const EntityList& list) {
    wait();
    if (records_) prefetch_table_headers(owner);
    const int32_t n = list.size();
    const bool same_list = list.count == kept_.count && std::memcmp(list.entities, kept_.entities, static_cast<size_t>(n)) == 0;
    if (same_list && !refill_ && system == system_ && (records_ || n == 0) && tables_unchanged(owner)) {
        refresh_blocks(owner);
        return false;
    }
    if (&list != &kept_) {
        kept_.count = list.count;
        std::memcpy(kept_.entities, list.entities, static_cast<size_t>(n));
    }
    if (records_ && system != system_) {
        system_->free_jobs(records_);
        records_ = nullptr;
    }
    system_ = system;
    refill_ = false;
    if (n == 0) {
        if (records_) system_->free_jobs(records_);
        records_ = nullptr;
        fill(owner);
        ++fills_;
        return true;
    }
    JobRecord* records = records_ ? system->resize_jobs(records_, n) : system->allocate_jobs(n, capacity_);
    if (!records) {
        // The records as they were (a resize keeps the array it cannot grow), filled again by the
        // next build.
        refill_ = true;
        throw std::bad_alloc();
    }
    records_ = records;
    fill(owner);
    ++fills_;
    return true;
}

bool JobProducer::dispatch(JobSystem* system, void* owner, const EntityList& list, PrepareFn prepare) {
    refusal_ = nullptr;
    if (list.count <= 0) return false;
    wait();
    build(system, owner, list);
    if (!records_) return false;
    // Jobs that would write what another holder's jobs read or write, or read what they write, are
    // not handed over: two owners given one table would have two workers write its elements.
    if (const char* reason = conflict(&refused_at_)) {
        refusal_ = reason;
        refill_ = true;  // the owner's own writes after a fill were left out (see conflict)
        return false;
    }
    JobHeldRange kept[2 * (JobRecord::kMaxInputs + JobRecord::kMaxOutputs)];
    const int32_t kept_count = kept_ranges(owner, kept);
    const std::span<const JobHeldRange> used(held_, static_cast<size_t>(held_count_));
    WorkerGroup* group = system->group;
    const int32_t slot = JobSystem::claim_worker(group);
    if (prepare) prepare(owner);
    if (slot == 0) {
        // Every worker is held by a claim that runs nothing (a script's job tickets): the records
        // run here, and there is nothing to wait for.
        system->run_here(records_);
        return true;
    }
    JobSystem::set_worker_jobs(group, records_, slot);
    JobSystem::wake_workers(group, 1u << slot);
    handle_ = JobSystem::submit(group, slot, JobCompletion{kind_->completion_tag, 0});
    // A block the jobs use that its owner frees meanwhile (an entity's pose) has the submission
    // waited for first.
    const JobLetGo let_go = [](const void* holder) { const_cast<JobProducer*>(static_cast<const JobProducer*>(holder))->wait(); };
    job_hold(this, std::span<const JobHeldRange>(kept, static_cast<size_t>(kept_count)), kHeldReason, let_go);
    job_hold_in_place(this, used, kHeldReason, let_go);
    holding_ = true;
    return true;
}

const char* JobProducer::conflict(const void** where) {
    if (!records_) return nullptr;
    if (held_stale_) {
        held_count_ = used_ranges();
        held_stale_ = false;
    }
    return job_hold_conflict(this, std::span<const JobHeldRange>(held_, static_cast<size_t>(held_count_)), where);
}

bool JobProducer::refused_reference(const JobRef** ref, EntityIndex* entity) const {
    if (!refusal_ || !records_) return false;
    const auto* at = static_cast<const uint8_t*>(refused_at_);
    const int32_t records = record_count();
    auto holds = [at](const ComponentRef& c) {
        const auto* data = static_cast<const uint8_t*>(c.data);
        return data && c.size > 0 && data <= at && at < data + c.size;
    };
    auto find = [&](const JobRef* refs, int32_t count, bool outputs) {
        for (int32_t k = 0; k < count; ++k) {
            if (refs[k].source == JobRefSource::kOwnerValue) continue;  // the owner's own fields are never shared
            const bool each =
                refs[k].source == JobRefSource::kTableElement || refs[k].source == JobRefSource::kElementPointer;
            for (int32_t i = 0; i < records; ++i)
                if (holds(outputs ? records_[i].outputs[k] : records_[i].inputs[k])) {
                    *ref = &refs[k];
                    *entity = each ? kept_.entities[i] : kNoEntity;
                    return true;
                }
        }
        return false;
    };
    return find(kind_->inputs, kind_->input_count, false) || find(kind_->outputs, kind_->output_count, true);
}

void refuse_job_dispatch(lua_State* L, int owner_arg, const JobProducer& producer) {
    const char* reason = producer.refusal();
    if (!reason) return;
    const JobRef* ref = nullptr;
    EntityIndex entity = kNoEntity;
    char part[48] = "";
    if (producer.refused_reference(&ref, &entity) && entity != kNoEntity)
        std::snprintf(part, sizeof part, ref->source == JobRefSource::kElementPointer ? ", entity %d's block"
                                                                                       : ", entity %d",
                      static_cast<int>(entity));
    refuse_job_conflict_at(L, owner_arg, ref ? ref->owner_offset : -1, part, reason);
}

// What the running jobs read and write stays as it is until they are waited for: the owner's
// value blocks, its pointers to tables and shared blocks (a table swapped out could be freed
// under the jobs) and the tables themselves. A script's member write into any of them, and a
// table's insert, remove or clear, is refused meanwhile.
int32_t JobProducer::kept_ranges(void* owner_arg, JobHeldRange* out) const {
    auto* owner = static_cast<uint8_t*>(owner_arg);
    int32_t n = 0;
    auto keep = [&](const JobRef& ref) {
        const size_t size = ref.source == JobRefSource::kOwnerValue ? static_cast<size_t>(ref.size) : sizeof(void*);
        out[n++] = JobHeldRange{owner + ref.owner_offset, size, JobHeldUse::kKept};
        const ComponentTable* table = is_table_ref(ref) ? table_at(ref, owner) : nullptr;
        if (table) out[n++] = JobHeldRange{table, table->byte_size(), JobHeldUse::kKept};
    };
    for (int32_t k = 0; k < kind_->input_count; ++k) keep(kind_->inputs[k]);
    for (int32_t k = 0; k < kind_->output_count; ++k) keep(kind_->outputs[k]);
    return n;
}

// What the kernels read and write outside the owner, as the records hand it to them: each
// entity's elements, the blocks named through pointers (a block is held whole, not only the
// pointer that names it) and whole tables, read or written. Neighbouring elements of one
// reference are held as one range. Made again only when the records changed (a fill, a block
// replaced), so that a kept build's dispatch holds the same array in place.
int32_t JobProducer::used_ranges() {
    const int32_t records = record_count();
    int32_t per_record = 0, once = 0;
    auto count = [&](const JobRef& ref) {
        if (ref.source == JobRefSource::kTableElement || ref.source == JobRefSource::kElementPointer) ++per_record;
        else if (ref.source != JobRefSource::kOwnerValue) ++once;
    };
    for (int32_t k = 0; k < kind_->input_count; ++k) count(kind_->inputs[k]);
    for (int32_t k = 0; k < kind_->output_count; ++k) count(kind_->outputs[k]);
    const int32_t needed = per_record * records + once;
    if (needed > held_capacity_) {
        engine_heap().free(held_);
        held_capacity_ = 0;
        held_ = static_cast<JobHeldRange*>(engine_heap().allocate(sizeof(JobHeldRange) * static_cast<size_t>(needed)));
        if (!held_) throw std::bad_alloc();  // the ranges stay stale: the next conflict check makes them
        held_capacity_ = needed;
    }
    int32_t n = 0;
    auto use = [&](const JobRef& ref, int32_t slot, JobHeldUse how) {
        if (ref.source == JobRefSource::kOwnerValue) return;
        const bool each = ref.source == JobRefSource::kTableElement || ref.source == JobRefSource::kElementPointer;
        const int32_t first = n;
        for (int32_t i = 0; i < (each ? records : (records > 0 ? 1 : 0)); ++i) {
            const JobRecord& r = records_[i];
            const ComponentRef& c = slot < JobRecord::kMaxInputs ? r.inputs[slot] : r.outputs[slot - JobRecord::kMaxInputs];
            if (!c.data || c.size <= 0) continue;
            if (n > first && static_cast<const uint8_t*>(held_[n - 1].begin) + held_[n - 1].size == c.data) {
                held_[n - 1].size += static_cast<size_t>(c.size);
                continue;
            }
            held_[n++] = JobHeldRange{c.data, static_cast<size_t>(c.size), how};
        }
    };
    for (int32_t k = 0; k < kind_->input_count; ++k) use(kind_->inputs[k], k, JobHeldUse::kRead);
    for (int32_t k = 0; k < kind_->output_count; ++k) use(kind_->outputs[k], JobRecord::kMaxInputs + k, JobHeldUse::kWritten);
    return n;
}

void JobProducer::wait() {
    if (!handle_) return;
    system_->wait(handle_);
    system_->release_wait(handle_);
    handle_ = nullptr;
    if (holding_) job_release(this);
    holding_ = false;
}

void JobProducer::release() {
    wait();
    if (records_) system_->free_jobs(records_);
    records_ = nullptr;
}
