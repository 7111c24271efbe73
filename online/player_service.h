#pragma once
// The player service as the interface reads it: the player records (each with its active device
// entry and its embedded input source), the list of active device entries, and the current record
// whose nested block holds the player's colour variant.
#include <cstdint>
#include <vector>

#include "platform/input/input_device_id.h"

// The environment name the player service is found under.
constexpr const char* kPlayerServiceName = "PlayerService";

// One device entry of the active list.
struct ActiveDeviceEntry {
    int32_t id = -1;
    uint8_t active = 0;
    bool is_active() const { return active != 0; }
};

class ServiceList {
public:
    // The first entry that reports itself active and has that id, or null.
    ActiveDeviceEntry* find_by_id(int32_t id) const {
        for (ActiveDeviceEntry* e : entries) {
            if (e && e->is_active() && e->id == id) return e;
        }
        return nullptr;
    }
    std::vector<ActiveDeviceEntry*> entries;  // not owned
};

struct PlayerServiceRecord {
    ActiveDeviceEntry* device = nullptr;  // not owned
    InputDeviceId input_source{};
    struct {
        int32_t colour_variant = 0;
    } nested;
};

class PlayerService {
public:
    int32_t record_count() const { return static_cast<int32_t>(records.size()); }
    // The record with that index, or null.
    PlayerServiceRecord* record_at(int32_t index) {
        return index >= 0 && index < record_count() ? &records[static_cast<size_t>(index)] : nullptr;
    }
    // The current record (null when there is none).
    PlayerServiceRecord* current_record() { return record_at(current); }
    // True when some record's device entry is this one.
    bool has_device(const ActiveDeviceEntry* entry) const {
        for (const PlayerServiceRecord& r : records) {
            if (entry && r.device == entry) return true;
        }
        return false;
    }

    std::vector<PlayerServiceRecord> records;
    ServiceList active_devices;
    int32_t current = 0;
};
