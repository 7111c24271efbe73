#pragma once
// The scanner that reports a recording's events around the current tick, the bank of eight trial
// worlds that scripts start by slot, and the configuration record of a trial search.
#include <cstddef>
#include <cstdint>

#include "game/sim/recording_listeners.h"
#include "game/sim/trial_world.h"
#include "script/binding/name_handle.h"
#include "script/binding/value_classes.h"

// The scan window after the current tick, in seconds.
inline constexpr float kScanWindowSeconds = 2.0f;
// The event a listener must name to receive contacts (ten characters).
inline constexpr char kContactEventName[] = "contact_at";
static_assert(sizeof(kContactEventName) == 11);
// The value a recording is reset with before a trial, and a trial's length in seconds.
inline constexpr float kTrialResetValue = 0.0f;
inline constexpr float kTrialDurationSeconds = 4.0f;
// The first part of the names of a bank's worlds (thirty characters), then the slot number.
inline constexpr char kBankWorldPrefix[] = "practice_trial_bank_world_slot";
static_assert(sizeof(kBankWorldPrefix) == 31);
// At most this many upcoming event ticks reach the sink per scan.
inline constexpr int32_t kUpcomingPerScan = 4;

struct RecordingEventScanner {
    TrialRecording* recording;
    RecordingListenerList* listeners;
    UpcomingTicks* upcoming;

    void run(int64_t now) const;
};
static_assert(sizeof(RecordingEventScanner) == 24);

struct TrialBank {
    static constexpr int32_t kSlots = 8;
    TrialRecording* recordings[kSlots];
    TrialWorld* worlds[kSlots];
    uint8_t active[kSlots];
    TrialWorldManager* manager;
    uint8_t destroyed;

    bool initialised() const { return worlds[0] != nullptr; }
    // Creates the worlds and recordings; false when the heap has no room (nothing kept).
    bool init(TrialWorldManager* m);
    void start(int32_t slot, const TrialSetup& setup);
    void stop_all();
    void destroy();
};
static_assert(sizeof(TrialBank) == 152);

struct TrialParameter {
    NameHandle* name;
    float minimum;
    float maximum;
};
static_assert(sizeof(TrialParameter) == 16);

struct alignas(16) TrialWindow {
    Float4ValueA value;
    uint8_t has_value;
};
static_assert(sizeof(TrialWindow) == 32);

struct TrialSearch;

struct alignas(16) TrialConfig {
    static constexpr int32_t kTrials = 25;
    static constexpr int32_t kParameters = 2;
    TrialWorld* trials[kTrials];
    struct {
        int32_t count;
        int32_t capacity;
        int64_t word;
        TrialRecording* items[kTrials];
    } recordings;
    struct {
        int32_t count;
        int32_t capacity;
        int64_t word;
        TrialParameter items[kParameters];
    } parameters;
    int32_t trial_mode;
    int32_t setup_argument;
    Int64Value result_id;
    Float4ValueA aim_point;
    TrialWindow window_a;
    TrialWindow window_b;
    uint8_t refine;
    uint8_t refine_has_value;
    uint8_t in_progress;
    // The search whose pending request holds the configuration (null: none). One search at a
    // time runs trials on its recordings, in its own pool's blocks; they stay while it does.
    TrialSearch* searched_by;

    void construct();
    // Appends a new recording per free place of the list (after freeing any it held); false when
    // the heap ran out (the recordings made stay listed).
    bool allocate_recordings();
    void free_recordings();
    void release_parameters();
    const TrialParameter* parameter_named(const char* text, size_t length) const;
};
static_assert(sizeof(TrialConfig) == 576);
static_assert(offsetof(TrialConfig, recordings) == 200 && offsetof(TrialConfig, parameters) == 416 &&
              offsetof(TrialConfig, trial_mode) == 464 && offsetof(TrialConfig, setup_argument) == 468 &&
              offsetof(TrialConfig, result_id) == 472 && offsetof(TrialConfig, aim_point) == 480 &&
              offsetof(TrialConfig, window_a) == 496 && offsetof(TrialConfig, window_b) == 528 &&
              offsetof(TrialConfig, refine) == 560 && offsetof(TrialConfig, in_progress) == 562 &&
              offsetof(TrialConfig, searched_by) == 568);

// Stores the tick as the world's end tick.
inline void trial_world_set_end_tick(TrialWorld* world, int64_t tick) { world->set_end_tick(tick); }

extern LuaBoundClass g_recording_event_scanner_class;
extern LuaBoundClass g_trial_bank_class;
extern LuaBoundClass g_trial_config_class;
