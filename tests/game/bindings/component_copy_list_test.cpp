// The copy list: the component-table byte count, a full list, copies run from scripts and on a
// worker of the job system, and the checks on its script arguments and job payload.
#include <gtest/gtest.h>

#include <cstring>

#include "game/bindings/component_copy_list.h"
#include "script/hosting/component_table_script.h"
#include "tests/game/state/jobs/jobs_test_support.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_component_copy_list_class;

namespace {

using namespace jobs_test;

struct Item40 {
    uint8_t bytes[40];
};
// Tables of 40-byte elements at alignment 16.
TablePtr table40(int32_t capacity) { return TablePtr(ComponentTable::create(16, 40, capacity)); }

ComponentTable header(int32_t alignment, int32_t stride, int32_t capacity) {
    ComponentTable t{};
    t.alignment = alignment, t.stride = stride, t.capacity = capacity;
    return t;
}

TEST(ComponentCopyList, TableByteCounts) {
    struct Case {
        int32_t alignment, stride, capacity;
        int64_t bytes;
    };
    const Case cases[] = {
        {16, 40, 22, 880 + 22 + 144},
        {64, 40, 22, 896 + 22 + 192},
        {1, 3, 5, 15 + 5 + 144},  // alignment below 4: the header part is still 144
        {8, 12, 0, 144},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComponentCopyList::table_bytes(header(c.alignment, c.stride, c.capacity)), c.bytes) << c.alignment;
}

TEST(ComponentCopyList, FullListAndRun) {
    ComponentCopyList list;
    list.construct();
    EXPECT_EQ(list.capacity, 128);
    uint8_t src[128][4], dst[129][4] = {};
    for (int i = 0; i < 128; ++i) {
        std::memset(src[i], i + 1, 4);
        list.add_raw(dst[i], src[i], 4);
    }
    uint8_t extra_src[4] = {9, 9, 9, 9};
    list.add_raw(dst[128], extra_src, 4);
    EXPECT_EQ(list.count, 128);
    list.run();
    EXPECT_EQ(dst[127][3], 128);
    EXPECT_EQ(dst[128][0], 0) << "the 129th add changed nothing";
    list.clear();
    list.add_raw(dst[128], extra_src, 2);
    EXPECT_EQ(list.entries[0].destination, dst[128]);
    list.run();
    EXPECT_EQ(dst[128][1], 9);
    EXPECT_EQ(dst[128][2], 0);
}

TEST(ComponentCopyList, RunsAsAJobOnAWorker) {
    TablePtr a = table40(22), b = table40(22);
    static_cast<Item40*>(a->insert(5))->bytes[39] = 77;
    ComponentCopyList list;
    list.construct();
    list.add(b.get(), a.get());
    EXPECT_EQ(list.entries[0].bytes, 1046);

    SystemPtr js(JobSystem::create(1));
    JobRecord* r = js->allocate_jobs(2, 2);
    r[0].context.descriptor = g_copy_list_run_job_type;
    r[0].inputs[0] = ComponentRef{sizeof(ComponentCopyList), &list};
    r[0].input_count = 1;
    r[1].context.descriptor = g_copy_list_run_job_type;  // no list: nothing
    r[1].inputs[0] = ComponentRef{sizeof(ComponentCopyList), nullptr};
    r[1].input_count = 1;
    const int32_t slot = JobSystem::claim_worker(js->group);
    JobSystem::set_worker_jobs(js->group, r, slot);
    JobSystem::wake_workers(js->group, 1u << slot);
    JobWaitHandle* h = JobSystem::submit(js->group, slot, JobCompletion{"copy", 0});
    ASSERT_NE(h, nullptr);
    js->wait(h);
    js->release_wait(h);
    js->free_jobs(r);
    const Item40* copied = static_cast<const Item40*>(b->element(5));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->bytes[39], 77);
    EXPECT_EQ(b->count, 1);

    // The three job types are listed at start-up.
    int found = 0;
    for (int32_t i = 0; i < g_job_type_list.count; ++i)
        for (const JobTypeDescriptor* d :
             {&g_copy_list_run_job_type, &g_copy_list_run_output_job_type, &g_copy_list_clear_job_type})
            found += g_job_type_list.entries[i] == d;
    EXPECT_EQ(found, 3);

    // A payload of another size is fatal.
    FatalScope fatal;
    const ComponentRef wrong{sizeof(ComponentCopyList) - 8, &list};
    EXPECT_THROW(copy_list_run_kernel(0.0f, nullptr, &wrong, nullptr, nullptr), FatalThrown);
}

class CopyListScripts : public ScriptFixture {
protected:
    void push_table(const char* name, ComponentTable* t) {
        g_component_table_class.descriptor.push(L, &g_component_table_class.descriptor, t);
        lua_setglobal(L, name);
    }
};

TEST_F(CopyListScripts, AddRunAndArgumentChecks) {
    TablePtr a = table40(22), b = table40(22), other = table40(21);
    static_cast<Item40*>(a->insert(3))->bytes[0] = 5;
    push_table("a", a.get());
    push_table("b", b.get());
    push_table("other", other.get());
    run("l = ComponentCopyList() l:add(b, a)");
    EXPECT_EQ(number("l.count"), 1);
    run("l:run()");
    ASSERT_NE(b->element(3), nullptr);
    EXPECT_EQ(static_cast<const Item40*>(b->element(3))->bytes[0], 5);
    EXPECT_EQ(number("l:instance_size()"), double(sizeof(ComponentCopyList)));

    EXPECT_NE(run_error("l:add(other, a)").find("different layouts"), std::string::npos);
    EXPECT_NE(run_error("l:add(b, 5)"), "");
    run("l:clear() l:add_raw(b, a, 144)");
    EXPECT_EQ(number("l.count"), 1);
    EXPECT_NE(run_error("l:add_raw(b, a, 1047)").find("exceed"), std::string::npos);
    EXPECT_NE(run_error("l:add_raw(b, a, -1)"), "");
    EXPECT_NE(run_error("l:add_raw(b, {}, 4)"), "");
    EXPECT_EQ(number("l.count"), 1);
}

}  // namespace
