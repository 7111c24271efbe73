// Classes that scripts reach under two names: the running engine gives both globals the same class
// table, objects report the first name, and a wrong argument is reported by the first name.
#include <string>
#include <vector>

#include "tests/app/engine_program.h"

namespace {

class ClassNamesRun : public EngineProgram {};

struct NamePair {
    const char* name;
    const char* second_name;
};

const std::vector<NamePair> kNamePairs = {
    {"Enum65Floats", "FloatArray64"}, {"EntitySlots9", "OptionalInt8Array9"}, {"SlotPreset", "FieldSetting"},
    {"UiTile", "UiSpanTile"},         {"TagRuleTable", "FourChannelCurve"},   {"EventEntry", "JournalEvent"},
    {"SlotKind", "ActionSlotKind"},   {"Enum2A", "BattingHand"},          {"Enum10", "FieldCategory"},
    {"WebRequest", "ServiceJsonRequest"}, {"CountedArray3080", "DayPlanList"},
    {"ServiceEnvironment", "UiEnvironment"},
    {"LabelledItem", "PlaybackSlot"},     {"FixedLabel", "PlaybackSegment"},
    {"TaskRecord", "JobRecord"},           {"TrackingSample", "TrackEntry48"},
};

TEST_F(ClassNamesRun, BothNamesReachOneClassTable) {
    std::string script = "local rows = {\n";
    for (const NamePair& p : kNamePairs)
        script += std::string("  {'") + p.name + "', '" + p.second_name + "'},\n";
    script += R"(}
for _, r in ipairs(rows) do
  local a, b = rawget(_G, r[1]), rawget(_G, r[2])
  print('pair', r[1], r[2], type(a), a ~= nil and a == b)
end
)";
    const EngineRun r = run_one_frame(script);
    for (const NamePair& p : kNamePairs)
        EXPECT_HAS(r.out, std::string("pair\t") + p.name + "\t" + p.second_name + "\ttable\ttrue");
}

TEST_F(ClassNamesRun, ObjectsMadeByTheSecondNameGoByTheFirst) {
    const EngineRun r = run_one_frame(R"(
local tile = UiSpanTile()
local rules = FourChannelCurve()
print('names', tostring(tile):match('^%w+'), tostring(rules):match('^%w+'))
tile:set_cell(2, 3, 1, 2)
print('tile', tile.row, tile.column, tile.row_span, tile.column_span)
print('error', select(2, pcall(UiTile.set_cell, rules, 1, 1, 1, 1)))
print('rows', type(rules.row_0), type(rules.row_11), rules.row_12)
local slot = ActionSlot()
slot:set_kind(ActionSlotKind.kind_2)
print('kind', slot.kind == SlotKind.kind_2, slot.kind == SlotKind.kind_1)
local preset = SlotPreset()
preset.band = BattingHand.Hand1
preset:add_tag(FieldCategory.Category5)
print('preset', preset.band == Enum2A.Hand1, preset:first_tag() == Enum10.Category5)
local days = DayPlanList()
print('days', tostring(days):match('^%w+'), days:count())
print('error', select(2, pcall(ServiceJsonRequest.update, days, 0)))
local env = UiEnvironment()
print('environment', tostring(env):match('^%w+'), tostring(engine.ui_environment):match('^%w+'),
      tostring(env.context):match('^%w+'))
print('error', select(2, pcall(ResourceGroup5.load, ResourceGroup5(), engine.services)))
)");
    EXPECT_HAS(r.out, "names\tUiTile\tTagRuleTable");
    EXPECT_HAS(r.out, "tile\t1\t2\t1\t2");
    EXPECT_HAS(r.out, "rows\ttable\ttable\tnil");
    EXPECT_HAS(r.out, "UiTile expected, got TagRuleTable");
    EXPECT_HAS(r.out, "kind\ttrue\tfalse");
    EXPECT_HAS(r.out, "preset\ttrue\ttrue");
    EXPECT_HAS(r.out, "days\tCountedArray3080\t0");
    EXPECT_HAS(r.out, "WebRequest expected, got CountedArray3080");
    // The interface's environment is the program's environment object, with the interface's
    // members, and what takes an environment takes it.
    EXPECT_HAS(r.out, "environment\tServiceEnvironment\tServiceEnvironment\tUiContext");
    EXPECT_HAS(r.out, "ServiceEnvironment expected, got ServiceRegistry");
}

// The entity jobs' record class is the job system's: a camera rig's scheduled task goes by
// TaskRecord, JobRecord's methods take it and say when its job has run, and a job not attached
// to a list has no record.
TEST_F(ClassNamesRun, AJobRecordIsTheTaskRecordOfAScheduledJob) {
    write_file(dir_ + "/case.lua", R"(
local rig = JointCameraRig()
rig:schedule(engine.jobs, engine.scene_view, nil, nil, false, Float4ValueA())
local task = rig:task()
print('task', tostring(task):match('^%w+'), getmetatable(task) == JobRecord, type(JobRecord.done))
print('unattached', AimJob():job(), PlacementJob():job())
print('error', select(2, pcall(JobRecord.done, Float4ValueA())))
function on_frame()
  print('ran', JobRecord.done(task))
  engine.stop()
end
)");
    const EngineRun r = run({"--frames", "5", "--profile", dir_ + "/profile", dir_ + "/case.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "task\tTaskRecord\ttrue\tfunction\n");
    EXPECT_HAS(r.out, "unattached\tnil\tnil\n");
    EXPECT_HAS(r.out, "TaskRecord expected, got Float4ValueA");
    EXPECT_HAS(r.out, "ran\ttrue\n");
}

// A snapshot's slots and its segment are pushed as the label classes: a slot is a LabelledItem
// whose label lists the clip ids of its first four tracks and whose members are read-only, the
// segment a FixedLabel; the slot list takes only labelled items.
TEST_F(ClassNamesRun, SnapshotSlotsAndSegmentsAreLabelledItemsAndFixedLabels) {
    const EngineRun r = run_one_frame(R"(
local p = TimedPlayback()
p.slots:push(PlaybackSlot())
local slot = p.slots:get(1)
print('slot', tostring(slot):match('^%w+'), slot:to_text(), slot:as_text(), slot.code, slot.index_value, slot.extra_a, slot.extra_b)
print('tracks', tostring(slot.item):match('^%w+'), #slot.item, slot.item:get(4).clip_id)
print('segment', tostring(p.segment):match('^%w+'), p.segment:to_text(), p.segment.end_tick)
print('set', pcall(function() slot.code = 3 end))
print('push', select(2, pcall(p.slots.push, p.slots, ClipTrackState())))
print('old label', slot.label, PlaybackLabelItem)
)");
    EXPECT_HAS(r.out, "slot\tLabelledItem\titem -1/-1/-1/-1\titem -1/-1/-1/-1\t0\t-127\t4\t17");
    EXPECT_HAS(r.out, "tracks\tTrackArray6\t6\t-1");
    EXPECT_HAS(r.out, "segment\tFixedLabel\tfixed label\t0");
    EXPECT_HAS(r.out, "set\tfalse\t");
    EXPECT_HAS(r.out, "LabelledItem expected, got ClipTrackState");
    EXPECT_HAS(r.out, "old label\tnil\tnil");
}

}  // namespace
