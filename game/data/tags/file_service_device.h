#pragma once
// The data files' device over a file-system service of the file layer: the data loaders open,
// read and close the service's files through it, and a device map mounts it under a name.
#include <cstdint>

#include "game/data/tags/chunk_reader.h"

class FileSystemService;
struct FileRecord;

class FileServiceDevice final : public FileDevice {
public:
    explicit FileServiceDevice(FileSystemService* service) : service_(service) {}

    // The service's file opened for reading (null when there is no service, no path, or the
    // service cannot open it).
    FileStream* open(const char* path, int32_t mode, int32_t share, int32_t flags) override;
    void close(FileStream* stream) override;
    // Reads at the stream's position; a count the service reports beyond the request is cut to it.
    int32_t read(FileStream* stream, void* buffer, int32_t size) override;

    FileSystemService* service() const { return service_; }

private:
    FileSystemService* service_;
};

// Registers the device under the mount name of a device map ({name, FileDevice*} entries, made
// with NameHashMap::init); a mount present already takes the new device. False when the map
// cannot grow.
bool mount_file_device(NameHashMap* devices, const char* mount, FileDevice* device);

// The device map's script class: scripts receive the engine's device map (engine.file_devices) by
// reference and hand it to the data loaders; no script makes one.
struct LuaBoundClass;
extern LuaBoundClass g_file_device_map_class;
