/*
 * Serves the file interface from host files and registers its script class. HostFileSystem hands
 * out a FileHandle embedded in a larger record and casts back to reach the host file, so its
 * methods must only get handles from its own open.
 */
#include "script/binding/file_system.h"

#include <cstddef>
#include <new>

#include "host/os/files.h"
#include "script/binding/name_handle.h"

namespace {

struct HostFileHandle {
    FileHandle base;
    host::File* file;
};
// host_handle casts a FileHandle pointer straight to the whole record, which holds only while base
// is the first member.
static_assert(offsetof(HostFileHandle, base) == 0);

HostFileHandle* host_handle(FileHandle* h) { return reinterpret_cast<HostFileHandle*>(h); }

}  // namespace

bool FileSystem::folder_for(const char*, PathString& folder) {
    folder.init();
    return true;
}

bool write_whole_file(FileSystem* fs, const char* path, const void* data, int64_t n) {
    FileHandle* h = fs->open(path, 1, 0, -1);
    if (!h) return false;
    const int64_t written = fs->write(h, data, n);
    if (written > 0) h->position += written;
    // commit comes first in the condition because it also closes the handle: after a short write
    // the handle must still be released.
    return fs->commit(h) && written == n;
}

LuaBoundClass g_file_layer_class;
namespace {
const LuaClassSpec kFileLayerSpec{.name = "FileSystem", .bound = &g_file_layer_class};
LUA_REGISTER_CLASS(kFileLayerSpec);
}  // namespace

FileHandle* HostFileSystem::open(const char* path, int32_t write, int32_t, int32_t) {
    if (!path) return nullptr;
    host::File* f = write ? host::file_open(path, host::FileAccess::write, host::FileCreate::create_always)
                          : host::file_open(path, host::FileAccess::read, host::FileCreate::open_existing);
    if (!f) return nullptr;
    // Without memory for the record, the host file is closed here, since no caller would hold a
    // handle to close it.
    auto* h = new (std::nothrow) HostFileHandle{{this, 0}, f};
    if (!h) host::file_close(f);
    return h ? &h->base : nullptr;
}

int64_t HostFileSystem::read(FileHandle* handle, void* buffer, int64_t n) {
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t total = 0;
    while (total < n) {
        // Host calls take 32-bit counts, so a request goes in pieces of at most 0x40000000 bytes:
        // n = 0x50000000 asks for 0x40000000, then 0x10000000.
        uint32_t want = static_cast<uint32_t>(n - total > 0x40000000 ? 0x40000000 : n - total);
        uint32_t got = 0;
        // A failed read and the end of the file both end the loop, so the caller sees only a short
        // total.
        if (!host::file_read(host_handle(handle)->file, out + total, want, &got) || got == 0) break;
        total += got;
    }
    return total;
}

int64_t HostFileSystem::write(FileHandle* handle, const void* data, int64_t n) {
    const auto* in = static_cast<const uint8_t*>(data);
    int64_t total = 0;
    while (total < n) {
        uint32_t want = static_cast<uint32_t>(n - total > 0x40000000 ? 0x40000000 : n - total);
        uint32_t put = 0;
        if (!host::file_write(host_handle(handle)->file, in + total, want, &put) || put == 0) break;
        total += put;
    }
    return total;
}

int64_t HostFileSystem::size(FileHandle* handle) { return host::file_size(host_handle(handle)->file); }

void HostFileSystem::close(FileHandle* handle) {
    if (!handle) return;
    host::file_close(host_handle(handle)->file);
    delete host_handle(handle);
}
