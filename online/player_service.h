#pragma once
// The player service as the interface reads it: the player records (each with its active device
// entry and its embedded input source), the list of active device entries, and the current record
// whose nested block holds the player's colour variant. The service list also holds the online
// services of the player slots and advances them every frame (online/platform/service_list.cpp).
#include <cstdint>
#include <vector>

#include "platform/input/input_device_id.h"

class OnlineService;
class ConnectivityWatcher;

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

    // The online services (not owned), at most twelve.
    static constexpr int32_t kServiceCapacity = 12;
    bool add_service(OnlineService* service);
    // Per frame: the watcher's endpoint events reach their services, then every service runs its
    // cool-down, its own frame work and, while active and enabled, its request or its sign-in.
    void update(float dt);
    // The first service that is valid and has that id, or null.
    OnlineService* find_service_by_id(int32_t id) const;
    OnlineService* find_first_enabled() const;

    OnlineService* services[kServiceCapacity] = {};
    int32_t service_count = 0;
    ConnectivityWatcher* watcher = nullptr;  // not owned
    bool events_disabled = false;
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
