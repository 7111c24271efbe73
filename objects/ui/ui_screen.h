#pragma once
// Interface screens and the screen manager. A screen loads the layout document named after it
// once its document request and its view model are ready, makes the view model its view's context
// (the commands of the tree's actions are looked for on it), shows the tree through a view and
// draws it through the render bridge. The manager keeps the screens in five layers ordered by
// priority, shares view models between acquisitions of the
// same class, name, text and layer, closes a screen when its view model has finished closing,
// draws layers in order and delivers each frame's input (ui_input.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "objects/ui/fw_render_bridge.h"
#include "objects/ui/fw_view.h"
#include "objects/ui/inline_tables.h"
#include "objects/view_model_base.h"

class UiScreenManager;
class UiInputProvider;
class UiInputService;

// The owner of screens: supplies the lock taken around every view access when a screen has a
// lock token.
class UiScreenOwner {
public:
    virtual ~UiScreenOwner() = default;
    virtual void lock(void* token) = 0;
    virtual void unlock(void* token) = 0;
};

constexpr int32_t kUiLayerCount = 5;
constexpr int32_t kUiLayerCapacity = 32;
constexpr int32_t kUiEventCapacity = 128;
// Path of a screen's layout document: "ui/<name>.layout", in a buffer of kUiScreenPathCapacity;
// a name longer than kUiScreenNameMax does not fit and is refused where screens are added.
constexpr size_t kUiScreenPathCapacity = 300;
constexpr size_t kUiScreenNameMax = kUiScreenPathCapacity - sizeof("ui/.layout");
void ui_screen_document_path(const char* name, char* out, size_t capacity);
// Name of the descendant that the root's relay event raises the margins event on.
extern const char* const kUiMarginTargetName;
extern const FwEventId g_ui_event_relay;    // raised on a screen's root; the screen relays margins
extern const FwEventId g_ui_event_margins;  // args: UiMarginArgs
struct UiMarginArgs {
    uint8_t selector;
    float margins[4];
};

struct UiScreen {
    FwPtr<FwElement> root;  // first: view models read the root through the screen's first word
    FwPtr<FwView> view;
    int32_t state = 0;  // 0 waiting for the document, 1 resize and render, 2 ready
    FwPtr<FwDocumentRequest> request;
    NameHandle* name = nullptr;
    UiScreenOwner* owner = nullptr;
    void* lock_token = nullptr;
    FwPtr<ViewModelBase> view_model;
    FwPtr<FwRenderTarget> target;
    int32_t priority = 0;
    uint8_t receives_input = 1;
    uint8_t closed = 0;
    uint8_t keep_size = 0;
    uint8_t margin_selector = 0;
    float margins[4] = {};
    int32_t player = -1;
    UiScreenManager* manager = nullptr;
    int32_t layer = 0;
    FwRoutedHandler relay;

    UiScreen();
    UiScreen(const UiScreen&) = delete;
    UiScreen& operator=(const UiScreen&) = delete;
    ~UiScreen();

    // One step of the state machine, at the screen size of the render system's device.
    void update(FwRenderBridge* bridge, double time);
    void set_render_target(FwRenderTarget* target);
    void set_visible(bool visible);
    void resize(int32_t width, int32_t height);
    bool is_ready() const { return state == 2; }
    void lock() {
        if (owner && lock_token) owner->lock(lock_token);
    }
    void unlock() {
        if (owner && lock_token) owner->unlock(lock_token);
    }

private:
    void load();
    static void on_relay(void* self, FwObject* sender, void* args);
};

// Records a screen's life for the script classes (ui_script.cpp).
void ui_screen_track(const UiScreen* screen, bool alive);

// The screen size: the viewport override of the device's immediate context when it is on, else
// the device size.
void ui_screen_size(const RenderDevice* device, int32_t* width, int32_t* height);

// Modifier keys held, one bit a key: bit pair * 2 + side (pairs control, shift, alt; side 0 the
// left key, 1 the right one), as the keyboard state of the screens' views holds them.
using UiModifierBits = uint8_t;

struct UiKeyEvent {
    uint32_t key;
    float value;  // above 0 pressed, else released
    UiModifierBits modifiers = 0;  // held when the key went down or up
};
struct UiPointerEvent {
    int32_t button;  // 5: consumed
    float value;
};

template <typename T, int32_t N>
struct UiFixedList {
    int32_t count = 0;
    int32_t capacity = N;
    T items[N];
    bool push(const T& item) {
        if (count >= capacity) return false;
        items[count++] = item;
        return true;
    }
    T& operator[](int32_t i) { return items[i]; }
};

// A notice a document's notice action gave (its text and number), kept for scripts until the
// manager's next frame.
struct UiFrameNotice {
    std::string text;
    float number;
};

// Direction state of one controller, in the order up, down, left, right.
struct UiDirectionState {
    uint8_t pressed = 0;
    uint8_t pressed_before = 0;
    uint8_t source_a = 0;  // keys and buttons
    uint8_t source_b = 0;  // stick
    int32_t repeat_count = 0;
    float held = 0.0f;
    uint8_t tapped = 0;  // pressed during the frame, whether or not still down
};

// The manager's switches, first in its record (the script member table reaches them by offset).
struct UiScreenManagerFlags {
    uint8_t input_enabled = 1;
    uint8_t paused = 0;
    uint8_t rendering_enabled = 1;
    uint8_t margin_selector = 0;
    uint8_t second_margins = 1;
};

class UiScreenManager : public UiScreenManagerFlags {
public:
    UiScreenManager();
    ~UiScreenManager();
    UiScreenManager(const UiScreenManager&) = delete;
    UiScreenManager& operator=(const UiScreenManager&) = delete;

    // A new screen in the layer after every screen of lower or equal priority; null (reported,
    // and counted in refused_screens) when the layer is full or out of range or the name is
    // longer than kUiScreenNameMax.
    UiScreen* add_screen(const char* name, FwDocumentService* documents, UiScreenOwner* owner, ViewModelBase* view_model,
                         int32_t layer, int32_t priority);
    // The view model of the screen of this view-model script class, name, text and layer: shared
    // while acquired; on the first acquisition made by the factory of the class's framework type
    // and shown. Null (nothing added) when the class has no framework type, its factory makes no
    // view model, or the screen cannot be added.
    ViewModelBase* acquire(const LuaClassDescriptor* view_model_class, const char* name, const char* text,
                           FwDocumentService* documents, UiScreenOwner* owner, int32_t layer, int32_t priority,
                           bool* made = nullptr);
    // The shared screens' keys are held in inline tables of kSharedScreenKeys names: whether the
    // key of a screen is held or a new one still fits (acquire makes nothing when it does not).
    static constexpr int32_t kSharedScreenKeys = 128;
    bool shared_key_fits(const LuaClassDescriptor* view_model_class, const char* name, const char* text,
                         int32_t layer);
    // The last release hands the screen's view model the delegate that closes the screen. A key
    // not held changes nothing.
    void release(const LuaClassDescriptor* view_model_class, const char* name, const char* text, int32_t layer);
    // The number a script class contributes to its screens' keys.
    static uint32_t class_number(const LuaClassDescriptor* view_model_class);
    void close_now(UiScreen* screen);
    void show_all(bool visible);
    void restore_all(bool visible);
    // Draws the visible screens of layers [first, end); answers how many visible screens it met.
    int32_t draw_layers(FwRenderBridge* bridge, int32_t first, int32_t end);
    // One frame: time, input (ui_input.cpp), screen steps, removal of closed screens.
    void update(FwRenderBridge* bridge, UiInputService* service, UiInputProvider* provider, float elapsed);
    void destroy_contents();
    // Adds a notice to the frame's notices; past kUiEventCapacity in a frame it is counted in
    // dropped_events and reported.
    void post_notice(const char* text, float number);
    // An element gained the focus: when it belongs to the view of a screen that receives input and
    // the input service has a controller for the screen's player, the text-input source begins on
    // the element with the controller's identity.
    void begin_text_input(UiInputService* service, FwElement* element);

    int32_t layer_count(int32_t layer) const { return layers[layer].count; }
    UiScreen* screen_at(int32_t layer, int32_t i) { return layers[layer].items[i]; }
    int32_t use_count(const char* key) const;

    float margin_sets[2][4] = {{0, 0, 0, 0}, {48, 27, 48, 27}};
    UiFixedList<UiScreen*, kUiLayerCapacity> layers[kUiLayerCount];
    UiFixedList<UiKeyEvent, kUiEventCapacity> keys;
    FwIntSlotTable frame_ints;
    FwNameSlotTable screens_by_key;
    FwNameSlotTable use_counts;
    int32_t pending_closes = 0;
    UiFixedList<UiKeyEvent, kUiEventCapacity> controller_keys[4];
    UiFixedList<UiPointerEvent, kUiEventCapacity> pointer_events;
    std::vector<UiFrameNotice> notices;  // the frame's, at most kUiEventCapacity
    class UiTextInputSource* text_input = nullptr;
    uint8_t swap_accept_cancel = 0;
    struct CloseRequest {
        FwDelegate<void()>* done;
    };
    FwInlineSlotTable<uint64_t, CloseRequest, 32, ~uint64_t{0}, fw_pointer_slot_hash> close_requests;
    int32_t last_pointer[2] = {0, 0};
    int32_t pointer[2] = {0, 0};
    uint8_t pointer_moved = 0;
    double total_time = 0.0;
    UiDirectionState directions[4][4];
    // The modifier keys held on the keyboard, kept from frame to frame.
    UiModifierBits modifiers = 0;
    // Events refused because a frame list was full, and screens refused because a layer was full.
    uint32_t dropped_events = 0;
    uint32_t refused_screens = 0;

    static void on_close(void* screen);

private:
    NameHandle* screen_key(uint32_t class_number, const char* name, const char* text, int32_t layer);
    void push_key(UiKeyEvent e, int32_t controller);
    void deliver_keys(UiScreen* screen);
    void deliver_pointer(UiScreen* screen);
    bool read_controllers(UiInputService* service, UiInputProvider* provider);
    void repeat_directions(float elapsed);
    static void press_direction(UiDirectionState& state, bool down);
};

// The layer names the bridge is told while a layer draws.
extern const char* const kUiLayerNames[kUiLayerCount];
