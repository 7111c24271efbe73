#pragma once
// Record arrays of the platform item query and the script objects whose construction depends on
// the transport mode and on the platform SDK: the item query, a presence probe, the transport's
// device object and a privilege check.
#include <cstdint>

#include "platform/input/device_list.h"
#include "script/binding/dyn_array.h"
#include "script/binding/lua_class.h"
#include "script/modules/platform_item_query.h"

struct ItemQueryObject {
    PlatformItemQuery query;
};

struct PresenceProbe {
    int32_t flag;  // 1 when the user's presence is in the queried state
};

// In transport mode 4 the device list; otherwise an 8-byte placeholder.
struct TransportObject {
    DeviceList* devices;
    void* placeholder;
};

struct PrivilegeProbe {
    static constexpr uint32_t kPrivilegeA = 247;
    static constexpr uint32_t kPrivilegeB = 252;
    static constexpr int32_t kStateGranted = 3;
    static constexpr int32_t kStateDenied = 2;
    static constexpr uint32_t kCodeDenied = 0x20007;
    static constexpr int32_t kMaxDispatches = 64;

    int32_t state;
    uint32_t code;

    // Both privileges granted: state 3; one denied or a failed query: code 0x20007, state 2.
    void run(uint64_t user);
};

extern LuaBoundClass g_item_record_class;
extern LuaBoundClass g_flag_record_class;
extern LuaBoundClass g_item_record_array_class;
extern LuaBoundClass g_flag_record_array_class;
extern LuaBoundClass g_item_query_class;
extern LuaBoundClass g_presence_probe_class;
extern LuaBoundClass g_transport_object_class;
extern LuaBoundClass g_privilege_probe_class;
extern LuaBoundClass g_online_state_enum;
extern LuaBoundClass g_online_choice_enum;
extern LuaBoundClass g_online_stage_enum;
