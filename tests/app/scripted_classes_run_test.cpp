// Script functions of the object framework, the interface and online play in the running engine:
// the classes and module functions are there for the entry script, and refuse arguments of the
// wrong class with an error naming the class they expected.
#include "tests/app/engine_program.h"

namespace {

TEST_F(EngineProgram, FrameworkInterfaceAndOnlineFunctionsReachScripts) {
    write_file(dir_ + "/classes.lua",
               "local function refusal(f)\n"
               "  local ok, err = pcall(f)\n"
               "  return ok and 'accepted' or tostring(err)\n"
               "end\n"
               "print('elements ' .. type(Elements.set_int) .. ' ' .. type(Elements.activate) .. ' ' ..\n"
               "      type(Elements.measure))\n"
               "print('set_int refuses ' .. refusal(function() Elements.set_int(5, 1) end))\n"
               "print('texture refuses ' .. refusal(function() FrameworkApi.texture_for_resource(5, nil, true) end))\n"
               "print('overlay refuses ' .. refusal(function() TextOverlay.clear(5) end))\n"
               "local p = KeyScalePair()\n"
               "print('fill_from refuses ' .. refusal(function() p:fill_from(p) end))\n"
               "print('latency ' .. type(NetSimulator.get_latency))\n"
               "print('latency value ' .. tostring(Int64Value('9007199254740993')))\n");
    const EngineRun r = run({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/classes.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "elements function function function");
    EXPECT_HAS(r.out, "set_int refuses");
    EXPECT_HAS(r.out, "ElementRecord expected");
    EXPECT_HAS(r.out, "FrameworkApi expected");
    EXPECT_HAS(r.out, "TextOverlay expected");
    EXPECT_HAS(r.out, "KeyScaleSource expected");
    EXPECT_HAS(r.out, "latency function");
    EXPECT_HAS(r.out, "latency value 9007199254740993");
}

}  // namespace
