// Whole-file read requests of the resource registry.
#include <cstring>
#include <new>
#include <thread>

#include "render/resource_registry.h"
#include "script/binding/heap.h"

// A final status is kept, so the service is polled only until the read ends; any other value it
// reports leaves the request pending.
bool ResourceFileRequest::complete() {
    if (status == kFileReadDone || status == kFileReadFailed) return true;
    const int32_t s = registry->files()->status(read.handle);
    if (s == kFileReadDone || s == kFileReadFailed) status = s;
    return status == kFileReadDone || status == kFileReadFailed;
}

ResourceFileRequest* ResourceRegistry::request_file(const char* path) {
    void* p = engine_heap().allocate(sizeof(ResourceFileRequest));
    if (!p) throw std::bad_alloc();
    auto* r = new (p) ResourceFileRequest{};
    r->registry = this;
    std::memset(&r->read, 0, sizeof(r->read));
    r->status = kFileReadPending;
    // A missing service or a refused start still returns a request, already failed, which the
    // caller must release like any other.
    if (!files_ || !files_->start_read(&r->read, path ? path : "")) r->status = kFileReadFailed;
    return r;
}

void ResourceRegistry::release_request(ResourceFileRequest* request) {
    if (!request) return;
    // The close waits for a final status, so releasing a pending read blocks the calling thread. A
    // null handle skips both steps.
    if (request->read.handle) {
        while (!request->complete()) std::this_thread::yield();
        request->registry->files()->close(&request->read);
    }
    request->read.buffer.reset();
    request->~ResourceFileRequest();
    engine_heap().free(request);
}
