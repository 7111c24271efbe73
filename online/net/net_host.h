#pragma once
// The endpoint of the socket transport: chooses the UDP port, asks the network backend for the
// machine's public address and has a port mapper ask the local Internet gateway to forward the
// port.
#include <atomic>
#include <cstdint>

#include "host/thread/thread.h"
#include "online/net/net_address.h"
#include "script/binding/transport_mode.h"

constexpr uint16_t kDefaultNetPort = 47262;
constexpr uint16_t kAlternateNetPort = 47272;
constexpr const char* kNetPortSettingKey = "online.port";
constexpr uint32_t kPublicAddressReplyBytes = 1024;

// The backend's public-address query: reports finished and successful and leaves the reply text
// in the caller's buffer.
class NetAddressQuery {
public:
    virtual ~NetAddressQuery() = default;
    virtual bool finished() const = 0;
    virtual bool succeeded() const = 0;
};

class NetBackend {
public:
    virtual ~NetBackend() = default;
    virtual void fill_local_address(void* out_storage, uint16_t port);
    // Null when no query can be made.
    virtual NetAddressQuery* open_public_address_query(char* reply, uint32_t capacity) {
        (void)reply, (void)capacity;
        return nullptr;
    }
    virtual void close_query(NetAddressQuery* query) { delete query; }
    // The backend's name (no reference is passed on); null when it has none.
    virtual NameHandle* backend_name() { return nullptr; }
};

// The port as the launch settings give it: an optional minus sign and decimal digits read in 16
// bits, stopping at the first other character.
uint16_t parse_port_setting(const char* text);
// The port a setting names: decimal digits only, from 0 to 65535. False (and *port untouched)
// for anything else, which a caller reports rather than let wrap.
bool read_port_setting(const char* text, uint16_t* port);

class PortMapper {
public:
    explicit PortMapper(uint16_t port);
    ~PortMapper();
    PortMapper(const PortMapper&) = delete;
    PortMapper& operator=(const PortMapper&) = delete;

    bool done() const;
    // Sets the stop flag, wakes the worker from its wait between attempts and joins it.
    void stop();

    NetAddress local_address;
    NetAddress external_address;
    int16_t local_port = 0;
    int16_t external_port = 0;

    static constexpr size_t kStackBytes = 16384;
    static constexpr int32_t kRetrySeconds = 30;

private:
    static void run(void* self);
    void work();

    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    // Signalled by stop: the worker's 1-second waits end at once, so a stop never waits out a
    // sleep (the engine's shutdown otherwise stalled for up to a second here).
    host::AutoResetEvent wake_;
    char port_text_[6];
    host::Thread* thread_ = nullptr;
    mutable host::Lock lock_{true};
};

class NetHost {
public:
    NetHost(NetBackend* backend, const SettingsLookup* settings, bool use_alternate_port);
    ~NetHost();
    NetHost(const NetHost&) = delete;
    NetHost& operator=(const NetHost&) = delete;

    void update();

    uint16_t port() const { return port_; }
    bool ready() const { return ready_ != 0; }
    const NetAddress& local_address() const { return local_; }
    const NetAddress& public_address() const { return public_; }
    bool mapping() const { return mapper_ != nullptr; }
    // Whether the local or the public address changed since the last call (the query's answer,
    // the mapped ports); the flag is cleared by the call.
    bool take_address_changed() {
        const bool changed = address_changed_ != 0;
        address_changed_ = 0;
        return changed;
    }

private:
    uint16_t port_;
    NetAddress local_;
    NetAddress public_;
    uint8_t ready_ = 0;
    uint8_t address_changed_ = 0;
    NetBackend* backend_;
    char* reply_ = nullptr;
    NetAddressQuery* query_ = nullptr;
    PortMapper* mapper_ = nullptr;
};
