/*
 * Runs queued record submissions and board queries against online services, driven by repeated
 * tick calls on one thread. A request becomes a list entry holding a raw pointer to the caller's
 * handle; tick turns the front entry into an operation, updates it until its state is final, then
 * passes state and result to the handle and drops the entry. Successful query rows go through a
 * block pool of fixed size, whose oldest contents are evicted first, and are copied from there
 * into the caller's array. Handles and queue point at each other, so whichever ends first must
 * unhook itself from the other.
 */
#include "online/web/async_request_queue.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "online/platform/online_service.h"
#include "online/player_service.h"
#include "online/web/board_query.h"
#include "platform/text/text_table.h"

namespace {

// Keys of the progress texts in the text table: while the row total is unknown, and once it is
// (a format taking the row total, then the rows requested before the current page).
constexpr const char* kProgressWaitingKey = "OnlineQueueFindingRows";
constexpr const char* kProgressReadingKey = "OnlineQueueReadingRows";
constexpr const char* kProgressKeys[] = {kProgressWaitingKey, kProgressReadingKey};
const TextKeyList s_progress_keys("online request queue", kProgressKeys, 2);

// The text table's format filled in without handing it to printf: the table is data, and only
// "%d" and "%i" (taking the numbers in order) and "%%" are read; any other '%' stays as it is.
std::string fill_format(const char* format, const int32_t* numbers, size_t count) {
    std::string out;
    size_t next = 0;
    for (const char* c = format; *c; ++c) {
        // Given "%d of %i, 100%%" and the numbers 250 and 100, this yields "250 of 100, 100%". A
        // third "%d" would be copied unchanged because next has reached count. For a '%' at the
        // very end, c[1] is the terminator, so it is copied as plain text and the loop never steps
        // past the end.
        if (c[0] == '%' && (c[1] == 'd' || c[1] == 'i') && next < count) {
            out += std::to_string(numbers[next++]);
            ++c;
        } else if (c[0] == '%' && c[1] == '%') {
            out += '%';
            ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

WebConnection connection_of(const OnlineService& service) { return service_connection(service); }

// Widens one field of a packed record to 64 bits, giving 0 when the field does not fit in size
// bytes. Kind 0 is unsigned and the wider kinds are signed: a byte FF gives 255, while FF FF as
// kind 1 gives -1. The copies through memcpy are needed because an offset need not be aligned for
// the type.
int64_t read_field(const uint8_t* record, size_t size, const RowSchemaField& f) {
    if (!row_field_within(f, size)) return 0;
    switch (f.kind) {
        case 0: return record[f.offset];
        case 1: {
            int16_t v;
            std::memcpy(&v, record + f.offset, 2);
            return v;
        }
        case 2: {
            int32_t v;
            std::memcpy(&v, record + f.offset, 4);
            return v;
        }
        default: {
            int64_t v;
            std::memcpy(&v, record + f.offset, 8);
            return v;
        }
    }
}

// Kind 1: the member's own position first, then the page around it.
class AroundMemberOperation final : public RecordOperation {
public:
    // The position lookup is sent from the constructor, so creating the operation already starts
    // network work. The service, schema and block are kept by reference or pointer and must
    // outlive the operation.
    AroundMemberOperation(const OnlineService& service, const RecordSchema& schema, QueryResults* block,
                          int32_t offset, int32_t count, const RecordRequester& requester)
        : service_(service), schema_(schema), block_(block), offset_(offset), count_(count), requester_(requester) {
        lookup_ = std::make_unique<MemberRowRequest>(connection_of(service));
        lookup_->send(schema.name, schema.variant);
    }
    bool update(float dt) override {
        if (async_state_is_final(state_)) return true;
        if (lookup_ && lookup_->update(dt)) {
            // Position 1 stands in when the member has no row or the position cannot be read, so
            // the page then comes from the top of the board. Only a lookup that fails for another
            // reason ends the operation as failed.
            int64_t position = 1;
            if (lookup_->state() == kWebStateDone) {
                int64_t found = 0;
                if (lookup_->read_position(&found) && found > 0) position = found;
            } else if (!lookup_->not_found()) {
                state_ = kAsyncFailed;
                result_ = lookup_->result();
                lookup_.reset();
                return true;
            }
            lookup_.reset();
            // Centres the page on the member, then shifts it by offset_. With position 500, count
            // 20 and offset 0 the start is 0 - 10 + 500 = 490, covering rows 490 to 509; with
            // position 3 it would be -7 and is raised to 1. The sum is done in 64 bits and capped
            // before it is narrowed.
            const int64_t start = std::max<int64_t>(1, offset_ - count_ / 2 + position);
            start_ = static_cast<int32_t>(std::min<int64_t>(start, INT32_MAX));
            read_ = create_board_read(service_, describe(start_), block_, requester_, false);
            if (!read_) {
                state_ = kAsyncFailed;
                result_ = NetResult{kNetNoOperation, 0};
                return true;
            }
        }
        // A read created just above gets its first update in the same call. Its state and result
        // are copied out before it is destroyed, since later calls answer from the copies.
        if (read_ && read_->update(dt)) {
            state_ = read_->state();
            result_ = read_->net_result();
            read_.reset();
        }
        return async_state_is_final(state_);
    }
    int32_t state() const override { return state_; }
    NetResult net_result() const override { return result_; }
    bool cancel() override {
        lookup_.reset();
        if (read_) read_->cancel();
        read_.reset();
        // An operation that has already ended keeps its state and result; only a pending one turns
        // cancelled.
        if (!async_state_is_final(state_)) {
            state_ = kAsyncCancelled;
            result_ = g_cancelled_result;
        }
        return true;
    }

private:
    std::unique_ptr<BoardQueryRecord> describe(int32_t start) const {
        Id16 guid{};
        service_.guid(&guid);
        return BoardQueryRecord::create(kBoardRangeMode, service_.endpoint, *service_.identity(), guid, schema_,
                                        block_->record_size, start, count_);
    }

    const OnlineService& service_;
    const RecordSchema& schema_;
    QueryResults* block_;
    int32_t offset_, count_;
    RecordRequester requester_;
    int32_t start_ = 0;
    std::unique_ptr<MemberRowRequest> lookup_;
    std::unique_ptr<RecordOperation> read_;
    int32_t state_ = kAsyncPending;
    NetResult result_{};
};

// Sends one record value to its board.
class RecordSubmitOperation final : public RecordOperation {
public:
    // Builds and sends the whole JSON body here, so neither schema nor bytes is needed once the
    // constructor returns. Every schema field is written as a number under its own name, and one
    // that lies outside the stored bytes is sent as 0.
    RecordSubmitOperation(const OnlineService& service, const RecordSchema& schema, const std::vector<uint8_t>& bytes)
        : request_(connection_of(service)) {
        cJSON* root = cJSON_CreateObject();
        cJSON_AddStringToObject(root, board_keys::kMember, service.identity()->to_text(false).c_str());
        cJSON_AddStringToObject(root, board_keys::kName, service.user_name()->c_str());
        cJSON* fields = cJSON_AddObjectToObject(root, board_keys::kFields);
        for (const RowSchemaField& f : schema.fields)
            cJSON_AddNumberToObject(fields, f.name.c_str(),
                                    static_cast<double>(read_field(bytes.data(), bytes.size(), f)));
        char* printed = cJSON_PrintUnformatted(root);
        // cJSON returns null when it cannot allocate the text; an empty object is sent in that
        // case.
        request_.send(schema.name, printed ? printed : "{}", schema.variant);
        cJSON_free(printed);
        cJSON_Delete(root);
    }
    bool update(float dt) override {
        if (!request_.update(dt)) return false;
        state_ = request_.state() == kWebStateDone ? kAsyncSucceeded : kAsyncFailed;
        result_ = request_.result();
        return true;
    }
    int32_t state() const override { return state_; }
    NetResult net_result() const override { return result_; }
    bool cancel() override { return true; }

private:
    BoardBodyRequest request_;
    int32_t state_ = kAsyncPending;
    NetResult result_{};
};

}  // namespace

// A submission waiting or running. The value's bytes are copied, but schema stays a borrowed
// pointer that must remain valid until the operation has started. Once handles is empty nobody
// waits for the outcome, and tick drops the entry.
struct AsyncRequestQueue::QueuedSubmission {
    const RecordSchema* schema = nullptr;
    std::vector<uint8_t> bytes;
    std::vector<RequestHandle*> handles;
    std::unique_ptr<RecordOperation> op;
    std::string service_name;
    int32_t service_id = -1;
};

// A query waiting or running. Entries are held through unique_ptr, so results keeps its address
// while the list shifts, which matters because the running operation writes through a pointer to
// it.
struct AsyncRequestQueue::QueuedQuery {
    QueryResults results;
    // Borrowed from the caller and written only while handle is set, so the array must live until
    // the handle finishes, is cancelled or is destroyed.
    StoredRecordArray* output = nullptr;
    RequestHandle* handle = nullptr;
    // Declared after results so that it is destroyed first; the operation may still hold a pointer
    // to that block.
    std::unique_ptr<RecordOperation> op;
    std::string service_name;
    int32_t service_id = -1;
    int32_t kind = 0;
    int32_t schema_index = 0;
    int32_t offset = 0;
    int32_t count = 0;
    int32_t sequence = 0;
};

RequestHandle::~RequestHandle() {
    // The queue stores this handle's raw address, so an unfinished handle has to be removed before
    // its memory goes. finish() clears owner_, which keeps a handle that outlives its queue from
    // reaching back into it.
    if (!async_state_is_final(state_) && owner_) owner_->detach(this);
}

bool RequestHandle::cancel() {
    if (!async_state_is_final(state_) && owner_) {
        // Only the link is cut here. The entry stays in its list, with any running operation,
        // until the sweep at the end of a tick removes it.
        owner_->detach(this);
        owner_ = nullptr;
        state_ = kAsyncCancelled;
    }
    return true;
}

AsyncRequestQueue::AsyncRequestQueue(void* member_arg, void* filter_source, void* source, ServiceList* services)
    : member_arg_(member_arg), filter_source_(filter_source), source_(source), services_(services),
      pool_() {
    // Blocks are made as they are first taken, in index order, so a queue that caches nothing
    // writes none; the room is reserved whole, so a block never moves.
    pool_.reserve(kQueueCacheCapacity);
    free_blocks_.reserve(kQueueCacheCapacity);
}

AsyncRequestQueue::~AsyncRequestQueue() {
    clear_cache();
    // Waiting handles end cancelled and no longer reach the queue.
    for (auto& q : queries_)
        if (q->handle) q->handle->finish(kAsyncCancelled, g_cancelled_result);
    for (auto& s : submissions_)
        for (RequestHandle* h : s->handles) h->finish(kAsyncCancelled, g_cancelled_result);
}

void AsyncRequestQueue::detach(RequestHandle* handle) {
    for (auto& q : queries_)
        if (q->handle == handle) q->handle = nullptr;
    for (auto& s : submissions_) std::erase(s->handles, handle);
}

bool AsyncRequestQueue::add_schemas(const std::vector<RecordSchema>& schemas) {
    // Checked for the whole batch before anything is added: with 10 schemas known, 3 more fit the
    // limit of 13 and 4 more are refused together.
    if (schemas_.size() + schemas.size() > static_cast<size_t>(kQueueSchemaCapacity)) return false;
    for (const RecordSchema& s : schemas) {
        (void)s.record_size();  // a field kind outside 0 to 4 is fatal here, when it comes in
        schemas_.push_back(std::make_unique<RecordSchema>(s));
    }
    return true;
}

const RecordSchema* AsyncRequestQueue::schema_at(int32_t index) const {
    return index >= 0 && index < schema_count() ? schemas_[static_cast<size_t>(index)].get() : nullptr;
}

// Names are not checked for duplicates when schemas are added, so the earliest one added wins.
const RecordSchema* AsyncRequestQueue::find_schema(const std::string& name) const {
    for (const auto& s : schemas_)
        if (s->name == name) return s.get();
    return nullptr;
}

std::unique_ptr<AsyncOperation> AsyncRequestQueue::submit(OnlineService& service, const RecordValue& value,
                                                          const RecordRequester* requester) {
    if (!service.query_i()) return std::make_unique<ImmediateResult>(kAsyncSucceeded, NetResult{kNetTransportFailed, 0});
    // Evicts the newest entry, so older requests keep their turn. As the limit is well above one,
    // the entry at the back is never the running one at the front.
    if (submissions_.size() >= static_cast<size_t>(kQueueSubmissionCapacity)) {
        for (RequestHandle* h : submissions_.back()->handles) h->finish(kAsyncCancelled, g_cancelled_result);
        submissions_.pop_back();
    }
    // One requester is shared by everything queued, and operations read it when they start.
    // Passing null leaves an empty name, so entries that start afterwards end cancelled until
    // another request supplies a name.
    requester_ = requester ? *requester : RecordRequester{};
    auto entry = std::make_unique<QueuedSubmission>();
    entry->schema = value.schema;
    // Copied because the operation starts in a later tick, when the caller's buffer may be gone.
    if (value.data && value.size > 0) entry->bytes.assign(value.data, value.data + value.size);
    entry->service_id = *service.id();
    entry->service_name = *service.user_name();
    auto handle = std::make_unique<RequestHandle>(this);
    entry->handles.push_back(handle.get());
    submissions_.push_back(std::move(entry));
    return handle;
}

std::unique_ptr<RequestHandle> AsyncRequestQueue::query(int32_t schema_index, int32_t kind, OnlineService& service,
                                                        int32_t offset, StoredRecordArray* output, int32_t count,
                                                        const RecordRequester* requester) {
    // Refusal comes before the requester is replaced or an entry evicted, so a rejected call
    // changes nothing. A count of 0 is accepted.
    if (!schema_at(schema_index) || kind < 0 || kind > 2 || count < 0 || count > kQueueCacheCapacity) return nullptr;
    requester_ = requester ? *requester : RecordRequester{};
    if (queries_.size() >= static_cast<size_t>(kQueueQueryCapacity)) {
        if (queries_.back()->handle) queries_.back()->handle->finish(kAsyncCancelled, g_cancelled_result);
        queries_.pop_back();
    }
    auto entry = std::make_unique<QueuedQuery>();
    entry->output = output;
    entry->service_id = *service.id();
    entry->service_name = *service.user_name();
    entry->kind = kind;
    entry->schema_index = schema_index;
    entry->offset = offset;
    entry->count = count;
    entry->sequence = next_sequence_++;
    auto handle = std::make_unique<RequestHandle>(this);
    entry->handle = handle.get();
    queries_.push_back(std::move(entry));
    return handle;
}

// Never returns null: a problem becomes an operation that has already finished, so tick can read a
// null op as "not started yet" and otherwise use it directly.
std::unique_ptr<RecordOperation> AsyncRequestQueue::start_query(QueuedQuery& q) {
    // Looked up again by id because the entry may have waited for many ticks; a service that has
    // gone since then makes the query fail instead of leaving a stale pointer.
    OnlineService* service = services_ ? services_->find_service_by_id(q.service_id) : nullptr;
    if (!service) return std::make_unique<ImmediateResult>(kAsyncFailed, NetResult{kNetTransportFailed, 0});
    if (requester_.name.empty()) return std::make_unique<ImmediateResult>(kAsyncCancelled, g_cancelled_result);
    if (service->identity()->kind == 0)
        return std::make_unique<ImmediateResult>(kAsyncFailed, NetResult{kNetNoIdentity, 0});
    // The index was checked in query() and schemas are never removed, so the lookup cannot give
    // null here.
    const RecordSchema& schema = *schema_at(q.schema_index);
    // Has to come before the operations are made, since the board read is described with the
    // block's record_size.
    q.results.setup(&schema, q.count);
    std::unique_ptr<RecordOperation> op;
    switch (q.kind) {
        case 0: {
            Id16 guid{};
            service->guid(&guid);
            // Offsets count from 0 and board positions from 1: offset 0 starts at row 1, offset 50
            // at row 51, and a negative offset is raised to row 1.
            op = create_board_read(*service,
                                   BoardQueryRecord::create(kBoardRangeMode, service->endpoint, *service->identity(),
                                                            guid, schema, q.results.record_size,
                                                            std::max(1, q.offset + 1), q.count),
                                   &q.results, requester_, false);
            break;
        }
        case 1:
            op = std::make_unique<AroundMemberOperation>(*service, schema, &q.results, q.offset, q.count, requester_);
            break;
        default:
            op = create_friends_query(*service, schema, &q.results, q.offset, q.count, requester_,
                                      listing_source_ ? listing_source_->list_members(*service) : nullptr);
    }
    if (!op) return std::make_unique<ImmediateResult>(kAsyncFailed, NetResult{kNetNoOperation, 0});
    return op;
}

std::unique_ptr<RecordOperation> AsyncRequestQueue::start_submission(QueuedSubmission& s) {
    OnlineService* service = services_ ? services_->find_service_by_id(s.service_id) : nullptr;
    if (!service) return std::make_unique<ImmediateResult>(kAsyncFailed, NetResult{kNetTransportFailed, 0});
    // submit() does not check the schema, so a value without one is queued and ends cancelled
    // here.
    if (requester_.name.empty() || !s.schema)
        return std::make_unique<ImmediateResult>(kAsyncCancelled, g_cancelled_result);
    return std::make_unique<RecordSubmitOperation>(*service, *s.schema, s.bytes);
}

// With 100 blocks made and 30 of them given back, this is 30 + (2048 - 100) = 1978.
int32_t AsyncRequestQueue::available_blocks() const {
    return static_cast<int32_t>(free_blocks_.size()) + (kQueueCacheCapacity - static_cast<int32_t>(pool_.size()));
}

// Call only while available_blocks() is above 0. Growing the pool past its reserved room would
// move the blocks and break references to them.
int32_t AsyncRequestQueue::take_block() {
    // A block given back is taken again before one never used.
    int32_t b;
    if (!free_blocks_.empty()) {
        b = free_blocks_.back();
        free_blocks_.pop_back();
    } else {
        b = static_cast<int32_t>(pool_.size());
        pool_.emplace_back();
    }
    cache_high_water_ = std::max(cache_high_water_, ++cache_in_use_);
    return b;
}

// Moves a finished query's rows into cache blocks and, in position order, into the caller's array.
// The array is cleared even if no rows came back; after a failed query this is not called, so the
// array keeps its old contents.
void AsyncRequestQueue::deliver(QueuedQuery& q, RecordOperation&) {
    QueryResults& block = q.results;
    StoredRecordArray* out = q.output;
    if (out) out->clear();
    const int32_t rows = block.row_count;
    if (available_blocks() < rows) {
        // Sorted with the highest sequence first, so the oldest query's blocks sit at the back and
        // are evicted by cheap pops. With 2000 blocks in use and 100 rows to store, 48 are
        // available and 52 get evicted.
        std::sort(cache_.begin(), cache_.end(),
                  [&](int32_t a, int32_t b) { return pool_[a].sequence > pool_[b].sequence; });
        while (available_blocks() < rows && !cache_.empty()) {
            const int32_t b = cache_.back();
            cache_.pop_back();
            pool_[b] = CacheBlock();
            free_blocks_.push_back(b);
            --cache_in_use_;
        }
    }
    if (out) out->reserve(static_cast<size_t>(rows));
    // The second condition matters only if a block reports more rows than the whole cache holds;
    // the surplus is then left out.
    for (int32_t i = 0; i < rows && available_blocks() > 0; ++i) {
        const uint8_t* row = block.row(i);
        CacheBlock& c = pool_[take_block()];
        int32_t position;
        // A row starts with a 4-byte position, 32 bytes of member id, one byte for the id's kind
        // at 36 and the name at 37; the record follows at kRowHeaderBytes. The position is read as
        // 32 bits and widened on assignment.
        std::memcpy(&position, row, 4);
        c.row.position = position;
        std::memcpy(c.row.member_id.data.data(), row + 4, 32);
        c.row.member_id.kind = row[36];
        // The name has a fixed width and may lack a terminator, so the scan is bounded and keeps
        // at most kRowNameBytes - 1 bytes.
        c.row.name.assign(reinterpret_cast<const char*>(row + 37), strnlen(reinterpret_cast<const char*>(row + 37), kRowNameBytes - 1));
        c.row.schema = block.schema;
        // Zeroed first because only the schema's fields are copied; gaps between fields, and
        // fields that do not fit, therefore read as 0.
        c.row.record.assign(block.record_size, 0);
        if (block.schema)
            for (const RowSchemaField& f : block.schema->fields) {
                if (row_field_within(f, block.record_size))
                    std::memcpy(c.row.record.data() + f.offset, row + kRowHeaderBytes + f.offset, kRowFieldWidths[f.kind]);
            }
        c.sequence = q.sequence;
        // The block's index is recovered from its address, which works because the pool is one
        // contiguous array. The cache_ list and cache_in_use_ must change together, or the count
        // drifts.
        cache_.push_back(static_cast<int32_t>(&c - pool_.data()));
        if (out) {
            // Inserts before the first row whose position is not lower, so positions 5, 3, 9 end
            // up as 3, 5, 9. Of two rows with the same position, the later one lands in front.
            auto at = std::find_if(out->begin(), out->end(),
                                   [&](const StoredRecord& r) { return r.position >= c.row.position; });
            // The caller gets its own copy, which survives eviction, but its schema pointer still
            // leads into this queue's schema list.
            out->insert(at, c.row);
        }
    }
    block.rows.clear();
    block.rows.shrink_to_fit();
}

// Advances the front query and then the front submission. A queued submission keeps a new query
// from starting but does not pause one already running.
void AsyncRequestQueue::tick(double dt) {
    start_timer_ -= static_cast<float>(dt);
    if (!queries_.empty()) {
        QueuedQuery& q = *queries_.front();
        if (!q.op) {
            if (submissions_.empty() && start_timer_ <= 0.0f) {
                // The handle went away before the query started, so no request is made and the
                // start timer is not spent. Returning early skips no submission work, because that
                // list is empty on this path.
                if (!q.handle) {
                    queries_.erase(queries_.begin());
                    return;
                }
                q.op = start_query(q);
                // Set at the start of a query, not at its end. With ticks of 0.5 the timer reaches
                // 0 on the sixth tick after this one, and a slow query may use up the wait
                // entirely. The new operation gets its first update on the next tick.
                start_timer_ = kQueueQuerySpacing;
            }
        } else {
            q.op->update(static_cast<float>(dt));
            progress_ = q.kind == 2 ? q.op->row_total() : -1;
            if (async_state_is_final(q.op->state())) {
                if (q.handle) {
                    // Rows are delivered before the handle is finished, so a caller that sees
                    // success finds the array already filled.
                    if (q.op->state() == kAsyncSucceeded) deliver(q, *q.op);
                    q.handle->finish(q.op->state(), q.op->net_result());
                }
                // Destroys the entry that q refers to, so q must not be used after this.
                queries_.erase(queries_.begin());
            }
        }
    }
    if (!submissions_.empty()) {
        QueuedSubmission& s = *submissions_.front();
        // Unlike a query, a submission is updated in the tick that starts it, so one that cannot
        // start reports its result at once.
        if (!s.op) s.op = start_submission(s);
        if (s.op->update(static_cast<float>(dt))) {
            for (RequestHandle* h : s.handles) h->finish(s.op->state(), s.op->net_result());
            submissions_.erase(submissions_.begin());
        }
    }
    // Drops entries whose handles were all detached, including a running front entry, whose
    // operation is destroyed with it. Walking backwards keeps the remaining indexes valid while
    // erasing.
    for (size_t i = submissions_.size(); i-- > 0;)
        if (submissions_[i]->handles.empty()) submissions_.erase(submissions_.begin() + static_cast<ptrdiff_t>(i));
    for (size_t i = queries_.size(); i-- > 0;)
        if (!queries_[i]->handle) queries_.erase(queries_.begin() + static_cast<ptrdiff_t>(i));
}

std::string AsyncRequestQueue::progress_text() const {
    if (queries_.empty() || !queries_.front()->op || queries_.front()->kind != 2) return "";
    const RecordOperation& op = *queries_.front()->op;
    if (op.row_total() == -1) return (*text_lookup(NameArg(kProgressWaitingKey)))->c_str();
    // The order matters, since the format takes its numbers from left to right: a total of 250
    // with 100 rows before the page fills the first mark with 250 and the second with 100.
    const int32_t numbers[] = {op.row_total(), op.rows_before()};
    return fill_format((*text_lookup(NameArg(kProgressReadingKey)))->c_str(), numbers, 2);
}

// Gives every used block back to the pool and restarts the sequence numbers that order eviction.
// Arrays already delivered are separate copies and stay as they are.
void AsyncRequestQueue::clear_cache() {
    for (int32_t b : cache_) {
        pool_[b] = CacheBlock();
        free_blocks_.push_back(b);
    }
    // Must run before the list is cleared, as it takes the number of released blocks from the
    // list's size.
    cache_in_use_ -= static_cast<int32_t>(cache_.size());
    cache_.clear();
    next_sequence_ = 1;
}
