#pragma once
// The program's side of the sound library: sound banks loaded and unloaded by name with a count
// of completed bank operations, posted events tracked until the library reports their end, and
// dialogue sequences whose playlists are filled from resolved lines.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "host/audio/sound_library.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/name_handle.h"

// Seconds to the library's integer transition time, and the longest fade of stop_all.
constexpr float kSoundTimeFactor = 1000.0f;
constexpr float kSoundFadeCap = 10.0f;
constexpr int32_t kSoundMaxEvents = 64;
constexpr int32_t kSoundMarkerCapacity = 64;
constexpr int32_t kDialogueFinishedCapacity = 16;
constexpr const char16_t* kDialoguePathFormat = u"voice/%s";

// The commands of DialogueSequenceSet::command, in the order they are compared.
#define DIALOGUE_COMMANDS(X) \
    X(pause, "pause")        \
    X(resume, "resume")      \
    X(wait, "wait")          \
    X(skip, "skip")          \
    X(cut, "break")

// Removes the entry at `slot` by backward-shift deletion (linear probing from int_hash_start).
void int_hash_map_erase(void* entries, IntHashMapFields& fields, int32_t slot);

struct SoundEventRecord {
    uint32_t event_id;
    uint32_t playing_id;
    uint64_t game_object;
};

struct SoundEventSlot {
    int32_t key;
    SoundEventRecord* record;
};
static_assert(sizeof(SoundEventSlot) == 16);

struct SoundEventTable : IntHashMap<85 * 16> {
    SoundEventRecord** find_record(uint32_t playing_id) const;
    void erase(int32_t slot) { int_hash_map_erase(entries, fields, slot); }
};

class SoundEventTracker {
public:
    explicit SoundEventTracker(host::audio::SoundLibrary* library);
    ~SoundEventTracker();
    SoundEventTracker(const SoundEventTracker&) = delete;
    SoundEventTracker& operator=(const SoundEventTracker&) = delete;

    uint32_t post_event(const NameArg& event_name, uint64_t game_object);
    // Called by the library on its own threads.
    static void on_library_callback(uint32_t type, host::audio::CallbackInfo* info);
    void process_finished();
    void stop_all(float fade_seconds);

    int32_t tracked() const { return table_.count(); }
    bool is_tracked(uint32_t playing_id) const { return table_.find_record(playing_id) != nullptr; }
    // A copy of the last marker label (taken under the tracker's lock, so it is never half-written).
    void marker_label(char (&out)[kSoundMarkerCapacity]);

private:
    host::audio::SoundLibrary* library_;
    SoundEventTable table_;
    std::mutex mutex_;
    int32_t finished_count_ = 0;
    uint32_t finished_[kSoundMaxEvents];
    char marker_label_[kSoundMarkerCapacity] = {};
};

struct SoundBankSlot {
    int32_t key;
    NameHandle* name;
    uint32_t name_id;
};
static_assert(sizeof(SoundBankSlot) == 24);

class SoundBankSet {
public:
    explicit SoundBankSet(host::audio::SoundLibrary* library);
    ~SoundBankSet();
    SoundBankSet(const SoundBankSet&) = delete;
    SoundBankSet& operator=(const SoundBankSet&) = delete;

    bool load(const NameArg& bank_name);
    bool unload(const NameArg& bank_name);
    void unload_all();
    static void on_bank_loaded(uint32_t bank_id, const void* memory, int32_t result, void* cookie);
    static void on_bank_unloaded(uint32_t bank_id, const void* memory, int32_t result, void* cookie);

    int32_t completed() const { return completed_.load(); }
    int32_t bank_count() const { return table_.count(); }

private:
    host::audio::SoundLibrary* library_;
    std::atomic<int32_t> completed_{0};
    IntHashMap<42 * 24> table_;
};

struct DialogueSequenceRecord {
    uint32_t sequence_id;
    uint8_t closed;
};

class DialogueSequenceSet {
public:
    explicit DialogueSequenceSet(host::audio::SoundLibrary* library);
    ~DialogueSequenceSet();
    DialogueSequenceSet(const DialogueSequenceSet&) = delete;
    DialogueSequenceSet& operator=(const DialogueSequenceSet&) = delete;

    // Starts tracking a sequence the caller opened in the library.
    void open(uint32_t sequence);
    void enqueue_line(uint32_t sequence, const NameArg& dialogue, const NameArg& file, const NameArg& source,
                      const char* const* arguments, uint32_t argument_count);
    bool command(uint32_t sequence, const NameArg& command_name, float seconds);
    void close(uint32_t sequence);
    void close_all();
    bool is_finished(uint32_t sequence);
    void clear_playlist(uint32_t sequence);
    void update();

    bool has(uint32_t sequence) const { return find(sequence) != nullptr; }
    int32_t count() const { return table_.count(); }

private:
    DialogueSequenceRecord* find(uint32_t sequence) const;
    host::audio::SoundLibrary* library_;
    IntHashMap<6 * 16> table_;
    int32_t finished_count_ = 0;
    uint32_t finished_[kDialogueFinishedCapacity];
};

// printf-style formatting into a wide buffer: %s takes a const char16_t*, %u an unsigned int, %%
// is a percent sign. Returns the length written, or -1 when the text did not fit (the buffer then
// holds what fitted, terminated).
int32_t format_wide(char16_t* buffer, int32_t capacity, const char16_t* format, ...);
