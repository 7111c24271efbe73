#pragma once
// Trial simulations in their least form: a trial recording (a ring of 256 time-stamped samples of
// a tracked object), the trial setup that scripts fill with the samples a trial will produce, the
// trial world that plays a setup into its recording up to its end tick, and the manager with
// which running worlds are registered and advanced.
#include <cstddef>
#include <cstdint>

#include "script/binding/name_handle.h"
#include "script/modules/quantized_grid.h"

constexpr uint8_t kRecordingEventFlag = 0x10;

struct alignas(16) TrialRecording {
    static constexpr int32_t kCapacity = 256;

    int32_t capacity;
    int32_t mask;
    int32_t reserved_a;
    int32_t first;  // first sample index
    int32_t end;    // one past the last sample that has values
    int32_t last;   // last sample index (-1 none)
    int32_t reserved_b;
    int32_t tick_offset;
    int32_t a_offset;
    int32_t position_offset;
    int32_t height_offset;
    int32_t d_offset;
    int32_t flag_offset;
    int32_t total_size;
    int64_t ticks[kCapacity];
    uint64_t array_a[kCapacity];
    float positions[kCapacity][2];  // x, z
    float heights[kCapacity];       // y
    uint32_t array_d[kCapacity];
    uint8_t flags[kCapacity];
    uint8_t tail[8];

    // A new recording from the engine heap (16-byte alignment) with its header written; null
    // when the heap has no room.
    static TrialRecording* create();
    static void destroy(TrialRecording* r);
    void init_header();

    // Empties the recording for a new trial (the time value is the trial's horizon; the least form
    // keeps it in the first reserved word).
    void reset(float time_value);
    bool is_empty() const { return last < first; }
    int32_t slot(int32_t i) const { return i & mask; }
    int64_t tick_at(int32_t i) const { return ticks[slot(i)]; }
    // (x, y, z, 0) of sample i.
    void position_at(int32_t i, float out[4]) const;
    // Appends one sample; the oldest falls out of the ring past 256.
    void append(int64_t tick, float x, float y, float z, uint8_t flag);
    // The first index in [from, to] whose tick is at or after `tick` (to + 1 when none), by binary
    // search over the ring of times.
    int32_t first_at_or_after(int64_t tick, int32_t from, int32_t to) const;
    // The position of the first event sample at or after the tick; false when none.
    bool search_from(int64_t tick, float out[4]) const;
    // The tick of that sample; false when none.
    bool search_tick_from(int64_t tick, int64_t* found) const;
    // The position of the first sample of [from, to] whose (x, z) lies in the box spanned by the
    // (x, z) of the two window vectors (bounds included); false when none.
    bool window_search(int32_t from, int32_t to, const float window_a[4], const float window_b[4], float out[4]) const;
    // The position at a tick, interpolated between the samples around it (held at the ends);
    // false for an empty recording.
    bool value_at(int64_t tick, float out[4]) const;
};
static_assert(sizeof(TrialRecording) == 8512);
static_assert(offsetof(TrialRecording, ticks) == 56 && offsetof(TrialRecording, array_a) == 2104 &&
              offsetof(TrialRecording, positions) == 4152 && offsetof(TrialRecording, heights) == 6200 &&
              offsetof(TrialRecording, array_d) == 7224 && offsetof(TrialRecording, flags) == 8248);

// The samples a trial will produce, relative to its start tick, in the order given.
struct TrialSetup {
    static constexpr int32_t kCapacity = 32;
    struct Sample {
        int64_t tick_offset;
        float x, y, z;
        uint8_t flag;
    };
    int64_t start_tick = 0;
    int32_t count = 0;
    Sample samples[kCapacity] = {};

    // False (nothing stored) when full.
    bool add(int64_t tick_offset, float x, float y, float z, uint8_t flag);
};

struct TrialWorldManager;

// A trial world occupies exactly one pool block. Constructed in place and destroyed through its
// virtual destructor without freeing; a world still registered unregisters itself first.
class alignas(16) TrialWorld {
public:
    static constexpr size_t kBlockSize = 63728;

    TrialWorld(int32_t value, uint8_t flag, NameHandle* name);
    virtual ~TrialWorld();
    TrialWorld(const TrialWorld&) = delete;
    TrialWorld& operator=(const TrialWorld&) = delete;

    // Takes the setup's samples, the recording to write and a copy of the grid.
    void start(const TrialSetup& setup, const void* work, TrialRecording* recording, const QuantizedGrid* grid,
               int32_t mode);
    // Writes every sample not yet written whose tick is at or before min(now, end tick).
    void advance(int64_t now);
    void set_end_tick(int64_t tick) { end_tick_ = tick; }
    int64_t end_tick() const { return end_tick_; }
    int32_t mode() const { return mode_; }
    int32_t value() const { return value_; }
    NameHandle* name() const { return name_; }
    TrialRecording* recording() const { return recording_; }
    TrialWorldManager* manager() const { return manager_; }

private:
    friend struct TrialWorldManager;
    int32_t value_;
    [[maybe_unused]] uint8_t flag_;
    NameHandle* name_;
    TrialWorldManager* manager_ = nullptr;
    TrialRecording* recording_ = nullptr;
    int64_t end_tick_ = 0;
    int32_t mode_ = 0;
    int32_t next_sample_ = 0;
    TrialSetup setup_;
    QuantizedGrid grid_;
    unsigned char spare_[63728 - 8 - 48 - sizeof(TrialSetup) - sizeof(QuantizedGrid)];
};
static_assert(sizeof(TrialWorld) == TrialWorld::kBlockSize);

// Registered trial worlds, advanced together. Removing an unregistered world does nothing; a
// manager going away unlinks the worlds it still holds.
struct TrialWorldManager {
    static constexpr int32_t kCapacity = 64;
    int32_t count = 0;
    TrialWorld* worlds[kCapacity] = {};

    ~TrialWorldManager();
    // False when full or already registered with a manager.
    bool add(TrialWorld* world);
    void remove(TrialWorld* world);
    void advance(int64_t now);
    bool contains(const TrialWorld* world) const;
};

struct LuaBoundClass;
extern LuaBoundClass g_trial_recording_class;
extern LuaBoundClass g_trial_setup_class;
extern LuaBoundClass g_trial_world_manager_class;
