/*
 * Serves typed fields and names from a binary file through one block buffer. DataFile finds the
 * device, opens the stream and gives it to its ChunkReader; read copies out of the buffer and
 * calls refill when it is used up, and read_name builds on read. Damage is a flag that stays set
 * once raised, so a loader can test it after a group of reads, and finish turns it into a report
 * and a result.
 */
#include "game/data/tags/chunk_reader.h"

#include <cstdio>
#include <cstring>

#include "script/binding/name_hash_map.h"

namespace {

void report_to_stderr(DataFileProblem problem, const char* mount, const char* path) {
    // Indexed by the value of DataFileProblem, so the texts must stay in the order of that enum.
    static const char* const kWhat[] = {"no device is mounted", "the file does not open", "the file is damaged"};
    std::fprintf(stderr, "data file %s:%s: %s\n", mount ? mount : "", path ? path : "",
                 kWhat[static_cast<int32_t>(problem)]);
}

}  // namespace

DataFileReportFn g_data_file_report = report_to_stderr;

FileDevice* find_file_device(const NameHashMap* devices, const char* mount) {
    if (!devices || !devices->entries || !mount) return nullptr;
    const int32_t slot = devices->find(NameArg(mount));
    if (slot < 0 || slot >= devices->capacity) return nullptr;
    FileDevice* device;
    std::memcpy(&device, devices->value_at(slot), sizeof device);
    return device;
}

bool ChunkReader::refill() {
    position_ = 0;
    valid_ = 0;
    if (!stream_ || !stream_->device) return false;
    const int32_t got = stream_->device->read(stream_, buffer_, kBlockSize);
    // Counted before the result is checked, so the read that meets the end of the file counts too.
    ++refills_;
    if (got <= 0) return false;
    // FileServiceDevice reads at stream->position and does not move it; without this step each
    // refill would fetch the same block again.
    stream_->position += got;
    valid_ = got > kBlockSize ? kBlockSize : got;
    return true;
}

void ChunkReader::read(void* destination, int32_t n) {
    auto* out = static_cast<uint8_t*>(destination);
    while (n > 0) {
        // The flag is tested first, so a damaged reader asks the device for nothing more. On a
        // fresh reader a request for 10000 bytes refills twice and copies 8192, then 1808.
        if (position_ >= valid_ && (damaged_ || !refill())) {
            damaged_ = true;
            std::memset(out, 0, static_cast<size_t>(n));
            return;
        }
        const int32_t chunk = n < valid_ - position_ ? n : valid_ - position_;
        std::memcpy(out, buffer_ + position_, static_cast<size_t>(chunk));
        position_ += chunk;
        out += chunk;
        n -= chunk;
    }
}

bool ChunkReader::read_name(NameHandle** slot) {
    const int32_t length = read_value<int32_t>();
    if (damaged_) return false;
    // Checked before the read because text has a fixed size; exactly 4096 characters still fit, as
    // no terminator is stored.
    if (length < 0 || static_cast<uint32_t>(length) > kMaxNameLength) {
        damaged_ = true;
        return false;
    }
    char text[kMaxNameLength];
    read(text, length);
    if (damaged_) return false;
    NameHandle* name = StringPool::instance().intern(text, static_cast<uint32_t>(length));
    if (*slot) name_release(*slot);
    *slot = name;
    return true;
}

// Keeps the mount and path pointers, not copies, for the report in finish, so both strings must
// outlive the object.
DataFile::DataFile(const NameHashMap* devices, const char* mount, const char* path)
    : mount_(mount), path_(path), reader_(nullptr) {
    device_ = find_file_device(devices, mount);
    if (!device_) {
        g_data_file_report(DataFileProblem::kNoDevice, mount, path);
        return;
    }
    stream_ = device_->open(path, 0, 1, -1);
    if (!stream_) {
        g_data_file_report(DataFileProblem::kNotOpened, mount, path);
        return;
    }
    reader_ = ChunkReader(stream_);
}

DataFile::~DataFile() {
    if (stream_ && stream_->device) stream_->device->close(stream_);
}

bool DataFile::finish() {
    // The constructor has already reported a file that did not open, so no second report is made.
    if (!opened()) return false;
    if (!reader_.damaged()) return true;
    g_data_file_report(DataFileProblem::kDamaged, mount_, path_);
    return false;
}
