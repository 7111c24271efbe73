#pragma once
// The entry points the SDK module exports, in the order of its export table. The loader on the
// engine side expands the same list into its table of resolved pointers, so both sides agree on
// names and types. Export names are "sdk_" followed by the function name.
#include "host/gamesdk/task_queue.h"

#define GAMESDK_ENTRY_POINTS(X)   \
    X(create_task_queue)          \
    X(close_task_queue)           \
    X(dispatch)                   \
    X(get_async_status)           \
    X(cancel_async)               \
    X(user_handle_for)            \
    X(close_handle)               \
    X(resolve_privilege_async)    \
    X(resolve_privilege_result)   \
    X(query_presence)             \
    X(open_operation)             \
    X(start_operation)

namespace host::gamesdk {
constexpr int kEntryPointCount = 0
#define GAMESDK_COUNT_ENTRY(name) +1
    GAMESDK_ENTRY_POINTS(GAMESDK_COUNT_ENTRY)
#undef GAMESDK_COUNT_ENTRY
    ;
static_assert(kEntryPointCount == 12);
}  // namespace host::gamesdk
