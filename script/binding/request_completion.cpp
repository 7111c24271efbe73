/*
 * Stores a request's outcome before calling the result's own callback, so the callback finds it
 * updated.
 */
#include "script/binding/request_completion.h"

void request_completion_adapter(int32_t event, uint8_t code, void* first, void* second, uintptr_t word0,
                                uintptr_t word1, RequestResult* result) {
    if (!result) return;
    if (event == 0) {
        result->status = 0;
    } else if (event == 1) {
        result->first = first;
        result->second = second;
        // Keeps status above 0, the value event 0 stores; code 4 gives 5.
        result->status = code == 0 ? 256 : code + 1;
    }
    if (result->callback) result->callback(event, code, first, second, word0, word1, result->user_data);
}
