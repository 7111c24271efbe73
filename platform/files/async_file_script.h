#pragma once
// Script classes of the asynchronous file service: the service (engine-owned, pushed by
// reference) with read and write, AsyncReadTarget, the holder a read fills, and AsyncFileHandle,
// the handle class of its requests (derived from AsyncOperation: update, state, result, cancel,
// finished), whose values the script owns.
#include "platform/files/async_file_service.h"
#include "platform/files/user_file_script.h"

extern LuaBoundClass g_async_file_service_class;
extern LuaBoundClass g_async_read_target_class;
extern LuaBoundClass g_async_file_handle_class;

int push_async_file_service(lua_State* L, AsyncFileService* service);

// Helpers for other modules' script functions that reach the service through these classes.
// A one-byte write of the value to the path.
AsyncOperation* async_file_write_byte(void* service, uint8_t value, const NameArg& path);
// A read of the path whose outcome nobody waits for (the handle is dropped at once).
void async_file_query(void* service, const NameArg& path);
// The bytes of the AsyncReadTarget argument; raises while a user file read fills its buffer.
const uint8_t* async_read_target_bytes(lua_State* L, int arg, int64_t* size);
