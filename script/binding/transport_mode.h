#pragma once
// Selections made once at start-up from configured names: the transport of the online layer, and
// (in selections.h) the service mode and the edition. A configured name is not compared as text:
// the hash of its lower-cased form, printed as a decimal number and read back, is matched against
// one expected value per mode.
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/hash.h"
#include "script/binding/name_handle.h"

// The settings store as the selectors see it: a lookup by key that returns the setting's text
// (borrowed) or null.
struct SettingsLookup {
    const void* store;
    NameHandle* (*find)(const void* store, const NameArg& key);
};

// The decimal text of a selection's hash, kept after the selection.
struct ModeTextRecord {
    static constexpr int32_t kCapacity = 23;
    char* data;
    int32_t length;
    int32_t capacity;
    char inline_chars[kCapacity + 1];

    // Constant-initialised, so the process-wide records are valid before any initialiser runs.
    constexpr ModeTextRecord() : data(inline_chars), length(0), capacity(kCapacity), inline_chars{} {}
    ModeTextRecord(const ModeTextRecord&) = delete;
    ModeTextRecord& operator=(const ModeTextRecord&) = delete;

    void init();
    // Lower-cases A-Z (only those) while copying at most the capacity.
    void assign_lower(const char* text, size_t count);
};

// The hashed form of a configured name: FNV-1a of its lower-cased text, printed as a signed
// decimal number of at most 10 characters and read back (a negative ten-digit number loses its
// last digit). The expected values of the modes are this function of their names.
constexpr int32_t mode_hash_value(const char* name) {
    const int32_t v = static_cast<int32_t>(hash_name_lower32(name));
    return v <= -1000000000 ? v / 10 : v;
}

// The reset rule: the sum of the record's characters (signed bytes) is 3 modulo 4.
bool mode_text_resets(const ModeTextRecord& record);
// Reads the record as a signed decimal number (an optional minus, then digits up to the first
// non-digit; no digits give 0).
int64_t mode_text_number(const ModeTextRecord& record);

// The whole selection: look up `key`; when present hash its text into `record`; apply the reset
// rule (mode = 0); then the mode whose expected value equals the record's number is chosen.
// Without a match the mode keeps its value.
void select_configured_mode(const SettingsLookup& settings, const char* key, ModeTextRecord& record,
                            const int32_t (&expected)[6], uint8_t& mode);

// The transports: X(mode, name, configured name); the name is the script's (TransportMode.<name>)
// and the enumerator's (kTransport<name>).
#define TRANSPORT_MODE_LIST(X)            \
    X(0, None, "none")                    \
    X(1, Loopback, "loopback")            \
    X(2, Sockets, "sockets")              \
    X(3, PeerPlatform, "peer_platform")   \
    X(4, TaskPlatform, "task_platform")   \
    X(5, Relay, "relay")

// kTransportNone, kTransportLoopback, kTransportSockets, kTransportPeerPlatform,
// kTransportTaskPlatform, kTransportRelay: the values of g_transport_mode.
enum TransportModeValue : uint8_t {
#define TRANSPORT_MODE_VALUE(mode, name, configured) kTransport##name = mode,
    TRANSPORT_MODE_LIST(TRANSPORT_MODE_VALUE)
#undef TRANSPORT_MODE_VALUE
};

constexpr const char* kTransportSettingKey = "online.transport";

// The transport of the online layer: plain sockets, the peer-to-peer platform transport or the
// task-queue platform services. kTransportNone until a selection changes it.
extern uint8_t g_transport_mode;
extern ModeTextRecord g_transport_mode_text;
extern const int32_t kTransportModeExpected[6];

void select_transport_mode(const SettingsLookup& settings);

extern LuaBoundClass g_transport_mode_class;
