#pragma once
// The online record service's request queue: it knows the record schemas, runs submissions (one
// record value sent to a service; several handles may wait on one) and board queries (rows of a
// board, one handle each) one at a time, hands each finished state and result to the handles
// that wait for it, and copies a query's rows, sorted by position, into the caller's array while
// keeping them in a bounded cache. Queries wait while any submission is queued, and two query
// starts are at least 3.0 seconds apart. Frame thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "online/web/board_requests.h"
#include "online/web/net_result.h"
#include "online/web/row_schema.h"
#include "online/web/service_messages.h"
#include "platform/files/async_operation.h"

class OnlineService;
class ServiceList;
class MemberListingSource;
class AsyncRequestQueue;

constexpr int32_t kNetNoIdentity = 0x20002;
constexpr int32_t kNetNoOperation = 0x10002;

constexpr int32_t kQueueSchemaCapacity = 13;
constexpr int32_t kQueueSubmissionCapacity = 52;
constexpr int32_t kQueueQueryCapacity = 39;
constexpr int32_t kQueueCacheCapacity = 2048;
constexpr float kQueueQuerySpacing = 3.0f;
constexpr int32_t kFriendsPageSize = 100;

// Who asks: its name for the record source (an empty name gets an operation already cancelled).
// The queue keeps a copy of the latest one.
struct RecordRequester {
    std::string name;
};

// One record of a schema, as a script hands it over.
struct RecordValue {
    const RecordSchema* schema = nullptr;
    const uint8_t* data = nullptr;
    int32_t size = 0;
};

// One row of a board.
struct StoredRecord {
    PlatformIdentity member_id;
    std::string name;
    int64_t position = 0;
    const RecordSchema* schema = nullptr;
    std::vector<uint8_t> record;
};
using StoredRecordArray = std::vector<StoredRecord>;

// The operations the queue drives also give their NetResult and, for friends queries, the row
// total of the page being read (-1 otherwise) and the rows asked for before it.
class RecordOperation : public AsyncOperation {
public:
    void start() override {}
    uint64_t result() const override { return pack_net_result(net_result()); }
    virtual NetResult net_result() const = 0;
    virtual int32_t row_total() const { return -1; }
    virtual int32_t rows_before() const { return 0; }
};

// An operation that has finished at once with a stored state and result.
class ImmediateResult final : public RecordOperation {
public:
    ImmediateResult(int32_t state, NetResult result) : state_(state), result_(result) {}
    bool update(float) override { return true; }
    int32_t state() const override { return state_; }
    NetResult net_result() const override { return result_; }
    bool cancel() override { return true; }

private:
    int32_t state_;
    NetResult result_;
};

// The requester's view of one queued request. Cancelling (or destroying) an unfinished handle
// takes it off its queue; a queue that goes away first ends its handles cancelled.
class RequestHandle final : public AsyncOperation {
public:
    explicit RequestHandle(AsyncRequestQueue* owner) : owner_(owner) {}
    ~RequestHandle() override;
    void start() override {}
    bool update(float) override { return async_state_is_final(state_); }
    int32_t state() const override { return state_; }
    uint64_t result() const override { return pack_net_result(result_); }
    bool cancel() override;
    NetResult net_result() const { return result_; }
    void reset() {
        owner_ = nullptr;
        state_ = 0;
        result_ = {};
    }

private:
    friend class AsyncRequestQueue;
    void finish(int32_t state, NetResult result) {
        state_ = state;
        result_ = result;
        owner_ = nullptr;
    }
    AsyncRequestQueue* owner_;
    int32_t state_ = kAsyncPending;
    NetResult result_{};
};

class AsyncRequestQueue {
public:
    AsyncRequestQueue(void* member_arg, void* filter_source, void* source, ServiceList* services);
    ~AsyncRequestQueue();
    AsyncRequestQueue(const AsyncRequestQueue&) = delete;
    AsyncRequestQueue& operator=(const AsyncRequestQueue&) = delete;

    // A handle of the queued submission; an already finished one when the service cannot take
    // submissions. A full list first evicts its newest entry (its handles end cancelled).
    std::unique_ptr<AsyncOperation> submit(OnlineService& service, const RecordValue& value,
                                           const RecordRequester* requester);
    // Queues a query of `count` rows (kind 0 from a position, 1 around the member, 2 friends);
    // null when the schema index is unknown or more rows are asked than the cache holds.
    std::unique_ptr<RequestHandle> query(int32_t schema_index, int32_t kind, OnlineService& service, int32_t offset,
                                         StoredRecordArray* output, int32_t count, const RecordRequester* requester);
    void tick(double dt);

    // Appends copies of the schemas; false (nothing added) when they would pass 13.
    bool add_schemas(const std::vector<RecordSchema>& schemas);
    int32_t schema_count() const { return static_cast<int32_t>(schemas_.size()); }
    const RecordSchema* schema_at(int32_t index) const;
    const RecordSchema* find_schema(const std::string& name) const;
    bool is_busy() const { return !submissions_.empty() || !queries_.empty(); }
    int32_t progress() const { return progress_; }
    // While the front query reads friends, the text table's progress text: the waiting text
    // before its row total is known, then the reading text filled with the row total and the
    // rows requested before the current page (only %d, %i and %% of it are read). Else empty.
    std::string progress_text() const;
    void clear_cache();
    // Where friends queries get the members they page through after their first read; none by
    // default (a friends query is then one read of the member's friends). Not owned.
    void set_member_listing_source(MemberListingSource* source) { listing_source_ = source; }

    int32_t next_sequence() const { return next_sequence_; }
    int32_t cache_in_use() const { return cache_in_use_; }
    int32_t cache_high_water() const { return cache_high_water_; }
    size_t submission_count() const { return submissions_.size(); }
    size_t query_count() const { return queries_.size(); }

private:
    friend class RequestHandle;
    struct QueuedSubmission;
    struct QueuedQuery;
    struct CacheBlock {
        StoredRecord row;
        int32_t sequence = -1;
    };

    void detach(RequestHandle* handle);
    std::unique_ptr<RecordOperation> start_query(QueuedQuery& q);
    std::unique_ptr<RecordOperation> start_submission(QueuedSubmission& s);
    void deliver(QueuedQuery& q, RecordOperation& op);
    // Blocks free to take: those given back and those not made yet.
    int32_t available_blocks() const;
    int32_t take_block();

    void* member_arg_;
    void* filter_source_;
    void* source_;
    ServiceList* services_;
    std::vector<std::unique_ptr<RecordSchema>> schemas_;  // stable addresses: rows point at them
    int32_t progress_ = -1;
    int32_t next_sequence_ = -1;
    float start_timer_ = 0.0f;
    std::vector<std::unique_ptr<QueuedSubmission>> submissions_;
    std::vector<std::unique_ptr<QueuedQuery>> queries_;
    std::vector<int32_t> cache_;  // blocks in use
    std::vector<CacheBlock> pool_;
    std::vector<int32_t> free_blocks_;
    int32_t cache_in_use_ = 0;
    int32_t cache_high_water_ = 0;
    RecordRequester requester_;  // a copy of the latest request's requester
    MemberListingSource* listing_source_ = nullptr;
};
