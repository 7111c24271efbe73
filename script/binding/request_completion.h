#pragma once
// Completion of an external library's requests.
#include <cstdint>

using RequestCallback = void (*)(int32_t event, uint8_t code, void* first, void* second, uintptr_t word0,
                                 uintptr_t word1, void* user_data);

struct RequestResult {
    int32_t status;
    void* first;
    void* second;
    RequestCallback callback;
    void* user_data;
};

// The completion callback stored with a request. Event 0 sets status 0; event 1 stores the two
// pointers and sets status code + 1 (256 for code 0). The record's own callback, when set, is
// then called with the same arguments and its user data. A null record is ignored.
void request_completion_adapter(int32_t event, uint8_t code, void* first, void* second, uintptr_t word0,
                                uintptr_t word1, RequestResult* result);
