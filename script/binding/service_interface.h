#pragma once
// The interface several engine services share: an object that is polled and that starts keyed
// requests, each returning an operation that scripts keep and poll. Scripts reach it through the
// ServiceInterface class, whose methods forward to the virtual operations below; what a request
// does is the implementation's. Interfaces and operations are held by counted pointers, so a script
// value never outlives what it names.
#include <cstdint>
#include <memory>

struct lua_State;

// What a request is about: a kind of thing and its id.
struct ServiceKey {
    int32_t kind = 0;
    int32_t id = 0;
};
static_assert(sizeof(ServiceKey) == 8);

// The three argument values requests take besides the key.
struct ServiceArgA {
    int32_t value = 0;
};
struct ServiceArgB {
    int32_t value = 0;
};
struct ServiceArgC {
    int32_t value = 0;
};

// The 16-byte record of the full request.
struct ServiceRecord {
    int32_t words[4] = {};
};
static_assert(sizeof(ServiceRecord) == 16);

enum ServiceStatus : int32_t {
    kServiceRunning = 0,
    kServiceDone = 1,
    kServiceFailed = 2,
};

// One started request. The implementation moves `status` on; `poll` is what scripts call each
// frame (by default it reports the status as it stands).
class ServiceOperation {
public:
    virtual ~ServiceOperation() = default;
    virtual int32_t poll() { return status; }

    int32_t status = kServiceRunning;
    int32_t result = 0;  // the implementation's outcome value
};
using ServiceOperationPtr = std::shared_ptr<ServiceOperation>;

class ServiceInterface {
public:
    virtual ~ServiceInterface() = default;

    virtual bool update(float dt) = 0;
    virtual ServiceOperationPtr request_full(const ServiceKey& key, const ServiceRecord& record, const ServiceArgB& b,
                                             const ServiceArgC& c, bool flag) = 0;
    virtual ServiceOperationPtr request_with_value(const ServiceKey& key, const ServiceArgA& a) = 0;
    virtual ServiceOperationPtr request_key_a(const ServiceKey& key) = 0;
    virtual ServiceOperationPtr request_key_b(const ServiceKey& key) = 0;
    virtual ServiceOperationPtr request_key_c(const ServiceKey& key) = 0;
    virtual ServiceOperationPtr request_key_d(const ServiceKey& key) = 0;
    virtual ServiceOperationPtr request_key_e(const ServiceKey& key) = 0;
    virtual ServiceOperationPtr request_text(const ServiceKey& key, const char* text) = 0;
};
using ServiceInterfacePtr = std::shared_ptr<ServiceInterface>;

// Pushes the script value of an interface (nil for none); the value holds a reference.
void push_service_interface(lua_State* L, ServiceInterfacePtr service);
// Pushes the script value of an operation (nil for none); the value holds a reference.
void push_service_operation(lua_State* L, ServiceOperationPtr operation);
