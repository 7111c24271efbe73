// Views into a script-owned object keep it alive in the running engine: a member that hands out
// its own embedded record (a match session's state, the state's config), a method that hands out
// a part (a match state's side graphics) and a property that does (a match document's record). A
// script that drops the owner and keeps only the view never reads a collected owner, and the owner
// goes once its views have gone.
#include "tests/app/engine_program.h"

namespace {

TEST_F(EngineProgram, ViewsIntoAnObjectKeepItAliveUntilTheyGo) {
    const EngineRun r = run_one_frame(std::string(kHoldingPrelude) + R"(
local session = MatchSession()
local config = session.state.config
held.session, session = session, nil
sweep()
print("session kept by its state's config: " .. alive("session"))
config = nil
sweep()
print("session after the config went: " .. alive("session"))

local state = MatchState()
local graphics = state:side_graphics(2)
held.state, state = state, nil
sweep()
print("state kept by its side graphics: " .. alive("state"))
graphics = nil
sweep()
print("state after the graphics went: " .. alive("state"))

local document = MatchDocument()
document.record.team1 = 77
local record = document.record
held.document, document = document, nil
sweep()
print("document kept by its record: " .. alive("document") .. ", team " .. record.team1)
record = nil
sweep()
print("document after the record went: " .. alive("document"))
)");
    EXPECT_HAS(r.out, "session kept by its state's config: true");
    EXPECT_HAS(r.out, "session after the config went: false");
    EXPECT_HAS(r.out, "state kept by its side graphics: true");
    EXPECT_HAS(r.out, "state after the graphics went: false");
    EXPECT_HAS(r.out, "document kept by its record: true, team 77");
    EXPECT_HAS(r.out, "document after the record went: false");
}

}  // namespace
