#pragma once
// Paged web-service requests behind the platform operation interface: the description of one
// query page, the operation base that owns a data buffer, and the operation that owns one
// request of the online layer and polls it to its end.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "online/async_request.h"
#include "script/modules/platform_operation.h"
#include "script/modules/platform_operations.h"

// What one query page asks for.
struct QueryDescription {
    uint64_t zero_a;
    uint64_t zero_b;
    int32_t minus_one;
    uint8_t key[33];  // from the first source: two 16-byte parts and a flag byte
    uint8_t pad[11];
    uint8_t block16[16];
    uint8_t block64[64];  // from the second source
    void* owner;
    int32_t kind;  // 1: the page holds `item_count` items; otherwise `page_size`
    int32_t item_count;
    int32_t page_size;
    int32_t page_number;  // counted from 1

    // A description on the heap with every field above filled in its order.
    static std::unique_ptr<QueryDescription> create(int32_t kind, const uint8_t (&second_source)[64],
                                                    const PlatformId& first_source, const uint8_t (&block)[16],
                                                    void* owner, int32_t item_count, int32_t page_number,
                                                    int32_t page_size);
    // Items a page asks for.
    int32_t page_count() const { return kind == 1 ? item_count : page_size; }
};
static_assert(sizeof(QueryDescription) == 168);
static_assert(offsetof(QueryDescription, key) == 20 && offsetof(QueryDescription, block16) == 64 &&
              offsetof(QueryDescription, block64) == 80 && offsetof(QueryDescription, owner) == 144 &&
              offsetof(QueryDescription, kind) == 152 && offsetof(QueryDescription, page_number) == 164);

// Gives the name of the request a description asks for (empty: no request can be built).
class RequestNameFactory {
public:
    virtual ~RequestNameFactory() = default;
    virtual Name request_name() = 0;
};

// An operation that owns a data buffer; cancelling an unfinished one ends it cancelled.
class RequestOperationBase : public PlatformOperation {
public:
    ~RequestOperationBase() override { delete[] buffer_; }
    host::HResult start() override { return host::kOk; }
    int32_t state() const override { return state_; }
    PlatformResult* result(PlatformResult* out) const override {
        *out = result_;
        return out;
    }
    bool cancel(uintptr_t, uintptr_t, uintptr_t) override {
        if (!operation_state_final(state_)) {
            state_ = kOperationCancelled;
            result_ = kPlatformCancelPair;
        }
        return true;
    }

protected:
    uint8_t* buffer_ = nullptr;
    int32_t state_ = kOperationStarted;
    PlatformResult result_ = kOperationInitialResult;
};

class PagedRequestOperation final : public RequestOperationBase {
public:
    // Makes the owned request and lets it build its body for the description's page.
    PagedRequestOperation(uint64_t source_value, std::unique_ptr<QueryDescription> description, void* owner,
                          RequestNameFactory& factory, const Name& name, void* result_target, uint32_t page_flags);
    // Cancels and deletes the owned request.
    ~PagedRequestOperation() override;
    PagedRequestOperation(const PagedRequestOperation&) = delete;
    PagedRequestOperation& operator=(const PagedRequestOperation&) = delete;

    // Polls the owned request; once it has finished, a succeeded one parses its reply into the
    // result target and its state becomes this operation's (a request that ends in state 0, or
    // none at all, leaves the operation cancelled). True once the state is final.
    bool poll(uintptr_t, uintptr_t, uintptr_t) override;
    bool started() const { return started_ != 0; }
    const QueryDescription& description() const { return *description_; }
    void* owner() const { return owner_; }
    uint64_t source_value() const { return source_value_; }

private:
    uint64_t source_value_;
    std::unique_ptr<QueryDescription> description_;
    void* owner_;
    std::unique_ptr<AsyncRequest> request_;
    void* result_target_;
    uint32_t page_flags_;
    uint8_t started_ = 0;
};

// The source a paged query is made for.
class SourceObject {
public:
    virtual ~SourceObject() = default;
    virtual uint64_t value() const = 0;
    // The operation for the description: a cancelled one when the factory names no request.
    std::unique_ptr<PlatformOperation> create_instance(std::unique_ptr<QueryDescription> description, void* owner,
                                                       RequestNameFactory& factory, void* result_target,
                                                       uint32_t page_flags);
};
