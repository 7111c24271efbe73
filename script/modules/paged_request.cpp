#include "script/modules/paged_request.h"

#include <cstring>

#include "script/binding/engine_services.h"

std::unique_ptr<QueryDescription> QueryDescription::create(int32_t kind, const uint8_t (&second_source)[64],
                                                           const PlatformId& first_source,
                                                           const uint8_t (&block)[16], void* owner,
                                                           int32_t item_count, int32_t page_number,
                                                           int32_t page_size) {
    auto d = std::make_unique<QueryDescription>();
    std::memset(d.get(), 0, sizeof(QueryDescription));
    d->minus_one = -1;
    std::memcpy(d->key, &first_source, sizeof d->key);
    std::memcpy(d->block16, block, sizeof d->block16);
    std::memcpy(d->block64, second_source, sizeof d->block64);
    d->owner = owner;
    d->kind = kind;
    d->item_count = item_count;
    d->page_size = page_size;
    d->page_number = page_number;
    return d;
}

PagedRequestOperation::PagedRequestOperation(uint64_t source_value, std::unique_ptr<QueryDescription> description,
                                             void* owner, RequestNameFactory& factory, const Name& name,
                                             void* result_target, uint32_t page_flags)
    : source_value_(source_value),
      description_(std::move(description)),
      owner_(owner),
      result_target_(result_target),
      page_flags_(page_flags) {
    const Name empty = Name::share(StringPool::instance().empty());
    if (g_async_request_maker) request_ = g_async_request_maker(empty.get(), factory, source_value_, kAsyncRequestFlags);
    else engine_report_missing_operation("asynchronous request maker (the online layer's web requests)", "PagedRequest");
    if (request_)
        request_->build_body(name.get(), description_->page_number - 1, description_->page_count(), result_target_,
                             page_flags_, description_->kind);
    started_ = 1;
}

PagedRequestOperation::~PagedRequestOperation() {
    if (request_) request_->cancel();
}

bool PagedRequestOperation::poll(uintptr_t, uintptr_t, uintptr_t) {
    if (operation_state_final(state_)) return true;
    if (request_ && !request_->poll()) return false;
    const int32_t finished = request_ ? request_->state() : kOperationCreated;
    if (finished == kOperationSucceeded) request_->parse_reply(result_target_, *description_);
    if (finished != kOperationCreated) {
        state_ = finished;
    } else {
        state_ = kOperationCancelled;
        result_ = kPlatformCancelPair;
    }
    return operation_state_final(state_);
}

std::unique_ptr<PlatformOperation> SourceObject::create_instance(std::unique_ptr<QueryDescription> description,
                                                                 void* owner, RequestNameFactory& factory,
                                                                 void* result_target, uint32_t page_flags) {
    const Name name = factory.request_name();
    if (name.length() == 0) return std::make_unique<CancelledOperation>();
    return std::make_unique<PagedRequestOperation>(value(), std::move(description), owner, factory, name,
                                                   result_target, page_flags);
}
