#pragma once
// The queue on which pending model loads wait; objects ask it how many jobs are still pending.
#include <cstdint>

class JobQueue {
public:
    virtual ~JobQueue() = default;
    virtual int32_t pending() const { return pending_count; }

    int32_t pending_count = 0;
};
