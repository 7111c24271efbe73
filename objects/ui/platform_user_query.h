#pragma once
// An asynchronous batch query to the game platform about a list of users: the entries whose
// identifier qualifies (a platform user id in decimal) go to the platform in one batch; the
// result list holds the entries the platform answered positively, together with the entries that
// did not qualify. The owner starts it and polls it each frame until it is finished.
//
// Results map to entries through the batch's own index list (result i answers batch entry i,
// which is entry index[i] of the list), never through positions in the entry list.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/gamesdk/task_queue.h"
#include "platform/files/async_operation.h"
#include "script/binding/name_handle.h"

// The platform operations of the query. The task-queue operations default to the SDK stand-in's.
class UserQueryPlatform {
public:
    virtual ~UserQueryPlatform() = default;
    // The identity of the signed-in user the query runs for.
    virtual host::HResult user_identity(uint64_t* id) = 0;
    virtual host::HResult open_query(uintptr_t* handle) = 0;
    virtual void close_query(uintptr_t handle) = 0;
    virtual host::HResult submit(uintptr_t query, const char* const* identifiers, uint32_t count,
                                 host::gamesdk::AsyncBlock* block) = 0;
    virtual host::HResult result_size(host::gamesdk::AsyncBlock* block, size_t* count) = 0;
    // One answer flag per submitted identifier.
    virtual host::HResult results(host::gamesdk::AsyncBlock* block, uint8_t* flags, size_t count) = 0;
    virtual void cancel(host::gamesdk::AsyncBlock* block) = 0;

    virtual host::HResult create_queue(host::gamesdk::TaskQueueHandle* out) { return host::gamesdk::create_task_queue(out); }
    virtual bool dispatch(host::gamesdk::TaskQueueHandle queue) { return host::gamesdk::dispatch(queue); }
    virtual void close_queue(host::gamesdk::TaskQueueHandle queue) { host::gamesdk::close_task_queue(queue); }
};

// The platform's own batch user query (the SDK's), run for one signed-in user: the query handle is
// an operation handle opened for the user, the answers are the completed block's result bytes.
// The user handle stays the caller's.
class SdkUserQueryPlatform final : public UserQueryPlatform {
public:
    explicit SdkUserQueryPlatform(host::gamesdk::UserHandle user) : user_(user) {}
    host::HResult user_identity(uint64_t* id) override;
    host::HResult open_query(uintptr_t* handle) override;
    void close_query(uintptr_t handle) override;
    host::HResult submit(uintptr_t query, const char* const* identifiers, uint32_t count,
                         host::gamesdk::AsyncBlock* block) override;
    host::HResult result_size(host::gamesdk::AsyncBlock* block, size_t* count) override;
    host::HResult results(host::gamesdk::AsyncBlock* block, uint8_t* flags, size_t count) override;
    void cancel(host::gamesdk::AsyncBlock* block) override;

private:
    host::gamesdk::UserHandle user_;
};

// Whether an identifier text names a platform user: 1 to 20 decimal digits, a non-zero value
// that fits 64 bits.
bool platform_user_identifier_valid(const char* text, size_t length);
// The engine's error code of a platform result: 0 success, 1 cancelled, 2 any other failure.
int32_t platform_error_code(host::HResult result);

class PlatformUserQuery : public AsyncOperation {
public:
    struct Entry {
        NameHandle* name;
        NameHandle* identifier;
    };
    struct Error {
        int32_t code;
        host::HResult platform;
    };

    // The entries' names are referenced for the query's life.
    PlatformUserQuery(UserQueryPlatform* platform, const Entry* entries, int32_t count);
    ~PlatformUserQuery() override;

    void start() override;
    // Dispatches the completions of its queue (up to 32); true once finished.
    bool update(float dt) override;
    int32_t state() const override { return state_; }
    uint64_t result() const override { return static_cast<uint32_t>(error_.code); }
    bool cancel() override;

    Error error() const { return error_; }
    const std::vector<NameHandle*>& results() const { return results_; }

private:
    static void on_complete(host::gamesdk::AsyncBlock* block);
    void complete();
    void fail(host::HResult result);

    UserQueryPlatform* platform_;
    std::vector<Entry> entries_;
    std::vector<NameHandle*> results_;  // each holds a reference
    std::vector<int32_t> batch_index_;  // entry index of each submitted identifier
    int32_t state_ = kAsyncCreated;
    Error error_{0, host::kOk};
    host::gamesdk::AsyncBlock* block_ = nullptr;
    host::gamesdk::TaskQueueHandle queue_ = nullptr;
    uintptr_t query_ = 0;
    bool submitted_ = false;
};
