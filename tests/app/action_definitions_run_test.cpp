// Action definitions in the running engine: a script loads the definitions of a data blob with a
// tunables record, the clips of a bank and a clip-set registry, finds them by name and reads their
// parts, which it gets as clip references (the parts' clip fields, their kind, the definition's
// clip-set node for its end clips).
#include <string>

#include "tests/app/scene_files.h"
#include "tests/support/test_blob_writer.h"

namespace {

TestBlobEntry sub_item(const std::string& name, const std::string& kind) {
    TestBlobEntry e{name};
    e.params = {TestBlobParam::name("kind", kind)};
    e.has_params = true;
    return e;
}

// Group "strokes": "cover_drive" with an approach clip, an end clip the bank holds, a clip of a
// kind that is none of the five, and ten approach clips where a bucket holds nine; "block" with
// one approach clip and nothing else.
std::string actions_blob() {
    TestBlobWriter blob;
    TestBlobEntry drive{"cover_drive"};
    drive.name_lists = {{"Batter"}};
    drive.nested = {sub_item("stride", "Approach"), sub_item("raise", "Bowler"), sub_item("spin", "Sideways")};
    for (int i = 0; i < 9; ++i) drive.nested.push_back(sub_item("step_" + std::to_string(i), "Approach"));
    TestBlobEntry block{"block"};
    block.nested = {sub_item("lean", "Approach")};
    blob.entries = {drive, block};
    blob.groups = {TestBlobGroup{"strokes", {0, 1}}};
    const std::vector<uint8_t> bytes = blob.build();
    return std::string(bytes.begin(), bytes.end());
}

constexpr const char* kLoad =
    "local bank = engine.clip_banks:open('clips/arm.bank')\n"
    "local defs, registry = ActionTemplateList(), ClipSetRegistry()\n"
    "defs:load({}, TunablesRecord(), bank.library, registry, nil, engine.blobs:load('blobs/actions.blob').blob)\n"
    "print('definitions ' .. defs:length())\n";

class ActionDefinitionsRun : public SceneRun {
protected:
    void SetUp() override {
        SceneRun::SetUp();
        write_data("clips/arm.bank", arm_clip_bank());
        write_data("blobs/actions.blob", actions_blob());
    }
};

TEST_F(ActionDefinitionsRun, PartsOfLoadedDefinitionsAreClipReferences) {
    const EngineRun r = run_script(std::string(kLoad) +
        "local d = defs:find('cover_drive')\n"
        "local p = d:part(ActionKind.Approach, 0)\n"
        "print('part ' .. p.clip_name .. ' ' .. tostring(p.kind == ActionKind.Approach) .. ' ' ..\n"
        "      tostring(getmetatable(p) == ClipRef) .. ' ' .. tostring(getmetatable(ClipRef).__index == ActionDefPart))\n"
        "local e = d:part(ActionKind.Bowler, 0)\n"
        "print('end ' .. tostring(e.clip_name) .. ' ' .. tostring(e.kind == ActionKind.Bowler))\n"
        "local n = 0 while d:part(ActionKind.Approach, n) do n = n + 1 end\n"
        "print('approach parts ' .. n .. ', past them ' .. tostring(d:part(ActionKind.Approach, n)))\n"
        "print('other kinds ' .. tostring(d:part(ActionKind.Intercept, 0)) .. ' ' .. tostring(d:part(ActionKind.Collect, 0)))\n"
        "print('node ' .. tostring(registry:contains('cover_drive')) .. ' ' .. tostring(registry:contains('block')))\n"
        "local b = defs:find('block')\n"
        "print('block ' .. b.key .. ' ' .. b:part(0, 0).clip_name .. ' ' .. tostring(b:part(ActionKind.Bowler, 0)))\n"
        "print('missing ' .. tostring(defs:find('hook')))\n"
        "engine.stop()\n", "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("definitions 2\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("part stride true true true\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("end raise true\n"), std::string::npos) << r.out << r.err;
    // Nine approach clips fit; the tenth is dropped, and so is the clip of an unknown kind.
    EXPECT_NE(r.out.find("approach parts 9, past them nil\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("other kinds nil nil\n"), std::string::npos) << r.out << r.err;
    // Only a definition with end clips gets a clip-set node.
    EXPECT_NE(r.out.find("node true false\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("block block lean nil\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("missing nil\n"), std::string::npos) << r.out << r.err;
}

// A part keeps its definition alive: the script drops the definition and the list, collects, and
// still reads the part's clip name.
TEST_F(ActionDefinitionsRun, PartOutlivesItsDefinition) {
    const EngineRun r = run_script(std::string(kLoad) +
        "local p = defs:find('cover_drive'):part(ActionKind.Bowler, 0)\n"
        "collectgarbage() collectgarbage()\n"
        "print('kept ' .. tostring(p.clip_name) .. ' ' .. tostring(p.end_rotation ~= nil))\n"
        "engine.stop()\n", "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("kept raise true\n"), std::string::npos) << r.out << r.err;
}

}  // namespace
