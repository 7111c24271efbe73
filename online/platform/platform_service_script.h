#pragma once
// Script faces of the platform: `PlatformService` over a platform-service interface implemented
// elsewhere, and `PlatformObjects`, a registry of platform objects kept by integer id.
#include <cstdint>
#include <unordered_map>

#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/binding/peer_endpoint.h"

class PlatformServiceInterface {
public:
    struct TwoTexts {
        NameArg first;
        NameArg second;
        PeerEndpoint endpoint;
    };
    struct Entry {
        NameArg text;
        PeerEndpoint endpoint;
        bool flag;
    };
    virtual ~PlatformServiceInterface() = default;
    virtual void pass_text_endpoint(const NameArg& text, const PeerEndpoint& endpoint) = 0;
    virtual void pass_two_texts_endpoint(const TwoTexts& record) = 0;
    virtual void pass_endpoint(const PeerEndpoint& endpoint) = 0;
    virtual void pass_entry(const Entry& record) = 0;
    virtual void pass_endpoint_b(const PeerEndpoint& endpoint) = 0;
    virtual void trigger_a() = 0;
    virtual void pass_two_ints(int32_t a, int32_t b) = 0;
    virtual void pass_three_ints(int32_t a, int32_t b, int32_t c) = 0;
    virtual bool query_flag() = 0;
    virtual void set_text_a(const NameArg& text) = 0;
    virtual void trigger_b() = 0;
    virtual void set_flag_a(bool flag) = 0;
    // New references the caller releases.
    virtual NameHandle* text_a() = 0;
    virtual NameHandle* text_b() = 0;
    virtual void set_text_b(const NameArg& text) = 0;
    virtual bool flag_a() = 0;
};

extern LuaBoundClass g_platform_service_class;
extern LuaBoundClass g_platform_objects_class;

// Pushes a reference to an engine-owned service (scripts never own it).
int push_platform_service(lua_State* L, PlatformServiceInterface* service);

// One platform object of the registry.
class RegisteredPlatformObject {
public:
    virtual ~RegisteredPlatformObject() = default;
    virtual void close() = 0;
    virtual void call_a() = 0;
    virtual void call_b() = 0;
    virtual void call_c() = 0;
    virtual void set_mode_a(bool flag) = 0;
    virtual void set_mode_b(bool flag) = 0;
    int32_t value = 0;
    uint8_t flag = 0;
    NameHandle* name = nullptr;  // owned reference
};

struct PlatformObjectContext {
    uintptr_t values[3];
};
// Makes the objects `PlatformObjects.create` registers; null (the default) makes none.
using PlatformObjectFactory = RegisteredPlatformObject* (*)(const PlatformObjectContext& context, uint16_t code, bool flag_a,
                                                  bool flag_b);
extern PlatformObjectFactory g_platform_object_factory;

class PlatformObjects {
public:
    PlatformObjects() = default;
    ~PlatformObjects();
    PlatformObjects(const PlatformObjects&) = delete;
    PlatformObjects& operator=(const PlatformObjects&) = delete;
    // The new object's id, or -1 without a factory (or when it makes nothing).
    int32_t create(const NameArg& name, uint16_t code, bool flag_a, bool flag_b);
    void destroy(int32_t id);
    // Null for an id that is not registered.
    RegisteredPlatformObject* find(int32_t id) const;
    size_t size() const { return objects_.size(); }
    PlatformObjectContext context{};

private:
    std::unordered_map<int32_t, RegisteredPlatformObject*> objects_;
    int32_t next_id_ = 0;
};
