// What layout documents report in the running engine: set-property actions that cannot write what
// they name say so in the engine's error report (the framework's failed checks, prefixed
// "engine: framework: check failed at") and leave their target as it was; a value its member
// cannot take is refused with the document when the target is known at load. Every control the
// class-factory registry creates is made by a document naming it, and a document naming what no
// creation function makes is refused with the true reason, its bytes shown escaped.
#include "tests/app/capture_program.h"

namespace {

class LayoutReportsRun : public CaptureProgram {
protected:
    void SetUp() override {
        CaptureProgram::SetUp();
        ui_ = dir_ + "/profile/data/ui";
        ASSERT_EQ(std::system(("mkdir -p '" + ui_ + "'").c_str()), 0);
    }
    std::string ui_;
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A 10 x 10 red box under a 100 x 100 root whose key-down trigger holds the row's action lines;
// the script presses a key twice (frames 2 and 4), so that the action runs twice.
std::string box_document(const char* box_keys, const char* actions) {
    return std::string("visual name=root w=100 h=100\n  visual name=box w=10 h=10 fill=ff0000ff") + box_keys +
           "\n  FwEventTrigger EventName=KeyDown\n" + actions;
}

constexpr const char kTwoPresses[] = R"(
local screen = engine.framework:add_screen_with_view_model('writes', PlainViewModel(), UiLayer.main, 0)
function on_frame(frame)
  if frame == 2 or frame == 4 then engine.window:post(256, 0x41, 1) end
  if frame == 3 or frame == 5 then engine.window:post(257, 0x41, 1) end
end
function on_stop() print('layout', screen:has_layout()) end
)";

TEST_F(LayoutReportsRun, ASetPropertyActionThatCannotWriteReportsItAndLeavesItsTargetAsItWas) {
    constexpr const char kCheck[] = "framework: check failed at objects/interaction/fw_actions.cpp:";
    struct Row {
        const char* what;
        const char* box_keys;  // added to the box's line
        const char* actions;
        const char* report;    // on the error output; empty: nothing there
        size_t reports;        // of the two runs of the action
        bool loads;
        float width;           // of the box as drawn after the presses; 0: not drawn (hidden)
        const char* also = "";  // a further line reported once, for what the action's value names
    } rows[] = {
        {"a value the box takes is written (the trigger runs)", "",
         "    FwChangePropertyAction TargetName=box PropertyName=w Value=40\n", "", 0, true, 40},
        {"a name the target's type has no property or member of, reported at every run", "",
         "    FwChangePropertyAction TargetName=box PropertyName=colour Value=1\n",
         "185: a property or member of that name on the target's type (colour, FwVisual)", 2, true, 10},
        {"a target name that names no element", "",
         "    FwChangePropertyAction TargetName=nobody PropertyName=hidden Value=1\n",
         "191: the target name names an element (TargetName=nobody, PropertyName=hidden)", 1, true, 10},
        {"a text that is no number, for a number, refused at load", "",
         "    FwChangePropertyAction TargetName=box PropertyName=w Value=wide\n",
         "refused: line 4: bad value 'wide' for w of FwVisual", 1, false, 0},
        {"a text that is no flag, for a boolean, refused at load (the target by default: the root)", "",
         "    FwChangePropertyAction PropertyName=hidden Value=maybe\n",
         "refused: line 4: bad value 'maybe' for hidden of FwVisual", 1, false, 0},
        {"a text that is no flag, for a control's property, refused at load (its target named by a later line)", "",
         "    FwChangePropertyAction TargetName=toggle PropertyName=IsOn Value=maybe\n  FwToggleControl name=toggle\n",
         "refused: line 4: bad value 'maybe' for IsOn of FwToggleControl", 1, false, 0},
        {"a converter's object, for a number, refused at the run", "",
         "    FwChangePropertyAction TargetName=box PropertyName=w Value=ui/crest\n      TextureNameConverter\n",
         "213: a value the member can take (a value of type FwImageSource, w of FwVisual)", 1, true, 10},
        {"a converter's object, for a boolean, refused at the run", " hidden=1",
         "    FwChangePropertyAction TargetName=box PropertyName=hidden Value=ui/crest\n      TextureNameConverter\n",
         "213: a value the member can take (a value of type FwImageSource, hidden of FwVisual)", 1, true, 0},
        // No value would write a zero; numbers outside what the element's own line takes.
        {"no value, for a number, refused at load", "",
         "    FwChangePropertyAction TargetName=box PropertyName=w\n", "refused: line 4: no Value for w of FwVisual", 1,
         false, 0},
        {"no value, for a flag, refused at load", " hidden=1", "    FwChangePropertyAction TargetName=box PropertyName=hidden\n",
         "refused: line 4: no Value for hidden of FwVisual", 1, false, 0},
        {"a negative size, refused at load", "", "    FwChangePropertyAction TargetName=box PropertyName=w Value=-5\n",
         "refused: line 4: bad value '-5' for w of FwVisual (a number from 0 to 1000000)", 1, false, 0},
        {"an infinite size, refused at load", "", "    FwChangePropertyAction TargetName=box PropertyName=w Value=inf\n",
         "refused: line 4: bad value 'inf' for w of FwVisual (a number from 0 to 1000000)", 1, false, 0},
        {"a size past the bound, refused at load", "", "    FwChangePropertyAction TargetName=box PropertyName=h Value=1e9\n",
         "refused: line 4: bad value '1e9' for h of FwVisual (a number from 0 to 1000000)", 1, false, 0},
        {"a place that is no number, refused at load", "", "    FwChangePropertyAction TargetName=box PropertyName=x Value=nan\n",
         "refused: line 4: bad value 'nan' for x of FwVisual (a number from -1000000 to 1000000)", 1, false, 0},
        {"an opacity past 1, refused at load", "", "    FwChangePropertyAction TargetName=box PropertyName=opacity Value=2\n",
         "refused: line 4: bad value '2' for opacity of FwVisual (a number from 0 to 1)", 1, false, 0},
        {"a texture a converter names that is missing: said once, as is the write it leaves undone", "",
         "    FwChangePropertyAction TargetName=box PropertyName=image Value=ui/nothing\n      TextureNameConverter\n",
         "213: a value the member can take ('ui/nothing', image of FwVisual)", 1, true, 10,
         "data/ui/nothing.dds' cannot be read"},
        {"a converter's number past the bound, refused at the run", "",
         "    FwChangePropertyAction TargetName=box PropertyName=opacity Value=-1\n      OneMinusConverter\n",
         "213: a value the member can take (a value of type Boxed<Single>, opacity of FwVisual)", 1, true, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        write_file(ui_ + "/writes.layout", box_document(row.box_keys, row.actions));
        const EngineRun r = run_script(kTwoPresses, 7);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.out, std::string("layout\t") + (row.loads ? "true" : "false"));
        if (!*row.report) {
            EXPECT_EQ(r.err, "");
        } else {
            const std::string report =
                row.loads ? kCheck + std::string(row.report)
                          : "interface: layout document 'ui/writes.layout' " + std::string(row.report);
            EXPECT_EQ(occurrences(r.err, "engine: " + report + "\n"), row.reports) << r.err;
            if (*row.also) {
                EXPECT_EQ(occurrences(r.err, std::string(row.also) + "\n"), 1u) << r.err;
            }
            EXPECT_EQ(occurrences(r.err, "\n"), row.reports + (*row.also ? 1 : 0)) << "nothing else is reported:\n" << r.err;
        }
        if (!row.loads) continue;
        std::vector<CapturedQuad> quads;
        for (const CapturedDraw& d : draws_) quads.insert(quads.end(), d.quads.begin(), d.quads.end());
        if (row.width == 0) {
            EXPECT_TRUE(quads.empty()) << "the box stays hidden";
            continue;
        }
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0].x0, 0);
        EXPECT_EQ(quads[0].x1, row.width);
        EXPECT_EQ(quads[0].y1, 10);
    }
}

TEST_F(LayoutReportsRun, EveryRegisteredControlIsMadeByADocumentThatNamesIt) {
    struct Row {
        const char* type;
        const char* document;
    } rows[] = {
        {"FwSelfKeyedControl", "FwSelfKeyedControl\n"},
        {"FwCyclingSelector", "FwCyclingSelector\n"},
        {"SelectorItemCollection", "FwCyclingSelector\n  SelectorItemCollection\n"},
        {"FwToggleControl", "FwToggleControl IsOn=False\n"},
        {"FwImagePanelControl", "FwImagePanelControl\n"},
        {"FwTransitionItemsControl", "FwTransitionItemsControl\n"},
        {"FwTwoStateControl", "FwTwoStateControl\n"},
        {"FwCaseConvertingText", "FwCaseConvertingText\n"},
        {"FwPlainDerivedControl", "FwPlainDerivedControl\n"},
        {"UiHostedControl", "UiHostedControl\n"},
        {"UiLayoutControl", "UiLayoutControl LayoutName=panel\n"},
    };
    std::string script = "local screens = {}\n";
    for (const Row& row : rows) {
        write_file(ui_ + "/make_" + row.type + ".layout", row.document);
        script += std::string("screens['") + row.type + "'] = engine.framework:add_screen_with_view_model('make_" +
                  row.type + "', PlainViewModel(), UiLayer.main, 0)\n";
    }
    script += "function on_stop() for name, s in pairs(screens) do print(name, s:has_layout()) end end\n";
    const EngineRun r = run_script(script, 3);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_HAS(r.out, "class factories  running              88 creation functions registered");
    for (const Row& row : rows) EXPECT_HAS(r.out, std::string(row.type) + "\ttrue");
}

TEST_F(LayoutReportsRun, ADocumentNamingWhatNoCreationFunctionMakesIsRefusedWithTheTrueReason) {
    struct Row {
        const char* name;
        const char* body;  // the lines under the root
        const char* report;
    } rows[] = {
        {"base_type", "  FwTriggerAction\n", "line 3: type 'FwTriggerAction' has no creation function"},
        {"abstract", "  FwAbstractElement\n", "line 3: type 'FwAbstractElement' makes no objects"},
        {"raw_bytes", "  \xb3\x01ok\n", "line 3: unknown type '\\xb3\\x01ok'"},
        {"raw_value", "  FwButtonTrigger Button=\xff\n", "line 3: bad value '\\xff' for Button of FwButtonTrigger"},
    };
    std::string script = "local screens = {}\n";
    for (const Row& row : rows) {
        write_file(ui_ + "/" + row.name + ".layout",
                   std::string("# one fault\nvisual name=root w=100 h=100\n") + row.body);
        script += std::string("screens['") + row.name + "'] = engine.framework:add_screen_with_view_model('" +
                  row.name + "', PlainViewModel(), UiLayer.main, 0)\n";
    }
    script += "function on_stop() for name, s in pairs(screens) do print(name, s:has_layout()) end end\n";
    const EngineRun r = run_script(script, 3);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const Row& row : rows) {
        const std::string report = std::string("engine: interface: layout document 'ui/") + row.name +
                                   ".layout' refused: " + row.report + "\n";
        EXPECT_EQ(occurrences(r.err, report), 1u) << r.err;
        EXPECT_HAS(r.out, std::string(row.name) + "\tfalse");
    }
    for (const char raw : {'\xb3', '\x01', '\xff'})
        EXPECT_EQ(r.err.find(raw), std::string::npos) << "raw byte in:\n" << r.err;
    EXPECT_EQ(r.out.find('\xb3'), std::string::npos);
}

// Past the bound of remembered reports (4,096 sites with their details) a site already shown is
// remembered alone: a check that fails there for something new is no longer shown, and the first
// such failure says so, once. Three documents of 1,400 actions each name elements that none holds,
// each action failing for its own name when its screen loads.
TEST_F(LayoutReportsRun, PastTheRememberedReportsTheFirstOneKeptBackSaysSoOnce) {
    std::string script;
    for (int d = 0; d < 3; ++d) {
        std::string document = "visual name=root w=100 h=100\n  FwEventTrigger\n";
        for (int i = 0; i < 1400; ++i)
            document += "    FwChangePropertyAction TargetName=n" + std::to_string(d) + "_" + std::to_string(i) +
                        " PropertyName=w Value=1\n";
        write_file(ui_ + "/many" + std::to_string(d) + ".layout", document);
        script += "engine.framework:add_screen_with_view_model('many" + std::to_string(d) + "', PlainViewModel(), "
                  "UiLayer.main, " + std::to_string(d) + ")\n";
    }
    const EngineRun r = run_script(script, 3);
    ASSERT_EQ(r.status, 0) << r.out << r.err.substr(0, 4000);
    const std::string notice = "engine: framework: 4096 failed checks are remembered: from now on a check already shown "
                               "is not shown again for other details (first kept back at "
                               "objects/interaction/fw_actions.cpp:191)\n";
    EXPECT_EQ(occurrences(r.err, notice), 1u) << r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0);
    // The 4,096 remembered with their names and the site's first past them; then the notice is the
    // last line: the failures after it are not shown.
    EXPECT_EQ(occurrences(r.err, "engine: framework: check failed at objects/interaction/fw_actions.cpp:191: the "
                                 "target name names an element (TargetName=n"),
              4097u);
    EXPECT_EQ(r.err.rfind(notice), r.err.size() - notice.size());
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
