// Resource groups in the running engine: a script loads a ResourceGroup5 from an environment (the
// engine's own, or one it makes under either of the class's names), whose resource service hands
// out counted handles of the scene registry's models by name: the crowd's variant models
// models/crowd/variant_1.mdl to variant_4.mdl and models/crowd/extra.mdl of the data. A handle is
// ready once its model has loaded; a missing or damaged file is reported once per run with its
// path, however often its group is loaded and released, and its handle answers that it failed.
#include <cstring>
#include <string>
#include <vector>

#include "tests/app/scene_files.h"

namespace {

class ResourceGroupRun : public SceneRun {};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

const std::vector<std::string> kGroupFiles = {"models/crowd/variant_1.mdl", "models/crowd/variant_2.mdl",
                                              "models/crowd/variant_3.mdl", "models/crowd/variant_4.mdl",
                                              "models/crowd/extra.mdl"};

struct GroupCase {
    const char* name;
    const char* environment;  // the expression the group loads from
    int missing;              // the group file left out (index into kGroupFiles; -1: none)
    const char* items;        // each item's readiness once the present ones have loaded
    bool release_second;      // the script releases its second group too
};

// The script polls until as many items are ready as the case has files (or frame 500), then reads
// the group's items, loads a second group (the same counted handles, so it is ready at once when
// the first is), releases the first and reads both again, then (when the case says so) releases
// the second and asks a handle it kept whether it is still ready.
std::string group_script(const GroupCase& c) {
    return std::string("local env = ") + c.environment + "\n" +
           "local want = " + std::to_string(c.missing < 0 ? 5 : 4) + "\n" +
           "local release_second = " + (c.release_second ? "true" : "false") + "\n" + R"(
local g = ResourceGroup5()
g:load(env)
local function states(group)
  local out, ready = {}, 0
  for _, r in group.items:iterate() do
    out[#out + 1] = r == nil and 'nil' or tostring(r:is_ready())
    if r ~= nil and r:is_ready() then ready = ready + 1 end
  end
  return table.concat(out, ' '), ready
end
function on_frame(frame)
  local text, ready = states(g)
  if ready < want and frame < 500 then return end
  print('items ' .. text .. ' all ' .. tostring(g:all_ready()))
  local kept = g.items:at(1)
  print('handle', tostring(kept):match('^%w+'))
  local second = ResourceGroup5()
  second:load(env)
  print('second all ' .. tostring(second:all_ready()))
  g:release()
  print('released ' .. states(g) .. ' second ' .. states(second))
  if release_second then
    second:release()
    print('kept after both ' .. tostring(kept:is_ready()))
  end
  engine.stop()
end
)";
}

TEST_F(ResourceGroupRun, LoadsTheCrowdModelsFromAnEnvironmentAndReportsAMissingOne) {
    const GroupCase cases[] = {
        {"the engine's environment", "engine.ui_environment", -1, "true true true true true", true},
        {"a script-made environment", "ServiceEnvironment()", 2, "true true false true true", true},
        {"one made under the second name, its second group kept", "UiEnvironment()", 4, "true true true true false",
         false},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + data_file("models") + "'").c_str());
        for (size_t i = 0; i < kGroupFiles.size(); ++i)
            if (static_cast<int>(i) != c.missing) write_data(kGroupFiles[i], triangle_model());
        const EngineRun r = run_script(group_script(c), "600");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const bool whole = c.missing < 0;
        EXPECT_HAS(r.out, std::string("items ") + c.items + " all " + (whole ? "true" : "false"));
        EXPECT_HAS(r.out, "handle\tCountedResource");
        EXPECT_HAS(r.out, std::string("second all ") + (whole ? "true" : "false"));
        // The first group's release leaves the second's handles (and their models) as they were;
        // once the second's goes too, a handle the script kept answers that it is not ready (its
        // model is given back), and what a script never releases the engine gives back as it stops.
        EXPECT_HAS(r.out, std::string("released nil nil nil nil nil second ") + c.items);
        if (c.release_second) {
            EXPECT_HAS(r.out, "kept after both false");
            EXPECT_HAS(r.out, "vertices skinned; 0 resource names held");
        } else {
            EXPECT_HAS(r.out, "vertices skinned; 5 resource names held");
        }
        if (whole) {
            EXPECT_EQ(r.err, "");
        } else {
            const std::string line = kGroupFiles[static_cast<size_t>(c.missing)] + "' cannot be read";
            EXPECT_HAS(r.err, line);
            EXPECT_EQ(r.err.find(line), r.err.rfind(line)) << "reported once: " << r.err;
        }
        expect_shutdown(r, kDevicesReleased | kNamesReleased | kCleanShutdown);
    }
}

// The crowd's third variant missing or damaged: the script loads the group, waits until each
// handle is ready or has failed, reads them, releases the group and does it again, 20 times; each
// load after a release makes the model anew and reads its file again.
constexpr const char* kCycleScript = R"(
local env = engine.ui_environment
local g, cycles, loaded = ResourceGroup5(), 0, false
local function states()
  local out, settled = {}, true
  for _, r in g.items:iterate() do
    out[#out + 1] = r:is_ready() and 'ready' or r:has_failed() and 'failed' or 'waiting'
    if out[#out] == 'waiting' then settled = false end
  end
  return table.concat(out, ' '), settled
end
function on_frame(frame)
  if not loaded then g:load(env) loaded = true end
  local text, settled = states()
  if not settled and frame < 500 then return end
  cycles = cycles + 1
  if cycles == 1 or cycles == 20 then print('cycle ' .. cycles .. ': ' .. text) end
  g:release()
  loaded = false
  if cycles == 20 then engine.stop() end
end
)";

TEST_F(ResourceGroupRun, AMissingOrDamagedModelIsReportedOncePerRunAndItsHandleAnswersFailed) {
    std::string cut = triangle_model();
    cut.resize(200);  // the tables point past the end
    std::string past_end = triangle_model();
    const int32_t far = 1 << 20;
    std::memcpy(&past_end[32], &far, 4);  // the mesh table's offset lies past the file
    std::string noise(338, '\0');
    uint32_t seed = 12345;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    struct Case {
        const char* name;
        const char* file;  // null: the file is missing
        std::string bytes;
        const char* problem;
    };
    const Case cases[] = {
        {"missing", nullptr, "", "cannot be read"},
        {"cut", "", cut, "is not a model file (damaged or of another kind); the model is left out"},
        {"empty", "", "", "is not a model file (damaged or of another kind); the model is left out"},
        {"random bytes", "", noise, "is not a model file (damaged or of another kind); the model is left out"},
        {"an offset past the end", "", past_end, "is not a model file (damaged or of another kind); the model is left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + data_file("models") + "'").c_str());
        for (size_t i = 0; i < kGroupFiles.size(); ++i)
            if (i != 2) write_data(kGroupFiles[i], triangle_model());
        if (c.file) write_data(kGroupFiles[2], c.bytes);
        const EngineRun r = run_script(kCycleScript, "2000");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (const char* cycle : {"cycle 1: ", "cycle 20: "})
            EXPECT_HAS(r.out, std::string(cycle) + "ready ready failed ready ready");
        const std::string line = kGroupFiles[2] + "' " + c.problem;
        EXPECT_EQ(occurrences(r.err, line), 1u) << r.err;
        EXPECT_EQ(occurrences(r.err, "resources: "), 1u) << "one report of the file: " << r.err;
        expect_shutdown(r, kDevicesReleased | kNamesReleased | kCleanShutdown);
    }
}

}  // namespace
