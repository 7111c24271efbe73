/*
 * Resolves the platform SDK's entry points at boot and runs script-started operations through
 * them. The ready flag guards the whole table: it is raised only after a complete load and lowered
 * before the module goes away, and code reaches the entries through the two accessors that test
 * it. An SdkOperation is started by its constructor, polled by the script and closed either by the
 * script or on collection. The external service library at the end is independent of the SDK and
 * has its own start function.
 */
#include "script/binding/modules/platform_sdk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/service/service_library.h"
#include "script/binding/engine_services.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/value_classes.h"

PlatformSdkModule g_platform_sdk{};
uint8_t g_platform_sdk_ready = 0;
LuaBoundClass g_sdk_operation_class;

namespace hg = host::gamesdk;

namespace PlatformSdk {

bool load() {
    // The flag goes down first and comes up only after the entries are stored, so a set flag means
    // a full table.
    g_platform_sdk_ready = 0;
    if (!g_platform_sdk.module) g_platform_sdk.module = host::module_load(hg::kModuleName);
    bool all = g_platform_sdk.module != nullptr;
    // Entries are gathered in a local table, so a load that stops halfway never leaves a partly
    // filled global one.
    PlatformSdkInterface found{};
// Each entry is looked up under its name with the prefix sdk_, so create_task_queue becomes
// sdk_create_task_queue. After the first miss the remaining lookups are skipped.
#define PLATFORM_SDK_RESOLVE(name)                                                                      \
    if (all) {                                                                                          \
        found.name = reinterpret_cast<decltype(found.name)>(host::module_symbol(g_platform_sdk.module, "sdk_" #name)); \
        all = found.name != nullptr;                                                                    \
    }
    GAMESDK_ENTRY_POINTS(PLATFORM_SDK_RESOLVE)
#undef PLATFORM_SDK_RESOLVE
    if (!all) {
        host::module_release(g_platform_sdk.module);
        g_platform_sdk.module = nullptr;
        g_platform_sdk.entries = {};
        std::fprintf(stderr, "platform SDK: an entry point is missing; online services are disabled\n");
        return false;
    }
    g_platform_sdk.entries = found;
    g_platform_sdk_ready = 1;
    return true;
}

const PlatformSdkInterface& interface() {
    if (!g_platform_sdk_ready) fatal_error("platform SDK: used before it is ready");
    return g_platform_sdk.entries;
}

const PlatformSdkInterface& script_interface(lua_State* L, const char* who) {
    // luaL_error does not return, so the table is handed out only when the SDK is ready.
    if (!g_platform_sdk_ready) luaL_error(L, "%s: the platform SDK is not loaded", who);
    return g_platform_sdk.entries;
}

void unload() {
    // Lowered before the release, so that later callers are turned away instead of calling through
    // pointers into a module that is gone.
    g_platform_sdk_ready = 0;
    host::module_release(g_platform_sdk.module);
    g_platform_sdk.module = nullptr;
    g_platform_sdk.entries = {};
}

}  // namespace PlatformSdk

namespace {

// The SDK's own completion handling needs nothing of the block here: results are read by polling.
void forward_completion(hg::AsyncBlock*) {}

}  // namespace

// The SDK receives pointers to the block and to this object, so the object must stay at its
// address while the operation runs.
void SdkOperation::start(hg::UserId user, uint64_t request) {
    std::memset(&block, 0, sizeof block);
    queue = nullptr;
    handle = nullptr;
    done = 0;
    const PlatformSdkInterface& sdk = PlatformSdk::interface();
    if (host::failed(sdk.create_task_queue(&queue))) queue = nullptr;
    hg::UserHandle user_handle = nullptr;
    host::HResult hr = sdk.user_handle_for(user, &user_handle);
    if (host::succeeded(hr)) hr = sdk.open_operation(user_handle, &handle);
    // The user handle is needed only to open the operation and is given up whether or not that
    // worked.
    sdk.close_handle(user_handle);
    if (host::failed(hr) || !handle || !queue) {
        // Nothing was started: is-pending must not report a block that no operation will finish.
        done = 1;
        return;
    }
    // block.queue is set only once the queue and the operation handle both exist. close() relies
    // on this: a null block.queue means there is nothing to cancel.
    block.queue = queue;
    block.context = this;
    block.callback = forward_completion;
    if (host::failed(sdk.start_operation(&block, handle, request))) done = 1;
}

bool SdkOperation::is_pending() {
    if (done) return false;
    const PlatformSdkInterface& sdk = PlatformSdk::interface();
    // The limit keeps one poll short when completions keep arriving; what is left waits for the
    // next poll.
    for (int32_t i = 0; i < kMaxDispatches; ++i)
        if (!sdk.dispatch(queue)) break;
    // Every status other than pending gives false, so a failed operation looks the same here as a
    // successful one.
    return sdk.get_async_status(&block) == host::kErrorPending;
}

void SdkOperation::close() {
    // Once the SDK is unloaded its functions can no longer be called, so the fields are left as
    // they are.
    if (!g_platform_sdk_ready) return;
    const PlatformSdkInterface& sdk = PlatformSdk::interface();
    // The block refers to the queue, so the operation is cancelled before the queue is closed.
    if (block.queue) sdk.cancel_async(&block);
    sdk.close_task_queue(queue);
    sdk.close_handle(handle);
    std::memset(&block, 0, sizeof block);
    queue = nullptr;
    handle = nullptr;
    // A closed operation answers is_pending with false without touching the SDK.
    done = 1;
}

namespace {

SdkOperation* self(lua_State* L) { return lua_self<SdkOperation>(L, g_sdk_operation_class); }

// A 64-bit value object passes its bits through unchanged, while a plain Lua integer is converted
// to unsigned: -1 becomes 18446744073709551615.
uint64_t check_u64(lua_State* L, int arg) {
    if (void* p = LuaBinding::test_native(L, &g_int64_value_class.descriptor, arg)) return *static_cast<uint64_t*>(p);
    return static_cast<uint64_t>(luaL_checkinteger(L, arg));
}

void construct_operation(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // Tested before start(), whose own access to the SDK would end the process instead of raising
    // a script error.
    PlatformSdk::script_interface(L, "SdkOperation");
    // The object is zeroed before the arguments are read, because a bad argument leaves this
    // function early; the null queue and handle then show that there is nothing to close.
    auto* op = new (object) SdkOperation{};
    const uint64_t user = check_u64(L, first);
    const uint64_t request = check_u64(L, first + 1);
    op->start(user, request);
}

// A collected operation gives its queue and handle back (the script may not have closed it).
void destruct_operation(LuaClassDescriptor*, void* object) {
    auto* op = static_cast<SdkOperation*>(object);
    if (op->queue || op->handle) op->close();
}

int op_is_pending(lua_State* L) {
    SdkOperation* op = self(L);
    // Only an unfinished operation needs the SDK; a finished one can still be asked after the SDK
    // was unloaded.
    if (!op->done) PlatformSdk::script_interface(L, "SdkOperation:is_pending");
    lua_pushboolean(L, op->is_pending());
    return 1;
}
int op_close(lua_State* L) {
    self(L)->close();
    return 0;
}

const LuaMethod kOperationMethods[] = {{"is_pending", op_is_pending}, {"close", op_close}};
LuaBoundClass* const kOperationPrerequisites[] = {&g_int64_value_class};
const LuaClassSpec kOperationSpec{.name = "SdkOperation",
                                  .bound = &g_sdk_operation_class,
                                  .size_of = lua_size_of<SdkOperation>,
                                  .construct = construct_operation,
                                  .ctor_arg_count = 2,
                                  .bind = empty_bind,
                                  .destruct = destruct_operation,
                                  .trivial = true,
                                  .methods = kOperationMethods,
                                  .prerequisites = kOperationPrerequisites};
LUA_REGISTER_CLASS(kOperationSpec);

// Plain functions through which the external service library takes its memory from the engine
// heap.
void* service_allocate(size_t size) { return engine_heap().allocate(size); }
void service_free(void* block) { engine_heap().free(block); }
int32_t ignore_event(int32_t, void*) { return 0; }

}  // namespace

namespace {

// The running engine's start-up of the SDK: the module is looked up and its entry points resolved
// once at boot, before the online layer starts; everything that needs the SDK checks
// g_platform_sdk_ready. Without the module (or with one lacking an entry point, reported by the
// load) the engine runs on with the SDK disabled.
ServiceStart sdk_start(EngineRun&) { return PlatformSdk::load() ? ServiceStart::running : ServiceStart::degraded; }
void sdk_stop(EngineRun&) { PlatformSdk::unload(); }
void sdk_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%s", g_platform_sdk_ready ? "module loaded, entry points resolved" : "not loaded");
}

constinit const EngineService kPlatformSdkService{.name = "platform SDK",
                                                  .boot = BootStage::services,
                                                  .frame_stage = FrameStage::none,
                                                  .start = sdk_start,
                                                  .frame = nullptr,
                                                  .begin_frame = nullptr,
                                                  .stop = sdk_stop,
                                                  .publish = nullptr,
                                                  .describe = sdk_describe};
EngineServiceRegistration s_platform_sdk_service(kPlatformSdkService);

}  // namespace

bool start_external_service(const SettingsLookup& settings, const ServiceHostInfo& info) {
    uint16_t number = kDefaultServiceNumber;
    if (settings.find) {
        if (NameHandle* text = settings.find(settings.store, NameArg(kServiceNumberSetting))) {
            // Only a whole decimal number of the 16-bit range replaces the default.
            char* end = nullptr;
            const long v = std::strtol(text->c_str(), &end, 10);
            // "8080" is accepted, while "", "80a", "0" and "70000" keep the default. A number too
            // large for long is clamped by strtol and fails the upper bound as well.
            if (end && end != text->c_str() && *end == '\0' && v > 0 && v <= 0xFFFF) number = static_cast<uint16_t>(v);
        }
    }
    if (host::service::initialize(service_allocate, service_free) != 0) {
        std::fprintf(stderr, "external service: the library did not initialise\n");
        host::service::shutdown();
        return false;
    }
    const host::service::StartParams params{info.state, info.name ? info.name : ""};
    if (host::service::start(number, params) != 0) {
        std::fprintf(stderr, "external service: the library did not start on %u\n", unsigned{number});
        host::service::shutdown();
        return false;
    }
    // Events 0 to 5 and 8 to 11 get a handler that does nothing; 6 and 7 are left untouched.
    for (int32_t event = 0; event <= 11; ++event)
        if (event < 6 || event > 7) host::service::set_event_handler(event, ignore_event);
    return true;
}
