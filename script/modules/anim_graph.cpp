/*
 * Links a graph of node sources to a rig and one pose, then evaluates that graph inside a job.
 * ClipBinding::create flattens the sources into one heap record, fill_job hands that record to a
 * job with the rig tables and the pose, and run_job checks every block size before it calls
 * AnimGraph::execute. execute plans the nodes that matter from their current weights and runs
 * their evaluators children first, over buffers reused through a small stack. Node order ties the
 * halves together: an input has a lower index than its user, and planning starts from the last
 * node.
 */
#include "script/modules/anim_graph.h"

#include <algorithm>
#include <cstring>

#include "anim/clip_library.h"
#include "game/state/jobs/job_list.h"
#include "game/state/jobs/job_system.h"
#include "render/pose.h"
#include "script/binding/arena.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/thread_scratch.h"

// The evaluators read the rig's tables in their own terms: a channel-slot item is a track
// descriptor and a channel record a binding record.
static_assert(sizeof(RigChannelRecord) == sizeof(AnimBinding) && offsetof(RigChannelRecord, flags) == offsetof(AnimBinding, flags) &&
              offsetof(RigChannelRecord, slots) == offsetof(AnimBinding, slots));
// run_job sizes the slot table as 8 * c + 4 bytes, so a descriptor of any other size would break
// both that check and the evaluators' indexing.
static_assert(sizeof(AnimTrackDesc) == 8);

namespace {
// Children visited when planning, and whether the node itself is planned.
bool planned(const AnimGraphNodeRecord& n) {
    // Types 7 and 8 are leaves that count only when the field at byte 8 of their params is set:
    // not -1 for type 7, not null for type 8. An unlisted type is dropped together with its
    // inputs.
    switch (n.type) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 9: case 10: return true;
        case 7: return *reinterpret_cast<const int32_t*>(static_cast<const unsigned char*>(n.params) + 8) != -1;
        case 8: return *reinterpret_cast<void* const*>(static_cast<const unsigned char*>(n.params) + 8) != nullptr;
        default: return false;
    }
}
bool child_visited(const AnimGraphNodeRecord& n, int32_t j) {
    const unsigned char* p = static_cast<const unsigned char*>(n.params);
    // Zero, negative and NaN weights all fail this test, so the subtree behind such an input costs
    // nothing unless another node reaches it.
    auto weight = [&](size_t byte) {
        float w;
        std::memcpy(&w, p + byte, 4);
        return w > 0.0f;
    };
    // For types 1 to 4 the weights are consecutive floats from byte 8 of params, so input 2 of a
    // type 3 node is tested at byte 16.
    switch (n.type) {
        case 0: case 9: case 10: return j == 0;
        case 1: return j < 2 && weight(8 + 4 * static_cast<size_t>(j));
        case 2: return j < 3 && weight(8 + 4 * static_cast<size_t>(j));
        case 3: return j < 4 && weight(8 + 4 * static_cast<size_t>(j));
        case 4: return j < 6 && weight(8 + 4 * static_cast<size_t>(j));
        // Type 5 keeps its weights in a separate array whose first two floats are not weights:
        // input 0 is tested at array[2]. A null array visits no input.
        case 5: {
            int32_t count;
            std::memcpy(&count, p + 16, 4);
            const float* array;
            std::memcpy(&array, p + 240, sizeof array);
            return j < count && array && array[j + 2] > 0.0f;
        }
        default: return false;
    }
}
}  // namespace

// Walks breadth first from the root at k - 1, then sorts the visited indices. With root 3 reading
// node 2, and node 2 blending nodes 0 and 1 with weights 0.7 and 0, the work list is 3, 2, 0 and
// the plan is 0, 2, 3; node 1 is left out.
int32_t AnimGraph::build_plan(int32_t k, const AnimGraphNodeRecord* nodes, AnimGraphPlanEntry* plan) {
    // A count out of range gives an empty plan, so execute evaluates nothing. The limit of 43 also
    // keeps each node index within the 64 bits of `seen`.
    if (k <= 0 || k > kMaxNodes) return 0;
    int32_t work[kMaxVisited], visited[kMaxVisited];
    int32_t work_count = 0, visited_count = 0;
    uint64_t seen = 0;
    work[work_count++] = k - 1;
    seen |= uint64_t{1} << (k - 1);
    for (int32_t w = 0; w < work_count; ++w) {
        const AnimGraphNodeRecord& n = nodes[work[w]];
        if (!planned(n)) continue;  // neither it nor anything below it
        if (visited_count < kMaxVisited) visited[visited_count++] = work[w];
        for (int32_t j = 0; j < n.input_count && j < 13; ++j) {
            const int32_t child = n.inputs[j];
            // Requiring a child index below its parent's rules out cycles, makes the ascending
            // sort a valid evaluation order, and keeps the shift of `seen` in range. The `seen`
            // bit plans a shared child once.
            if (!child_visited(n, j) || child >= work[w] || (seen >> child & 1) || work_count >= kMaxVisited) continue;
            seen |= uint64_t{1} << child;
            work[work_count++] = child;
        }
    }
    std::sort(visited, visited + visited_count);
    for (int32_t i = 0; i < visited_count; ++i) {
        AnimGraphPlanEntry& e = plan[i];
        std::memset(&e, 0, sizeof e);
        e.node = nodes[visited[i]];
        e.evaluator = graph_evaluator(e.node.type);
        e.index = visited[i];
    }
    return visited_count;
}

namespace {
// Allocates only when no returned buffer is waiting. A reused buffer is not cleared and still
// holds an earlier node's values.
float* take_buffer(AnimGraph::BufferStack* s) {
    if (s->top >= 0) return s->buffers[s->top--];
    ++s->allocated;
    return static_cast<float*>(s->arena->allocate(static_cast<size_t>(s->buffer_size), 16));
}
// A full stack drops the buffer: it is frame-arena memory and goes with the arena.
void give_buffer(AnimGraph::BufferStack* s, float* b) {
    if (s->top + 1 < AnimGraph::kStackSlots) s->buffers[++s->top] = b;
}
}  // namespace

void AnimGraph::execute(int32_t k, const AnimGraphNodeRecord* nodes, ArenaScope* arena, BufferStack* stack, float** outputs, const float* defaults,
             int32_t c, const GraphEvalContext* context) {
    // The plan comes out of the same arena as the buffers: 24576 of the 65536 bytes run_job sets
    // up are gone before the first buffer.
    auto* plan = static_cast<AnimGraphPlanEntry*>(arena->allocate(kPlanBytes, 8));
    const int32_t entries = build_plan(k, nodes, plan);
    // Uses left of each node's output within the plan: an output is recycled after its last use.
    int32_t uses[kMaxNodes] = {};
    bool in_plan[kMaxNodes] = {};
    for (int32_t i = 0; i < entries; ++i) in_plan[plan[i].index] = true;
    // Every input edge to a planned node counts, even one whose weight is zero here, because the
    // release loop below takes off a use for each non-null input. A node listed twice by one user
    // counts twice.
    for (int32_t i = 0; i < entries; ++i)
        for (int32_t j = 0; j < plan[i].node.input_count && j < 13; ++j)
            if (plan[i].node.inputs[j] < kMaxNodes && in_plan[plan[i].node.inputs[j]]) ++uses[plan[i].node.inputs[j]];
    // In a chain 0, 1, 2 with no node working in place, node 0 takes buffer A and node 1 takes B;
    // A's last use is then over, so node 2 gets A again and two buffers serve three nodes.
    for (int32_t i = 0; i < entries; ++i) {
        AnimGraphPlanEntry& e = plan[i];
        float* buffer = take_buffer(stack);
        const int32_t n = e.node.input_count > 13 ? 13 : e.node.input_count;
        // Inputs outside the plan reach the evaluator as null, since their outputs entry was never
        // filled.
        for (int32_t j = 0; j < n; ++j) e.inputs[j] = e.node.inputs[j] < kMaxNodes ? outputs[e.node.inputs[j]] : nullptr;
        outputs[e.index] = buffer;
        if (e.node.from_defaults) std::memcpy(buffer, defaults, 16 * static_cast<size_t>(c));
        // A node without an evaluator passes its buffer on as it stands, which is meaningful when
        // the defaults were copied in.
        float* result = e.evaluator ? e.evaluator(e.node.params, buffer, e.inputs, n, 0, context) : buffer;
        for (int32_t j = 0; j < n; ++j) {
            float* in = e.inputs[j];
            if (!in) continue;
            const int32_t src = e.node.inputs[j];
            if (in == result) {
                give_buffer(stack, buffer);  // worked in place: the input is the node's output
                // The input is not given back here: later nodes now read it through this node's
                // outputs entry, and this node's own use count decides when it is recycled.
                outputs[e.index] = in;
                continue;
            }
            if (--uses[src] <= 0) give_buffer(stack, in);
        }
    }
}

// Reads its references by position, in the order fill_job adds them: record, slot table, channel
// table, pose, then the optional history pose. A null or inactive record ends the job before any
// pose is touched; a size mismatch is fatal.
void AnimGraph::run_job(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    auto* record = in[0].as<ClipBindingRecord>();
    if (!record) return;
    if (in[0].size32() != static_cast<int32_t>(record->size())) fatal_error("animation graph: a record of the wrong size");
    // create zeroes the record and does not set this flag, so a job on a fresh record does nothing
    // until the flag is set.
    if (!record->active) return;
    const int32_t c = record->slot_count, n = record->channel_count;
    // Each table is a 4-byte count followed by its entries: 3 slots and 2 channels need blocks of
    // 28 and 148 bytes.
    if (in[1].size32() != 8 * c + 4 || in[2].size32() != 72 * n + 4) fatal_error("animation graph: a channel or node block of the wrong size");
    auto* pose = out[0].as<Pose>();
    const Pose* source = in[3].as<Pose>();
    if (!pose || !source || pose->block_size() != in[3].size32() || pose->block_size() != out[0].size32() ||
        source->block_size() != in[3].size32())
        fatal_error("animation graph: a pose of the wrong size");
    Pose* second = nullptr;
    if (record->two_pose) {
        second = out[1].as<Pose>();
        const Pose* second_source = in[4].as<Pose>();
        if (!second || !second_source || second->block_size() != in[4].size32() || second->block_size() != out[1].size32() ||
            second_source->block_size() != in[4].size32())
            fatal_error("animation graph: a second pose of the wrong size");
    }
    // The jobs built by fill_job name the same pose as input and output, so the copy is needed
    // only when a caller supplies two different blocks. memcpy must not be given overlapping ones.
    if (static_cast<const void*>(source) != pose) std::memcpy(static_cast<void*>(pose), source, static_cast<size_t>(out[0].size32()));
    if (second && in[4].data != out[1].data) std::memcpy(out[1].data, in[4].data, static_cast<size_t>(out[1].size32()));

    struct alignas(16) Region {
        unsigned char bytes[64 * 1024];
    };
    Region& region = thread_scratch<Region>();
    Arena base;
    base.init(region.bytes, sizeof region.bytes);
    ArenaScope arena;
    arena.begin(&base, 0);
    float* outputs[kMaxNodes] = {};
    // One buffer holds four floats for each of the c slots, the same layout as the defaults that
    // execute copies in. A top of -1 marks the stack as empty.
    BufferStack stack{0, 16 * c, -1, {}, &arena};
    // The rig's channel-slot table is the graph's track descriptor blob (a count, then 8-byte
    // descriptors) and its channel records are the 72-byte binding records the writers read.
    const GraphEvalContext context{in[1].as<const unsigned char>(), c, n,
                                   reinterpret_cast<const AnimBinding*>(in[2].as<const unsigned char>() + 4), record->joints(),
                                   pose, second};
    // Nothing reads `outputs` afterwards: the evaluators reach the poses through the context, and
    // the buffers end with the arena.
    execute(record->node_count, record->nodes(), &arena, &stack, outputs, record->defaults(), c, &context);
    arena.end();
}


uint32_t InlinePtrHashSet::hash(uint64_t key) {
    uint32_t x = 0x811C9DC5u;
    for (int i = 0; i < 8; ++i) {
        x ^= static_cast<uint32_t>((key >> (8 * i)) & 0xFF);
        x *= 16777619u;
    }
    return x;
}

// create reserves 64 entries, which by the capacity rule gives 64 * 100 / 75 = 85 slots, exactly
// the inline number. For a larger n the capacity is cut to 85 and the limit to 84, so one slot
// stays empty and ends a probe.
void InlinePtrHashSet::reserve(int32_t n) {
    const int32_t cap = int_hash_capacity_for(n);
    capacity = cap < kInlineSlots ? cap : kInlineSlots;
    limit = n < capacity ? n : capacity - 1;
    count = 0;
    for (Slot& s : slots) s = Slot{~uint64_t{0}, 0, {}};
}

// The caller must write `index` into a newly taken slot, which holds 0 until then. Slots never
// move, so the returned number stays valid until the next reserve.
int32_t InlinePtrHashSet::find_or_insert(const void* key, bool* found) {
    const uint64_t k = reinterpret_cast<uintptr_t>(key);
    if (capacity <= 0) fatal_error("animation graph: a map with no slots");
    int32_t i = static_cast<int32_t>(hash(k) % static_cast<uint32_t>(capacity));
    for (int32_t n = 0; n < capacity; ++n) {
        if (slots[i].key == k) {
            *found = true;
            return i;
        }
        if (slots[i].key == ~uint64_t{0}) {
            if (count >= limit) fatal_error("animation graph: the inline map is full");  // the inline slots cannot grow (grow step 0)
            slots[i].key = k;
            ++count;
            *found = false;
            return i;
        }
        i = i + 1 == capacity ? 0 : i + 1;
    }
    fatal_error("animation graph: no free slot left");
}

int32_t InlinePtrHashSet::find(const void* key) const {
    const uint64_t k = reinterpret_cast<uintptr_t>(key);
    if (capacity <= 0) return -1;
    int32_t i = static_cast<int32_t>(hash(k) % static_cast<uint32_t>(capacity));
    for (int32_t n = 0; n < capacity; ++n) {
        if (slots[i].key == k) return slots[i].index;
        // Keys are never removed, so the first empty slot on the probe path proves the key absent.
        if (slots[i].key == ~uint64_t{0}) return -1;
        i = i + 1 == capacity ? 0 : i + 1;
    }
    return -1;
}

const JobTypeDescriptor kClipBindingJobType = make_job_type(AnimGraph::run_job, 0x5C3E0101);
// Must stay below the descriptor: objects in one source file are initialised in order, and the
// registration uses it.
static const JobTypeRegistration s_clip_binding_job(kClipBindingJobType);

// Flag bits take a record's slots in the order 1, 2, 4, 8. With flags 5 and slots 3 and 7, floats
// 12 to 15 become 0, 0, 0, 1 and floats 28 to 31 become 1, 1, 1, 0. Slots named by no record are
// left alone, so the caller must clear the array first.
void clip_binding_init_channel_defaults(const RigBlob& rig, float* defaults) {
    const int32_t c = rig.slot_count();
    for (int32_t i = 0; i < rig.channel_count(); ++i) {
        const RigChannelRecord* r = rig.channel(i);
        int32_t k = 0;
        auto next = [&]() -> float* {
            if (k >= r->slot_count || k >= RigChannelRecord::kMaxSlots) return nullptr;
            // The slot is used up even when its number is out of range, so the later flags keep
            // their places and the loop for flag 8 still ends.
            const int32_t s = r->slots[k++];
            return s < c ? defaults + 4 * s : nullptr;
        };
        if (r->flags & 1)
            if (float* d = next()) d[0] = d[1] = d[2] = 0.0f, d[3] = 1.0f;
        if (r->flags & 2)
            if (float* d = next()) std::memset(d, 0, 16);
        if (r->flags & 4)
            if (float* d = next()) d[0] = d[1] = d[2] = 1.0f, d[3] = 0.0f;
        if (r->flags & 8)
            while (k < r->slot_count && k < RigChannelRecord::kMaxSlots)
                if (float* d = next()) std::memset(d, 0, 4);
    }
}

// Every check that can fail comes before the record is filled, so a false return has nothing to
// undo. Clearing the binding first also forgets an earlier record, so call destroy before binding
// again.
bool ClipBinding::create(RigAsset* rig_asset, AnimNodeSource* root, Pose* target, uint64_t user, const uint64_t* pair) {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    const unsigned char* blob = rig_asset ? rig_asset->blob() : nullptr;
    if (!blob || !RigBlob::check(blob, rig_asset->blob_size()) || !root || !target) return false;
    const RigBlob rig_blob{blob, rig_asset->blob_size()};
    AnimNodeSource* list[64];
    int32_t k = 0;
    const AnimGraphNodeSourceOps* root_ops = anim_node_source_ops(root->type);
    if (!root_ops || !root_ops->gather(root, list, &k, 64, target)) return false;
    // gather may return up to 64 sources, but execute's outputs table has room for only 43.
    if (k > AnimGraph::kMaxNodes) return false;
    for (int32_t i = 0; i < k; ++i) {
        const AnimGraphNodeSourceOps* ops = anim_node_source_ops(list[i]->type);
        if (!ops || ops->input_count(list[i]) > AnimGraph::kStackSlots) return false;
    }
    const int32_t c = rig_blob.slot_count(), n = rig_blob.channel_count();
    // For 5 nodes, 10 slots and 7 channels this is 128 + 160 + 14 + 32 = 334 bytes. Rounding the
    // node part from 120 to 128 keeps the defaults on a 16-byte boundary.
    const size_t size = ClipBindingRecord::size_for(k, c, n);
    auto* r = static_cast<ClipBindingRecord*>(engine_heap().allocate(size, 16));
    if (!r) return false;  // refused as a graph that cannot be bound
    std::memset(r, 0, size);
    // The counts must be set before nodes(), defaults() or joints() is used, because those compute
    // their offsets from them.
    r->slot_count = c;
    r->node_count = k;
    r->channel_count = n;
    name_handle_from_text(target->name ? NameArg(target->name) : NameArg(""), &r->pose_name);
    for (int32_t i = 0; i < n; ++i) r->joints()[i] = target->find_joint(rig_blob.name(rig_blob.channel(i)->name_index));
    clip_binding_init_channel_defaults(rig_blob, r->defaults());
    // Linking: each source's inputs become the indices of the sources placed before it.
    AnimGraphNodeRecord* nodes = r->nodes();
    InlinePtrHashSet placed;
    placed.reserve(64);
    // A source is entered in the set only after its own inputs are looked up, so links point
    // backwards as build_plan requires. For a list A, B, R where R reads A and B, R gets inputs 0
    // and 1.
    for (int32_t i = 0; i < k; ++i) {
        const AnimGraphNodeSourceOps* ops = anim_node_source_ops(list[i]->type);
        const int32_t inputs = ops->input_count(list[i]);
        for (int32_t j = 0; j < inputs && j < 13; ++j) {
            const int32_t at = placed.find(ops->input(list[i], j));
            if (at >= 0) nodes[i].inputs[j] = static_cast<uint8_t>(at);
        }
        // The params are the live source, not a copy: weight changes show in the next plan without
        // a new create, and the sources must outlive the record. The type and flag are copied here
        // and stay as they were.
        nodes[i].params = list[i];
        nodes[i].input_count = static_cast<uint8_t>(inputs);
        nodes[i].type = static_cast<uint8_t>(list[i]->type & 0xFF);
        nodes[i].from_defaults = list[i]->flag;
        bool found;
        placed.slots[placed.find_or_insert(list[i], &found)].index = static_cast<uint8_t>(i);
    }
    for (int32_t i = 0; i < k; ++i) {
        const AnimGraphNodeSourceOps* ops = anim_node_source_ops(list[i]->type);
        ops->bind(list[i], rig_asset);
        ops->prepare(list[i]);
    }
    // The rig and pose are only borrowed: destroy does not release them, so they must outlive the
    // binding's jobs.
    rig = rig_asset;
    pose = target;
    record = r;
    user_value = user;
    if (pair) source_pair[0] = pair[0], source_pair[1] = pair[1];
    return true;
}

// Releases the name before freeing the record that holds it. After a failed create or an earlier
// destroy the record is null and nothing happens. No job may still be using the record.
void ClipBinding::destroy() {
    if (record) {
        name_release(record->pose_name);
        engine_heap().free(record);
    }
    record = nullptr;
}

void ClipBinding::fill_job(JobRecord* job) const {
    // The flag lives in the shared record and may be left over from a double-buffered job; run_job
    // would then look for a second pose that this job lacks.
    record->two_pose = 0;
    job->context.descriptor = kClipBindingJobType;
    job->has_argument = 0;
    const RigBlob b{rig->blob(), rig->blob_size()};
    job_add_input(job, record, static_cast<int64_t>(record->size()));
    job_add_input(job, b.slot_table(), 8 * b.slot_count() + 4);
    job_add_input(job, b.channel_table(), 72 * b.channel_count() + 4);
    job_add_input(job, pose, pose->block_size());
    job_add_output(job, pose, pose->block_size());
}

int32_t run_clip_binding_jobs(JobSystem* jobs, const ClipBinding* const* bindings, int32_t count) {
    if (count <= 0) return 0;
    static const char kTag[] = "clip graphs";
    if (jobs) {
        JobRecord* records = jobs->allocate_jobs(count, count);
        for (int32_t i = 0; i < count; ++i) bindings[i]->fill_job(&records[i]);
        // The wait has to finish before the records are freed below, since the workers read them
        // until then.
        jobs->run_to_end(records, JobCompletion{kTag, 0});
        jobs->free_jobs(records);
    } else {
        JobList list;
        for (int32_t i = 0; i < count; ++i) {
            JobRecord* r = list.allocate_record(kClipBindingJobType);
            bindings[i]->fill_job(r);
            job_run_inline(r, 0.0f);
            list.release_record(r);
        }
    }
    return count;
}

// fill_job must come first because it clears two_pose. The history pose then follows as input 4
// and output 1, where run_job expects it; successive calls use history[0], history[1], history[0].
void ClipBinding::fill_job_double_buffered(JobRecord* job, Pose* history[2]) {
    fill_job(job);
    record->two_pose = 1;
    job->output_count = 1;
    Pose* h = history[history_counter];
    job_add_input(job, h, h->block_size());
    job_add_output(job, h, h->block_size());
    history_counter ^= 1;
}

// Equal hashes are not rejected: both items are stored, and find_item returns the one added first.
bool AnimGraph::add_item(uint32_t hash, AnimGraphNode* node) {
    if (item_count < 0 || item_count >= kMaxItems) return false;
    items[item_count++] = Item{hash, node};
    return true;
}

AnimGraphNode* AnimGraph::find_item(uint32_t hash) const {
    for (int32_t i = 0; i < item_count && i < kMaxItems; ++i)
        if (items[i].hash == hash) return items[i].node;
    return nullptr;
}
