#pragma once
// The least of the online layer's paged web-service request that the platform operations own:
// a narrow interface (the online layer's request comes with its web services; tests install a
// fake maker). Its states are the platform operation states.
#include <cstdint>
#include <memory>

#include "script/binding/name_handle.h"

struct QueryDescription;
class RequestNameFactory;

class AsyncRequest {
public:
    virtual ~AsyncRequest() = default;
    // Builds and starts the request for one page: `page` counted from 0, `count` items.
    virtual void build_body(NameHandle* name, int32_t page, int32_t count, void* result_target, uint32_t flags,
                            int32_t kind) = 0;
    // True once the request has finished.
    virtual bool poll() = 0;
    virtual int32_t state() const = 0;
    // Parses a succeeded request's reply into the destination.
    virtual void parse_reply(void* destination, const QueryDescription& description) = 0;
    // Gives the request up.
    virtual void cancel() = 0;
};

constexpr uint32_t kAsyncRequestFlags = 0xC0000;

// Makes the request for a description text; null when no request can be made (no online layer).
using AsyncRequestMaker = std::unique_ptr<AsyncRequest> (*)(NameHandle* description_text, RequestNameFactory& factory,
                                                            uint64_t source_value, uint32_t flags);
inline AsyncRequestMaker g_async_request_maker = nullptr;
