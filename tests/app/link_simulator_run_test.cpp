// The online session's link simulator as a script sets it: a latency in seconds, held as whole
// microseconds.
#include "tests/app/engine_program.h"

namespace {

// A latency whose microseconds lie beyond 64 bits (2^63 s, NaN, infinity) is a script error
// naming the range in seconds; one inside it is set and read back exactly.
TEST_F(EngineProgram, ALinkLatencyBeyondItsMicrosecondsIsAScriptError) {
    const EngineRun r = run_with_settings("online.link_latency = 0.05\n", R"lua(
local simulator = engine.online.session:simulator()
for _, seconds in ipairs({2^63, -2^63, 0/0, math.huge}) do
  local ok, message = pcall(simulator.set_latency, simulator, seconds)
  print(('latency %s: %s %s'):format(tostring(seconds), tostring(ok), tostring(message)))
end
simulator:set_latency(0.25)
print('set: ' .. tostring(simulator:get_latency()))
)lua",
                                          1);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string refused =
        "false bad argument #1 to 'set_latency' (number from -9223372036854.78 to 9223372036854.78 expected, got ";
    EXPECT_HAS(r.out, "latency 9.2233720368548e+18: " + refused + "9.2233720368547758e+18)");
    EXPECT_HAS(r.out, "latency -9.2233720368548e+18: " + refused + "-9.2233720368547758e+18)");
    EXPECT_HAS(r.out, "nan: " + refused);
    EXPECT_HAS(r.out, "latency inf: " + refused + "inf)");
    EXPECT_HAS(r.out, "set: 250000");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A bandwidth whose bytes per second overflow the simulator's 32-bit count (kbit/s times 125)
// is a script error naming the bound, as NaN is; the bound itself and an unlimited one are taken,
// and a fraction as it stands (2.5 kbit/s was taken as 2).
TEST_F(EngineProgram, ABandwidthPastTheSimulatorsCountIsAScriptError) {
    const EngineRun r = run_with_settings("online.link_latency = 0.05\n", R"lua(
local simulator = engine.online.session:simulator()
for _, kbits in ipairs({20000000, 2147483647, 10000000, -1, 2.5, "nan"}) do
  local label = tostring(kbits)
  if kbits == "nan" then kbits = 0/0 end
  local ok, message = pcall(simulator.set_bandwidth, simulator, kbits)
  print(('bandwidth %s: %s %s %d'):format(label, tostring(ok), tostring(message), simulator:get_bandwidth()))
end
)lua",
                                          1);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "bandwidth 20000000: false NetSimulator: set_bandwidth expects at most 10000000 kbit/s as "
                      "argument 1, got 20000000 -1");
    EXPECT_HAS(r.out, "bandwidth 2147483647: false NetSimulator: set_bandwidth expects at most 10000000");
    EXPECT_HAS(r.out, "bandwidth 10000000: true nil 1250000000");
    EXPECT_HAS(r.out, "bandwidth -1: true nil -1");
    EXPECT_HAS(r.out, "bandwidth 2.5: true nil 313");
    EXPECT_HAS(r.out, "bandwidth nan: false NetSimulator: set_bandwidth expects at most 10000000 kbit/s as argument 1, "
                      "got ");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
