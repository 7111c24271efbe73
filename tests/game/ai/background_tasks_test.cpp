// The background task host: worker phases with stub kinds, the manager's enabling words and user
// checks, and two cycles of the host with the pause on the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/ai/teams/background_tasks.h"
#include "game/ai/teams/user_profile.h"
#include "host/testing/thread_control.h"
#include "host/thread/thread.h"
#include "platform/services/service_registry.h"
#include "tests/support/script_fixture.h"

namespace {

using Phase = BackgroundTaskWorker::Phase;

// A request that finishes after `frames` updates with the given status.
class StubRequest : public TaskRequest {
public:
    // The counter behind completed belongs to the caller and must outlive the request, which only
    // keeps its address.
    StubRequest(int32_t frames, int32_t status, int* completed) : frames_(frames), status_(status), completed_(completed) {}
    // The count drops before it is compared: with frames 2 the first update leaves 1 and returns
    // false, the second leaves 0 and returns true.
    bool update(float) override { return --frames_ <= 0; }
    // Status 1 stands for still running, so the final status can't be seen before the last frame
    // has been counted down.
    int32_t status() const override { return frames_ <= 0 ? status_ : 1; }
    void complete() override { ++*completed_; }

private:
    int32_t frames_, status_;
    int* completed_;
};
// A transfer has no finishing return value as a request has; whoever runs it must read status(),
// which changes once two updates have been made.
class StubTransfer : public TaskTransfer {
public:
    explicit StubTransfer(int32_t final_status) : final_(final_status) {}
    void start() override { started = true; }
    void update(float) override { ++updates; }
    // After zero or one update this is 1, from the second update on it is the final status given
    // to the constructor.
    int32_t status() const override { return updates >= 2 ? final_ : 1; }
    bool started = false;
    int updates = 0;

private:
    int32_t final_;
};

// What the children of a StubKind will report. The worker keeps the address of this object and
// reads it at each hook, so it has to live as long as the worker.
struct KindScript {
    int32_t items = 2;
    int32_t gather_status = kTaskRequestSucceeded;
    int32_t request_status = kTaskRequestSucceeded;
    int32_t transfer_status = kTaskRequestSucceeded;
    int32_t verify_status = kTaskRequestSucceeded;
};

// A worker kind whose hooks do no real work: each one logs its call and hands back a stub child
// with the scripted status. The log then shows in which order, and in which phase, the base class
// called the hooks.
class StubKind : public BackgroundTaskWorker {
public:
    StubKind(const KindScript& script, std::vector<std::string>* log) : script_(&script), log_(log) {}
    int32_t item_count() override { return script_->items; }
    void handle_item_result(TaskRequest&) override {
        log("result");
        // Each handled result queues one id for the transfer phase: the first gives 1000, the
        // second 1001. The same numbers come back as text in start_request, which ties a transfer
        // to the result it came from.
        add_pending_id(1000 + handled_++);
    }
    TaskRequest* start_item(int32_t index, ProfileEntry& entry) override {
        log("item " + std::to_string(index) + " mode " + std::to_string(entry.mode_byte) + " option " +
            std::to_string(entry.option_byte));
        // Two frames, so that the worker has to keep a gather child over more than one update; the
        // requests of the later phases finish on their first.
        return new StubRequest(2, script_->gather_status, &completed);
    }
    void note_transfer(TaskTransfer&) override { log("note"); }
    TaskRequest* start_request(const char* id_text) override {
        log(std::string("request ") + id_text);
        return new StubRequest(1, script_->request_status, &completed);
    }
    TaskRequest* process_item(ProgressItem& item) override {
        log("verify " + std::to_string(item.success));
        return new StubRequest(1, script_->verify_status, &completed);
    }
    TaskTransfer* create_transfer(const float*) override {
        log("transfer");
        return new StubTransfer(script_->transfer_status);
    }
    // Counts the finished children of all phases that run requests. Transfers aren't in it, since
    // StubTransfer has no complete().
    int completed = 0;

private:
    // The prefix is the number of the phase at the time of the call, as in "p1 request 1000", so a
    // hook called in the wrong phase fails the comparison even when the order is right.
    void log(const std::string& s) { log_->push_back("p" + std::to_string(static_cast<int32_t>(phase())) + " " + s); }
    const KindScript* script_;
    std::vector<std::string>* log_;
    int handled_ = 0;
};
// The factory builds stubs in memory it is handed, through place_worker, so a stub with more
// fields than a slot has bytes must fail to compile.
static_assert(sizeof(StubKind) <= BackgroundTaskManager::kWorkerBytes);

// A user whose answers the tests set directly. With pending, wait or busy set the manager holds
// its workers back; needs_reset asks it for one reset and doesn't stop the cycle.
class StubUser : public TaskUser {
public:
    bool pending = false;
    float wait = 0.0f;
    bool busy = false;
    bool needs_reset = false;
    int resets = 0;
    float vectors[4][4] = {};
    bool has_pending_operation() const override { return pending; }
    float wait_time() const override { return wait; }
    bool identity_busy() const override { return busy; }
    bool identity_needs_reset() const override { return needs_reset; }
    void reset_identity() override {
        ++resets;
        // Cleared as a real reset would be seen to work, so that a later frame finds nothing left
        // to reset and the count stays at 1.
        needs_reset = false;
    }
    // The four rows of four floats lie one after another, so the pointer to the first float
    // reaches all sixteen.
    const float* identity_vectors() const override { return &vectors[0][0]; }
};
class StubUsers : public TaskUserService {
public:
    // Null means that there is no current user, which ends the manager's cycle at once.
    TaskUser* user = nullptr;
    TaskUser* current_user() override { return user; }
};
class StubSettings : public TaskSettingsService {
public:
    // Null stands for no configured text; the manager then enables everything.
    const char* configured = nullptr;
    const char* text(const char* key) const override {
        // The check runs inside the stub, so a lookup of any other key fails the test that caused
        // it.
        EXPECT_STREQ(key, BackgroundTaskManager::kConfigKey);
        return configured;
    }
};
// All workers from one factory share its script and log by address, so the factory must be
// declared before the manager that uses it and outlive it.
class StubFactory : public WorkerKindFactory {
public:
    KindScript script;
    std::vector<std::string> log;
    int constructed = 0;
    BackgroundTaskWorker* construct(int32_t, void* memory) override {
        // Counts every kind asked for, whether or not the configured words enable it.
        ++constructed;
        return BackgroundTaskManager::place_worker<StubKind>(memory, script, &log);
    }
};

// Runs one worker until it reports done; the phase after each update.
std::vector<Phase> run_worker(StubKind& worker, TaskUser* user, ProgressRecord& progress, bool flag_1 = true,
                              bool flag_2 = false) {
    std::vector<Phase> phases;
    // The body runs only after an update that returned false, and it keeps a phase once however
    // many updates it lasts. The limit of 200 stops a worker that never finishes from hanging the
    // test.
    for (int i = 0; i < 200 && !worker.update(0.1f, user, flag_1, flag_2, progress); ++i)
        if (phases.empty() || phases.back() != worker.phase()) phases.push_back(worker.phase());
    // The update that returned true skipped the loop body, so the phase it ended in is added here.
    phases.push_back(worker.phase());
    return phases;
}

TEST(BackgroundTaskWorkerTest, PhasesRunInOrderThroughStubKinds) {
    std::vector<std::string> log;
    KindScript script;
    script.items = 2;
    StubKind worker(script, &log);
    StubUser user;
    ProgressRecord progress;
    const std::vector<Phase> phases = run_worker(worker, &user, progress);
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::kGather, Phase::kTransfer, Phase::kVerify, Phase::kDone}));
    // All items are gathered before any id is transferred, but within the transfer phase each id
    // goes through request, transfer and note before the next id starts. With flag_1 set and
    // flag_2 clear the entry's option byte is 1.
    EXPECT_EQ(log, (std::vector<std::string>{"p0 item 0 mode 2 option 1", "p0 result", "p0 item 1 mode 2 option 1",
                                             "p0 result", "p1 request 1000", "p1 transfer", "p1 note",
                                             "p1 request 1001", "p1 transfer", "p1 note", "p2 verify 1", "p2 verify 1"}));
    EXPECT_EQ(worker.gathered(), 2);
    EXPECT_EQ(worker.transfers_done(), 2);
    EXPECT_EQ(worker.verified(), 2);
    ASSERT_EQ(progress.count, 2);
    EXPECT_EQ(progress.data[0].value, -1);
    EXPECT_EQ(progress.data[0].success, 1);
    EXPECT_EQ(progress.data[1].marked, 1);
    // Two gather children, two transfer requests and two checks.
    EXPECT_EQ(worker.completed, 2 + 2 + 2);  // every finished child is completed
}

TEST(BackgroundTaskWorkerTest, StatusesDecideWhatCounts) {
    // A gather child that does not succeed is not handled; no ids, nothing transferred.
    {
        std::vector<std::string> log;
        KindScript script;
        // The children still finish with this status, so the worker moves on to the next item
        // instead of waiting or trying again.
        script.gather_status = 2;
        StubKind worker(script, &log);
        ProgressRecord progress;
        // The flags are the other way round here, which turns the option byte from 1 into 255. The
        // worker also runs through without a user.
        EXPECT_EQ(run_worker(worker, nullptr, progress, false, true).back(), Phase::kDone);
        EXPECT_EQ(log, (std::vector<std::string>{"p0 item 0 mode 2 option 255", "p0 item 1 mode 2 option 255"}));
        EXPECT_EQ(progress.count, 0);
    }
    // Transfer statuses 2 to 4 all finish; only 3 records success.
    for (int32_t status : {2, 3, 4}) {
        std::vector<std::string> log;
        KindScript script;
        script.items = 1;
        script.transfer_status = status;
        // The check fails in all three rounds, so verified() stays 0 even where the transfer
        // itself succeeded.
        script.verify_status = 2;
        StubKind worker(script, &log);
        StubUser user;
        ProgressRecord progress;
        EXPECT_EQ(run_worker(worker, &user, progress).back(), Phase::kDone) << status;
        // This counts transfers that ended, not those that succeeded; success is kept in the
        // progress record.
        EXPECT_EQ(worker.transfers_done(), 1) << status;
        ASSERT_EQ(progress.count, 1);
        EXPECT_EQ(progress.data[0].success, status == 3 ? 1 : 0) << status;
        EXPECT_EQ(worker.verified(), 0);  // a failed check is not verified
    }
    // A kind with no items goes straight through.
    std::vector<std::string> log;
    KindScript none;
    none.items = 0;
    StubKind worker(none, &log);
    ProgressRecord progress;
    // Phases are noted after each update, and the first update already leaves the empty gather
    // phase, so kGather doesn't appear in the list.
    EXPECT_EQ(run_worker(worker, nullptr, progress), (std::vector<Phase>{Phase::kTransfer, Phase::kVerify, Phase::kDone}));
    EXPECT_TRUE(log.empty());
}

TEST(BackgroundTaskManagerTest, EnablingWordsAndUserChecks) {
    StubFactory factory;
    StubSettings settings;
    StubUsers users;
    {
        BackgroundTaskManager all(factory, &settings, &users, -1, nullptr, nullptr);
        for (int32_t i = 0; i < 6; ++i) EXPECT_TRUE(all.enabled(i)) << i;  // no text: all enabled
        EXPECT_TRUE(all.update(0.5f, false, false));                   // no user ends the cycle
        // The frame's time is added even though the missing user ended the cycle in that same
        // frame.
        EXPECT_FLOAT_EQ(all.total_time(), 0.5f);
    }
    // Kinds 0 to 4 are built; enabled() is asked about six numbers because it has one more than
    // there are workers.
    EXPECT_EQ(factory.constructed, 5);
    settings.configured = "gather,verify";
    BackgroundTaskManager some(factory, &settings, &users, -1, nullptr, nullptr);
    // enabled() counts one higher than worker(): "gather" sets number 1, which is worker 0, and
    // "verify" sets number 4, which is worker 3. The phases checked at the end of the test rest on
    // this shift.
    const bool expected[6] = {false, true, false, false, true, false};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(some.enabled(i), expected[i]) << i;

    StubUser user;
    users.user = &user;
    // The three reasons to hold back are set one at a time, each cleared before the next, so that
    // every one is shown to block by itself.
    user.pending = true;
    EXPECT_FALSE(some.update(0.1f, false, false));
    user.pending = false;
    user.wait = 1.0f;
    EXPECT_FALSE(some.update(0.1f, false, false));
    user.wait = 0.0f;
    user.busy = true;
    EXPECT_FALSE(some.update(0.1f, false, false));
    EXPECT_EQ(some.worker(0)->phase(), Phase::kGather);
    EXPECT_TRUE(factory.log.empty());  // blocked frames never reach the workers
    user.busy = false;
    user.needs_reset = true;
    bool done = false;
    // The cycle ends when the enabled workers are done; the ones left out don't keep it open.
    for (int i = 0; i < 200 && !done; ++i) done = some.update(0.1f, false, false);
    EXPECT_TRUE(done);
    EXPECT_EQ(user.resets, 1);
    EXPECT_EQ(some.worker(0)->phase(), Phase::kDone);
    EXPECT_EQ(some.worker(1)->phase(), Phase::kGather);  // disabled workers never run
    EXPECT_EQ(some.worker(3)->phase(), Phase::kDone);
    // Progress is kept per worker and has the worker's number, not the number that enabled()
    // takes.
    EXPECT_EQ(some.progress(0).count, 2);
    EXPECT_EQ(some.progress(3).count, 2);
}

// A kind that records its destruction; kind 2 cannot be built.
std::vector<int32_t> g_destroyed;
// The kind number is stored in the worker because the destructor has no other way to tell which
// slot it was built for.
class CountedKind : public StubKind {
public:
    CountedKind(const KindScript& script, std::vector<std::string>* log, int32_t kind)
        : StubKind(script, log), kind_(kind) {}
    ~CountedKind() override { g_destroyed.push_back(kind_); }

private:
    int32_t kind_;
};
class GappedFactory : public StubFactory {
public:
    BackgroundTaskWorker* construct(int32_t kind, void* memory) override {
        // Returns before placing anything, so the slot stays empty and the manager has to cope
        // with the null.
        if (kind == 2) return nullptr;
        return BackgroundTaskManager::place_worker<CountedKind>(memory, script, &log, kind);
    }
};

TEST(BackgroundTaskManagerTest, MissingKindIsSkippedAndWorkersGoLastToFirst) {
    // The list is global and would still hold the entries of an earlier run in the same process.
    g_destroyed.clear();
    GappedFactory factory;
    factory.script.items = 1;
    StubUsers users;
    StubUser user;
    users.user = &user;
    {
        // With no settings service at all every worker runs, as it does when the service has no
        // text.
        BackgroundTaskManager manager(factory, nullptr, &users, -1, nullptr, nullptr);
        EXPECT_EQ(manager.worker(2), nullptr);
        EXPECT_EQ(manager.worker(5), nullptr);
        ASSERT_NE(manager.worker(4), nullptr);
        bool done = false;
        for (int i = 0; i < 200 && !done; ++i) done = manager.update(0.1f, false, false);
        EXPECT_TRUE(done);
        // The empty slot 2 neither stops the workers after it nor keeps the cycle from ending.
        for (int32_t i : {0, 1, 3, 4}) EXPECT_EQ(manager.worker(i)->phase(), Phase::kDone) << i;
        // Finishing a cycle doesn't destroy the workers; they live until the manager goes at the
        // end of this block.
        EXPECT_TRUE(g_destroyed.empty());
    }
    EXPECT_EQ(g_destroyed, (std::vector<int32_t>{4, 3, 1, 0}));
}

TEST(BackgroundTaskHostTest, TwoCyclesWithThePauseOnTheVirtualClock) {
    // Set before the host exists, so that all the times it reads come from the same clock.
    host::testing::use_virtual_clock(1000);
    StubFactory factory;
    factory.script.items = 1;
    StubSettings settings;
    // Words may be parted by blanks as well as by commas; "gather" enables worker 0 here and
    // worker 1 stays off.
    settings.configured = "tasks gather";
    StubUser user;
    StubUsers users;
    users.user = &user;
    TaskDisableService off;
    ServiceRegistry registry;
    // The registry is given addresses of locals, and the host finds them by these names, so they
    // are declared ahead of the host and outlive it.
    registry.set(NameArg(BackgroundTaskHost::kSettingsService), &settings);
    registry.set(NameArg(BackgroundTaskHost::kUserService), &users);
    registry.set(NameArg(BackgroundTaskHost::kDisableService), &off);
    int graph_store = 0;
    // Only the address matters, so an int will do. The service at position 0 is left unregistered
    // on purpose: its slot must come out null.
    registry.set(NameArg(BackgroundTaskData::kFurtherServices[1]), &graph_store);
    char service_buffer[16];
    off.buffer = service_buffer;
    // The host holds its whole data area, more than a megabyte, and is too large to put on the
    // stack.
    auto made = std::make_unique<BackgroundTaskHost>(factory);
    BackgroundTaskHost& task_host = *made;
    // The data area lies inside the host.
    const auto* host_bytes = reinterpret_cast<const char*>(&task_host);
    const auto* area = reinterpret_cast<const char*>(&task_host.data());
    EXPECT_TRUE(area > host_bytes && area + sizeof(BackgroundTaskData) <= host_bytes + 1392720);
    // attach empties the entry tables and clears the engine parts and further entries.
    task_host.data().documents[3].id = 77;
    // These marks are made before attach so that the zeros read afterwards show clearing by attach
    // and not merely fresh memory.
    task_host.data().engine_parts[2][5959] = 1;
    task_host.data().further_entries[31][4095] = 1;
    // This text sets flag 1 and leaves flag 0 clear; the script test uses "fast and loud" for the
    // opposite pair.
    task_host.attach(registry, "quiet please");
    EXPECT_EQ(task_host.data().engine_parts[2][5959], 0);
    EXPECT_EQ(task_host.data().further_entries[31][4095], 0);
    EXPECT_FALSE(task_host.flag(0));
    EXPECT_TRUE(task_host.flag(1));
    EXPECT_EQ(task_host.data().documents[3].id, 0u);
    EXPECT_EQ(task_host.data().services[0], nullptr);
    EXPECT_EQ(task_host.data().services[1], &graph_store);

    // The division gives ticks per millisecond. At 10,000,000 ticks a second that is 10,000, and
    // the pause is 6,000,000,000 ticks, which doesn't fit in 32 bits.
    const int64_t pause_ticks = 600000LL * (host::perf_frequency() / 1000);
    for (int cycle = 1; cycle <= 2; ++cycle) {
        int frames = 0;
        // The limit ends the loop if the host never reaches its pause; the assertion after it then
        // fails with the cycle number.
        while (!task_host.pausing() && frames < 500) {
            task_host.update(registry, 0.016f);
            ++frames;
        }
        ASSERT_TRUE(task_host.pausing()) << cycle;
        // The manager is dropped when the pause starts, not when the next cycle begins.
        EXPECT_EQ(task_host.manager(), nullptr);
        EXPECT_EQ(task_host.managers_created(), cycle);
        // The pause: every frame returns at once, until 600,000 ms have passed on the counter.
        host::testing::advance_virtual_clock(pause_ticks - 1);
        for (int i = 0; i < 3; ++i) task_host.update(registry, 0.016f);
        EXPECT_TRUE(task_host.pausing());
        EXPECT_EQ(task_host.managers_created(), cycle);
        host::testing::advance_virtual_clock(1);
        // The frame that sees the pause over also makes the next manager. The second round
        // therefore starts with two managers made, which matches its own cycle number.
        task_host.update(registry, 0.016f);
        EXPECT_FALSE(task_host.pausing());
        EXPECT_EQ(task_host.managers_created(), cycle + 1);
        ASSERT_NE(task_host.manager(), nullptr);
        // Each enabled worker of the new manager shares the host's data area and the buffer of the
        // disabling service; workers the configured words leave out get nothing.
        EXPECT_EQ(task_host.manager()->worker(0)->data_area(), &task_host.data());
        EXPECT_EQ(task_host.manager()->worker(0)->service_buffer(), service_buffer);
        EXPECT_EQ(task_host.manager()->worker(0)->script_ref(), task_host.script_result());
        EXPECT_EQ(task_host.manager()->worker(1)->data_area(), nullptr);
    }
    // Three managers were made, one at the start and one after each pause, and each built all five
    // kinds, including those the words leave out.
    EXPECT_EQ(factory.constructed, 15);
    // The manager made after the second pause is still running; disabling must remove it in one
    // frame, without waiting for its cycle to end.
    off.disabled = true;
    task_host.update(registry, 0.016f);
    EXPECT_EQ(task_host.manager(), nullptr);
    // Later tests in this process expect real time again.
    host::testing::use_real_clock();
}

}  // namespace

namespace {

class BackgroundTaskHostScript : public ScriptFixture {};

TEST_F(BackgroundTaskHostScript, AttachReadsTheSettingsTableAndKeepsTheChunkResult) {
    StubFactory factory;
    StubUsers users;
    ServiceRegistry registry;
    registry.set(NameArg(BackgroundTaskHost::kUserService), &users);
    {
        // The inner block ends the host's life while the script global h still refers to it, which
        // the check after the block needs.
        auto made = std::make_unique<BackgroundTaskHost>(factory);
        BackgroundTaskHost& task_host = *made;
        // attach has to leave the Lua stack as it found it; the one pop below is for the settings
        // table that the test pushed itself.
        const int top = lua_gettop(L);
        run("settings = { background_flags = 'fast and loud' }");
        lua_getglobal(L, "settings");
        task_host.attach(registry, L, -1);
        lua_pop(L, 1);
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_TRUE(task_host.flag(0));
        EXPECT_FALSE(task_host.flag(1));
        // A negative value would mean that nothing was kept, as LUA_NOREF and LUA_REFNIL do.
        ASSERT_GE(task_host.script_result(), 0);

        g_background_task_host_class.descriptor.push(L, &g_background_task_host_class.descriptor, &task_host);
        lua_setglobal(L, "h");
        // The chunk ran in its own environment: its result is kept, the globals are untouched.
        EXPECT_TRUE(truth("tasks == nil and h:result().pause_ms == 600000 and h:result().kinds[5] == 'cleanup'"));
        EXPECT_TRUE(truth("h:managers_created() == 0 and not h:pausing() and not h:running()"));
        // Lua compares tables by identity, so holding the first result lets the later check tell a
        // new table from the old one even though their contents are alike.
        run("first = h:result()");

        // Attaching again replaces the kept result; a settings value that is not a text sets no flag.
        run("settings = { background_flags = 7 }");
        lua_getglobal(L, "settings");
        task_host.attach(registry, L, -1);
        lua_pop(L, 1);
        EXPECT_FALSE(task_host.flag(0));
        EXPECT_TRUE(truth("h:result() ~= first and h:result().pause_ms == 600000"));
        task_host.attach(registry, L, 0);  // no settings table at all
        EXPECT_FALSE(task_host.flag(0) || task_host.flag(1));
        EXPECT_EQ(lua_gettop(L), top);

        task_host.update(registry, 0.016f);  // the first frame makes a manager
        EXPECT_TRUE(truth("h:managers_created() == 1 and h:running()"));
        // A plain table in place of the host must raise an error and not be read as one.
        EXPECT_FALSE(run_error("BackgroundTaskHost.managers_created({})").empty());
    }
    // The host's value no longer reaches it once it is gone.
    EXPECT_FALSE(run_error("return h:managers_created()").empty());
    // Both globals are dropped and collected here, so their objects are finalised while the Lua
    // state is still up.
    run("h = nil first = nil");
    collect();
}

}  // namespace
