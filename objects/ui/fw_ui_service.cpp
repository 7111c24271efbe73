#include "objects/ui/fw_ui_service.h"

#include "objects/core/fw_memory.h"

FwUiService* g_fw_ui_service = nullptr;

namespace {
// Scopes of this thread whose push the full override stack refused: scopes nest, so these are the
// innermost ones, and their leaves pop nothing.
thread_local uint32_t t_refused_scopes = 0;
}  // namespace

void FwUiService::enter(Heap* handle) {
    ++entered;
    if (!handle) return;
    const int32_t before = fw_heap_depth();
    if (fw_heap_push(handle) == before) ++t_refused_scopes;
}

void FwUiService::leave(Heap* handle) {
    if (!handle) return;
    if (t_refused_scopes > 0) {
        --t_refused_scopes;
        return;
    }
    fw_heap_pop();
}

Heap* fw_ui_scope_handle(const FwUiService* service) {
    if (Heap* top = fw_heap_top()) return top;
    return service ? service->default_handle : nullptr;
}
