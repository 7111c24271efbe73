#pragma once
// The queue on which pending model loads wait. A load that is not complete when requested is
// handed to the queue with a callback node; the queue calls the node's function once the
// instance has loaded. Objects ask it how many jobs are still pending, and tell it when they go
// away so that no callback reaches a destroyed object.
#include <cstddef>
#include <cstdint>
#include <vector>

class ModelInstance;

struct JobCallback {
    const char* label = nullptr;
    void (*complete)(ModelInstance* instance, void* object) = nullptr;
    void* object = nullptr;
};

class JobQueue {
public:
    virtual ~JobQueue() = default;
    virtual int32_t pending() const { return pending_count; }
    // Takes a load that has not completed yet.
    virtual void submit(ModelInstance* instance, const JobCallback& node) {
        jobs.push_back({instance, node});
        ++pending_count;
    }
    // The object is going away: its waiting jobs are dropped.
    virtual void forget(const void* object) {
        for (std::size_t i = jobs.size(); i-- > 0;)
            if (jobs[i].node.object == object) {
                jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(i));
                --pending_count;
            }
    }
    // Runs the callbacks of every waiting job whose instance reports loaded (state 3), in order.
    // Returns how many ran.
    int32_t run_completed(int32_t loaded_state = 3);

    struct Job {
        ModelInstance* instance;
        JobCallback node;
    };
    std::vector<Job> jobs;
    int32_t pending_count = 0;
};
