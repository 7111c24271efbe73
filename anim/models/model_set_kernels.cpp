// The per-frame kernels of instanced model sets: the instance kernel (clip playback and events),
// the part kernel (LOD choice and the GPU records of a part's cells), their job types, and the
// set's own runner of instance jobs and part pieces.
#include "anim/models/model_set_kernels.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <immintrin.h>

#include "game/state/jobs/job_system.h"
#include "host/thread/thread.h"
#include "script/binding/hash.h"

using namespace model_set_detail;

namespace {

constexpr float kFramesPerSecond = 30.0f;
// How many instances ahead the instance kernel asks for the lines it will write (for writing:
// the instruction is enabled for that one function below).
constexpr int32_t kInstanceWriteAhead = 32;

// One instance's clip playback over a step of dt seconds (its events and pending change); returns
// what its records show. The clock and frames are kept in registers through the step and stored
// once: the shown state is then taken from them rather than read back from the instance right
// after its 16-bit stores (a wider load that waits for those stores to reach the cache, and so
// for the instance's line to arrive).
inline ModelShownState advance_instance(ModelSetInstance& m, PlaybackRecord& p, const BakedClipTables& tables, float dt) {
    if (m.delay_remaining > 0) {
        m.delay_remaining -= dt;
        return ModelShownState{m.frame, m.next_frame, m.clock};
    }
    if (m.clip_id == 0) return ModelShownState{m.frame, m.next_frame, m.clock};
    float clock = m.clock + dt * kFramesPerSecond;
    int16_t frame = m.frame, next_frame = m.next_frame;
    while (clock >= 1.0f) {
        clock -= 1.0f;
        if (m.event_cursor[0] >= 0) {
            // A transition clip plays its range once, then the bound clip continues.
            frame = next_frame;
            int32_t next = frame + 1;
            if (next >= m.event_cursor[1]) {
                next = m.clip_start;
                m.event_cursor[0] = m.event_cursor[1] = -1;
            }
            next_frame = frame16(next);
            m.event_range[0] = frame;
            m.event_range[1] = next;
            continue;
        }
        frame = next_frame;
        if (p.pending && p.clip) {
            // A pending change switches at the next clip event, else when the clip wraps. The
            // event search reads the clock and frame from the instance.
            m.clock = clock;
            m.frame = frame;
            if (const BakedClipEvent* e = InstancedModelSet::find_next(p.clip->name_hash, &m, tables, 0.0f)) {
                InstancedModelSet::bind_clip(e, p.clip, &m, p.clip->name_hash, tables);
                frame = m.frame;
                next_frame = m.next_frame;
                p.pending = 0;
                continue;
            }
        }
        int32_t next = frame + 1;
        if (next >= m.clip_end) {
            if (p.pending && p.clip && p.clip->end_frame > p.clip->first_frame) {
                // The current clip shows its last frame; the pending one starts next.
                bind_at_once(m, *p.clip, p.clip->first_frame);
                next_frame = frame16(p.clip->first_frame);
                p.pending = 0;
                continue;
            }
            next = m.clip_start;
        }
        next_frame = frame16(next);
    }
    m.clock = clock;
    m.frame = frame;
    m.next_frame = next_frame;
    return ModelShownState{frame, next_frame, clock};
}

// Advances `count` instances (with their playback records) by the set's step, and leaves each
// one's shown state in `shown` for the record writers.
__attribute__((target("prfchw"))) void advance_instances(const InstancedModelSet* set, ModelSetInstance* instances,
                                                         PlaybackRecord* playback, ModelShownState* shown, int32_t count) {
    const BakedClipTables* tables = &set->clips;
    const float dt = set->frame_step;
    for (int32_t i = 0; i < count; ++i) {
        // Every instance is written; when its lines are not in this processor's cache (the first
        // frames, or a range taken over from a late runner) ask for them a few instances ahead,
        // for writing, so that the ownership requests overlap instead of waiting in turn.
        if (i + kInstanceWriteAhead < count) {
            const char* ahead = reinterpret_cast<const char*>(&instances[i + kInstanceWriteAhead]);
            __builtin_prefetch(ahead, 1);
            __builtin_prefetch(ahead + sizeof(ModelSetInstance) - 1, 1);
            if ((i & 7) == 0 && shown) __builtin_prefetch(&shown[i + kInstanceWriteAhead], 1);
        }
        const ModelShownState state = advance_instance(instances[i], playback[i], *tables, dt);
        if (shown) shown[i] = state;
    }
}

// The instance kernel: references {first instance, the set, first playback record, event maps,
// clip map}; count = the job's share.
void instance_kernel(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef*) {
    const auto* record = reinterpret_cast<const JobRecord*>(reinterpret_cast<const unsigned char*>(context) - offsetof(JobRecord, context));
    const int32_t count = context->argument32();
    if (record->input_count < 5 || count <= 0) return;
    auto* instances = in[0].as<ModelSetInstance>();
    const auto* set = in[1].as<InstancedModelSet>();
    ModelShownState* shown = set->shown_states ? set->shown_states + (instances - set->instances.data()) : nullptr;
    advance_instances(set, instances, in[2].as<PlaybackRecord>(), shown, count);
}

// The GPU record of one cell entry, written at dst by streaming stores: the records are read by
// the GPU, not by this thread again. Its three 16-byte rows are put together in registers (a
// record built in memory field by field and read back as rows stalls on every row, the wide
// loads waiting for the narrow stores):
//   {position x, y, z, packed value} {frame | next frame << 16, variant, colour slot, part value}
//   {phase, tint scale, clock, 0}
inline void write_instance_record(const ModelCellEntry& e, int32_t serial, const ModelShownState& m, const float* positions,
                                  const uint32_t* packed, const float* tint, unsigned char* dst_bytes) {
    static_assert(offsetof(ModelInstanceGpu, packed_value) == 12 && offsetof(ModelInstanceGpu, frame) == 16 &&
                  offsetof(ModelInstanceGpu, next_frame) == 18 && offsetof(ModelInstanceGpu, variant) == 20 &&
                  offsetof(ModelInstanceGpu, colour_slot) == 24 && offsetof(ModelInstanceGpu, part_value) == 28 &&
                  offsetof(ModelInstanceGpu, phase) == 32 && offsetof(ModelInstanceGpu, tint_scale) == 36 &&
                  offsetof(ModelInstanceGpu, reserved2) == 40);
    // The position's fourth float is replaced by the packed value.
    const __m128 p = _mm_loadu_ps(positions + 4 * serial);
    const __m128 value = _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int32_t>(packed[serial])));
    const __m128 high = _mm_unpacklo_ps(_mm_movehl_ps(p, p), value);  // {z, packed, w, 0}
    const __m128 row0 = _mm_shuffle_ps(p, high, _MM_SHUFFLE(1, 0, 1, 0));
    const uint32_t frames = static_cast<uint16_t>(m.frame) | static_cast<uint32_t>(static_cast<uint16_t>(m.next_frame)) << 16;
    uint32_t variant, part_value;
    std::memcpy(&variant, e.variant, 4);
    std::memcpy(&part_value, &e.part_value, 4);
    const __m128i row1 = _mm_set_epi32(static_cast<int32_t>(part_value), e.colour_slot, static_cast<int32_t>(variant),
                                       static_cast<int32_t>(frames));
    const __m128 row2 = _mm_set_ps(0.0f, m.clock, tint[3], e.phase);
    auto* dst = reinterpret_cast<float*>(dst_bytes);
    _mm_stream_ps(dst, row0);
    _mm_stream_ps(dst + 4, _mm_castsi128_ps(row1));
    _mm_stream_ps(dst + 8, row2);
}

// The LOD of an instance at p: 0 without a frame block, else the first k whose distance it does
// not pass (4 beyond all).
inline int32_t lod_at(const ModelFrameBlock* frame, const float* p) {
    if (!frame) return 0;
    const float dx = p[0] - frame->camera[0], dy = p[1] - frame->camera[1], dz = p[2] - frame->camera[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    int32_t l = 0;
    while (l < 4 && d2 > frame->lod_distances[l] * frame->lod_distances[l]) ++l;
    return l;
}

// The part kernel: references {frame block, LODs, cells, instance buffer, tint, positions, packed
// values, level, hidden, script value, reserved}; argument = the part's kind.
void part_kernel(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef*) {
    const auto* record = reinterpret_cast<const JobRecord*>(reinterpret_cast<const unsigned char*>(context) - offsetof(JobRecord, context));
    if (record->input_count < 11) return;
    const auto* frame = in[0].as<const ModelFrameBlock>();
    auto* lods = in[1].as<ModelLodRecord>();
    const auto* cells = in[2].as<const ModelCell>();
    auto* buffer = in[3].as<ModelInstanceBuffer>();
    const float* tint = in[4].as<const float>();
    const float* positions = in[5].as<const float>();
    const uint32_t* packed = in[6].as<const uint32_t>();
    const int32_t level = *in[7].as<const int32_t>();
    const bool hidden = *in[8].as<const uint8_t>() != 0;
    const int32_t kind = context->argument32();
    for (int32_t l = 0; l < kModelLods; ++l) lods[l].instance_count = 0;
    if (hidden || (kind != 0 && level <= 0)) return;
    auto lod_of = [&](const float* p) { return lod_at(frame, p); };
    auto kept = [&](const ModelCellEntry& e) { return kind == 0 || InstancedModelSet::kept_at_level(e.instance->serial, level); };
    // The LOD of every entry (kModelLods: not drawn), computed once for both passes.
    thread_local std::vector<uint8_t> lod_of_entry;
    lod_of_entry.clear();
    int32_t counts[kModelLods] = {};
    for (int32_t c = 0; c < kModelCells; ++c)
        for (const ModelCellEntry& e : cells[c].entries) {
            const int32_t l = kept(e) ? lod_of(positions + 4 * e.instance->serial) : kModelLods;
            lod_of_entry.push_back(static_cast<uint8_t>(l));
            if (l < kModelLods) counts[l] += 1;
        }
    int64_t total = 0;
    for (int32_t n : counts) total += n;
    if (total == 0) return;
    unsigned char* window = buffer->window();
    if (!window) return;  // no mapped element: nothing drawn
    const int64_t bytes = total * static_cast<int64_t>(sizeof(ModelInstanceGpu));
    const int64_t start = buffer->used.fetch_add(bytes, std::memory_order_relaxed);
    if (start + bytes > buffer->element_size) return;  // the frame's element is full: nothing drawn
    int64_t offset[kModelLods];
    int64_t o = start;
    for (int32_t l = 0; l < kModelLods; ++l) {
        offset[l] = o;
        lods[l].binding_offsets[0] = static_cast<int32_t>(buffer->write_base + o);
        o += counts[l] * static_cast<int64_t>(sizeof(ModelInstanceGpu));
    }
    size_t entry = 0;
    for (int32_t c = 0; c < kModelCells; ++c) {
        for (const ModelCellEntry& e : cells[c].entries) {
            const int32_t l = lod_of_entry[entry++];
            if (l >= kModelLods) continue;
            const ModelSetInstance& m = *e.instance;
            write_instance_record(e, m.serial, ModelShownState{m.frame, m.next_frame, m.clock}, positions, packed, tint,
                                  window + offset[l]);
            offset[l] += sizeof(ModelInstanceGpu);
        }
    }
    _mm_sfence();
    for (int32_t l = 0; l < kModelLods; ++l) lods[l].instance_count = counts[l];
}

}  // namespace

const JobTypeDescriptor kModelInstanceJobType = make_job_type(instance_kernel, hash_name32("model_instance_kernel"));
const JobTypeDescriptor kModelPartJobType = make_job_type(part_kernel, hash_name32("model_part_kernel"));
namespace {
// Registered in this order: the instance job type first.
const JobTypeRegistration s_register_instance_job(kModelInstanceJobType);
const JobTypeRegistration s_register_part_job(kModelPartJobType);
}  // namespace

namespace {

// Whether the part draws nothing this frame whatever its entries (as the part kernel decides).
bool part_skipped(const InstancedModelSet* set, const ModelPart* part) {
    return part->hidden != 0 || (part->kind != 0 && set->level <= 0);
}

// The last piece of a part to finish counting: reserves the part's records, sets its LOD records
// and the pieces' places, as the part kernel does for the whole part.
void place_part_pieces(InstancedModelSet* set, ModelPartProgress& progress, ModelPart* part) {
    ModelPartPiece* pieces = &set->part_pieces[static_cast<size_t>(progress.first_piece)];
    int32_t counts[kModelLods] = {};
    for (int32_t k = 0; k < progress.piece_count; ++k)
        for (int32_t l = 0; l < kModelLods; ++l) counts[l] += pieces[k].counts[l];
    int64_t total = 0;
    for (int32_t n : counts) total += n;
    ModelInstanceBuffer& buffer = set->instance_buffer;
    progress.write = false;
    if (total > 0 && buffer.window()) {
        const int64_t bytes = total * static_cast<int64_t>(sizeof(ModelInstanceGpu));
        const int64_t start = buffer.used.fetch_add(bytes, std::memory_order_relaxed);
        if (start + bytes <= buffer.element_size) {
            int64_t o = start;
            for (int32_t l = 0; l < kModelLods; ++l) {
                part->lods[l].binding_offsets[0] = static_cast<int32_t>(buffer.write_base + o);
                for (int32_t k = 0; k < progress.piece_count; ++k) {
                    pieces[k].offsets[l] = o;
                    o += pieces[k].counts[l] * static_cast<int64_t>(sizeof(ModelInstanceGpu));
                }
            }
            for (int32_t l = 0; l < kModelLods; ++l) part->lods[l].instance_count = counts[l];
            progress.write = true;
        }
    }
    if (!progress.write)
        for (ModelLodRecord& lod : part->lods) lod.instance_count = 0;
    progress.ready_frame.store(set->frame_serial, std::memory_order_release);
}

// How many entries ahead the part pieces ask for the lines of the instances they will read: the
// counts (when they read the instances at all) a few; the writes further, since the instance
// jobs have just written those lines on other processors and they come from there.
constexpr size_t kInstanceLookahead = 8;
constexpr size_t kWriteLookahead = 16;

void count_piece(InstancedModelSet* set, ModelPartPiece& piece) {
    ModelPartProgress& progress = set->part_progress[piece.part_index];
    auto* part = const_cast<ModelPart*>(piece.part);
    // Counted in locals: the byte stores of the LODs may alias the piece, and the neighbouring
    // pieces are counted by other threads.
    int32_t counts[kModelLods] = {};
    if (!part_skipped(set, part)) {
        const float* positions = set->instance_positions.data();
        const int32_t level = set->level;
        // Read once: the byte stores of the LODs could otherwise alias the part.
        const bool every_kept = part->kind == 0;
        const ModelFrameBlock* frame = part->frame_block;
        uint8_t* lod = progress.lod_of_entry.data() + piece.entry_begin;
        // With serials equal to indices the count reads no instance: the instance jobs, which may
        // run meanwhile, write the same lines, and reading them would pull each line away from
        // its writer (and back) once per entry.
        const ModelSetInstance* base = set->serials_are_indices ? set->instances.data() : nullptr;
        // The camera and the squared LOD distances in locals too (the LOD rule of lod_at).
        float camera[3] = {}, limits[4] = {};
        if (frame)
            for (int32_t i = 0; i < 4; ++i) {
                if (i < 3) camera[i] = frame->camera[i];
                limits[i] = frame->lod_distances[i] * frame->lod_distances[i];
            }
        for (int32_t c = piece.cell_begin; c < piece.cell_end; ++c) {
            const std::vector<ModelCellEntry>& entries = part->cells[c].entries;
            const size_t n = entries.size();
            for (size_t k = 0; k < n; ++k) {
                int32_t serial;
                if (base) {
                    serial = static_cast<int32_t>(entries[k].instance - base);
                } else {
                    // The instances of a cell lie anywhere: their lines are asked for a few
                    // entries ahead, so that the misses overlap instead of following one another.
                    if (k + kInstanceLookahead < n) __builtin_prefetch(entries[k + kInstanceLookahead].instance);
                    serial = entries[k].instance->serial;
                }
                int32_t l = kModelLods;
                if (every_kept || InstancedModelSet::kept_at_level(serial, level)) {
                    l = 0;
                    if (frame) {
                        const float* p = positions + 4 * serial;
                        const float dx = p[0] - camera[0], dy = p[1] - camera[1], dz = p[2] - camera[2];
                        const float d2 = dx * dx + dy * dy + dz * dz;
                        while (l < 4 && d2 > limits[l]) ++l;
                    }
                }
                *lod++ = static_cast<uint8_t>(l);
                if (l < kModelLods) counts[l] += 1;
            }
        }
    }
    for (int32_t l = 0; l < kModelLods; ++l) piece.counts[l] = counts[l];
    // The last one out sees every piece's counts (acquire-release on the part's counter).
    const uint64_t counted = progress.counted.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (counted % static_cast<uint64_t>(progress.piece_count) == 0) place_part_pieces(set, progress, part);
}

void write_piece(InstancedModelSet* set, ModelPartPiece& piece) {
    ModelPartProgress& progress = set->part_progress[piece.part_index];
    // Every count was taken before any write, so the part's last counts are running now; now and
    // then the rest of the time slice, for a counting thread without a processor.
    for (uint32_t spins = 1; progress.ready_frame.load(std::memory_order_acquire) != set->frame_serial; ++spins)
        host::spin_step(spins, 64);
    if (!progress.write) return;
    const ModelPart* part = piece.part;
    const float* positions = set->instance_positions.data();
    const uint32_t* packed = set->packed_instance_values.data();
    unsigned char* window = set->instance_buffer.window();
    const uint8_t* lod = progress.lod_of_entry.data() + piece.entry_begin;
    int64_t offset[kModelLods];
    for (int32_t l = 0; l < kModelLods; ++l) offset[l] = piece.offsets[l];
    const float* tint = set->tint;
    // The shown states come by the entry's place in `instances`; the serial too when serials are
    // indices, so that no instance line is read here (the runners that advance the instances keep
    // them, frame after frame).
    const ModelSetInstance* base = set->instances.data();
    const ModelShownState* shown = set->shown_states;
    const bool by_index = set->serials_are_indices;
    for (int32_t c = piece.cell_begin; c < piece.cell_end; ++c) {
        const std::vector<ModelCellEntry>& entries = part->cells[c].entries;
        const size_t n = entries.size();
        for (size_t k = 0; k < n; ++k) {
            if (k + kWriteLookahead < n) {
                // The shown states were just written on other processors: ask for them ahead.
                const ModelSetInstance* ahead = entries[k + kWriteLookahead].instance;
                __builtin_prefetch(shown + (ahead - base));
                if (!by_index) __builtin_prefetch(reinterpret_cast<const char*>(ahead) + offsetof(ModelSetInstance, serial));
            }
            const int32_t l = *lod++;
            if (l >= kModelLods) continue;
            const ModelCellEntry& e = entries[k];
            const int32_t index = static_cast<int32_t>(e.instance - base);
            write_instance_record(e, by_index ? index : e.instance->serial, shown[index], positions, packed, tint,
                                  window + offset[l]);
            offset[l] += sizeof(ModelInstanceGpu);
        }
    }
    _mm_sfence();
}

// Whether this runner takes the piece's write this frame (the first to ask does).
bool take_write(const InstancedModelSet* set, ModelPartPiece& piece) {
    const uint32_t frame = set->frame_serial;
    return std::atomic_ref<uint32_t>(piece.write_taken).exchange(frame, std::memory_order_relaxed) != frame;
}

// Advances the instance chunks of runner `owner` left untaken.
void advance_chunks(InstancedModelSet* set, int32_t owner) {
    std::atomic<int32_t>& cursor = set->chunk_cursors[owner].next;
    for (;;) {
        const int32_t c = cursor.fetch_add(1, std::memory_order_relaxed);
        if (c >= InstancedModelSet::kInstanceChunks) return;
        const int32_t k = owner * InstancedModelSet::kInstanceChunks + c;
        const int32_t first = set->instance_bounds[k], count = set->instance_bounds[k + 1] - first;
        if (count > 0)
            advance_instances(set, set->instances.data() + first, set->playback.data() + first, set->shown_states + first, count);
        set->instance_chunks_done.fetch_add(1, std::memory_order_release);
    }
}

}  // namespace

namespace model_set_detail {

const JobCompletion kModelJobCompletion{&kModelInstanceJobType, 0};

void bind_at_once(ModelSetInstance& in, const BakedClipEntry& clip, int32_t start) {
    in.clip_start = frame16(clip.first_frame);
    in.clip_end = frame16(clip.end_frame);
    in.frame = frame16(start);
    in.next_frame = frame16(start + 1 >= clip.end_frame ? clip.first_frame : start + 1);
    NameHandle* name = name_add_ref(clip.name);
    name_release(in.clip_name);
    in.clip_name = name;
    in.event_cursor[0] = in.event_cursor[1] = -1;
    in.event_range[0] = in.event_range[1] = -1;
    in.clip_id = clip.name_hash;
}

void run_array_inline(JobRecord* jobs, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        job_type_kernel(jobs[i].context.descriptor)(0.0f, &jobs[i].context, jobs[i].inputs, nullptr, jobs[i].outputs);
}

// A runner of the set's jobs: reference {the set}, argument = the runner's number. It advances
// its own range of instances (then any other runner's chunks still untaken), takes the part
// pieces' counts by the set's part cursor, then writes the pieces it counted (their entries and
// LODs are still in its cache) and the ones no runner has taken. Counting reads only what the
// instance chunks leave alone (serials and positions), so it starts at once; before its first
// write a runner waits until every chunk is done (the runners that are running finish them, so
// this always ends).
void run_set_jobs(InstancedModelSet* set, int32_t runner) {
    const int32_t runners = std::max(set->part_bin_count, 1);
    runner = std::clamp(runner, 0, runners - 1);
    for (int32_t r = 0; r < runners; ++r) advance_chunks(set, (runner + r) % runners);
    const int32_t pieces = static_cast<int32_t>(set->part_pieces.size());
    // The pieces this runner counted, in order (those beyond the list are left to the write cursor).
    constexpr int32_t kOwnLimit = 256;
    int32_t own[kOwnLimit];
    int32_t owned = 0;
    for (;;) {
        const int32_t i = set->part_cursor.fetch_add(1, std::memory_order_relaxed);
        if (i >= pieces) break;
        count_piece(set, set->part_pieces[static_cast<size_t>(i)]);
        if (owned < kOwnLimit) own[owned++] = i;
    }
    // Now and then the rest of the time slice, so that a runner still in an instance chunk gets
    // the processor on a crowded machine.
    const int32_t chunks = runners * InstancedModelSet::kInstanceChunks;
    for (uint32_t spins = 1; set->instance_chunks_done.load(std::memory_order_acquire) < chunks; ++spins)
        host::spin_step(spins, 64);
    for (int32_t k = 0; k < owned; ++k) {
        ModelPartPiece& piece = set->part_pieces[static_cast<size_t>(own[k])];
        if (take_write(set, piece)) write_piece(set, piece);
    }
    for (;;) {
        const int32_t i = set->write_cursor.fetch_add(1, std::memory_order_relaxed);
        if (i >= pieces) break;
        ModelPartPiece& piece = set->part_pieces[static_cast<size_t>(i)];
        if (take_write(set, piece)) write_piece(set, piece);
    }
    // The waiting thread's jobs wait keeps the set alive until this runner's job is done.
    if (set->runners_left.fetch_sub(1, std::memory_order_acq_rel) == 1) set->runners_left.notify_all();
}
void part_runner_kernel(float, EntityContext* context, const ComponentRef* in, void*, ComponentRef*) {
    run_set_jobs(in[0].as<InstancedModelSet>(), context->argument32());
}
// Internal to the set's own dispatch: not a job type of the list.
const JobTypeDescriptor kModelPartRunnerType = make_job_type(part_runner_kernel, hash_name32("model_part_runner"));
}  // namespace model_set_detail
