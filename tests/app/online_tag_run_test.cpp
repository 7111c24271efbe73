// The online service's tag object in the running engine: it holds a resource text (the record
// whose first word a sign-in sends as the client tag) or nothing, and refuses any other value with
// the class's type error, keeping what it held.
#include "tests/app/engine_program.h"

namespace {

class OnlineTagRun : public EngineProgram {};

TEST_F(OnlineTagRun, TheTagObjectTakesOnlyAResourceText) {
    const EngineRun r = run_one_frame(R"(
local service = engine.online_service
print('held: ' .. tostring(service.tag_object))
for _, value in ipairs({'dev build', MatchRules(), 7}) do
  local ok, why = pcall(function() service.tag_object = value end)
  print((ok and 'taken' or tostring(why)) .. ', held ' .. tostring(service.tag_object))
end
service.tag_object = nil
print('cleared: ' .. tostring(service.tag_object))
engine.stop()
)");
    EXPECT_HAS(r.out, "held: nil\n");
    EXPECT_HAS(r.out, "ResourceText expected, got string), held nil\n");
    EXPECT_HAS(r.out, "ResourceText expected, got MatchRules), held nil\n");
    EXPECT_HAS(r.out, "ResourceText expected, got number), held nil\n");
    EXPECT_HAS(r.out, "cleared: nil\n");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
