#pragma once
// The framework's interface service: a scope that work on framework objects is bracketed with (for
// a handle: the heap the objects of that work come from), the default handle and the render
// bridge through which the interface's canvases draw. One process-wide service, set by the owner
// of the interface (null: no scopes are entered).
#include <atomic>
#include <cstdint>

class Heap;
class FwRenderBridge;

class FwUiService {
public:
    virtual ~FwUiService() = default;
    // Enters the scope of a handle: it becomes this thread's innermost heap override (a null
    // handle enters nothing). Scopes nest.
    virtual void enter(Heap* handle);
    // Leaves the scope entered with the handle.
    virtual void leave(Heap* handle);

    Heap* default_handle = nullptr;
    FwRenderBridge* render_bridge = nullptr;
    std::atomic<uint32_t> entered{0};  // scopes entered so far, on every thread
};

extern FwUiService* g_fw_ui_service;

// The handle work of this thread is scoped with: the innermost heap override when the thread has
// one, else the service's default handle.
Heap* fw_ui_scope_handle(const FwUiService* service);

// Brackets a block with the service's scope for a handle (nothing without a service).
class FwUiScope {
public:
    FwUiScope(FwUiService* service, Heap* handle) : service_(service), handle_(handle) {
        if (service_) service_->enter(handle_);
    }
    ~FwUiScope() {
        if (service_) service_->leave(handle_);
    }
    FwUiScope(const FwUiScope&) = delete;
    FwUiScope& operator=(const FwUiScope&) = delete;

private:
    FwUiService* service_;
    Heap* handle_;
};
