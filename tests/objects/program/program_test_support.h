#pragma once
// Shared set-up of the program-class tests: the framework started once, an allocator that fails
// on demand and a free callback that counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/core/fw_core.h"
#include "objects/program/fw_element.h"

class ProgramTest : public testing::Test {
protected:
    void SetUp() override { fw_framework_start(nullptr); }
};

// Replaces the allocation callback by one that always fails, for the scope.
class FailingAllocations {
public:
    FailingAllocations() : saved_(g_fw_alloc) { g_fw_alloc = [](Heap**, size_t) -> void* { return nullptr; }; }
    ~FailingAllocations() { g_fw_alloc = saved_; }

private:
    FwAllocCallback saved_;
};

// Counts the blocks given back through g_fw_free, for the scope.
class CountingFrees {
public:
    CountingFrees() : saved_(g_fw_free) {
        count() = 0;
        g_fw_free = [](Heap** heap, void* block) {
            count() += 1;
            fw_free_callback(heap, block);
        };
    }
    ~CountingFrees() { g_fw_free = saved_; }
    static int& count() {
        static int n = 0;
        return n;
    }

private:
    FwFreeCallback saved_;
};

// Collects the visual states an element switches to.
struct StateLog {
    struct Entry {
        std::string state;
        bool transitions;
    };
    std::vector<Entry> entries;
    static void on_state(void* self, FwElement*, FwSymbol state, bool transitions) {
        static_cast<StateLog*>(self)->entries.push_back({fw_symbol_text(state), transitions});
    }
    void watch(FwElement* e) {
        e->state_changed.add(FwEvent<void(FwElement*, FwSymbol, bool)>::Delegate::bind(this, &on_state));
    }
};
