/*
 * Carries a pending request to its outcome: step() copies the result out before deleting the
 * request, while drop() cancels it and overwrites any earlier outcome.
 */
#include "script/binding/modules/file_request_state.h"

bool ScriptFileRequest::step() {
    if (state != kAsyncPending) return true;
    if (!request) {
        result = kDroppedResult;
        state = kAsyncCancelled;
        return true;
    }
    if (!async_state_is_final(request->state())) return false;
    result = request->result();
    // The low 32 bits alone decide success: 0x100000000 counts as succeeded, 0x100000001 as
    // failed.
    state = static_cast<uint32_t>(result) == 0 ? kAsyncSucceeded : kAsyncFailed;
    delete request;
    request = nullptr;
    return true;
}

void ScriptFileRequest::drop() {
    if (request) {
        request->cancel();
        delete request;
        request = nullptr;
    }
    result = kDroppedResult;
    state = kAsyncCancelled;
}
