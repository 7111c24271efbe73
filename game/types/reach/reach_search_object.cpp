// The search object: start hands the search to a worker of the job system as a single job; finish
// waits for it and gives the record back.
#include <cstring>

#include "game/state/jobs/job_system.h"
#include "game/types/reach/reach_search.h"
#include "script/binding/heap.h"

namespace {

// The job's own outputs: one block holding a result and then a snapshot.
struct alignas(16) ReachOutputs {
    // finish recovers the whole block by casting outputs[0].data, so result must stay the first
    // member.
    ReachResult result;
    MoverSnapshot snapshot;
};

}  // namespace

// Indexed by Ref, so the entries follow that enum and not ReachInput: kSpeedTable is reference 1
// but job input 10, and the last two references are G then F where the job takes F then G.
const int32_t ReachSearch::kRefInput[kRefCount] = {
    kReachSelectorSource, kReachSpeedTable, kReachReferenceMotion, kReachMoverMotion, kReachContextBlock,
    kReachRequestSource,  kReachStateA,     kReachStateB,          kReachSizedBlock,  kReachStateC,
    kReachAux3,           kReachGuide,      kReachStateE,          kReachStateG,      kReachStateF};

void ReachSearch::init() {
    params.init();
    pending = nullptr;
    result = nullptr;
    snapshot = nullptr;
    system = nullptr;
    profile = nullptr;
    for (const void*& p : inputs) p = nullptr;
}

ReachSearch::StartError ReachSearch::start(JobSystem* jobs, ReachResult* out, MoverSnapshot* snap) {
    // The refusals come before the allocation and before a field is written, so a refused start
    // leaves the search as it was.
    if (pending) return kStartPending;
    if (!profile) return kStartNoProfile;
    // The inputs the search itself reads must be set; the state builder's may be absent.
    for (Ref r : {kSelectorSource, kSpeedTable, kReferenceMotion, kMoverMotion, kRequestSource, kGuide})
        if (!inputs[r]) return kStartMissingInput;
    if (!jobs || !out || !snap) return kStartMissingInput;
    auto* own = static_cast<ReachOutputs*>(engine_heap().allocate(sizeof(ReachOutputs), alignof(ReachOutputs)));
    if (!own) return kStartNoMemory;
    own->result.copy_from(*out);
    std::memcpy(static_cast<void*>(&own->snapshot), snap, sizeof *snap);
    JobRecord* record = jobs->allocate_job();
    record->context.descriptor = g_reach_search_job_type;
    record->context.argument = 0;
    // The job reads params in place, so the search object must neither move nor go away before
    // finish.
    record->inputs[kReachParams] = ComponentRef{sizeof params, &params};
    record->inputs[kReachProfile] = ComponentRef{sizeof(TravelProfile), profile};
    for (int32_t r = 0; r < kRefCount; ++r) {
        const int32_t i = kRefInput[r];
        void* data = const_cast<void*>(inputs[r]);
        int64_t size = kReachInputSizes[i];
        // The block is read for its size, so a null one must skip this and go in as an empty
        // reference. A size word of 100 gives 112 bytes.
        if (data && i == kReachContextBlock) size = reach_block_size(data, reach_constants::kContextBlockSizeOffset);
        if (data && i == kReachSizedBlock) size = reach_block_size(data, reach_constants::kSizedBlockSizeOffset);
        record->inputs[i] = data ? ComponentRef{size, data} : ComponentRef{0, nullptr};
    }
    record->input_count = kReachInputCount;
    record->outputs[0] = ComponentRef{sizeof(ReachResult), &own->result};
    record->outputs[1] = ComponentRef{sizeof(MoverSnapshot), &own->snapshot};
    record->output_count = 2;
    pending = record;
    system = jobs;
    result = out;
    snapshot = snap;
    // Submitting comes last, since a worker may run the record from here on.
    jobs->submit_job(record);
    return kStartOk;
}

// False for an idle search too, so polling without a successful start never ends.
bool ReachSearch::is_done() const { return pending && JobSystem::job_done(pending); }

ReachResult* ReachSearch::finish() {
    if (pending) {
        // The wait must precede the copies, and both copies the free. The record goes back last
        // because its outputs lead to the block.
        system->wait_job(pending);
        auto* own = static_cast<ReachOutputs*>(pending->outputs[0].data);
        result->copy_from(own->result);
        std::memcpy(static_cast<void*>(snapshot), &own->snapshot, sizeof *snapshot);
        engine_heap().free(own);
        system->release_job(pending);
        pending = nullptr;
    }
    // With nothing started, or on a second call, result is already null and so is the return
    // value.
    ReachResult* r = result;
    result = nullptr;
    return r;
}
