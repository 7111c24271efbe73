#pragma once
// Script classes of the user file store: the store, its descriptors, listings, request handles
// and the byte buffers scripts pass to it, and the user_folder_path module function.
#include "platform/files/user_file_store.h"
#include "script/binding/lua_class.h"

extern LuaBoundClass g_user_file_store_class;
extern LuaBoundClass g_user_file_descriptor_class;
extern LuaBoundClass g_user_file_list_entry_class;
extern LuaBoundClass g_user_file_list_class;
extern LuaBoundClass g_user_file_bytes_class;
extern LuaBoundClass g_async_operation_class;
// Base class of script values that name a user (the online service's class derives from it; its
// native object must be a UserFileUser).
extern LuaBoundClass g_user_file_user_class;

// Raises the script error of a descriptor whose names the store refuses ("unsafe user file name:
// the name '...' is refused (...)"), naming the argument; returns when every name is safe.
void check_user_file_names(lua_State* L, int arg, const UserFileDescriptor& d, bool for_listing);

// Pushes a reference to an engine-owned store (scripts never own or destroy it).
int push_user_file_store(lua_State* L, UserFileStore* store);
// Pushes an operation that the script owns: collecting the value deletes it.
int push_async_operation(lua_State* L, AsyncOperation* operation);
// The operation of a handle value, or null.
AsyncOperation* check_async_operation(lua_State* L, int arg);

// Byte buffers shared between a script value and the requests that use them, so a buffer a
// running job reads or fills stays alive until the job is gone. `filler` is the user file read
// that fills the buffer (its job holds the buffer's pointer and size: nothing may read, replace or
// free it until the read is final), `deliveries` counts the file-service reads that replace it
// when their handle's update hears they have ended.
struct SharedBytes {
    int32_t references;
    int32_t deliveries;
    const AsyncOperation* filler;
    ByteBuffer bytes;
};
// The buffer of a byte-buffer argument whose bytes are read (a source, a text or a size): raises
// "the buffer is in use by a file request" while a user file read fills it.
SharedBytes* check_user_file_bytes(lua_State* L, int arg);
// The buffer of an argument that is replaced or handed to a request: raises the same error while
// any request holds it, a user file read filling it or a file-service read that will deliver to it.
SharedBytes* check_free_user_file_bytes(lua_State* L, int arg);
// The two checks for a buffer reached another way (the file service's read target): as
// check_user_file_bytes and as check_free_user_file_bytes.
void check_buffer_not_filling(lua_State* L, const SharedBytes* bytes, int arg);
void check_buffer_not_held(lua_State* L, const SharedBytes* bytes, int arg);
// A new empty buffer with one reference, on the engine heap.
SharedBytes* shared_bytes_create();
SharedBytes* shared_bytes_retain(SharedBytes* bytes);
void shared_bytes_release(SharedBytes* bytes);
// Pushes a new byte-buffer value sharing the bytes (a reference is taken).
int push_user_file_bytes(lua_State* L, SharedBytes* bytes);

struct SharedList;
// What a handle value owns: the operation, and the buffers and list it works on, released only
// after the operation is final or gone. on_final runs once when the operation turns final.
// bytes[0] is a buffer a user file read fills (SharedBytes::filler, until the read is final),
// bytes[1] one a file-service read delivers to (SharedBytes::deliveries, while the box keeps it).
struct OperationBox {
    AsyncOperation* operation;
    SharedBytes* bytes[2];
    SharedList* list;
    void (*on_final)(OperationBox* box);
};
// Pushes a new handle value owning the operation, of the AsyncOperation class or of a class
// derived from it (whose instances hold the same box).
OperationBox* push_operation_box(lua_State* L, AsyncOperation* operation, LuaClassDescriptor* d = nullptr);
// The callbacks of the box classes: the conversion gives the operation itself; the destruction
// deletes it and releases the buffers.
void* operation_box_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out);
void destruct_operation_box(LuaClassDescriptor* d, void* object);
// Keeps the buffer in the box's slot (0: a user file read fills it, 1: a file-service read
// delivers to it) until the operation is final or gone.
void hold_operation_bytes(OperationBox* box, int slot, SharedBytes* bytes);
