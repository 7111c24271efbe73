#pragma once
// The engine's image loader: pictures are files of the game's data, read through the data file
// system and decoded as image objects (Image::load). A request reads and decodes its file at its
// first poll, on the thread that polls it, and then stays complete; a file that is missing or is
// no picture is reported once with its path, completes the request with a failure status and
// delivers nothing.
#include "vector/image/image_loader.h"

class FileSystem;
class FileSystemService;

// Status codes of the loader's requests (AsyncRequestStatus::code).
enum DataImageStatus : int32_t {
    kDataImageDelivered = 0,
    kDataImageUnreadable = 1,  // the file cannot be opened or read whole
    kDataImageNotAPicture = 2,  // the bytes do not decode as an image
};

class DataImageLoader final : public ImageLoader {
public:
    static constexpr const char* kUser = "images";

    // `files` reads the pictures; `reports` names where a file is in reports (may be null).
    DataImageLoader(FileSystem* files, const FileSystemService* reports) : files_(files), reports_(reports) {}
    AsyncRequestInterface* start_request(const NameArg& name, Image** out) override;

    // Pictures delivered and refused since the loader was made.
    int32_t delivered() const { return delivered_; }
    int32_t refused() const { return refused_; }

private:
    friend class DataImageRequest;
    FileSystem* files_;
    const FileSystemService* reports_;
    int32_t delivered_ = 0;
    int32_t refused_ = 0;
};

// The running engine's image loader (null before the file systems' boot and after their stop).
DataImageLoader* engine_image_loader();
