#include "render/job_queue.h"

#include "anim/model_instance.h"

int32_t JobQueue::run_completed(int32_t loaded_state) {
    int32_t ran = 0;
    // A callback may submit or forget jobs: take each finished job out before calling it.
    for (std::size_t i = 0; i < jobs.size();) {
        if (!jobs[i].instance || jobs[i].instance->load_state != loaded_state) {
            ++i;
            continue;
        }
        const Job job = jobs[i];
        jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(i));
        --pending_count;
        if (job.node.complete) job.node.complete(job.instance, job.node.object);
        ++ran;
    }
    return ran;
}
