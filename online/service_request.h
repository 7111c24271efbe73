#pragma once
// The least of the online layer that the utility modules use: the web layer's send behind a
// narrow interface (HTTP comes with the online subsystem; tests install a fake), the JSON service
// request base and the id-list source. Header-only until the online module exists.
#include <cstdint>

#include "script/modules/platform_operations.h"

struct ServiceAddressData {
    char text[128];
};

struct ServiceDescriptor {
    const char* name;
};

class WebLayer {
public:
    virtual ~WebLayer() = default;
    // Starts a request; returns its handle (0 when it could not be started).
    virtual uint64_t send(const ServiceAddressData& address, const ServiceDescriptor& service, const char* body,
                          const char* header_a, const char* header_b) = 0;
};
inline WebLayer* g_web_layer = nullptr;

class ServiceJsonRequest {
public:
    ServiceJsonRequest(const ServiceAddressData& address, const ServiceDescriptor* service)
        : address_(address), service_(service) {}
    virtual ~ServiceJsonRequest() = default;
    virtual bool update(float) { return state_ == 3; }
    virtual int32_t state() const { return state_; }
    virtual void cancel(int32_t) { pending_ = 0; }

    uint64_t request_handle() const { return request_handle_; }
    bool pending() const { return pending_ != 0; }

protected:
    // Hands a body to the web layer and marks the request pending.
    void send_body(const char* body, const char* header_a, const char* header_b) {
        static const ServiceDescriptor kNone{""};
        request_handle_ = g_web_layer ? g_web_layer->send(address_, service_ ? *service_ : kNone, body, header_a,
                                                          header_b)
                                      : 0;
        pending_ = 1;
    }

    ServiceAddressData address_;
    const ServiceDescriptor* service_;
    uint64_t request_handle_ = 0;
    uint8_t pending_ = 0;
    int32_t state_ = 0;
};

constexpr int32_t kIdListCapacity = 2000;

class IdListSource {
public:
    virtual ~IdListSource() = default;
    // Fills at most `capacity` ids; returns the count.
    virtual int32_t fill_ids(PlatformId* list, int32_t capacity, const ServiceAddressData& address) = 0;
};
