#pragma once
// Shared pieces of the job tests: a throwing fatal-error hook, owned tables and poses, and a job
// system per test.
#include <gtest/gtest.h>

#include <memory>

#include "game/state/jobs/job_system.h"
#include "render/pose.h"
#include "script/binding/fatal_error.h"
#include "script/hosting/component_table.h"

namespace jobs_test {

struct FatalThrown {};
inline void throwing_hook(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw FatalThrown{}; }

// Installs the throwing hook for a scope.
struct FatalScope {
    FatalScope() { g_fatal_error_hook = throwing_hook; }
    ~FatalScope() { g_fatal_error_hook = nullptr; }
};

struct TableDeleter {
    void operator()(ComponentTable* t) const { ComponentTable::destroy(t); }
};
using TablePtr = std::unique_ptr<ComponentTable, TableDeleter>;

template <class T>
TablePtr make_table(int32_t capacity = 128) {
    return TablePtr(ComponentTable::create(static_cast<int32_t>(alignof(T)), static_cast<int32_t>(sizeof(T)), capacity));
}

struct PoseDeleter {
    void operator()(Pose* p) const { Pose::free(p); }
};
using PosePtr = std::unique_ptr<Pose, PoseDeleter>;

struct SystemDeleter {
    void operator()(JobSystem* s) const { JobSystem::destroy(s); }
};
using SystemPtr = std::unique_ptr<JobSystem, SystemDeleter>;

inline EntityList list_of(std::initializer_list<int> entities) {
    EntityList l = EntityList::make();
    for (int e : entities) l.push(static_cast<EntityIndex>(e));
    return l;
}

}  // namespace jobs_test
