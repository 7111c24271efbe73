/*
 * Turns device events into per-frame key and pointer lists and delivers them to the screens.
 * UiScreenManager::update empties the lists, reads pointer, keyboard and controllers, lets
 * repeat_directions produce the direction keys, then walks the screens from the last layer down
 * and deletes the closed ones. Directions do not become keys when read: they set sources in a
 * per-player state that repeat_directions turns into press, repeat and release. A handled event is
 * marked in its list so that screens further down skip it. Text input is a separate path, started
 * for an element and its screen's controller.
 */
#include "objects/ui/ui_input.h"

#include <cstring>

#include "objects/ui/ui_screen.h"

namespace {

// Indexed by engine key; entries not assigned stay 0, which callers take as "no code". The table
// is built at compile time. Runs are written as first code plus offset: index 25 gives 44 + 25 =
// 69, and index 60 gives 35 + 60 - 52 = 43.
struct KeyTable {
    uint32_t code[207] = {};
    constexpr KeyTable() {
        for (int32_t i = 0; i <= 25; ++i) code[i] = static_cast<uint32_t>(44 + i);
        for (int32_t i = 52; i <= 60; ++i) code[i] = static_cast<uint32_t>(35 + i - 52);
        code[61] = 34;
        code[64] = 143, code[65] = 6, code[66] = 144;
        code[130] = 13;
        for (int32_t i = 131; i <= 142; ++i) code[i] = static_cast<uint32_t>(90 + i - 131);
        code[143] = 2, code[144] = 3, code[145] = 18;
        code[147] = 141, code[152] = 154, code[154] = 152, code[156] = 150, code[157] = 146, code[158] = 140;
        code[168] = 149, code[169] = 151, code[172] = 145, code[173] = 142;
        const uint32_t arrows[10] = {23, 25, 24, 26, 22, 21, 19, 20, 31, 32};
        for (int32_t i = 0; i < 10; ++i) code[174 + i] = arrows[i];
        const uint32_t mods[6] = {118, 119, 116, 117, 120, 121};
        for (int32_t i = 0; i < 6; ++i) code[184 + i] = mods[i];
        code[190] = 85, code[191] = 8;
        for (int32_t i = 192; i <= 200; ++i) code[i] = static_cast<uint32_t>(75 + i - 192);
        code[201] = 74, code[202] = 89, code[203] = 84, code[204] = 87, code[206] = 88;
    }
};
constexpr KeyTable kKeys;

// Direction index (up, down, left, right) of a framework code, or -1.
int32_t direction_of(uint32_t code) {
    // Two codes share each direction, so an arrow key and a pad button of the same direction end
    // up in the same kind of state.
    switch (code) {
        case kFwKeyUp: case kFwKeyArrowUp: return 0;
        case kFwKeyDown: case kFwKeyArrowDown: return 1;
        case kFwKeyLeft: case kFwKeyArrowLeft: return 2;
        case kFwKeyRight: case kFwKeyArrowRight: return 3;
        default: return -1;
    }
}
// Indexed by the result of direction_of. Screens receive these codes whichever key was pressed, so
// the order here, in direction_of and in the stick flags of read_controllers has to agree.
constexpr uint32_t kDirectionCodes[4] = {kFwKeyUp, kFwKeyDown, kFwKeyLeft, kFwKeyRight};

// The six modifier keys among the engine's key indices, in the order of their bits (left and
// right control, shift, alt).
constexpr int32_t kFirstModifierKey = 184;
constexpr int32_t kModifierKeys = 6;
int32_t modifier_bit(int32_t engine_key) {
    return engine_key >= kFirstModifierKey && engine_key < kFirstModifierKey + kModifierKeys ? engine_key - kFirstModifierKey
                                                                                              : -1;
}

// The keyboard state a view's trees read (fw_keyboard_state_of) for modifier bits.
void set_keyboard_state(FwModifierState* state, UiModifierBits bits) {
    // Bits come in left and right pairs: k / 2 picks the modifier and k % 2 the side, so bit 3
    // sets modifier 1, side 1, the right shift.
    for (uint32_t k = 0; k < static_cast<uint32_t>(kModifierKeys); ++k)
        fw_keyboard_set(state, k / 2, k % 2, (bits >> k) & 1u);
}

}  // namespace

uint32_t ui_translate_key(int32_t engine_key) { return engine_key >= 0 && engine_key <= 206 ? kKeys.code[engine_key] : 0; }

// Returns 0 for an input without a code. direction tells the caller to feed the direction state
// instead of pushing a key. For the two stick axes the sign of value picks the code; the pad's
// directions ignore it. swap exchanges accept and cancel between the bottom and right face
// buttons.
uint32_t ui_translate_controller(int32_t code, float value, bool swap, bool* direction) {
    *direction = false;
    switch (code) {
        case kLeftX: *direction = true; return value > 0 ? kFwKeyRight : kFwKeyLeft;
        case kLeftY: *direction = true; return value > 0 ? kFwKeyUp : kFwKeyDown;
        case kFaceLeft: return fw_button_key(kFwButtonX);
        case kFaceBottom: return swap ? kFwKeyCancel : kFwKeyAccept;
        case kFaceRight: return swap ? kFwKeyAccept : kFwKeyCancel;
        case kFaceTop: return fw_button_key(kFwButtonY);
        case kShoulderLeft: return fw_button_key(kFwButtonLeftShoulder);
        case kShoulderRight: return fw_button_key(kFwButtonRightShoulder);
        case kTriggerLeft: return fw_button_key(kFwButtonLeftTrigger);
        case kTriggerRight: return fw_button_key(kFwButtonRightTrigger);
        case kBack: return fw_button_key(kFwButtonBack);
        case kStart: return fw_button_key(kFwButtonStart);
        case kPadUp: *direction = true; return kFwKeyUp;
        case kPadRight: *direction = true; return kFwKeyRight;
        case kPadDown: *direction = true; return kFwKeyDown;
        case kPadLeft: *direction = true; return kFwKeyLeft;
        default: return 0;
    }
}

bool UiInputService::add_controller(InputDevice* device, int32_t player) {
    if (!device || controller_count >= kMaxControllers) return false;
    Controller& c = controllers[controller_count++];
    c.device = device;
    c.player = player;
    // The identity is cleared first because the copy takes the smaller of the two sizes; a shorter
    // device id leaves zeros behind it.
    std::memset(c.identity, 0, sizeof(c.identity));
    InputDeviceId id{};
    device->describe(&id);
    std::memcpy(c.identity, &id, sizeof(id) < sizeof(c.identity) ? sizeof(id) : sizeof(c.identity));
    return true;
}

// The first controller registered for the player wins; null when there is none.
const UiInputService::Controller* UiInputService::controller_of(int32_t player) const {
    for (int32_t i = 0; i < controller_count; ++i)
        if (controllers[i].player == player) return &controllers[i];
    return nullptr;
}

void UiTextInputSource::begin(void* element, const uint8_t* identity) {
    element_ = element;
    // A full identity_ is copied, so the caller's buffer must be at least that long. With a null
    // identity the previous one stays.
    if (identity) std::memcpy(identity_, identity, sizeof(identity_));
    text.clear();
    if (listener_) listener_->start();
}

void UiTextInputSource::reset() {
    element_ = nullptr;
    text.clear();
    if (listener_) listener_->stop();
}

void UiTextInputSource::update(float) {
    // Without an element nothing is taken from the listener. Otherwise its units are drained until
    // it returns null, so several typed in one frame are appended in order.
    if (!listener_ || !element_) return;
    while (const char* unit = listener_->pop_text()) text += unit;
}

void UiScreenManager::begin_text_input(UiInputService* service, FwElement* element) {
    if (!text_input || !element) return;
    FwViewHost* host = nullptr;
    // Climbs from the element to the nearest ancestor that has a view host; that host then
    // identifies the screen, since elements do not point to one here.
    for (FwElement* e = element; e && !host; e = e->parent_element()) host = e->view_host;
    if (!host) return;
    UiScreen* found = nullptr;
    for (auto& layer : layers)
        for (int32_t i = 0; i < layer.count; ++i)
            if (layer.items[i]->view.get() == host) {
                found = layer.items[i];
                break;
            }
    if (!found || !found->receives_input || !service) return;
    // A screen with a negative player uses the controller of player 0. Without a registered
    // controller no text input begins.
    const UiInputService::Controller* c = service->controller_of(found->player < 0 ? 0 : found->player);
    if (!c) return;
    static const uint8_t kDefaultIdentity[64] = {};
    bool any = false;
    for (uint8_t b : c->identity) any = any || b != 0;
    text_input->begin(element, any ? c->identity : kDefaultIdentity);
}

// ---- the frame ------------------------------------------------------------------------------------

void UiScreenManager::push_key(UiKeyEvent e, int32_t controller) {
    // The modifiers are stamped at the moment of the push, so a modifier that moves later in the
    // frame does not alter events already queued.
    e.modifiers = modifiers;
    if (!keys.push(e)) ++dropped_events;
    // The event is stored twice, in the shared list and in the player's own, and the copies are
    // consumed independently. Each list that is full adds one to dropped_events, so one event can
    // count twice. A controller of -1 reaches the shared list only.
    if (controller >= 0 && controller < 4 && !controller_keys[controller].push(e)) ++dropped_events;
}

bool UiScreenManager::read_controllers(UiInputService* service, UiInputProvider* provider) {
    bool any = false;
    if (!service || !provider) return false;
    for (int32_t i = 0; i < service->controller_count; ++i) {
        const UiInputService::Controller& c = service->controllers[i];
        if (!c.device || !c.device->is_connected()) continue;
        InputDevice* state = provider->controller_state(c.device);
        if (!state) continue;
        const int32_t player = c.player;
        // Players outside 0 to 3 have no direction state: their pad directions are not turned into
        // keys, while their buttons and scroll values still reach the shared list.
        const bool known = player >= 0 && player < 4;
        for (int32_t e = 0; e < state->events.count; ++e) {
            const InputEvent& ev = state->event(e);
            bool direction = false;
            const uint32_t code = ui_translate_controller(ev.input, ev.value, swap_accept_cancel != 0, &direction);
            if (!code) continue;
            if (direction) {
                // Stick axes 0 and 1 feed the stick source below; only the pad's buttons are keys.
                if (ev.input == 0 || ev.input == 1) continue;
                // Only a value of exactly 1.0 counts as down; any other value is a release.
                if (known) press_direction(directions[player][direction_of(code)], ev.value == 1.0f);
            } else {
                push_key({code, ev.value}, known ? player : -1);
            }
            any = true;
        }
        if (state->input_count() >= 2 && state->values) {
            // Scroll values are pushed on each frame in which the axis is not zero, not only when
            // it changes, so holding the stick keeps scrolling.
            const float x = state->values[0], y = state->values[1];
            if (y != 0.0f) push_key({kFwKeyScrollY, y}, known ? player : -1), any = true;
            if (x != 0.0f) push_key({kFwKeyScrollX, x}, known ? player : -1), any = true;
            if (known) {
                UiDirectionState* d = directions[player];
                // In the order up, down, left, right. The comparisons are strict, so a stick
                // exactly at the threshold is not pressed, and a diagonal can set two flags.
                const uint8_t b[4] = {y > kUiStickThreshold, y < -kUiStickThreshold, x < -kUiStickThreshold,
                                      x > kUiStickThreshold};
                for (int32_t k = 0; k < 4; ++k) {
                    // Crossing the threshold either way counts as input, so letting the stick
                    // return is noticed too.
                    if (d[k].source_b != b[k]) any = true;
                    d[k].source_b = b[k];
                }
            }
        }
    }
    return any;
}

void UiScreenManager::press_direction(UiDirectionState& s, bool down) {
    // source_a holds the latest state from keys and pad buttons, apart from the stick's source_b.
    // tapped remembers a press until repeat_directions clears it; without it a press and release
    // within one frame would leave no trace.
    s.source_a = down ? 1 : 0;
    if (down) s.tapped = 1;
}

// Each direction gives its press, its auto-repeat while held and its release. A direction pressed
// and let go within one frame gives its press and its release in that frame.
void UiScreenManager::repeat_directions(float elapsed) {
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t d = 0; d < 4; ++d) {
            UiDirectionState& s = directions[c][d];
            s.pressed = (s.source_a || s.source_b) ? 1 : 0;
            if (s.pressed || s.tapped) {
                // The count is 1 after the press, so the first repeat waits for
                // kUiRepeatFirstDelay; it raises the count to 2 and later repeats use
                // kUiRepeatInterval.
                const float delay = s.repeat_count < 2 ? kUiRepeatFirstDelay : kUiRepeatInterval;
                // held is compared before the frame's time is added. With a delay of 0.5 and
                // frames of 0.25, a press in frame 0 repeats in frame 3: held is 0 in frame 1,
                // 0.25 in frame 2 and 0.5 in frame 3.
                if (!s.pressed_before || (s.pressed && s.held >= delay)) {
                    ++s.repeat_count;
                    s.held = 0.0f;
                    push_key({kDirectionCodes[d], 1.0f}, c);
                } else {
                    s.held += elapsed;
                }
            }
            // Either source keeps the direction pressed, so the release comes once both are up.
            // The tapped case gives the release of a press that began and ended in this frame.
            if (!s.pressed && (s.pressed_before || s.tapped)) {
                s.repeat_count = 0;
                s.held = 0.0f;
                push_key({kDirectionCodes[d], 0.0f}, c);
            }
            s.pressed_before = s.pressed;
            s.tapped = 0;
        }
}

void UiScreenManager::deliver_keys(UiScreen* screen) {
    // A screen of player 0 to 3 reads that player's own list; other screens read the shared one.
    // An event handled in one list is still waiting in the other.
    auto& list = screen->player >= 0 && screen->player < 4 ? controller_keys[screen->player] : keys;
    if (!screen->is_ready() || !screen->view) return;
    for (int32_t i = 0; i < list.count; ++i) {
        UiKeyEvent& e = list[i];
        if (e.key == 0) continue;
        screen->lock();
        // The key trigger reads the modifiers held when the key moved.
        set_keyboard_state(&screen->view->keyboard, e.modifiers);
        bool handled;
        // Scroll events pass their signed value on. For other keys the value only chooses between
        // press (above 0) and release.
        if (e.key == kFwKeyScrollX) handled = screen->view->scroll_horizontal(e.value);
        else if (e.key == kFwKeyScrollY) handled = screen->view->scroll_vertical(e.value);
        else if (e.value > 0) handled = screen->view->key_down(static_cast<int32_t>(e.key));
        else handled = screen->view->key_up(static_cast<int32_t>(e.key));
        screen->unlock();
        // Key 0 marks the event as consumed; screens that read the same list later skip it.
        if (handled) e.key = 0;
    }
    screen->lock();
    // Event delivery left the view with the modifiers of the last event, so they are set back to
    // those at the end of the input reading.
    set_keyboard_state(&screen->view->keyboard, modifiers);
    screen->unlock();
}

void UiScreenManager::deliver_pointer(UiScreen* screen) {
    // The pointer belongs to screens of player 0 and to those with player -1.
    if (screen->player != -1 && screen->player != 0) return;
    if (!screen->is_ready() || !screen->view) return;
    screen->lock();
    // The view's answer decides whether the move goes on: once one returns false, screens
    // delivered to later get no pointer_move this frame.
    if (pointer_moved) pointer_moved = screen->view->pointer_move(pointer[0], pointer[1]) ? 1 : 0;
    for (int32_t i = 0; i < pointer_events.count; ++i) {
        UiPointerEvent& e = pointer_events[i];
        // 5 marks a consumed event. It cannot clash with a real one, as update queues only buttons
        // 0, 1 and 2. Clicks use the frame's final pointer position, not the one at the time of
        // the event.
        if (e.button == 5) continue;
        const bool handled = e.value <= 0 ? screen->view->button_up(pointer[0], pointer[1], e.button)
                                          : screen->view->button_down(pointer[0], pointer[1], e.button);
        if (handled) e.button = 5;
    }
    screen->unlock();
}

void UiScreenManager::post_notice(const char* text, float number) {
    // At capacity the notice is dropped and counted instead of growing the list. Notices last
    // until the next update that is not paused clears them.
    if (notices.size() >= static_cast<size_t>(kUiEventCapacity)) {
        ++dropped_events;
        fw_assert_failed(__FILE__, __LINE__, 0, "notices past the frame's capacity");
        return;
    }
    notices.push_back({text ? text : "", number});
}

void UiScreenManager::update(FwRenderBridge* bridge, UiInputService* service, UiInputProvider* provider, float elapsed) {
    // Time advances even while paused; everything after the return, including emptying the lists,
    // waits.
    total_time += static_cast<double>(elapsed);
    if (paused) return;
    keys.count = 0;
    notices.clear();
    frame_ints.clear();
    for (auto& c : controller_keys) c.count = 0;
    pointer_events.count = 0;
    const uint32_t dropped_before = dropped_events;
    if (text_input && text_input->active()) text_input->update(elapsed);

    // Pointer.
    if (InputDevice* p = provider ? provider->pointer() : nullptr) {
        // A pointer with fewer than two inputs, or without values, is placed at 0, 0.
        pointer[0] = p->input_count() > 1 && p->values ? static_cast<int32_t>(p->values[0]) : 0;
        pointer[1] = p->input_count() > 1 && p->values ? static_cast<int32_t>(p->values[1]) : 0;
        for (int32_t i = 0; i < p->events.count; ++i) {
            const InputEvent& e = p->event(i);
            // Inputs 3, 4 and 5 become buttons 0, 2 and 1; other inputs give -1 and are skipped.
            const int32_t button = e.input == 3 ? 0 : e.input == 4 ? 2 : e.input == 5 ? 1 : -1;
            if (button >= 0 && !pointer_events.push({button, e.value})) ++dropped_events;
        }
    }
    pointer_moved = pointer[0] != last_pointer[0] || pointer[1] != last_pointer[1];
    last_pointer[0] = pointer[0];
    last_pointer[1] = pointer[1];

    // Keyboard.
    bool keyboard_input = false;
    if (InputDevice* k = provider ? provider->keyboard() : nullptr; k && k->enabled) {
        for (int32_t i = 0; i < k->events.count; ++i) {
            const InputEvent& e = k->event(i);
            if (e.input < 0 || e.input > 206) continue;
            const uint32_t code = ui_translate_key(e.input);
            if (!code) continue;
            keyboard_input = true;
            const int32_t d = direction_of(code);
            // Keyboard directions belong to player 0. Their key is pushed later by
            // repeat_directions, so it carries the modifiers as they stand after all keyboard
            // events, unlike the keys pushed directly here.
            if (d >= 0) press_direction(directions[0][d], e.value == 1.0f);
            else push_key({code, e.value}, 0);  // a modifier key's own event: the keys held before it
            if (const int32_t bit = modifier_bit(e.input); bit >= 0) {
                if (e.value > 0) modifiers = static_cast<UiModifierBits>(modifiers | (1u << bit));
                else modifiers = static_cast<UiModifierBits>(modifiers & ~(1u << bit));
            }
        }
        // What the keyboard says is down at the end of its events holds (a key let go while the
        // window had no focus gives no event).
        if (k->values && k->input_count() >= kFirstModifierKey + kModifierKeys) {
            UiModifierBits held = 0;
            for (int32_t b = 0; b < kModifierKeys; ++b)
                if (k->values[kFirstModifierKey + b] > 0.5f) held = static_cast<UiModifierBits>(held | (1u << b));
            modifiers = held;
        }
    }
    set_keyboard_state(&g_fw_keyboard_state, modifiers);
    const bool controller_input = read_controllers(service, provider);
    // When both devices were used in one frame, the controller is recorded.
    if (service && service->has_state && (keyboard_input || controller_input))
        service->state.last_device = controller_input ? kUiLastDeviceController : kUiLastDeviceKeyboard;
    // Must follow both the keyboard and controller reading, which set its sources. It also runs in
    // frames without input, since held directions repeat by time alone.
    repeat_directions(elapsed);
    // Comparing with the count from the frame's start gives one report per frame, however many
    // events were lost.
    if (dropped_events != dropped_before) fw_assert_failed(__FILE__, __LINE__, 0, "input events past the frame's capacity");

    // Delivery from the top layer down, then the screens' steps.
    const int32_t top = layers[kUiLayerCount - 1].count;
    for (int32_t l = kUiLayerCount - 1; l >= 0; --l)
        for (int32_t i = layers[l].count - 1; i >= 0; --i) {
            UiScreen* s = layers[l].items[i];
            const bool visible = s->view_model && s->view_model->visible;
            if (visible) {
                // While the last layer holds a screen, only that layer gets input, and its screens
                // get it whatever receives_input says. With that layer empty, other visible
                // screens need receives_input.
                if (input_enabled && ((top == 0 && s->receives_input) || l == kUiLayerCount - 1)) {
                    deliver_pointer(s);
                    deliver_keys(s);
                }
                s->update(bridge, total_time);
            } else if (!s->is_ready()) {
                s->update(bridge, total_time);
            }
        }

    // Removal of closed screens.
    for (auto& layer : layers) {
        // Closed screens are deleted here, after the walk above has finished with the layers.
        // Survivors move down in order: with the middle one of three closed, the third moves to
        // index 1 and the count becomes 2.
        int32_t kept = 0;
        for (int32_t i = 0; i < layer.count; ++i) {
            UiScreen* s = layer.items[i];
            if (s->closed) {
                // The table is keyed by name, so finding a screen by its pointer means scanning
                // the slots.
                for (int32_t slot = 0; slot < screens_by_key.capacity(); ++slot)
                    if (!screens_by_key.is_free(slot) && screens_by_key.at(slot).value == reinterpret_cast<uint64_t>(s)) {
                        // A screen closed while still acquired: its key goes with it.
                        bool found = false;
                        // The use count goes first, because its lookup needs the name held in the
                        // slot erased next.
                        const int32_t count_slot = use_counts.find(screens_by_key.at(slot).name, &found);
                        if (found) use_counts.erase(count_slot);
                        screens_by_key.erase(slot);
                        break;
                    }
                // Requests are keyed by the screen's address. The entry has to go with the screen,
                // or a later screen allocated at the same address would match it. done is deleted
                // before the erase, which gives up the slot holding its pointer.
                const int32_t r = close_requests.find(reinterpret_cast<uint64_t>(s));
                if (r >= 0) {
                    delete close_requests.at(r).value.done;
                    close_requests.erase(r);
                    --pending_closes;
                }
                delete s;
            } else {
                layer.items[kept++] = s;
            }
        }
        layer.count = kept;
    }
}
