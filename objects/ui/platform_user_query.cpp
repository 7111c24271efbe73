/*
 * Runs one batch query from start to a final state and collects the names that belong in the
 * result. start sorts the entries into the submitted batch and the immediate results, then submits
 * an async block tied to a private queue. update dispatches that queue, which leads through
 * on_complete to complete, where the answer flags are mapped back to entries by batch_index_.
 * state_ decides what may still happen: a completion is taken only while it is pending. The SDK
 * class forwards the platform calls.
 */
#include "objects/ui/platform_user_query.h"

#include <cstring>

bool platform_user_identifier_valid(const char* text, size_t length) {
    if (!text || length == 0 || length > 20) return false;
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // Tests for overflow before multiplying. With value 1844674407370955161, a last digit of 5
        // passes and gives UINT64_MAX; a 6 lowers the bound to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    // Texts made of zeros alone, such as "0" or "000", are refused here.
    return value != 0;
}

int32_t platform_error_code(host::HResult result) {
    if (result == host::kOk) return 0;
    return result == host::kErrorAbort ? 1 : 2;
}

host::HResult SdkUserQueryPlatform::user_identity(uint64_t* id) {
    *id = host::gamesdk::user_id_of(user_);
    return *id != 0 ? host::kOk : host::kErrorHandle;
}

host::HResult SdkUserQueryPlatform::open_query(uintptr_t* handle) {
    host::gamesdk::OperationHandle h = nullptr;
    const host::HResult r = host::gamesdk::open_operation(user_, &h);
    *handle = reinterpret_cast<uintptr_t>(h);
    return r;
}

void SdkUserQueryPlatform::close_query(uintptr_t handle) { host::gamesdk::close_handle(reinterpret_cast<void*>(handle)); }

host::HResult SdkUserQueryPlatform::submit(uintptr_t query, const char* const* identifiers, uint32_t count,
                                           host::gamesdk::AsyncBlock* block) {
    return host::gamesdk::submit_user_query_async(reinterpret_cast<host::gamesdk::OperationHandle>(query), identifiers,
                                                  count, block);
}

host::HResult SdkUserQueryPlatform::result_size(host::gamesdk::AsyncBlock* block, size_t* count) {
    return host::gamesdk::get_async_result_size(block, count);
}

host::HResult SdkUserQueryPlatform::results(host::gamesdk::AsyncBlock* block, uint8_t* flags, size_t count) {
    return host::gamesdk::get_async_result(block, flags, count, nullptr);
}

void SdkUserQueryPlatform::cancel(host::gamesdk::AsyncBlock* block) { host::gamesdk::cancel_async(block); }

PlatformUserQuery::PlatformUserQuery(UserQueryPlatform* platform, const Entry* entries, int32_t count) : platform_(platform) {
    for (int32_t i = 0; entries && i < count; ++i)
        entries_.push_back({name_add_ref(entries[i].name), name_add_ref(entries[i].identifier)});
}

// The state turns final before the queue closes, so a completion arriving during the teardown
// returns at the first check in complete. The block is deleted after the queue and query handle
// are closed.
PlatformUserQuery::~PlatformUserQuery() {
    if (block_ && submitted_ && state_ == kAsyncPending) platform_->cancel(block_);
    if (state_ == kAsyncPending) {
        error_ = {1, host::kOk};
        state_ = kAsyncCancelled;
    }
    if (queue_) platform_->close_queue(queue_);
    if (query_) platform_->close_query(query_);
    delete block_;
    for (NameHandle* n : results_) name_release(n);
    for (Entry& e : entries_) {
        name_release(e.name);
        name_release(e.identifier);
    }
}

void PlatformUserQuery::fail(host::HResult result) {
    error_ = {platform_error_code(result), result};
    state_ = kAsyncFailed;
}

void PlatformUserQuery::start() {
    // An empty list succeeds before the platform is looked at, so it needs none.
    if (entries_.empty()) {
        state_ = kAsyncSucceeded;
        return;
    }
    state_ = kAsyncPending;
    if (!platform_) {
        fail(host::kErrorNotImplemented);
        return;
    }
    uint64_t user = 0;
    host::HResult r = platform_->user_identity(&user);
    if (host::failed(r)) {
        fail(r);
        return;
    }
    r = platform_->open_query(&query_);
    // A failed open is not reported yet: if no entry qualifies, the query succeeds without a
    // handle. Until then r keeps the error for the check after the loop.
    if (host::failed(r)) query_ = 0;
    std::vector<const char*> batch;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const NameHandle* id = entries_[i].identifier;
        if (id && platform_user_identifier_valid(id->c_str(), id->length())) {
            batch.push_back(id->c_str());
            batch_index_.push_back(static_cast<int32_t>(i));
        } else {
            // Entries that do not qualify enter the results ahead of the answered ones, and stay
            // there if the query fails later. For identifiers "12", "x", "7" the second entry is
            // stored now and batch_index_ becomes {0, 2}; flags {1, 0} then append the first
            // entry.
            results_.push_back(name_add_ref(entries_[i].name));
        }
    }
    if (batch.empty()) {
        state_ = kAsyncSucceeded;
        return;
    }
    if (!query_) {
        fail(r);
        return;
    }
    r = platform_->create_queue(&queue_);
    if (host::failed(r) || !queue_) {
        queue_ = nullptr;
        fail(host::failed(r) ? r : host::kErrorFail);
        return;
    }
    block_ = new host::gamesdk::AsyncBlock{};
    block_->queue = queue_;
    block_->context = this;
    block_->callback = &PlatformUserQuery::on_complete;
    r = platform_->submit(query_, batch.data(), static_cast<uint32_t>(batch.size()), block_);
    if (host::failed(r)) {
        fail(r);
        return;
    }
    // Set only after a successful submit, so cancel is not called on a block the platform refused.
    submitted_ = true;
}

void PlatformUserQuery::on_complete(host::gamesdk::AsyncBlock* block) {
    static_cast<PlatformUserQuery*>(block->context)->complete();
}

void PlatformUserQuery::complete() {
    if (state_ != kAsyncPending) return;
    size_t count = 0;
    host::HResult r = platform_->result_size(block_, &count);
    if (host::failed(r)) {
        fail(r);
        return;
    }
    std::vector<uint8_t> flags(count);
    r = platform_->results(block_, flags.data(), count);
    if (host::failed(r)) {
        fail(r);
        return;
    }
    // Result i answers batch entry i; answers beyond the batch are ignored.
    for (size_t i = 0; i < count && i < batch_index_.size(); ++i)
        if (flags[i]) results_.push_back(name_add_ref(entries_[static_cast<size_t>(batch_index_[i])].name));
    state_ = kAsyncSucceeded;
}

bool PlatformUserQuery::update(float) {
    // A completion handled in this loop can change state_, so the state is read afterwards and the
    // end is seen in the same frame.
    if (queue_)
        for (int32_t i = 0; i < 32 && platform_->dispatch(queue_); ++i) {
        }
    return async_state_is_final(state_);
}

bool PlatformUserQuery::cancel() {
    // The platform is told only about a submitted block that is still pending; block, queue and
    // query handle remain until the destructor.
    if (block_ && submitted_ && state_ == kAsyncPending) platform_->cancel(block_);
    error_ = {1, host::kOk};
    state_ = kAsyncCancelled;
    return true;
}
