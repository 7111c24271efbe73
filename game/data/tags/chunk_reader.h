#pragma once
// Sequential reading of binary data files in 8 KiB blocks. Files are opened on the FileDevice
// mounted under a name in the device map; a ChunkReader hands out little-endian fields and
// length-prefixed names from its buffer, one device read per block.
//
// Files carry no end marker, so running out of bytes is the one sign of a damaged file: a read
// that needs bytes the file does not have fills them with zeros and marks the reader damaged, and
// loaders stop at that point. A missing mount or a file that does not open gives a reader over no
// bytes (opened() false), reported through g_data_file_report.
#include <cstdint>

#include "platform/files/file_device.h"
#include "script/binding/name_handle.h"

struct NameHashMap;

// The mount name under which the game's data files are served.
constexpr const char* kDataMount = "DATA";

// The device registered under `mount` in a map of {name, FileDevice*} entries; null when absent.
FileDevice* find_file_device(const NameHashMap* devices, const char* mount);

enum class DataFileProblem : int32_t { kNoDevice, kNotOpened, kDamaged };
// Called for every problem of a data file; the default writes one line to the standard error.
using DataFileReportFn = void (*)(DataFileProblem problem, const char* mount, const char* path);
extern DataFileReportFn g_data_file_report;

class ChunkReader {
public:
    static constexpr int32_t kBlockSize = 8192;
    static constexpr uint32_t kMaxNameLength = 4096;

    // A reader over an open stream (null: a reader over no bytes). The first read fills the buffer.
    explicit ChunkReader(FileStream* stream) : stream_(stream) {}

    // Copies the next n bytes (0 allowed: nothing happens) to destination. Bytes past the end of
    // the file are zeros and mark the reader damaged.
    void read(void* destination, int32_t n);
    template <class T>
    T read_value() {
        T v{};
        read(&v, sizeof v);
        return v;
    }
    // A 32-bit length and that many characters, interned into *slot (the old name released).
    // A negative length, one above kMaxNameLength, or a name cut off by the end of the file marks
    // the reader damaged and leaves the slot as it was; false then.
    bool read_name(NameHandle** slot);

    bool damaged() const { return damaged_; }
    // Device reads made so far.
    int32_t refills() const { return refills_; }
    FileStream* stream() const { return stream_; }

private:
    bool refill();

    FileStream* stream_;
    uint8_t buffer_[kBlockSize];
    int32_t position_ = kBlockSize;  // the buffer counts as used up
    int32_t valid_ = kBlockSize;     // bytes of the buffer that came from the file
    int32_t refills_ = 0;
    bool damaged_ = false;
};

// Opens a data file on the device mounted under `mount` and closes it when it goes.
class DataFile {
public:
    DataFile(const NameHashMap* devices, const char* mount, const char* path);
    ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    bool opened() const { return stream_ != nullptr; }
    ChunkReader& reader() { return reader_; }
    // Reports the file as damaged when its reader is; true when it is sound. Loaders call it once
    // when they are done (or stop early).
    bool finish();

private:
    const char* mount_;
    const char* path_;
    FileDevice* device_ = nullptr;
    FileStream* stream_ = nullptr;
    ChunkReader reader_;
};
