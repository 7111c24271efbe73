// Script classes of the network simulator (its loss, latency and bandwidth) and of the link
// statistics record.
#include <cstddef>

#include "online/net/datagram_link.h"
#include "online/net/net_simulator.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

// The functions below use this object's descriptor to turn a script argument back into the native
// simulator, and kSimulatorSpec binds the same object, so the two must stay paired.
LuaBoundClass g_net_simulator_class;
LuaBoundClass g_link_stats_class;

namespace {

// The simulator itself is stack index 1 in each method, which is why the setters read their value
// from index 2.
NetSimulator* simulator(lua_State* L) {
    return static_cast<NetSimulator*>(LuaBinding::to_native(L, &g_net_simulator_class.descriptor, 1, nullptr));
}
int get_loss(lua_State* L) {
    lua_pushnumber(L, simulator(L)->loss);
    return 1;
}
// The latency in microseconds as the binding core's 64-bit integer value, every bit kept.
int get_latency(lua_State* L) {
    // Scripts read microseconds here although set_latency takes seconds: after setting 0.25 they
    // get 250,000.
    const Int64Value latency{simulator(L)->latency_us};
    return g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &latency);
}
// Returns the stored bytes per second, not the kbit/s that set_bandwidth takes: setting 8 reads
// back as 1000, and an unlimited simulator gives -1.
int get_bandwidth(lua_State* L) {
    lua_pushinteger(L, simulator(L)->bandwidth);
    return 1;
}
int set_loss(lua_State* L) {
    NetSimulator* s = simulator(L);
    // A value that is not a number raises a Lua error before the field is written, so the old loss
    // stays.
    s->loss = static_cast<float>(luaL_checknumber(L, 2));
    return 0;
}
int set_latency(lua_State* L) {
    NetSimulator* s = simulator(L);
    // Seconds held as microseconds: latencies beyond 64 bits of them are refused.
    const lua_Number seconds = luaL_checknumber(L, 2);
    // Writes the field directly instead of through set_latency_seconds, which would silently clamp
    // a value that is refused here. 0.05 seconds is scaled to 50,000 before the range check.
    s->latency_us = lua_scaled_to_integer(L, 2, seconds * NetSimulator::kLatencyScale, NetSimulator::kLatencyScale,
                                          INT64_MIN, INT64_MAX);
    return 0;
}
int set_bandwidth(lua_State* L) {
    NetSimulator* s = simulator(L);
    // kbit/s whose bytes per second fit the simulator's count, a fraction taken as it stands;
    // below 0 unlimited.
    const lua_Number kbits = luaL_checknumber(L, 2);
    // The negated comparison also refuses NaN, which a plain greater-than test would let through.
    // The limit keeps the result inside 32 bits: 10,000,000 kbit/s is 1,250,000,000 bytes per
    // second. Negative values pass and become -1 in the setter. The message counts arguments after
    // the simulator, so stack index 2 is its argument 1.
    if (!(kbits <= NetSimulator::kBandwidthLimitKbits))
        return luaL_error(L, "NetSimulator: set_bandwidth expects at most %d kbit/s as argument 1, got %.10g",
                          NetSimulator::kBandwidthLimitKbits, kbits);
    s->set_bandwidth_kbits(kbits);
    return 0;
}
const LuaMethod kSimulatorMethods[] = {{"get_loss", get_loss},         {"get_latency", get_latency},
                                       {"get_bandwidth", get_bandwidth}, {"set_loss", set_loss},
                                       {"set_latency", set_latency},     {"set_bandwidth", set_bandwidth}};

// Binds each member of the record by pointer under its C++ name, for reading only, so a script
// cannot alter the figures.
void stats_members(LuaClassBuilder& b) {
    b.field_readonly("recent_rtt_mean", &LinkStats::recent_rtt_mean)
        .field_readonly("recent_rtt_deviation", &LinkStats::recent_rtt_deviation)
        .field_readonly("blended_rtt_mean", &LinkStats::blended_rtt_mean)
        .field_readonly("blended_rtt_deviation", &LinkStats::blended_rtt_deviation)
        .field_readonly("pending_messages", &LinkStats::pending_messages)
        .field_readonly("pending_sent", &LinkStats::pending_sent)
        .field_readonly("pending_bytes", &LinkStats::pending_bytes)
        .field_readonly("inbound_messages", &LinkStats::inbound_messages)
        .field_readonly("inbound_bytes", &LinkStats::inbound_bytes)
        .field_readonly("send_rate", &LinkStats::send_rate)
        .field_readonly("send_budget", &LinkStats::send_budget)
        .field_readonly("resend_total", &LinkStats::resend_total)
        .field_readonly("simulator_bytes", &LinkStats::simulator_bytes)
        .field_readonly("simulator_datagrams", &LinkStats::simulator_datagrams);
}

// get_latency pushes its result through the 64-bit integer class, so that class is named as a
// prerequisite of this one.
LuaBoundClass* const kSimulatorPrerequisites[] = {&g_int64_value_class};
const LuaClassSpec kSimulatorSpec{.name = "NetSimulator", .bound = &g_net_simulator_class,
                                  .storage = kLuaStorageObject, .alignment = 8, .methods = kSimulatorMethods,
                                  .prerequisites = kSimulatorPrerequisites};
// Unlike the simulator, which an owner hands out, the statistics record is bound as a value class
// that scripts can construct.
const LuaClassSpec kStatsSpec = lua_constructible_value_class<LinkStats>(
    {.name = "LinkStats",
     .bound = &g_link_stats_class,
     .alignment = 8,
     .members = stats_members});
LUA_REGISTER_CLASS(kSimulatorSpec);
LUA_REGISTER_CLASS(kStatsSpec);

}  // namespace
