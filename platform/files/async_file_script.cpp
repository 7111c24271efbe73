#include "platform/files/async_file_script.h"

#include "script/binding/script_state.h"
#include "script/binding/stack_helpers.h"

LuaBoundClass g_async_file_service_class;
LuaBoundClass g_async_read_target_class;
LuaBoundClass g_async_file_handle_class;

namespace {

AsyncFileService* check_service(lua_State* L) {
    return static_cast<AsyncFileService*>(
        LuaBinding::to_native(L, &g_async_file_service_class.descriptor, 1, nullptr));
}

SharedBytes** target_slot(lua_State* L, int arg) {
    return static_cast<SharedBytes**>(LuaBinding::to_native(L, &g_async_read_target_class.descriptor, arg, nullptr));
}

void construct_target(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<SharedBytes**>(object) = shared_bytes_create();
}
void destruct_target(LuaClassDescriptor*, void* object) {
    SharedBytes** slot = static_cast<SharedBytes**>(object);
    shared_bytes_release(*slot);
    *slot = nullptr;
}

// A finished read hands its bytes to the target; a failed one leaves the target empty. No user
// file read fills the target meanwhile: each request refuses a buffer the other holds.
void deliver_read(OperationBox* box) {
    auto* handle = static_cast<AsyncFileHandle*>(box->operation);
    SharedBytes* target = box->bytes[1];
    if (!target) return;
    if (handle->state() == kAsyncSucceeded) handle->take_bytes(&target->bytes);
    else target->bytes.release();
}

int service_read(lua_State* L) {
    AsyncFileService* s = check_service(L);
    const NameArg path(lua_check_file_name(L, 2));
    // The read replaces the target's buffer when it ends, so a user file read must not be filling it.
    SharedBytes* target = *target_slot(L, 3);
    check_buffer_not_filling(L, target, 3);
    OperationBox* box = push_operation_box(L, s->enqueue_read_owned(path), &g_async_file_handle_class.descriptor);
    hold_operation_bytes(box, 1, target);
    box->on_final = deliver_read;
    return 1;
}

int service_write(lua_State* L) {
    AsyncFileService* s = check_service(L);
    const NameArg path(lua_check_file_name(L, 2));
    SharedBytes* bytes = check_user_file_bytes(L, 3);
    ByteBuffer copy;
    copy.init();
    copy.assign(bytes->bytes.data, bytes->bytes.size);
    push_operation_box(L, s->enqueue_write(path, &copy), &g_async_file_handle_class.descriptor);
    copy.release();  // a refused write leaves the bytes here; a queued one has taken them
    return 1;
}

// A handle the script still holds when its state closes: its write runs on to the end (the
// service stops only after every request it took has been handled), so nothing the script saved
// as it stopped is lost; a failure then is one no poll heard of. A handle the script dropped
// before, collected while the run went on, cancels a request the worker has not taken yet.
void destruct_file_handle(LuaClassDescriptor* d, void* object) {
    auto* box = static_cast<OperationBox*>(object);
    if (ScriptState::closing())
        if (auto* handle = dynamic_cast<AsyncFileHandle*>(box->operation)) handle->let_go();
    destruct_operation_box(d, object);
}

int target_get_bytes(lua_State* L) { return push_user_file_bytes(L, *target_slot(L, 1)); }
// Setting the bytes replaces the target's buffer, which its bytes values share: refused while a
// request holds it, as UserFileBytes:set is.
int target_set_bytes(lua_State* L) {
    SharedBytes* target = *target_slot(L, 1);
    check_buffer_not_held(L, target, 0);
    SharedBytes* from = check_user_file_bytes(L, 2);
    target->bytes.assign(from->bytes.data, from->bytes.size);
    return 0;
}

// The class's push: the script takes ownership of the handle.
int push_owned_handle(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) lua_pushnil(L);
    else push_operation_box(L, static_cast<AsyncOperation*>(const_cast<void*>(object)), d);
    return 1;
}

const LuaMethod kServiceMethods[] = {{"read", service_read}, {"write", service_write}};
const LuaProperty kTargetProperties[] = {{"bytes", target_get_bytes, target_set_bytes}};
LuaBoundClass* const kServicePrerequisites[] = {&g_async_file_handle_class, &g_async_read_target_class,
                                                &g_user_file_bytes_class};

const LuaClassSpec kTargetSpec{.name = "AsyncReadTarget", .bound = &g_async_read_target_class,
                               .size_of = lua_size_of<SharedBytes*>, .construct = construct_target,
                               .destruct = destruct_target, .properties = kTargetProperties};
const LuaClassSpec kServiceSpec{.name = "AsyncFileService", .bound = &g_async_file_service_class,
                                .methods = kServiceMethods, .prerequisites = kServicePrerequisites};
const LuaClassSpec kHandleSpec{.name = "AsyncFileHandle", .bound = &g_async_file_handle_class,
                               .base = &g_async_operation_class, .size_of = lua_size_of<OperationBox>,
                               .to_native = operation_box_to_native, .push = push_owned_handle,
                               .destruct = destruct_file_handle};
LUA_REGISTER_CLASS(kHandleSpec);
LUA_REGISTER_CLASS(kTargetSpec);
LUA_REGISTER_CLASS(kServiceSpec);

}  // namespace

int push_async_file_service(lua_State* L, AsyncFileService* service) {
    return LuaBinding::push_object(L, &g_async_file_service_class.descriptor, service);
}

AsyncOperation* async_file_write_byte(void* service, uint8_t value, const NameArg& path) {
    ByteBuffer b;
    b.init();
    b.assign(&value, 1);
    AsyncOperation* op = static_cast<AsyncFileService*>(service)->enqueue_write(path, &b);
    b.release();  // a refused write leaves the bytes here; a queued one has taken them
    return op;
}

void async_file_query(void* service, const NameArg& path) {
    delete static_cast<AsyncFileService*>(service)->enqueue_read_owned(path);
}

const uint8_t* async_read_target_bytes(lua_State* L, int arg, int64_t* size) {
    const SharedBytes* b = *target_slot(L, arg);
    check_buffer_not_filling(L, b, arg);
    *size = b ? b->bytes.size : 0;
    return b ? b->bytes.data : nullptr;
}
