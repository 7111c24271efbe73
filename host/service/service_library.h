#pragma once
// The external service library the engine starts at start-up: it is initialised with the
// engine's allocation functions, started with a 16-bit service number and a parameter record,
// given event handlers by event code, and shut down. This stand-in records every call; its
// control face (host/testing/service_library_control.h) reads the record and scripts failures.
#include <cstddef>
#include <cstdint>

namespace host::service {

using AllocateFn = void* (*)(size_t size);
using FreeFn = void (*)(void* block);
using EventHandler = int32_t (*)(int32_t event, void* data);

struct StartParams {
    uint32_t state;
    const char* name;
};

// 0 on success.
int32_t initialize(AllocateFn allocate, FreeFn free);
int32_t start(uint16_t number, const StartParams& params);
void set_event_handler(int32_t event, EventHandler handler);
void shutdown();

}  // namespace host::service
