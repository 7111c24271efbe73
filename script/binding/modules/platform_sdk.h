#pragma once
// The optional platform SDK module, whose twelve entry points are resolved by name at start-up
// (all of them or none), the script class that runs one asynchronous platform operation and lets
// scripts poll it, and the start-up of the external service library.
#include <cstdint>

#include "host/gamesdk/module.h"
#include "host/os/modules.h"
#include "script/binding/lua_class.h"
#include "script/binding/transport_mode.h"

struct PlatformSdkInterface {
#define PLATFORM_SDK_ENTRY(name) decltype(&host::gamesdk::name) name;
    GAMESDK_ENTRY_POINTS(PLATFORM_SDK_ENTRY)
#undef PLATFORM_SDK_ENTRY
};
static_assert(sizeof(PlatformSdkInterface) == 12 * sizeof(void*));

struct PlatformSdkModule {
    host::ModuleHandle module;
    PlatformSdkInterface entries;
};

extern PlatformSdkModule g_platform_sdk;
// 1 only when every entry point was found.
extern uint8_t g_platform_sdk_ready;

namespace PlatformSdk {
// Loads the module when start-up has not, then resolves the twelve entry points. One missing:
// the module is released, its handle cleared, a diagnostic reported and the SDK stays disabled.
bool load();
// The resolved entry points; fatal when the SDK is not ready.
const PlatformSdkInterface& interface();
// The resolved entry points for a script call: a script error naming `who` when the SDK is not
// ready (a script never ends the process by asking for a missing SDK).
const PlatformSdkInterface& script_interface(lua_State* L, const char* who);
// Releases the module and disables the SDK.
void unload();
}  // namespace PlatformSdk

// The userdata payload of the asynchronous operation class.
struct SdkOperation {
    host::gamesdk::AsyncBlock block;
    host::gamesdk::TaskQueueHandle queue;
    host::gamesdk::OperationHandle handle;
    uint8_t done;

    static constexpr int32_t kMaxDispatches = 8;
    // Starts the operation for the user with the request's value. A failed start leaves it done.
    void start(host::gamesdk::UserId user, uint64_t request);
    // Dispatches the queue's completions (at most 8, while one ran); true while still pending.
    bool is_pending();
    // Ends the operation and closes its queue and handle.
    void close();
};
static_assert(sizeof(SdkOperation) == 80 && offsetof(SdkOperation, queue) == 56 && offsetof(SdkOperation, done) == 72);

extern LuaBoundClass g_sdk_operation_class;

// The external service library's start: the service number comes from the setting (decimal),
// 3216 without one. False, with the library shut down again, when initialising or starting fails.
constexpr uint16_t kDefaultServiceNumber = 3216;
constexpr const char* kServiceNumberSetting = "service_port";
struct ServiceHostInfo {
    uint32_t state;
    const char* name;
};
bool start_external_service(const SettingsLookup& settings, const ServiceHostInfo& host);
