#pragma once
// A job list: the pool from which producers of single jobs (one record per script object) take
// their records and to which they return them. Records come zeroed, with the job type copied in;
// the list keeps them at stable addresses until they are released or the list is destroyed.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "game/state/jobs/job_record.h"

class JobList {
public:
    JobRecord* allocate_record(const JobTypeDescriptor& type) {
        JobRecord* r;
        if (!free_.empty()) {
            r = free_.back();
            free_.pop_back();
        } else {
            storage_.push_back(std::make_unique<JobRecord>());
            r = storage_.back().get();
        }
        std::memset(static_cast<void*>(r), 0, sizeof *r);
        r->context.descriptor = type;
        ++live_;
        return r;
    }
    void release_record(JobRecord* record) {
        if (!record) return;
        free_.push_back(record);
        --live_;
    }
    int32_t live() const { return live_; }

private:
    std::vector<std::unique_ptr<JobRecord>> storage_;
    std::vector<JobRecord*> free_;
    int32_t live_ = 0;
};
