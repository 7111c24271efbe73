// The pulse command model (defaults, automatic pulses, the command, byte colours), the colour
// constructors, and the image set model with its panel control and its script class.
#include <gtest/gtest.h>

#include "script/binding/named_resource_script.h"
#include "tests/support/script_fixture.h"
#include "tests/ui/viewmodels/view_model_fixtures.h"
#include "ui/viewmodels/image_set_model.h"
#include "ui/viewmodels/pulse_command_model.h"

namespace {

using Names = std::vector<std::string>;

// Reads the triggers inside each notification, because a pulse rises and falls within one call and
// both are 0 again once it returns. Any other member is logged with 9, a value no trigger takes
// here, so one list shows both the order of the announcements and the pulse levels.
struct TriggerWatch {
    PulseCommandModel* model;
    std::vector<std::string> seen;  // name=value at each notification
    void on_changed(FwObject*, const FwSymbol* name) {
        const std::string n = fw_symbol_text(*name);
        uint8_t v = n == PulseCommandModel::kTriggerAMember ? model->trigger_a
                    : n == PulseCommandModel::kTriggerBMember ? model->trigger_b
                                                              : 9;
        seen.push_back(n + "=" + std::to_string(v));
    }
};

TEST(PulseCommand, DefaultsAndAutomaticPulses) {
    FwPtr<PulseCommandModel> m = FwPtr<PulseCommandModel>::adopt(fw_new<PulseCommandModel>());
    EXPECT_TRUE(m->get_use_trigger_a());
    EXPECT_TRUE(m->get_auto_enabled());
    EXPECT_TRUE(m->get_option());
    EXPECT_FALSE(m->get_auto_armed());
    // Both are unsigned, so a sum of 0 means each is 0.
    EXPECT_EQ(m->trigger_a + m->trigger_b, 0);
    EXPECT_EQ(m->index, 0);
    TriggerWatch w{m.get(), {}};
    m->property_changed.add(FwNamedPropertyChangedHandler::member<&TriggerWatch::on_changed>(&w));

    m->set_use_trigger_a(true);  // equal: nothing at all
    EXPECT_TRUE(w.seen.empty());
    m->set_auto_armed(true);
    // Arming announces itself first, then trigger A goes up and down. The pulse depends on
    // auto_enabled, and use_trigger_a chooses which trigger gets it.
    EXPECT_EQ(w.seen, (Names{"Armed=9", "TriggerA=1", "TriggerA=0"}));
    w.seen.clear();
    m->set_auto_armed(false);
    // Only arming pulses; disarming is announced and nothing more.
    EXPECT_EQ(w.seen, (Names{"Armed=9"}));
    w.seen.clear();
    m->set_auto_enabled(false);
    m->set_use_trigger_a(false);
    m->set_auto_armed(true);
    // With automatic pulses off, arming is announced but leaves both triggers alone. The switch to
    // trigger B takes effect in the command below.
    EXPECT_EQ(w.seen, (Names{"AutoEnabled=9", "UseTriggerA=9", "Armed=9"}));
    w.seen.clear();
    // The command pulses trigger B now.
    EXPECT_TRUE(m->command.can_execute(nullptr));
    // The command is a member of the model, so this pointer is good only as long as m lives.
    FwCommandInterface* command = &m->command;
    command->execute(nullptr);
    // The command pulses even though automatic pulses are off.
    EXPECT_EQ(w.seen, (Names{"TriggerB=1", "TriggerB=0"}));
    EXPECT_EQ(m->trigger_a + m->trigger_b, 0);
    w.seen.clear();
    // 0 and true are already the current values, yet both are announced. These setters do not
    // compare first, unlike set_use_trigger_a above.
    m->set_index(0);
    m->set_option(true);
    EXPECT_EQ(w.seen, (Names{"SelectedIndex=9", "Option=9"}));
}

TEST(PulseCommand, ColoursFromBytesAndPackedValues) {
    FwPtr<PulseCommandModel> m = FwPtr<PulseCommandModel>::adopt(fw_new<PulseCommandModel>());
    ChangeLog log;
    log.watch(m.get());
    // Writing from bytes changes the colour silently, while set_colour announces it. Code that
    // needs watchers to notice has to use the latter.
    m->set_colour_from_bytes(255, 0, 0, 255);
    EXPECT_TRUE(log.take().empty());
    EXPECT_FLOAT_EQ(m->colour.r, 1.0f);
    EXPECT_EQ(m->colour.g, 0.0f);
    const FwColourValue half{0.5f, 0.5f, 0.5f, 0.5f};
    m->set_colour(&half);
    EXPECT_EQ(log.take(), (Names{"Colour"}));
    // Packed: red from bits 16-23, green 8-15, blue 0-7, alpha 24-31.
    const FwColourValue p = four_float_from_packed(0x80FF4000u);
    // 0x80FF4000 splits into alpha 0x80 = 128, red 0xFF = 255, green 0x40 = 64 and blue 0, each
    // divided by 255.
    EXPECT_FLOAT_EQ(p.r, 1.0f);
    EXPECT_FLOAT_EQ(p.g, 64.0f / 255.0f);
    EXPECT_EQ(p.b, 0.0f);
    EXPECT_FLOAT_EQ(p.a, 128.0f / 255.0f);
    const FwColourValue d = four_float_default();
    // The default is opaque black, not a fully transparent colour.
    EXPECT_EQ(d.r + d.g + d.b, 0.0f);
    EXPECT_EQ(d.a, 1.0f);
    EXPECT_EQ(four_float_white().g, 1.0f);
    // The colour member boxes and writes the four floats.
    FwMemberRecord* member = fw_type_find_member(PulseCommandModel::type(), fw_symbol_from_name("Colour"));
    ASSERT_NE(member, nullptr);
    const FwColourValue green{0, 1, 0, 1};
    FwPtr<FwObject> box = FwPtr<FwObject>::adopt(FwColourTraits().box(&green));
    // Writing through the member record announces the change just as set_colour does.
    member->set_from_box(m.get(), box.get());
    EXPECT_EQ(m->colour.g, 1.0f);
    EXPECT_EQ(log.take(), (Names{"Colour"}));
    FwPtr<FwObject> read = FwPtr<FwObject>::adopt(member->get_box(m.get()));
    // equals() compares the boxed floats, not the identity of the boxes.
    EXPECT_TRUE(static_cast<FwBox*>(read.get())->equals(box.get()));
}

TEST(ImageSet, PendingHandlesApplyOnTheNextUpdateOnly) {
    TestResources resources;
    TestResource* a = resources.get("a");
    TestResource* c = resources.get("c");
    TestResource* replaced = resources.get("replaced");
    FwPtr<ImageSetModel> m = FwPtr<ImageSetModel>::adopt(fw_new<ImageSetModel>());
    // All three images exist from construction, only empty, so readers need no null check before
    // detach().
    for (FwImageSource* image : {m->image_a.get(), m->image_b.get(), m->image_c.get()}) {
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->is_empty());
    }
    EXPECT_EQ(m->colour_b.a, 1.0f);
    ChangeLog log;
    log.watch(m.get());
    m->set_pending_a(replaced);
    m->set_pending_a(a);  // the pending one is released first
    // Back to the one reference the resource had before, so the model gave its own back when the
    // pending handle was replaced.
    EXPECT_EQ(replaced->references, 1);
    m->set_pending_c(c);
    // Neither a nor c is ready yet, so the update applies nothing and keeps both pending.
    m->update(0.1f);
    EXPECT_TRUE(log.take().empty());
    c->ready = true;
    m->update(0.1f);
    // Each slot waits by itself: c is applied while a, still not ready, stays pending.
    EXPECT_EQ(log.take(), (Names{"ImageC"}));
    EXPECT_EQ(m->image_c->proxy->source(), c);
    // The slot is emptied once applied, which is why the next update does not announce the image
    // again.
    EXPECT_EQ(m->pending_c, nullptr);
    m->update(0.1f);
    EXPECT_TRUE(log.take().empty());
    // The same image: counts unchanged, still announced.
    FwImageSource* image = m->image_c.get();
    const int32_t held = image->ref_count();
    m->set_image_c(image);
    EXPECT_EQ(image->ref_count(), held);
    EXPECT_EQ(log.take(), (Names{"ImageC"}));
    // The alpha of 7 is ignored: only red, green and blue are taken, and the result is opaque.
    const Colour32 red{255, 0, 0, 7};
    m->set_colour_a_from_bytes(&red);
    EXPECT_FLOAT_EQ(m->colour_a.r, 255 * kByteToUnit);
    EXPECT_EQ(m->colour_a.a, 1.0f);
    EXPECT_EQ(log.take(), (Names{"ColourA"}));
    // Clears what was still waiting as well as what was applied. The images are null from here on,
    // no longer merely empty.
    m->detach();
    EXPECT_EQ(m->pending_a, nullptr);
    EXPECT_FALSE(m->image_a);
    EXPECT_EQ(a->references, 1);
    EXPECT_EQ(c->references, 1);  // the applied image went with detach
}

TEST(ImageSet, DestructionGivesBackPendingHandles) {
    TestResources resources;
    TestResource* b = resources.get("b");
    {
        // The inner scope ends the model's life without a call to detach(), so the destructor
        // alone must return the handle. The count of 2 is the test's own reference plus the
        // pending one.
        FwPtr<ImageSetModel> m = FwPtr<ImageSetModel>::adopt(fw_new<ImageSetModel>());
        m->set_pending_b(b);
        EXPECT_EQ(b->references, 2);
    }
    EXPECT_EQ(b->references, 1);
}

TEST(ImagePanel, PropertiesBearTheModelsMemberNames) {
    FwPtr<FwObject> panel = FwPtr<FwObject>::adopt(fw_image_panel_control_create());
    ASSERT_TRUE(panel);
    // Each name has to exist on both the panel and the model, so renaming it on one side only
    // fails here.
    const char* names[] = {"ColourA", "ColourB", "ImageA", "ImageB", "ImageC", "FlagA", "FlagB"};
    for (const char* n : names) {
        EXPECT_NE(fw_type_find_property(FwImagePanelControl::type(), fw_symbol_from_name(n)), nullptr) << n;
        EXPECT_NE(fw_type_find_member(ImageSetModel::type(), fw_symbol_from_name(n)), nullptr) << n;
    }
    // The control's own default is opaque black, like the model's colour_b.
    const FwColourValue colour = FwProgramValue::get_colour(panel.get(), g_fw_prop_image_panel_colour_b);
    EXPECT_EQ(colour.a, 1.0f);
    EXPECT_EQ(colour.r, 0.0f);
    EXPECT_FALSE(FwValue::get_bool(panel.get(), g_fw_prop_image_panel_flag_a));
}

class ModelScripts : public ScriptFixture {
protected:
    TestResources resources;
    template <typename T>
    T* global(const char* name, LuaBoundClass& bound) {
        lua_getglobal(L, name);
        // The void pointer is first cast to FwObject and only then to the model type, since a void
        // pointer may be cast back only to the type it came from. The result is borrowed: it lasts
        // while the Lua global holds the object.
        auto* o = static_cast<T*>(static_cast<FwObject*>(LuaBinding::to_native(L, &bound.descriptor, -1, nullptr)));
        lua_pop(L, 1);
        return o;
    }
};

TEST_F(ModelScripts, PulseCommandFromScripts) {
    // Scripts use other names for two of the flags: enabled is read back below as auto_enabled,
    // and choice as use_trigger_a. The option flag is left alone and keeps its default of true.
    run(R"(
        p = PulseCommandModel.new()
        p.enabled = false
        p.choice = false
        p.index = 4
        p:set_colour_bytes(0, 255, 0, 255)
        p:pulse()
    )");
    auto* p = global<PulseCommandModel>("p", g_pulse_command_model_class);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->get_auto_enabled());
    EXPECT_FALSE(p->get_use_trigger_a());
    EXPECT_EQ(p->index, 4);
    EXPECT_FLOAT_EQ(p->colour.g, 1.0f);
    EXPECT_EQ(number("p.index"), 4);
    EXPECT_TRUE(truth("p.option"));
    EXPECT_NE(run_error("p.index = 'x'").find("number"), std::string::npos);
}

TEST_F(ModelScripts, ImageSetFromScriptsAsResourcesTurnReady) {
    TestResource* a = resources.get("portrait");
    push_named_resource(L, a);
    lua_setglobal(L, "portrait");
    // The first update runs while the portrait is not ready, so the handle stays pending and
    // image_a stays empty. The colour is applied at once.
    run(R"(
        s = ImageSetModel()
        s:set_image_a(portrait)
        s:set_colour_b(Colour32(255, 0, 0))
        s.flag_b = true
        s:update(0.016)
    )");
    auto* s = global<ImageSetModel>("s", g_image_set_model_class);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pending_a, a);
    EXPECT_TRUE(s->image_a->is_empty());
    EXPECT_FLOAT_EQ(s->colour_b.r, 1.0f);
    EXPECT_TRUE(truth("s.flag_b"));
    // Turning ready has no effect by itself; the image changes only at the next update.
    a->ready = true;
    run("s:update(0.016)");
    EXPECT_EQ(s->image_a->proxy->source(), a);
    // Nil cannot be used to clear a slot: it raises an error and leaves pending_b as it was.
    EXPECT_NE(run_error("s:set_image_b(nil)").find("NamedResource"), std::string::npos);
    EXPECT_EQ(s->pending_b, nullptr);
    EXPECT_NE(run_error("s:set_colour_a(3)").find("Colour32"), std::string::npos);
    // Here nil is accepted and stored as a null source, unlike in set_image_b.
    run("s:bind(s, nil, s)");
    EXPECT_EQ(s->source_a, static_cast<void*>(s));
    EXPECT_EQ(s->source_b, nullptr);
}

}  // namespace
