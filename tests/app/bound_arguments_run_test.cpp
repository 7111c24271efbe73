// Engine objects that scripts of the running engine hand to engine functions as bound classes:
// each case runs the engine over a script and reads what the script printed.
#include "tests/app/engine_program.h"

namespace {

class BoundArgumentsRun : public EngineProgram {};

// Clip queues and timed segment lists take the animation context, the id-to-name table, the
// root-motion source, clips and owners as their classes: another engine object is refused with
// the error naming the class expected.
TEST_F(BoundArgumentsRun, ClipQueuesAndSegmentListsTakeTheirClasses) {
    const EngineRun r = run_one_frame(R"(
local q, l = ClipQueue(), TimedSegmentList()
q:attach(l, TimedSegmentMode.playbacks)
local device = engine.render_device
local function fails(f, ...) print('error', select(2, pcall(f, ...))) end
fails(q.play, q, 'walk', device, nil)
fails(q.play_definition, q, 'jump', device, nil)
fails(l.segment_clip_name, l, 0, device)
fails(l.sample, l, device, 1, 0)
fails(function() l.owner = device end)
fails(ClipPlayAction, device)
local owner = ScriptWorldAction(function() end)
l.owner = owner
print('owner', l.owner == owner, rawequal(l.owner, owner))
l.owner = nil
print('cleared', l.owner)
print('no clip', l:sample(nil, 1, 0), q:find('walk'))
)");
    EXPECT_HAS(r.out, "AnimationContext expected, got RenderDevice");
    EXPECT_HAS(r.out, "IdToNameTable expected, got RenderDevice");
    EXPECT_HAS(r.out, "RootMotionSource expected, got RenderDevice");
    EXPECT_HAS(r.out, "bound object expected");
    EXPECT_HAS(r.out, "QueuedClip expected, got RenderDevice");
    EXPECT_HAS(r.out, "owner\ttrue\ttrue");
    EXPECT_HAS(r.out, "cleared\tnil");
    EXPECT_HAS(r.out, "no clip\tnil\tnil");
}

}  // namespace
