// The background task host, its manager and the phases of a worker.
#include "game/ai/teams/background_tasks.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/ai/teams/user_profile.h"
#include "host/thread/thread.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/script_state.h"
#include "platform/services/service_registry.h"

// Runs recurring background work in small steps: the host makes or updates one manager, the
// manager updates its enabled workers, and a worker starts at most one request or transfer before
// it returns. Both are polled, so a result is acted on in a later update than the one that started
// it. Workers record outcomes in progress records the manager owns, while the data area belongs to
// the host and outlives its managers. Attach the host before its first update, because a new
// manager receives the services and script reference found there.
ProgressRecord::~ProgressRecord() { std::free(data); }

ProgressItem* ProgressRecord::append(const ProgressItem& item) {
    if (count >= capacity) {
        // With the default grow_step of -1 the capacity goes 0, 4, 8, 16; a positive step adds
        // that many items instead.
        const int32_t grown = grow_step < 0 ? (capacity > 0 ? capacity * 2 : 4) : capacity + grow_step;
        auto* bigger = static_cast<ProgressItem*>(std::realloc(data, sizeof(ProgressItem) * static_cast<size_t>(grown)));
        // A refused realloc leaves the old block valid, so the items already recorded survive and
        // only the new one is lost.
        if (!bigger) return nullptr;
        data = bigger;
        capacity = grown;
    }
    data[count] = item;
    // The address holds only until the next growth, which may move the array; keep an index for
    // anything longer.
    return &data[count++];
}

// ---------------------------------------------------------------------------------------------
BackgroundTaskWorker::~BackgroundTaskWorker() {
    if (child_) {
        // Only a child still under way is cancelled; one at status 2 to 4 has already ended and is
        // just deleted.
        if (!task_status_finished(child_->status())) child_->cancel();
        delete child_;
    }
    delete transfer_;
    std::free(buffer_);
}

// Stores the pointers without taking ownership; the destructor frees none of them, so they must
// outlive the worker.
void BackgroundTaskWorker::give(int32_t script_ref, void* data_area, void* service_buffer) {
    script_ref_ = script_ref;
    data_area_ = data_area;
    service_buffer_ = service_buffer;
}

unsigned char* BackgroundTaskWorker::buffer() {
    // Zeroed once, at allocation: later calls return the same 40 MiB with whatever was written to
    // it. After a refusal the next call tries again.
    if (!buffer_) buffer_ = static_cast<unsigned char*>(std::calloc(1, kBufferBytes));
    return buffer_;
}

// Needs a child. The status is read first because the child is deleted before the caller can act
// on it.
int32_t BackgroundTaskWorker::finish_child(float dt) {
    if (!child_->update(dt)) return -1;
    const int32_t status = child_->status();
    child_->complete();
    delete child_;
    child_ = nullptr;
    return status;
}

void BackgroundTaskWorker::gather(float dt, bool flag_1, bool flag_2) {
    if (child_) {
        if (!child_->update(dt)) return;
        const int32_t status = child_->status();
        if (status == kTaskRequestSucceeded) {
            // The result is handled before the items are counted, so a kind may learn its total
            // from its first request. next_item_ is already past the finished item: after the
            // first of three, 1 < 3 keeps gathering; after the third, 3 < 3 ends it.
            handle_item_result(*child_);
            item_total_ = item_count();
            more_ = next_item_ < item_total_;
            if (item_total_ == 0) phase_ = Phase::kDone;
        }
        child_->complete();
        delete child_;
        child_ = nullptr;
        return;
    }
    // Only a successful item recomputes more_, so once it is false no further item is started. A
    // failed item is not retried, as its index was passed when it started.
    if (next_item_ < item_count() && more_) {
        // The entry lives on this stack frame, so a request that needs it later must hold its own
        // copy.
        ProfileEntry entry;
        entry.mode_byte = 2;
        // With flag_2 set the option byte keeps its default, whatever flag_1 says.
        if (!flag_2) entry.option_byte = flag_1 ? 1 : 0;
        child_ = start_item(next_item_, entry);
        ++next_item_;
        return;
    }
    gathered_ = next_item_;
    phase_ = Phase::kTransfer;
}

void BackgroundTaskWorker::transfer(float dt, TaskUser* user, ProgressRecord& progress) {
    // A running transfer is looked at before anything else, so the next id waits until it has
    // ended.
    if (transfer_) {
        transfer_->update(dt);
        const int32_t status = transfer_->status();
        if (!task_status_finished(status)) return;
        if (current_transfer_item_ >= 0 && current_transfer_item_ < progress.count)
            progress.data[current_transfer_item_].success = status == kTaskRequestSucceeded ? 1 : 0;
        delete transfer_;
        transfer_ = nullptr;
        // Counts every transfer that ended, failed ones included; success is recorded in the
        // progress item alone.
        ++transfers_done_;
        return;
    }
    if (!child_) {
        if (pending_ids_.empty()) {
            phase_ = Phase::kVerify;
            verified_ = 0;
            return;
        }
        // The longest 64-bit value, -9223372036854775808, takes 20 characters and a terminator, so
        // 24 bytes always hold it.
        char text[24];
        std::snprintf(text, sizeof text, "%" PRId64, pending_ids_.front());
        child_ = start_request(text);
        if (!child_) pending_ids_.erase(pending_ids_.begin());  // nothing to wait for: the id is done
        return;
    }
    const int32_t status = finish_child(dt);
    if (status < 0) return;
    if (status == kTaskRequestSucceeded && user) {
        transfer_ = create_transfer(user->identity_vectors());
        if (transfer_) {
            ProgressItem* item = progress.append(ProgressItem{});
            // Kept as an index because an append can move the array, including one by the other
            // worker that shares the record. If the append was refused, -1 lets the transfer run
            // unrecorded.
            current_transfer_item_ = item ? progress.count - 1 : -1;
            note_transfer(*transfer_);
            transfer_->start();
        }
    }
    // A failed request drops its id too: retrying it every frame would never end the phase.
    pending_ids_.erase(pending_ids_.begin());
}

void BackgroundTaskWorker::verify(ProgressRecord& progress) {
    // Each call scans from the start; marks, not a saved position, show what is settled. They last
    // as long as the manager, so a later pass skips these items.
    for (int32_t i = 0; i < progress.count; ++i) {
        ProgressItem& item = progress.data[i];
        if (item.marked) continue;
        // An item with check set, success 1 and expected 1 is settled without a request. With
        // check 0 the outcome is not compared and the item goes to process_item.
        if (item.check && item.success == item.expected) {
            item.marked = 1;
            continue;
        }
        child_ = process_item(item);
        if (!child_) {
            item.marked = 1;  // the kind has nothing to verify for it
            continue;
        }
        // Remembers which item the child belongs to, so that update can mark it when the child
        // finishes.
        current_item_ = i;
        return;
    }
    // Back to gathering only while the kind still has items left; otherwise the worker would cycle forever.
    phase_ = more_ && next_item_ < item_count() ? Phase::kGather : Phase::kDone;
}

bool BackgroundTaskWorker::update(float dt, TaskUser* user, bool flag_1, bool flag_2, ProgressRecord& progress) {
    switch (phase_) {
        case Phase::kGather:
            gather(dt, flag_1, flag_2);
            break;
        case Phase::kTransfer:
            transfer(dt, user, progress);
            break;
        case Phase::kVerify:
            if (child_) {
                const int32_t status = finish_child(dt);
                if (status >= 0) {
                    if (status == kTaskRequestSucceeded) ++verified_;
                    // A failed check is not verified, but the item is not tried again this pass.
                    if (current_item_ >= 0 && current_item_ < progress.count) progress.data[current_item_].marked = 1;
                    current_item_ = -1;
                }
            } else {
                verify(progress);
            }
            break;
        case Phase::kDone:
            break;
    }
    // The call that reaches the last phase already reports it; further calls do nothing and keep
    // returning true.
    return phase_ == Phase::kDone;
}

// ---------------------------------------------------------------------------------------------
BackgroundTaskManager::BackgroundTaskManager(WorkerKindFactory& factory, TaskSettingsService* settings,
                                             TaskUserService* users, int32_t script_ref, void* data_area,
                                             void* service_buffer)
    : users_(users) {
    std::memset(worker_memory_, 0, sizeof(worker_memory_));
    for (int32_t i = 0; i < kWorkers; ++i) {
        BackgroundTaskWorker* w = factory.construct(i, worker_memory_[i]);
        // A null worker leaves present_ at 0, so the slot is skipped when updating and destroying.
        if (!w) continue;
        // A worker lives in its slot; one built elsewhere would never be destroyed here.
        if (static_cast<void*>(w) != static_cast<void*>(worker_memory_[i])) fatal_error("background tasks: a worker outside its slot");
        present_[i] = 1;
    }
    // Without a text every flag stays 1. With one, each word is searched as a substring:
    // "gather,verify" gives 0, 1, 0, 0, 1, 0. Worker i is governed by flag i + 1.
    if (const char* text = settings ? settings->text(kConfigKey) : nullptr)
        for (int32_t i = 0; i < 6; ++i) flags_[i] = std::strstr(text, kEnableWords[i]) ? 1 : 0;
    for (int32_t i = 0; i < kWorkers; ++i)
        if (BackgroundTaskWorker* w = worker(i); w && flags_[i + 1]) w->give(script_ref, data_area, service_buffer);
}

BackgroundTaskWorker* BackgroundTaskManager::worker(int32_t i) const {
    if (i < 0 || i >= kWorkers || !present_[i]) return nullptr;
    // The cast to the base is valid because the constructor checked that the base pointer equals
    // the slot's address.
    return std::launder(reinterpret_cast<BackgroundTaskWorker*>(const_cast<unsigned char*>(worker_memory_[i])));
}

BackgroundTaskManager::~BackgroundTaskManager() {
    // Workers were built in place, so their destructors are called by hand, last first, and
    // nothing is deleted. The progress records are members and go afterwards.
    for (int32_t i = kWorkers - 1; i >= 0; --i)
        if (BackgroundTaskWorker* w = worker(i)) w->~BackgroundTaskWorker();
}

bool BackgroundTaskManager::update(float dt, bool flag_1, bool flag_2) {
    total_time_ += dt;
    TaskUser* user = users_ ? users_->current_user() : nullptr;
    // No user counts as a finished cycle, so the host drops the manager and begins its full pause.
    if (!user) return true;
    // A busy user returns false instead: the manager stays and tries again next frame, with its
    // workers left untouched.
    if (user->has_pending_operation() || user->wait_time() > 0.0f) return false;
    if (user->identity_busy()) return false;
    if (user->identity_needs_reset()) user->reset_identity();
    bool done = true;
    for (int32_t i = 0; i < kWorkers; ++i) {
        BackgroundTaskWorker* w = worker(i);
        // Disabled or unbuilt workers do not hold the cycle open; if none is left, the first
        // update with a ready user ends it.
        if (!flags_[i + 1] || !w) continue;
        // Workers 1 to 3 have a progress record each; workers 4 and 5 share the fourth.
        ProgressRecord& record = progress_[i < 3 ? i : 3];
        if (!w->update(dt, user, flag_1, flag_2, record)) done = false;
    }
    return done;
}

// ---------------------------------------------------------------------------------------------
BackgroundTaskData::BackgroundTaskData() {
    std::memset(engine_parts, 0, sizeof engine_parts);
    std::memset(static_cast<void*>(blobs), 0, sizeof blobs);
    std::memset(further_entries, 0, sizeof further_entries);
    reset_documents();
    recent_graphs.init(-1);
}

BackgroundTaskData::~BackgroundTaskData() {
    // Pairs with the init call in the constructor.
    GraphSlotArray::destroy(recent_graphs);
    reset_documents();
}

void BackgroundTaskData::reset_documents() {
    // Clears only the id, flags and byte counts; the other contents of an entry stay as they were.
    for (DocRecord2256& d : documents) {
        d.id = 0;
        d.flags = 0;
        d.first.byte_count = d.second.byte_count = 0;
    }
}

// Can run again for another registry: services are looked up afresh, so one that is absent now
// becomes null. Workers of a live manager hold this area's address and see it cleared.
void BackgroundTaskData::attach(ServiceRegistry* registry) {
    std::memset(engine_parts, 0, sizeof engine_parts);
    for (PropertyBlob& b : blobs) b.byte_count = 0;
    std::memset(further_entries, 0, sizeof further_entries);
    reset_documents();
    for (int32_t i = 0; i < 2; ++i) services[i] = registry ? registry->find(NameArg(kFurtherServices[i])) : nullptr;
    graphics.load_file(registry);
}

// ---------------------------------------------------------------------------------------------
BackgroundTaskHost::BackgroundTaskHost(WorkerKindFactory& factory) : factory_(factory) {}

void* BackgroundTaskHost::operator new(size_t size) {
    void* block = engine_heap().allocate(size);
    // Must throw rather than return null, since the constructor would otherwise run on the null
    // block.
    if (!block) throw std::bad_alloc();
    return block;
}
void BackgroundTaskHost::operator delete(void* block) { engine_heap().free(block); }

BackgroundTaskHost::~BackgroundTaskHost() {
    // The manager goes first because its workers hold the address of data_ and the script
    // reference.
    delete manager_;
    if (script_state_) LuaBinding::release_ref(script_state_, &script_ref_);
    LuaBinding::detach(this);
}

void BackgroundTaskHost::attach(ServiceRegistry& registry, const char* settings_text) {
    settings_ = registry.get<TaskSettingsService>(NameArg(kSettingsService));
    users_ = registry.get<TaskUserService>(NameArg(kUserService));
    // Words match as substrings, and a null text clears both flags: "fast" gives true, false. The
    // text is not kept after the call.
    for (int32_t i = 0; i < 2; ++i) flags_[i] = settings_text && std::strstr(settings_text, kFlagWords[i]);
    data_.attach(&registry);
}

void BackgroundTaskHost::attach(ServiceRegistry& registry, lua_State* L, int settings_index) {
    if (!L) {
        attach(registry, nullptr);
        return;
    }
    const int top = lua_gettop(L);
    if (settings_index != 0) settings_index = lua_absindex_compat(L, settings_index);
    const char* text = nullptr;
    if (settings_index != 0 && lua_istable(L, settings_index)) {
        lua_getfield(L, settings_index, kSettingsField);
        // Tests the exact type, so a number in the field is ignored rather than converted to text.
        if (lua_type(L, -1) == LUA_TSTRING) text = lua_tostring(L, -1);
    }
    // The string must stay on the stack until this returns, as Lua may collect it once it is
    // popped.
    attach(registry, text);
    lua_settop(L, top);

    // The chunk runs in a table of its own whose lookups fall back to the globals.
    if (script_load_text(L, kScriptChunk, std::strlen(kScriptChunk), "=background_tasks") != 0) {
        lua_settop(L, top);
        return;
    }
    lua_newtable(L);
    lua_newtable(L);
    // Only lookups fall through to the globals; the chunk's own assignments land in its table and
    // leave the globals unchanged.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setfenv(L, -3);  // the chunk's environment; the table stays below it
    // Moves the table below the chunk, so the call consumes the chunk and leaves the table on top
    // for reading the result.
    lua_insert(L, -2);
    // True means success here, whereas the load above returns 0 for it. On failure the previously
    // kept result stays in place.
    if (script_pcall(L, 0, 0)) {
        lua_getfield(L, -1, kResultField);
        if (script_state_) LuaBinding::release_ref(script_state_, &script_ref_);
        int ref = -1;
        if (!lua_isnil(L, -1)) LuaBinding::store_ref(L, -1, &ref);
        script_ref_ = ref;
        // The main thread is kept rather than L, which may be a coroutine collected before the
        // host is destroyed; both share one registry.
        script_state_ = ref >= 0 ? ScriptState::main_thread(L) : nullptr;
    }
    lua_settop(L, top);
}

void BackgroundTaskHost::update(ServiceRegistry& registry, float dt) {
    auto* off = registry.get<TaskDisableService>(NameArg(kDisableService));
    if (off && off->disabled) {
        // Dropping the manager destroys its workers, which cancel their unfinished requests. The
        // pause is untouched: one already running still has to elapse after the flag is cleared,
        // while a cycle cut short restarts at once.
        delete manager_;
        manager_ = nullptr;
        return;
    }
    // The pause between cycles runs on the performance counter; the frame goes on meanwhile.
    if (resume_time_ != kNoResume) {
        if (host::perf_counter() < resume_time_) return;
        resume_time_ = kNoResume;
    }
    if (!manager_) {
        ++managers_created_;
        manager_ = new BackgroundTaskManager(factory_, settings_, users_, script_ref_, &data_, off ? off->buffer : nullptr);
        // The new manager gets its first update on the next frame.
        return;
    }
    if (manager_->update(dt, flags_[0], flags_[1])) {
        delete manager_;
        manager_ = nullptr;
        // Starts counting when the cycle ends. At 10,000,000 ticks a second this adds 600000 *
        // 10000 = 6,000,000,000 ticks, which is 600 seconds.
        resume_time_ = host::perf_counter() + kPauseMs * (host::perf_frequency() / 1000);
    }
}

// ---------------------------------------------------------------------------------------------
LuaBoundClass g_background_task_host_class;

namespace {
BackgroundTaskHost* host_self(lua_State* L) { return lua_self<BackgroundTaskHost>(L, g_background_task_host_class); }
int host_managers_created(lua_State* L) {
    lua_pushinteger(L, host_self(L)->managers_created());
    return 1;
}
int host_pausing(lua_State* L) {
    // Stays true past the end of the pause until the host's next update clears it.
    lua_pushboolean(L, host_self(L)->pausing());
    return 1;
}
int host_running(lua_State* L) {
    lua_pushboolean(L, host_self(L)->manager() != nullptr);
    return 1;
}
// The kept result of the host's chunk, or nil.
int host_result(lua_State* L) {
    // A negative reference means no result was kept; otherwise scripts get the same object whose
    // reference the workers hold.
    const int32_t ref = host_self(L)->script_result();
    if (ref < 0) lua_pushnil(L);
    else LuaBinding::push_ref(L, ref);
    return 1;
}
// These methods only read the host; a script cannot start, stop or shorten a cycle through them.
const LuaMethod kHostMethods[] = {{"managers_created", host_managers_created},
                                  {"pausing", host_pausing},
                                  {"running", host_running},
                                  {"result", host_result}};
// Hosts are made by native code (they need the worker kinds), which the running engine does not
// have: scripts cannot make one and nothing hands one to them yet.
const LuaClassSpec kBackgroundTaskHostClass{.name = "BackgroundTaskHost",
                                            .bound = &g_background_task_host_class,
                                            .storage = kLuaStorageFrameworkRef,
                                            .alignment = 8,
                                            .push = shared_object_push,
                                            .methods = kHostMethods};
LUA_REGISTER_CLASS(kBackgroundTaskHostClass);
}  // namespace
