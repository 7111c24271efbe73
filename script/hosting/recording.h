#pragma once
// Recordings: the time-stamped items of a pair of frame tracks between two ticks, kept as two byte
// buffers and saved to a user file with a short header; a saved recording is read back and poured
// into the tracks again. A recording set holds the pair of tracks that captures read and loads refill.
#include <cstdint>

#include "game/sim/frame_track.h"
#include "platform/files/file_services.h"
#include "platform/services/file_system_service.h"
#include "platform/services/service_registry.h"
#include "script/binding/lua_class.h"

inline constexpr uint32_t kRecordingMagic = 0x31434552u;  // "REC1" in file byte order
inline constexpr const char* kPrimaryFsName = kUserFilesFsName;
inline constexpr const char* kSecondaryFsName = kRecordingsFsName;
inline constexpr const char* kPathFormatNamed = "%s_%s.rec";
inline constexpr const char* kPathFormatPlain = "%s.rec";
inline constexpr int64_t kRecordingOpenEnd = int64_t{1} << 62;

struct TrackPair {
    FrameTrack* tracks[2] = {nullptr, nullptr};
};

// The header of a recording file as a load reports it.
struct RecordingHeader {
    int64_t id = 0;
    int64_t start = 0;
    int64_t end = 0;
    bool read = false;  // the header was read whole
};

class Recording {
public:
    Recording(ServiceRegistry* services, bool flag);
    virtual ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    void clear();
    void capture(int64_t from, int64_t to, const TrackPair& tracks);
    void copy_from_tracks(const TrackPair& tracks);
    // Refills the tracks; an item whose size runs past its buffer ends that track's refill.
    void apply_to_tracks(const TrackPair& tracks) const;
    // The user-file path of a file name: the recordings folder's name, then the name with the
    // recording's own name before it; false (reported) when it does not fit.
    bool file_path(const char* file_name, char* out, size_t capacity) const;
    // Writes the recording's file; false when the name is refused (the file layer's rules,
    // reported), a byte was not written or the file layer could not commit the file (reported;
    // the previous file is kept).
    bool save(const char* file_name, int64_t id, int64_t header_start, int64_t header_end);
    // Reads a saved recording, by its name or else in the recordings folder. A missing file
    // (reported with both paths tried), a wrong magic or a size larger than the bytes left leaves
    // the recording empty (the header may still be reported).
    RecordingHeader load(const char* file_name);
    int64_t byte_size() const { return 88 + int64_t{sizes[0]} + sizes[1]; }

    int64_t start = 0;
    int64_t end = 0;
    unsigned char* buffers[2] = {nullptr, nullptr};
    int32_t sizes[2] = {0, 0};
    FileSystemService* primary_fs = nullptr;
    FileSystemService* secondary_fs = nullptr;
    NameHandle* name = nullptr;
    bool flag = false;
};

class RecordingSet {
public:
    explicit RecordingSet(ServiceRegistry* registry) : services(registry) {}
    ~RecordingSet() { clear_loads(); }
    RecordingSet(const RecordingSet&) = delete;
    RecordingSet& operator=(const RecordingSet&) = delete;

    RecordingHeader load_and_apply(const char* file_name, bool apply);
    void clear_loads();
    int32_t load_count() const { return load_count_; }

    ServiceRegistry* services;
    TrackPair tracks;

private:
    static constexpr int32_t kMaxLoads = 256;
    struct ScratchList {
        int32_t count = 0;
        int32_t capacity = 128;
        uint8_t slots[128] = {};
    };
    ScratchList* loads_[kMaxLoads] = {};
    int32_t load_count_ = 0;
};

extern LuaBoundClass g_recording_class;
extern LuaBoundClass g_recording_set_class;
extern LuaBoundClass g_track_pair_class;
extern LuaBoundClass g_track_slot_class;
extern LuaBoundClass g_frame_track_class;
extern LuaBoundClass g_recording_stamp_class;
