// Screens and the screen manager over a fixture document: loading to state 2, drawing through the
// bridge into the device's call log, layer order, shared view models and deferred closes, the
// inline tables, and the per-frame input: key and controller translation, auto-repeat, the top
// layer taking all input and consumed keys.
#include <map>
#include <string>
#include <vector>

#include "objects/ui/fw_factories.h"
#include "objects/ui/fw_named_proxy.h"
#include "objects/ui/fw_view.h"
#include "objects/ui/ui_input.h"
#include "objects/ui/ui_screen.h"
#include "host/testing/window_control.h"
#include "platform/input/keyboard.h"
#include "platform/input/window_message_hub.h"
#include "tests/objects/ui/ui_render_fixture.h"

using host::gpu::GpuControl;

namespace {

// Indentation gives the tree: button and label sit inside panel, so the button covers x 20 to 120
// and y 30 to 70 of the root. Tests lean on these numbers for the scissor rectangle, the draw
// count and the hover at (50, 50), so moving an element here changes their expectations.
const char* const kMenuDocument =
    "# the menu screen\n"
    "visual name=root w=1280 h=720\n"
    "  visual name=panel x=10 y=20 w=300 h=200 fill=202020ff clip=1\n"
    "    visual name=button x=10 y=10 w=100 h=40 fill=ff0000ff\n"
    "    visual name=label x=10 y=60 w=100 h=20 fill=00ff00ff hidden=1\n"
    "  visual name=SafeArea x=0 y=0 w=10 h=10\n";

// Plays both roles of the document path: request() hands out the object that says whether loading
// may go on, and read() later supplies the text. Both can be steered separately, which lets a test
// hold a screen back or fail its read.
class Documents : public FwDocumentLoader, public FwDocumentService {
public:
    // An unknown path returns false and leaves *text untouched; the failed-document test relies on
    // this. Keys are full paths, so a screen opened as "menu" needs the entry "ui/menu.layout".
    bool read(const char* path, std::string* text) override {
        auto it = files.find(path);
        if (it == files.end()) return false;
        *text = it->second;
        return true;
    }
    // The path is ignored, and readiness is copied into the request when it is made. Changing
    // `ready` afterwards affects later requests only; an existing one has to be changed through
    // `last`.
    FwDocumentRequest* request(const char*) override {
        FwDocumentRequest* r = fw_new<FwDocumentRequest>();
        r->ready = ready ? 1 : 0;
        last = r;
        return r;
    }
    std::map<std::string, std::string> files;
    bool ready = true;
    // Takes no reference of its own and is overwritten by the next request, so use it only while
    // the screen that asked still holds its request.
    FwDocumentRequest* last = nullptr;
};

// Counts the callbacks it receives and finishes a close only when the test says so: begin_close()
// stores the delegate without calling it, which keeps the screen in the state between asking to
// close and being closed.
class TestViewModel : public ViewModelBase {
public:
    bool is_ready() override { return ready; }
    void on_view_loaded() override { ++loaded; }
    void on_closed() override { ++closed; }
    void begin_close(const FwDelegate<void()>& done) override { pending = done; }
    bool ready = true;
    int loaded = 0;
    int closed = 0;
    // Bound once a close has been asked for; calling it reports that the view model is done.
    FwDelegate<void()> pending;
};

// Returns a new object whose reference belongs to the caller; open() gives it up once the manager
// has been handed the view model. The argument is not used.
ViewModelBase* make_view_model(void*) { return fw_new<TestViewModel>(); }

// Two view-model script classes whose framework types make TestViewModels, and one whose type
// makes an object that is no view model.
class MenuViewModel final : public TestViewModel {
public:
    // The base is set to ViewModelBase directly, since TestViewModel has no framework type of its
    // own. Without that base the framework's type chain would not show this class to be a view
    // model.
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "ScreenTestMenuViewModel", fw_type_factory_class,
                              [](FwTypeInitContext* c) { c->set_base(ViewModelBase::type()); });
    }
    FwType* get_type() const override { return type(); }
};
class HudViewModel final : public TestViewModel {
public:
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "ScreenTestHudViewModel", fw_type_factory_class,
                              [](FwTypeInitContext* c) { c->set_base(ViewModelBase::type()); });
    }
    FwType* get_type() const override { return type(); }
};
// Its type is set up without a base, so its factory works but the result is no view model.
// acquire() has to notice that after making the object, which is a different failure from having
// no mapped type at all.
class NotAViewModel final : public FwObject {
public:
    static FwType* type() {
        static FwType* s_type;
        return fw_type_cached(s_type, "ScreenTestNotAViewModel", fw_type_factory_class, nullptr);
    }
    FwType* get_type() const override { return type(); }
};
// Only the addresses matter: each descriptor stands for one script class. g_unmapped_class is left
// out of map_view_model_classes() on purpose, to be the class without a framework type.
LuaClassDescriptor g_menu_class{}, g_hud_class{}, g_plain_class{}, g_unmapped_class{};
// acquire() needs both links, from the script class to the framework type and from that type to a
// factory. Tests must call this before their first acquire().
void map_view_model_classes() {
    fw_register_factory(MenuViewModel::type(), []() -> FwObject* { return fw_new<MenuViewModel>(); });
    fw_register_factory(HudViewModel::type(), []() -> FwObject* { return fw_new<HudViewModel>(); });
    fw_register_factory(NotAViewModel::type(), []() -> FwObject* { return fw_new<NotAViewModel>(); });
    fw_script_class_map(MenuViewModel::type(), &g_menu_class);
    fw_script_class_map(HudViewModel::type(), &g_hud_class);
    fw_script_class_map(NotAViewModel::type(), &g_plain_class);
}

// A plain device whose events a test writes.
class FakeDevice : public InputDevice {
public:
    FakeDevice(uint8_t kind, int32_t inputs) : InputDevice(inputs), kind_(kind) {}
    uint8_t kind() const override { return kind_; }
    void describe(InputDeviceId* out) const override { *out = InputDeviceId::with_kind(kind_); }
    // Queues an event and nothing else; the device's current values stay as they are. A test that
    // needs a pointer position writes `values` itself.
    void add(int32_t input, float value) { events.push(InputEvent{0, input, value}); }
    // Drops the queued events but keeps `values`, so a pointer position set once lasts over
    // several frames.
    void clear() { events.count = 0; }

private:
    uint8_t kind_;
};

class ScreenTest : public UiRenderTest {
protected:
    // The base set-up comes first because the library and the bridge need its device. The loader
    // is a global pointer to a member of this fixture, which is why TearDown() has to reset it.
    void SetUp() override {
        UiRenderTest::SetUp();
        ASSERT_GE(load_library(ui_library_writer()), 0);
        documents_.files["ui/menu.layout"] = kMenuDocument;
        documents_.files["ui/other.layout"] = "visual name=root w=100 h=100 fill=ffffffff\n";
        g_fw_document_loader = &documents_;
        bridge_ = fw_new<FwRenderBridge>(device_);
        input_.keyboard_device = &keyboard_;
        input_.pointer_device = &mouse_;
    }
    // The order matters: screens go first, while the bridge and the device still exist, then the
    // bridge, and the device with the base class last. Leaving the screens to the manager's
    // destructor would destroy them after the device's tear-down.
    void TearDown() override {
        manager_.destroy_contents();
        bridge_->release();
        g_fw_document_loader = nullptr;
        UiRenderTest::TearDown();
    }
    // The returned pointer is borrowed from the manager and is null when the layer refuses the
    // screen. The screen has only been added at this point; its root and view appear in a later
    // frame().
    UiScreen* open(const char* name, int32_t layer, int32_t priority = 0) {
        ViewModelBase* vm = make_view_model(nullptr);
        UiScreen* s = manager_.add_screen(name, &documents_, nullptr, vm, layer, priority);
        vm->release();
        return s;
    }
    // Runs one update and then empties the fake devices, so each queued event is seen by exactly
    // one frame. A key stays held across frames because no event with value 0 has arrived, not
    // because its press is sent again.
    void frame(float elapsed = 0.016f) {
        manager_.update(bridge_, &service_, &input_, elapsed);
        keyboard_.clear();
        mouse_.clear();
        pad_.clear();
    }
    // Keys a screen's root handles: every key down is recorded, and handled when in `take`.
    struct KeyLog {
        std::vector<int32_t> seen;
        std::vector<int32_t> take;
    };
    // The key is logged before it is marked handled, so a screen that consumes a key still shows
    // it in its own log. Writing `handled` into the shared arguments is how the consumption gets
    // back to the sender.
    static void on_key(void* log, FwObject*, void* args) {
        auto* l = static_cast<KeyLog*>(log);
        auto* a = static_cast<FwKeyEventArgs*>(args);
        l->seen.push_back(a->key_code);
        for (int32_t k : l->take)
            if (k == a->key_code) a->handled = 1;
    }
    // Call it only after a frame has loaded the document, because the root does not exist before.
    // The log is bound by address and must outlive every event raised on the screen. A failed
    // assertion here leaves this helper, not the calling test.
    void listen(UiScreen* s, KeyLog* log) {
        ASSERT_TRUE(s->root);
        fw_event_add_handler(s->root.get(), &g_fw_event_key_down, FwRoutedHandler::bind(log, &ScreenTest::on_key));
    }

    Documents documents_;
    FwRenderBridge* bridge_ = nullptr;
    UiScreenManager manager_;
    UiInputService service_;
    UiDeviceInput input_;
    FakeDevice keyboard_{kInputKeyboard, kKeyCodeCount};
    FakeDevice mouse_{kInputMouse, 6};
    FakeDevice pad_{kInputController, kControllerInputCount};
};

TEST_F(ScreenTest, ScreenLoadsItsDocumentAndDrawsThroughTheBridge) {
    UiScreen* s = open("menu", 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->state, 0);
    EXPECT_EQ(s->player, -1);
    EXPECT_EQ(s->receives_input, 1);
    // One frame is enough to go from state 0 to 2 because both the request and the view model are
    // ready from the start.
    frame();
    ASSERT_EQ(s->state, 2);
    ASSERT_TRUE(s->view);
    EXPECT_EQ(s->view->width(), 1280);
    EXPECT_EQ(s->view->height(), 720);
    EXPECT_EQ(s->view->quality(), 16);
    EXPECT_EQ(static_cast<TestViewModel*>(s->view_model.get())->loaded, 1);
    EXPECT_EQ(s->view_model->bound_screen, s);

    begin_frame_scope();
    bridge_->set_frame_arena(&frame_);
    bridge_->begin_frame();
    // Clearing the log just before drawing keeps the set-up's calls out of the counts and
    // snapshots checked below.
    GpuControl::clear_log(immediate());
    EXPECT_EQ(manager_.draw_layers(bridge_, 0, kUiLayerCount), 1);
    EXPECT_STREQ(bridge_->layer_name(), kUiLayerNames[1]);
    bridge_->end_pass_and_forget();
    end_frame_scope();
    // The panel's quad, the stencil reset of its clip, the button; the hidden label is not drawn.
    EXPECT_EQ(draw_counts(), (std::vector<uint32_t>{6, 6, 6}));
    // Two batches against three logged draws: the panel and the button are batches, while the
    // stencil reset between them is a draw of its own that the renderer does not count.
    EXPECT_EQ(s->view->renderer()->last_batches, 2u);
    const auto& snaps = GpuControl::snapshots(immediate());
    ASSERT_EQ(snaps.size(), 3u);
    // Snapshot 1 is the second draw, made with the clip in force. The panel starts at y 20 and is
    // 200 high, so the scissor's bottom is 20 + 200 = 220.
    EXPECT_EQ(snaps[1].state.scissor_count, 1u);
    EXPECT_EQ(snaps[1].state.scissors[0].left, 10);
    EXPECT_EQ(snaps[1].state.scissors[0].top, 20) << "the clip is the panel's rectangle, y down";
    EXPECT_EQ(snaps[1].state.scissors[0].bottom, 220);
}

// Images of a document come from the image provider; an image without a fill of its own is
// drawn untinted, a fill tints it.
TEST_F(ScreenTest, DocumentImagesComeFromTheProviderAndOnlyAFillTintsThem) {
    documents_.files["ui/pictures.layout"] =
        "visual name=root w=200 h=100\n"
        "  visual name=plain w=50 h=50 image=pics/a\n"
        "  visual name=tinted x=60 w=50 h=50 fill=80402040 image=pics/a\n"
        "  visual name=absent x=120 w=50 h=50 image=pics/none\n";
    struct Provider {
        RenderDevice* device;
        TextureHandle texture;
        std::vector<std::string> asked;
    } provider{device_, device_->create_texture(test_name("pic"), kTextureShaderResource, 4, 4, 1, 1, 0, nullptr,
                                                 kNoTexture, nullptr), {}};
    g_fw_image_provider_user = &provider;
    // The lambda captures nothing; its state travels through the separate user pointer. A name
    // other than "pics/a" yields null, which is the missing-image case.
    g_fw_image_provider = [](void* user, const char* name) -> FwNamedProxy* {
        auto* p = static_cast<Provider*>(user);
        p->asked.emplace_back(name);
        if (std::string(name) != "pics/a") return nullptr;
        return fw_new<FwNamedProxy>(name, p->device, p->texture, uint8_t{0}, false);
    };
    UiScreen* s = open("pictures", 1);
    frame();
    // The provider lives on this test's stack, so the globals are cleared as soon as the frame
    // that loads the document is over. Leaving them set would let a later test call into a dead
    // object.
    g_fw_image_provider = nullptr;
    g_fw_image_provider_user = nullptr;
    ASSERT_TRUE(s->root);
    // The images are asked for from the last element to the first, and once per element: "pics/a"
    // appears twice because two elements use it. The missing one, last in the document, therefore
    // comes first.
    EXPECT_EQ(provider.asked, (std::vector<std::string>{"pics/none", "pics/a", "pics/a"}));
    begin_frame_scope();
    bridge_->set_frame_arena(&frame_);
    bridge_->begin_frame();
    manager_.draw_layers(bridge_, 0, kUiLayerCount);
    bridge_->end_pass_and_forget();
    end_frame_scope();
    EXPECT_EQ(s->view->renderer()->last_batches, 2u) << "the element whose image is missing draws nothing";
    // Gives an empty vector when the named element is not a visual, so a wrong name fails the
    // comparison instead of reading through null.
    const auto colour = [&](const char* name) {
        auto* v = static_cast<FwVisual*>(fw_dynamic_cast(FwVisual::type(), fw_find_named(s->root.get(), name)));
        return v ? std::vector<float>(v->colour, v->colour + 4) : std::vector<float>{};
    };
    EXPECT_EQ(colour("plain"), (std::vector<float>{1, 1, 1, 1}));
    // The fill 80402040 has alpha 0x40, which is 64 / 255 or about 0.251. Red 0x80 is about 0.502
    // and is stored multiplied by that alpha, about 0.126.
    const float a = 0x40 / 255.0f;
    const std::vector<float> tinted = colour("tinted");
    ASSERT_EQ(tinted.size(), 4u);
    EXPECT_FLOAT_EQ(tinted[0], 0x80 / 255.0f * a) << "premultiplied by the fill's alpha";
    EXPECT_FLOAT_EQ(tinted[3], a);
    device_->destroy_texture(provider.texture);
}

TEST_F(ScreenTest, ScreenWaitsForItsRequestAndViewModel) {
    documents_.ready = false;
    UiScreen* s = open("menu", 0);
    auto* vm = static_cast<TestViewModel*>(s->view_model.get());
    frame();
    EXPECT_EQ(s->state, 0);
    // The request copied its readiness when it was made, so the object itself is changed. The view
    // model is made unready in the same step, which shows that a ready document alone does not
    // move the screen on.
    documents_.last->ready = 1;
    vm->ready = false;
    frame();
    EXPECT_EQ(s->state, 0);
    vm->ready = true;
    frame();
    EXPECT_EQ(s->state, 2);
}

TEST_F(ScreenTest, FailedDocumentLeavesAScreenWithoutRootOrView) {
    // The assert count runs on across tests, so only the difference from this starting value means
    // anything.
    const int64_t reports = fw_assert_count();
    UiScreen* s = open("missing", 0);
    frame();
    // State 2 means that loading is over, not that it worked. Code that uses a screen in this
    // state still has to check its root and view.
    EXPECT_EQ(s->state, 2);
    EXPECT_FALSE(s->root);
    EXPECT_FALSE(s->view);
    EXPECT_EQ(fw_assert_count(), reports + 1);
    // The assert line tells the two failures apart: 555 when the loader cannot read the document,
    // 69 further down when there is no loader at all. Moving those asserts in their source changes
    // these numbers.
    EXPECT_EQ(fw_assert_last_line(), 555);
    begin_frame_scope();
    bridge_->set_frame_arena(&frame_);
    EXPECT_EQ(manager_.draw_layers(bridge_, 0, kUiLayerCount), 1) << "counted, not drawn";
    EXPECT_EQ(bridge_->draw_count, 0);
    end_frame_scope();
    // The layer is checked only after another frame, which is when a closed screen has left it at
    // the latest.
    manager_.close_now(s);
    frame();
    EXPECT_EQ(manager_.layer_count(0), 0);

    g_fw_document_loader = nullptr;
    UiScreen* t = open("menu", 0);
    frame();
    EXPECT_FALSE(t->root);
    EXPECT_EQ(fw_assert_last_line(), 69);
}

TEST_F(ScreenTest, KeepSizeScreensAreNotResizedWhenRendered) {
    UiScreen* s = open("menu", 0);
    frame();
    s->resize(300, 200);
    s->keep_size = 1;
    // Setting the state back to 1 makes the next update repeat the step that sizes the view. With
    // keep_size the manual 300 survives it; without, the view returns to the document's 1280.
    s->state = 1;
    frame();
    EXPECT_EQ(s->view->width(), 300);
    s->keep_size = 0;
    s->state = 1;
    frame();
    EXPECT_EQ(s->view->width(), 1280);
}

TEST_F(ScreenTest, VisibleFlagKeepsThePreviousValue) {
    UiScreen* s = open("menu", 0);
    ViewModelBase* vm = s->view_model.get();
    s->set_visible(true);
    EXPECT_EQ(vm->visible_previous, 1);
    s->set_visible(false);
    EXPECT_EQ(vm->visible, 0);
    EXPECT_EQ(vm->visible_previous, 1);
    // If a repeated call were recorded, the previous value would become 0 and the knowledge that
    // the screen had been visible would be lost to restore_all().
    s->set_visible(false);
    EXPECT_EQ(vm->visible_previous, 1) << "the same value changes nothing";
}

TEST_F(ScreenTest, RelayRaisesTheMarginsOnTheNamedDescendant) {
    UiScreen* s = open("menu", 0);
    frame();
    // Selects the second margin set, so the check against margin_sets[1] cannot pass with the
    // default selection by accident. The frame that follows runs with the new value before the
    // relay is raised.
    manager_.margin_selector = 1;
    frame();
    struct Seen {
        int calls = 0;
        UiMarginArgs args{};
    } seen;
    FwElement* target = fw_find_named(s->root.get(), kUiMarginTargetName);
    ASSERT_NE(target, nullptr);
    fw_event_add_handler(target, &g_ui_event_margins, FwRoutedHandler::bind(&seen, [](void* p, FwObject*, void* a) {
                             auto* k = static_cast<Seen*>(p);
                             ++k->calls;
                             // The arguments are copied because the checks run after the raise has
                             // returned.
                             k->args = *static_cast<UiMarginArgs*>(a);
                         }));
    // The relay event is raised on the root without arguments, while the handler listens for a
    // different event on the named descendant. A call there means that the relay was answered with
    // the selected margins.
    fw_event_raise(s->root.get(), &g_ui_event_relay, nullptr);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.args.selector, 1);
    EXPECT_EQ(seen.args.margins[0], manager_.margin_sets[1][0]);
}

TEST_F(ScreenTest, LayerKeepsPriorityOrderAndRefusesA33rdScreen) {
    UiScreen* a = open("a", 2, 5);
    UiScreen* b = open("b", 2, 5);
    UiScreen* c = open("c", 2, 3);
    ASSERT_EQ(manager_.layer_count(2), 3);
    // Lower priorities come first, and equal ones keep the order in which they were added: 3 goes
    // ahead of both 5s, and a stays ahead of b.
    EXPECT_EQ(manager_.screen_at(2, 0), c);
    EXPECT_EQ(manager_.screen_at(2, 1), a);
    EXPECT_EQ(manager_.screen_at(2, 2), b);
    // Counting starts at 3 because three screens are already in the layer; the loop fills it
    // exactly to capacity, so the next open() is the first to be refused.
    for (int32_t i = 3; i < kUiLayerCapacity; ++i) ASSERT_NE(open("x", 2, i), nullptr);
    EXPECT_EQ(open("overflow", 2, 0), nullptr);
    EXPECT_EQ(manager_.refused_screens, 1u);
    EXPECT_EQ(manager_.layer_count(2), kUiLayerCapacity);
    EXPECT_EQ(open("bad layer", 5, 0), nullptr);
}

TEST_F(ScreenTest, AcquireSharesViewModelsAndTheLastReleaseCloses) {
    map_view_model_classes();
    // A view model is shared only when class, name, text and layer all agree. The calls below
    // change one of them at a time and each gets a new screen, so layer 1 ends with three and
    // layer 2 with one.
    ViewModelBase* first = manager_.acquire(&g_menu_class, "menu", "", &documents_, nullptr, 1, 0);
    ViewModelBase* again = manager_.acquire(&g_menu_class, "menu", "", &documents_, nullptr, 1, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again);
    EXPECT_EQ(manager_.layer_count(1), 1);
    ViewModelBase* other_text = manager_.acquire(&g_menu_class, "menu", "two", &documents_, nullptr, 1, 0);
    EXPECT_NE(other_text, first);
    ViewModelBase* other_layer = manager_.acquire(&g_menu_class, "menu", "", &documents_, nullptr, 2, 0);
    EXPECT_NE(other_layer, first);
    ViewModelBase* other_class = manager_.acquire(&g_hud_class, "menu", "", &documents_, nullptr, 1, 0);
    EXPECT_NE(other_class, first);
    EXPECT_EQ(manager_.layer_count(1), 3);
    EXPECT_EQ(first->get_type(), MenuViewModel::type()) << "made by the class's own factory";
    EXPECT_EQ(other_class->get_type(), HudViewModel::type());
    // A class without a framework type, or whose type makes no view model, adds nothing.
    EXPECT_EQ(manager_.acquire(&g_unmapped_class, "menu", "", &documents_, nullptr, 1, 0), nullptr);
    EXPECT_EQ(manager_.acquire(&g_plain_class, "menu", "", &documents_, nullptr, 1, 0), nullptr);
    EXPECT_EQ(manager_.layer_count(1), 3);

    auto* vm = static_cast<TestViewModel*>(first);
    // Two acquisitions of the same key have to be balanced by two releases; only the last one
    // starts the close.
    manager_.release(&g_menu_class, "menu", "", 1);
    EXPECT_FALSE(vm->pending.is_bound()) << "one release leaves it open";
    EXPECT_EQ(manager_.pending_closes, 0);
    manager_.release(&g_menu_class, "menu", "", 1);
    ASSERT_TRUE(vm->pending.is_bound()) << "the second release hands over the close delegate";
    EXPECT_EQ(manager_.pending_closes, 1);
    EXPECT_EQ(manager_.close_requests.count(), 1);
    manager_.release(&g_menu_class, "menu", "", 1);  // not held any more: nothing happens
    EXPECT_EQ(manager_.pending_closes, 1);

    frame();
    EXPECT_EQ(manager_.layer_count(1), 3) << "open until the view model is done";
    // The extra reference keeps the view model alive through the frame that removes its screen,
    // until the release below. The delegate is called from a local copy, so the call does not
    // depend on the member it came from.
    vm->add_ref();
    FwDelegate<void()> done = vm->pending;
    done();
    EXPECT_EQ(manager_.pending_closes, 0);
    EXPECT_EQ(vm->closed, 1);
    EXPECT_EQ(vm->visible, 0);
    // Calling the delegate ends the close at once for the view model, but the screen leaves its
    // layer in the next update: the count goes from 3 to 2 here.
    frame();
    EXPECT_EQ(manager_.layer_count(1), 2);
    vm->release();

    // A new acquisition after the close makes a new screen.
    ViewModelBase* fresh = manager_.acquire(&g_menu_class, "menu", "", &documents_, nullptr, 1, 0);
    EXPECT_EQ(manager_.layer_count(1), 3);
    EXPECT_NE(fresh, nullptr);
}

TEST_F(ScreenTest, ShowAllAndRestoreAll) {
    UiScreen* a = open("a", 0);
    UiScreen* b = open("b", 0);
    b->set_visible(false);  // b: visible 0, previous 1
    b->set_visible(true);
    b->set_visible(false);
    // With a previous value of 0, restore_all() has no reason to touch this screen, so it keeps
    // the visibility it has. Screen b is hidden with a previous value of 1 and must come back.
    a->view_model->visible_previous = 0;
    manager_.restore_all(true);
    EXPECT_EQ(a->view_model->visible, 1) << "unchanged: it was not visible before";
    EXPECT_EQ(b->view_model->visible, 1);
    // Hiding everything records 1 as the previous value of both screens, replacing the 0 forced on
    // a above. That is why the next restore_all() brings back both.
    manager_.show_all(false);
    EXPECT_EQ(a->view_model->visible, 0);
    EXPECT_EQ(b->view_model->visible, 0);
    manager_.restore_all(true);
    EXPECT_EQ(a->view_model->visible, 1);
    EXPECT_EQ(b->view_model->visible, 1);
}

// ---- input ----------------------------------------------------------------------------------------

TEST(UiInputTables, KeyTranslation) {
    // A code of 0 means that the key has no translation. Keys 30 and 205 are gaps inside the
    // table, 206 is the last translated key, and 207 and -1 lie just outside its two ends.
    struct Case {
        int32_t engine;
        uint32_t code;
    } cases[] = {{0, 44}, {25, 69}, {52, 35}, {60, 43}, {61, 34}, {30, 0}, {65, 6},  {130, 13}, {131, 90},
                 {142, 101}, {145, 18}, {174, 23}, {175, 25}, {176, 24}, {177, 26}, {183, 32}, {189, 121},
                 {192, 75}, {200, 83}, {206, 88}, {205, 0}, {207, 0}, {-1, 0}};
    for (const Case& c : cases) EXPECT_EQ(ui_translate_key(c.engine), c.code) << c.engine;
}

TEST(UiInputTables, ControllerTranslation) {
    // Stick axes 0 and 1 are turned into directions by the sign of their value and give the same
    // codes as the pad's directions: axis 1 at 0.5 and button 18 both yield 176. Swapping
    // exchanges 179 and 180 for codes 7 and 8.
    struct Case {
        int32_t code;
        float value;
        bool swap;
        uint32_t out;
        bool direction;
    } cases[] = {{7, 1, false, 179, false}, {7, 1, true, 180, false}, {8, 1, false, 180, false}, {8, 1, true, 179, false},
                 {6, 1, false, 187, false}, {9, 1, false, 188, false}, {13, 1, false, 184, false}, {16, 1, false, 182, false},
                 {17, 1, false, 181, false}, {18, 1, false, 176, true}, {19, 1, false, 177, true}, {20, 1, false, 178, true},
                 {21, 1, false, 175, true}, {0, 0.5f, false, 177, true}, {0, -0.5f, false, 175, true},
                 {1, 0.5f, false, 176, true}, {1, -0.5f, false, 178, true}, {3, 1, false, 0, false}, {4, 1, false, 0, false},
                 {14, 1, false, 0, false}};
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the check fails if the function leaves
        // the flag unwritten, also for codes it does not translate.
        bool direction = !c.direction;
        EXPECT_EQ(ui_translate_controller(c.code, c.value, c.swap, &direction), c.out) << c.code;
        EXPECT_EQ(direction, c.direction) << c.code;
    }
}

TEST_F(ScreenTest, FrameTurnsKeysAndControllerButtonsIntoFrameworkCodes) {
    UiScreen* s = open("menu", 1);
    frame();
    KeyLog log;
    listen(s, &log);
    service_.add_controller(&pad_, 0);
    keyboard_.add(0, 1.0f);   // engine key 0
    keyboard_.add(30, 1.0f);  // not translated
    keyboard_.add(207, 1.0f); // past the table
    pad_.add(kFaceBottom, 1.0f);
    frame();
    // The untranslated keys raise no event at all, and the keyboard's key arrives before the
    // controller's button. The controller, read last, is therefore also the last device.
    EXPECT_EQ(log.seen, (std::vector<int32_t>{44, 179}));
    EXPECT_EQ(service_.state.last_device, kUiLastDeviceController);
    keyboard_.add(1, 1.0f);
    frame();
    EXPECT_EQ(service_.state.last_device, kUiLastDeviceKeyboard);
    manager_.swap_accept_cancel = 1;
    pad_.add(kFaceBottom, 1.0f);
    frame();
    EXPECT_EQ(log.seen.back(), 180);
}

TEST_F(ScreenTest, HeldDirectionRepeatsAfterTheFirstDelayThenPerInterval) {
    UiScreen* s = open("menu", 1);
    frame();
    KeyLog log;
    listen(s, &log);
    // The only press in this test. The loop adds no further events, so every later key down comes
    // from the manager's own repeat timing.
    keyboard_.add(176, 1.0f);  // engine up arrow -> source A of up
    const float step = 0.0625f;  // exact in binary, so the sums below are exact
    std::vector<int32_t> repeats;
    for (int32_t i = 0; i < 20; ++i) {
        const size_t before = log.seen.size();
        frame(step);
        if (log.seen.size() > before) repeats.push_back(i);
    }
    // At once; then once 0.4 s are held (7 steps add 0.4375 s, the 8th fires); then every 0.1 s
    // (2 steps add 0.125 s, the 3rd fires).
    ASSERT_GE(repeats.size(), 4u);
    EXPECT_EQ(repeats[0], 0);
    EXPECT_EQ(repeats[1] - repeats[0], 8);
    EXPECT_EQ(repeats[2] - repeats[1], 3);
    EXPECT_EQ(repeats[3] - repeats[2], 3);
    for (int32_t k : log.seen) EXPECT_EQ(k, static_cast<int32_t>(kFwKeyUp));
    // The count includes the first, immediate key down as well as the repeats, so it equals the
    // number of frames that raised one.
    EXPECT_EQ(manager_.directions[0][0].repeat_count, static_cast<int32_t>(repeats.size()));
    keyboard_.add(176, 0.0f);
    frame();
    EXPECT_EQ(manager_.directions[0][0].repeat_count, 0);
    const size_t after = log.seen.size();
    frame();
    EXPECT_EQ(log.seen.size(), after);
}

TEST_F(ScreenTest, TopLayerTakesAllInputAndConsumedKeysStop) {
    UiScreen* low = open("menu", 3);
    UiScreen* top = open("other", 4);
    frame();
    KeyLog low_log, top_log;
    listen(low, &low_log);
    listen(top, &top_log);
    keyboard_.add(0, 1.0f);
    frame();
    EXPECT_EQ(top_log.seen, std::vector<int32_t>{44});
    EXPECT_TRUE(low_log.seen.empty()) << "while layer 4 holds a screen, other layers get no input";

    // Without a top screen, a key consumed by the upper screen of a layer stops there.
    manager_.close_now(top);
    frame();
    // Priority 9 places this screen after the one with priority 0 in the layer's order. Input runs
    // from the top of that order down, so this screen sees each key first.
    UiScreen* upper = open("other", 3, 9);
    frame();
    KeyLog upper_log;
    upper_log.take = {44};
    listen(upper, &upper_log);
    keyboard_.add(0, 1.0f);
    keyboard_.add(1, 1.0f);
    frame();
    // The upper screen logs both keys but handles only 44. Key 45 passes on, which shows that
    // consumption works per key and not per frame.
    EXPECT_EQ(upper_log.seen, (std::vector<int32_t>{44, 45}));
    EXPECT_EQ(low_log.seen, std::vector<int32_t>{45}) << "the consumed key became 0";
    // With input on, this press would add a second 45 to the lower screen's log; the size staying
    // at 1 proves that it was ignored.
    manager_.input_enabled = 0;
    keyboard_.add(1, 1.0f);
    frame();
    EXPECT_EQ(low_log.seen.size(), 1u);
}

TEST_F(ScreenTest, PlayerScreensReadTheirControllersListAndPointerButtons) {
    UiScreen* s = open("menu", 1);
    frame();
    KeyLog log;
    listen(s, &log);
    // A screen starts with player -1, which ties it to no single controller. Setting a player
    // limits it to that player's controller, and the pad is registered as 0.
    s->player = 1;
    service_.add_controller(&pad_, 0);
    pad_.add(kFaceBottom, 1.0f);
    frame();
    EXPECT_TRUE(log.seen.empty()) << "controller 0's button is not player 1's";
    s->player = 0;
    // The press has to be queued again, since frame() discarded the first one although no screen
    // took it.
    pad_.add(kFaceBottom, 1.0f);
    frame();
    EXPECT_EQ(log.seen, std::vector<int32_t>{179});

    struct Clicks {
        int downs = 0;
        int32_t button = -1;
    } clicks;
    fw_event_add_handler(s->root.get(), &g_fw_event_pointer_down, FwRoutedHandler::bind(&clicks, [](void* p, FwObject*, void* a) {
                             auto* c = static_cast<Clicks*>(p);
                             ++c->downs;
                             c->button = static_cast<FwPointerArgs*>(a)->button;
                             static_cast<FwPointerArgs*>(a)->handled = 1;
                         }));
    // The position is read from the device's values, not from events. The point (50, 50) lies in
    // the button, which spans 20 to 120 by 30 to 70 once the panel's offset is added.
    mouse_.values[0] = 50;
    mouse_.values[1] = 50;
    mouse_.add(4, 1.0f);  // the engine's second button is the framework's button 2
    frame();
    EXPECT_EQ(clicks.downs, 1);
    EXPECT_EQ(clicks.button, 2);
    EXPECT_EQ(manager_.pointer_events[0].button, 5) << "handled events are marked consumed";
    EXPECT_EQ(s->view->hovered(), fw_find_named(s->root.get(), "button")) << "the deepest element under the pointer";
}

TEST_F(ScreenTest, EventsPastTheFrameCapacityAreDroppedAndReported) {
    const int64_t reports = fw_assert_count();
    for (int32_t i = 0; i < kUiEventCapacity + 5; ++i) keyboard_.add(0, 1.0f);
    frame();
    EXPECT_EQ(manager_.keys.count, kUiEventCapacity);
    EXPECT_GE(manager_.dropped_events, 5u);
    // The five surplus events share a single report, so a flood of input does not also flood the
    // log.
    EXPECT_EQ(fw_assert_count(), reports + 1);
}

// ---- inline tables --------------------------------------------------------------------------------

TEST(InlineTables, NameTableTakes128NamesAndTheNextIsFatal) {
    // The loop runs to 128 inclusive, so the 129th name must end the process. The empty pattern
    // accepts whatever message it prints. A death test runs in a child process, so the table below
    // starts empty.
    EXPECT_DEATH(
        {
            FwNameSlotTable t;
            for (int32_t i = 0; i <= 128; ++i) {
                NameHandle* n = StringPool::instance().intern(("name" + std::to_string(i)).c_str());
                bool existed = false;
                t.insert(n, &existed);
                // Gives back the reference that interning returned; each pass balances its own.
                name_release(n);
            }
        },
        "");
    FwNameSlotTable t;
    EXPECT_EQ(t.capacity(), 170);
    EXPECT_EQ(t.limit(), 128);
    for (int32_t i = 0; i < 128; ++i) {
        NameHandle* n = StringPool::instance().intern(("name" + std::to_string(i)).c_str());
        bool existed = false;
        t.insert(n, &existed);
        name_release(n);
    }
    EXPECT_EQ(t.count(), 128);
}

TEST(InlineTables, IntTableErasesMidChainAndKeepsTheOthersFindable) {
    FwIntSlotTable t;
    EXPECT_EQ(t.capacity(), 170);
    // Keys that share a start slot form one probe chain.
    std::vector<int32_t> chain;
    // Key 1 is the first to match its own start slot, so it heads the chain. The keys that follow
    // have to probe past it.
    const int32_t home = FwIntSlotTable::start(1);
    // The upper bound ends the search even if the hash hardly ever collides; the size check that
    // follows then reports the short chain.
    for (int32_t k = 1; chain.size() < 4 && k < 100000; ++k)
        if (FwIntSlotTable::start(k) == home) chain.push_back(k);
    ASSERT_EQ(chain.size(), 4u);
    bool found = false;
    for (int32_t k : chain) t.find_or_insert(k, &found);
    // Removes the second of four keys. Merely emptying its slot would end the probe there and hide
    // the third and fourth keys, so the table has to keep or repair the chain.
    t.erase(t.find(chain[1]));
    EXPECT_EQ(t.find(chain[1]), -1);
    for (int32_t k : {chain[0], chain[2], chain[3]}) EXPECT_GE(t.find(k), 0) << k;
    EXPECT_EQ(t.count(), 3);
    t.clear();
    EXPECT_EQ(t.count(), 0);
    // Keys 0 to 128 are 129 entries, one over the limit. The table dies although it has 170 slots,
    // since the limit and not the number of slots decides.
    EXPECT_DEATH(
        {
            FwIntSlotTable full;
            bool f = false;
            for (int32_t k = 0; k <= 128; ++k) full.find_or_insert(k, &f);
        },
        "");
}

TEST(InlineTables, PointerKeysHashWithFnv1aLowestByteFirst) {
    // All eight bytes differ, so reading them in another order would feed FNV-1a another sequence
    // and give another hash. This pins the lowest byte, 08, as the first.
    EXPECT_EQ(fw_pointer_key_hash(0x0102030405060708ull), 0xb37ef675u);
    // Both sizes are four thirds of the limit, rounded down: 32 * 4 / 3 gives 42 and 128 * 4 / 3
    // gives 170. The spare slots keep probe chains short in a full table.
    EXPECT_EQ(fw_slot_capacity(32), 42);
    EXPECT_EQ(fw_slot_capacity(128), 170);
    UiScreenManager m;
    EXPECT_EQ(m.close_requests.capacity(), 42);
    EXPECT_EQ(m.close_requests.limit(), 32);
}

}  // namespace

namespace {

TEST_F(ScreenTest, TextInputBeginsOnElementsOfScreensThatReceiveInput) {
    host::testing::reset_window();
    WindowMessageHub hub;
    auto* listener = new TextInputListener(&hub);
    manager_.text_input = new UiTextInputSource(listener);
    UiScreen* s = open("menu", 1);
    frame();
    FwElement* button = fw_find_named(s->root.get(), "button");
    ASSERT_NE(button, nullptr);

    // Text input needs both a controller for the player and a screen that receives input. The
    // first two attempts each lack one of them and must leave the source inactive.
    manager_.begin_text_input(&service_, button);
    EXPECT_FALSE(manager_.text_input->active()) << "no controller for the player";
    service_.add_controller(&pad_, 0);
    s->receives_input = 0;
    manager_.begin_text_input(&service_, button);
    EXPECT_FALSE(manager_.text_input->active()) << "the screen takes no input";
    s->receives_input = 1;
    manager_.begin_text_input(&service_, button);
    ASSERT_TRUE(manager_.text_input->active());
    EXPECT_EQ(manager_.text_input->element(), button);

    host::testing::post_char(u'h');
    host::testing::post_char(u'i');
    // Typed characters take two steps: pump() delivers the posted messages to the listener, and
    // the frame then moves them into the source's text.
    hub.pump();
    frame();
    EXPECT_EQ(manager_.text_input->text, "hi");
    manager_.text_input->reset();
    EXPECT_FALSE(manager_.text_input->active());
    // The manager's text source was built over the listener, and the listener over the local hub.
    // The contents are therefore destroyed here, before both are gone; the call in TearDown()
    // comes too late and finds nothing left.
    manager_.destroy_contents();
    delete listener;
    host::testing::reset_window();
}

// Every button name of a document's button trigger against the pad input that gives it, through
// the frame's controller translation: one screen per name, the only one receiving input while its
// input is pressed, whose trigger shows its square. The stick clicks are no keys of the frame.
TEST_F(ScreenTest, PadInputsFireTheButtonTriggersOfTheirNames) {
    // The documents below name FwButtonTrigger and FwChangePropertyAction, which the loader can
    // make only once their factories are registered.
    fw_register_factories();
    struct Case {
        const char* name;
        int32_t input;
        // False for the stick clicks and for the last two cases, where a different input is
        // pressed than the trigger names. Those two catch triggers that fire on just any button.
        bool fires;
    } cases[] = {{"A", kFaceBottom, true},           {"B", kFaceRight, true},
                 {"X", kFaceLeft, true},             {"Y", kFaceTop, true},
                 {"Start", kStart, true},            {"Back", kBack, true},
                 {"LeftShoulder", kShoulderLeft, true}, {"RightShoulder", kShoulderRight, true},
                 {"LeftTrigger", kTriggerLeft, true}, {"RightTrigger", kTriggerRight, true},
                 {"DPadUp", kPadUp, true},           {"DPadDown", kPadDown, true},
                 {"DPadLeft", kPadLeft, true},       {"DPadRight", kPadRight, true},
                 {"LeftStick", kStickClickLeft, false}, {"RightStick", kStickClickRight, false},
                 {"X", kFaceBottom, false},          {"DPadLeft", kPadRight, false}};
    service_.add_controller(&pad_, 0);
    std::vector<UiScreen*> screens;
    for (const Case& c : cases) {
        const std::string name = std::string("pad_") + std::to_string(screens.size());
        // Each case gets its own document and screen, such as "pad_0" for the first, so a square
        // shown by one case cannot hide the failure of another. All 18 fit into one layer.
        documents_.files["ui/" + name + ".layout"] =
            std::string("visual name=root w=100 h=100\n  visual name=square w=10 h=10 fill=ffffffff hidden=1\n"
                        "  FwButtonTrigger Button=") + c.name +
            "\n    FwChangePropertyAction TargetName=square PropertyName=hidden Value=0\n";
        screens.push_back(open(name.c_str(), 1));
        // Switched off until its turn, so that only the screen under test sees the press.
        screens.back()->receives_input = 0;
    }
    frame();
    for (size_t i = 0; i < screens.size(); ++i) {
        const Case& c = cases[i];
        ASSERT_TRUE(screens[i]->root) << c.name;
        screens[i]->receives_input = 1;
        pad_.add(c.input, 1.0f);
        frame();
        // Without this release a held direction would go on repeating and reach the next screen,
        // firing its trigger or hiding that its own input did not.
        pad_.add(c.input, 0.0f);
        frame();
        screens[i]->receives_input = 0;
        auto* square = static_cast<FwVisual*>(fw_find_named(screens[i]->root.get(), "square"));
        ASSERT_NE(square, nullptr);
        EXPECT_EQ(square->hidden == 0, c.fires) << c.name << " on pad input " << c.input;
    }
    fw_unregister_factories();
}

}  // namespace

#include "host/testing/input_control.h"

namespace {

// A pad of the platform's input layer, scripted through the input stand-in: its face button and
// its left stick reach the screen as the accept key, the vertical scroll axis and a held up.
TEST_F(ScreenTest, PadOfThePlatformInputLayerDrivesTheScreen) {
    host::testing::reset_input();
    host::testing::plug_pad(0, true);
    GamepadDevice pad(0);
    // Feeds one pad state through the device and queues its events for the next frame(). Each call
    // states the whole pad, so passing 0 for the buttons also releases those held before.
    auto poll = [&](uint16_t buttons, int16_t ly) {
        {
            // The lock covers only the writing of the state and is released at the end of the
            // block, before the device polls.
            host::testing::InputLock lock;
            host::testing::pad(0).state.pad.buttons = buttons;
            host::testing::pad(0).state.pad.thumb_ly = ly;
            // A new packet number marks the state as changed, as in XInput; a reader that compares
            // packet numbers would otherwise take the new values for the old state.
            ++host::testing::pad(0).state.packet;
        }
        pad.update(0.01f);
        pad.drain();
    };
    UiScreen* s = open("menu", 1);
    frame();
    KeyLog log;
    listen(s, &log);
    struct Scrolls {
        std::vector<float> values;
    } scrolls;
    fw_event_add_handler(s->root.get(), &g_fw_event_scroll, FwRoutedHandler::bind(&scrolls, [](void* p, FwObject*, void* a) {
                             auto* args = static_cast<FwScrollArgs*>(a);
                             // Only axis 1, the vertical one, is kept, so scroll events of another
                             // axis cannot disturb the count of values checked below.
                             if (args->axis == 1) static_cast<Scrolls*>(p)->values.push_back(args->value);
                         }));
    service_.add_controller(&pad, 0);

    poll(0x1000, 0);  // A
    frame();
    EXPECT_EQ(log.seen, std::vector<int32_t>{179});
    EXPECT_EQ(service_.state.last_device, kUiLastDeviceController);

    // 32767 is the largest value of the 16-bit axis and arrives as exactly 1.0. The one movement
    // has two effects: a scroll event and a held up direction.
    poll(0, 32767);  // left stick fully up
    frame();
    ASSERT_EQ(scrolls.values.size(), 1u);
    EXPECT_FLOAT_EQ(scrolls.values[0], 1.0f);
    EXPECT_EQ(log.seen.back(), static_cast<int32_t>(kFwKeyUp)) << "the stick past its threshold holds up";
    // The stick holds the direction through source B, while the arrow key uses source A. Keeping
    // them apart lets one be released without ending a direction the other still holds.
    EXPECT_EQ(manager_.directions[0][0].source_b, 1);
    poll(0, 0);
    frame();
    // Centring the stick clears its source, and with no source left the repeat count starts over
    // at 0.
    EXPECT_EQ(manager_.directions[0][0].source_b, 0);
    EXPECT_EQ(manager_.directions[0][0].repeat_count, 0);
    host::testing::reset_input();
}

}  // namespace
