/*
 * Adapts a file-system service to the FileDevice interface. open wraps the service's record in a
 * heap-allocated ServiceStream and hands out only its stream member; read and close go back from
 * that pointer to the record, so they must be given streams that open made. The read position
 * lives in the stream and is moved by the caller. mount_file_device enters a device in a name map,
 * whose script class is registered at the end.
 */
#include "game/data/tags/file_service_device.h"

#include <cstring>
#include <new>

#include "platform/services/file_system_service.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_hash_map.h"

namespace {

// The stream handed to readers and the service's record behind it.
struct ServiceStream {
    FileStream stream;
    FileRecord* record;
};
// Valid only while stream is the first member, which the assertion below checks.
ServiceStream* handle_of(FileStream* stream) { return reinterpret_cast<ServiceStream*>(stream); }
static_assert(offsetof(ServiceStream, stream) == 0);

}  // namespace

FileStream* FileServiceDevice::open(const char* path, int32_t, int32_t, int32_t) {
    if (!service_ || !path) return nullptr;
    FileRecord* record = service_->open(path, false, true, -1);
    if (!record) return nullptr;
    auto* handle = new (std::nothrow) ServiceStream{{this, 0}, record};
    // Without a handle no caller could ever close the record, so it is closed here.
    if (!handle) service_->close(record);
    return handle ? &handle->stream : nullptr;
}

void FileServiceDevice::close(FileStream* stream) {
    if (!stream) return;
    ServiceStream* handle = handle_of(stream);
    service_->close(handle->record);
    delete handle;
}

int32_t FileServiceDevice::read(FileStream* stream, void* buffer, int32_t size) {
    if (!stream || size <= 0) return 0;
    ServiceStream* handle = handle_of(stream);
    // The stream's position overrides the record's before each read, so a second call without
    // advancing the stream reads the same place.
    handle->record->position = stream->position;
    const uint32_t n = service_->read(handle->record, buffer, static_cast<uint32_t>(size));
    return n > static_cast<uint32_t>(size) ? size : static_cast<int32_t>(n);
}

bool mount_file_device(NameHashMap* devices, const char* mount, FileDevice* device) {
    if (!devices || !mount) return false;
    NameHandle* name = StringPool::instance().intern(mount);
    bool found = false;
    const int32_t slot = devices->find_or_insert(NameArg(name), &found);
    if (slot < 0 || slot >= devices->capacity) {
        name_release(name);
        return false;
    }
    // An existing entry keeps its own key, so the handle interned above is given back; a new entry
    // takes that handle over as its key.
    if (found) {
        name_release(name);
    } else {
        devices->key_at(slot) = name;
    }
    // Written in both cases. A replaced device is not deleted, as the map holds plain pointers and
    // its devices belong to whoever made them.
    std::memcpy(devices->value_at(slot), &device, sizeof device);
    return true;
}

LuaBoundClass g_file_device_map_class;

namespace {
const LuaClassSpec kDeviceMapSpec{.name = "FileDeviceMap", .bound = &g_file_device_map_class,
                                  .storage = kLuaStorageObject, .alignment = 8, .collectable = false};
LUA_REGISTER_CLASS(kDeviceMapSpec);
}  // namespace
