/*
 * Builds interface screens from layout documents, runs them each frame and draws them layer by
 * layer. The manager files each screen in a layer sorted by priority, and `acquire` and `release`
 * share one screen per key through two tables: a use count and a screen pointer. A screen's
 * `update` waits for its document and view model, loads the tree, then advances the view while the
 * view model is visible, and `draw_layers` renders the result. Closing goes through the view
 * model, which answers by the delegate that leads to `on_close`. Work on a tree or view is done
 * between the screen's `lock` and `unlock`.
 */
#include "objects/ui/ui_screen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "objects/core/fw_type.h"
#include "objects/fw_script_object.h"
#include "objects/ui/ui_input.h"
#include "render/render_context.h"
#include "script/binding/engine_services.h"

const char* const kUiMarginTargetName = "SafeArea";
const FwEventId g_ui_event_relay{"ScreenRelay"};
const FwEventId g_ui_event_margins{"ScreenMargins"};
// Indexed by layer number, so the order here must match the order of the layers; the names go to
// the render bridge and into refusal messages.
const char* const kUiLayerNames[kUiLayerCount] = {"ui_back", "ui_main", "ui_overlay", "ui_popup", "ui_top"};

// The name "hud" gives "ui/hud.layout", and a null name gives "ui/.layout". A path longer than
// `capacity` is cut short but still terminated.
void ui_screen_document_path(const char* name, char* out, size_t capacity) {
    std::snprintf(out, capacity, "ui/%s.layout", name ? name : "");
}

// An active back buffer viewport takes precedence over the device's own size; fractions of its
// size are dropped. Without a device both results are 0.
void ui_screen_size(const RenderDevice* device, int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (!device) return;
    const RenderContext* ctx = device->immediate;
    if (ctx && ctx->back_buffer_viewport_active) {
        *width = static_cast<int32_t>(ctx->back_buffer_viewport.width);
        *height = static_cast<int32_t>(ctx->back_buffer_viewport.height);
    } else {
        *width = static_cast<int32_t>(device->width);
        *height = static_cast<int32_t>(device->height);
    }
}

// ---- screen ---------------------------------------------------------------------------------------

UiScreen::UiScreen() { ui_screen_track(this, true); }

// With a view, teardown runs under the lock and in order: the renderer shuts down while its view
// still exists, and the view goes before the root it was created over. The relay handler is bound
// to this object, so it is removed before the root is let go.
UiScreen::~UiScreen() {
    ui_screen_track(this, false);
    request.reset();
    if (view) {
        lock();
        view->renderer()->shutdown();
        view->context = nullptr;
        target.reset();
        view.reset();
        if (root) fw_event_remove_handler(root.get(), &g_ui_event_relay, relay);
        root.reset();
        unlock();
    } else {
        target.reset();
        root.reset();
    }
    // The view model may outlive this screen, so its back pointer is cleared, but only if another
    // screen has not bound itself since.
    if (view_model && view_model->bound_screen == this) view_model->set_bound_screen(nullptr);
    view_model.reset();
    name_release_and_clear(name);
}

void UiScreen::set_render_target(FwRenderTarget* t) { target.assign(t); }

// Without a view model this has no effect, as visibility is kept there. An unchanged value returns
// early so that `visible_previous` keeps the last differing value: hiding a shown screen twice
// leaves `visible` 0 and `visible_previous` 1, which `restore_all` relies on.
void UiScreen::set_visible(bool v) {
    if (!view_model) return;
    const uint8_t flag = v ? 1 : 0;
    if (view_model->visible == flag) return;
    view_model->visible_previous = view_model->visible;
    view_model->visible = flag;
}

void UiScreen::resize(int32_t width, int32_t height) {
    if (view) view->set_size(width, height);
}

// Answers the relay event by sending the margins last copied by `update` to the named margin
// element. A tree without that element gets no event.
void UiScreen::on_relay(void* self, FwObject*, void*) {
    auto* s = static_cast<UiScreen*>(self);
    if (!s->view_model || !s->root) return;
    s->lock();
    if (FwElement* target = fw_find_named(s->root.get(), kUiMarginTargetName)) {
        UiMarginArgs args{s->margin_selector, {s->margins[0], s->margins[1], s->margins[2], s->margins[3]}};
        fw_route_event(target, &g_ui_event_margins, &args);
    }
    s->unlock();
}

// Reads and parses the layout, then ties root, view model, relay handler and view together. On
// failure the root is left null and no view is made; callers test `view` to tell.
void UiScreen::load() {
    char path[kUiScreenPathCapacity];
    ui_screen_document_path(name ? name->c_str() : "", path, sizeof(path));
    lock();
    FwElement* tree = nullptr;
    if (!g_fw_document_loader) {
        fw_assert_failed(__FILE__, 69, 0, "document loader", path);
    } else {
        std::string text, error;
        if (g_fw_document_loader->read(path, &text)) {
            tree = fw_parse_layout(text.data(), text.size(), &error);
            // The loader reports a document it cannot find; a refused one is reported here, once
            // for the screen, with the line at fault.
            if (!tree)
                engine_report_error("interface: layout document '%s' refused: %s", fw_printable_text(path).c_str(),
                                    error.c_str());
        } else {
            error = "no such document";
        }
        if (!tree) fw_assert_failed_shown(__FILE__, 555, "document");  // said above, or by the loader
    }
    root.assign(tree);
    // `root` holds its own reference by now, so the one from the parser is given up.
    if (tree) tree->release();
    if (root) {
        // Bound only once a root exists, so a view model is not tied to a screen whose document
        // failed.
        if (view_model) view_model->set_bound_screen(this);
        relay = FwRoutedHandler::bind(this, &UiScreen::on_relay);
        fw_event_add_handler(root.get(), &g_ui_event_relay, relay);
        fw_publish(view, fw_view_create(root.get()));
        // The view model is the tree's context: the commands its actions name are looked for on it.
        if (view) view->context = view_model.get();
    }
    unlock();
}

// A small state machine: 0 waits and then loads, 1 sets the renderer up again on the existing
// view, 2 is the steady state. Both 0 and 1 end in 2 and return, so the visible-only update starts
// on the following call.
void UiScreen::update(FwRenderBridge* bridge, double time) {
    // Copied before any early return, so the margins are current even while the screen is still
    // waiting to load.
    if (manager) {
        margin_selector = manager->margin_selector;
        std::memcpy(margins, manager->margin_sets[manager->second_margins ? 1 : 0], sizeof(margins));
    }
    int32_t w = 0, h = 0;
    ui_screen_size(g_render_system.device, &w, &h);
    if (state == 0) {
        // The state stays 0 on these returns, so the next frame tries again. A screen without a
        // request does not wait for a document.
        if (request && !request->ready) return;
        if (view_model && !view_model->is_ready()) return;
        load();
        if (view) {
            lock();
            view->set_size(w, h);
            view->set_quality(16);
            view->renderer()->initialise(bridge);
            // The view and the render tree get one update before the tree is marked as loaded.
            view->update(time);
            view->renderer()->update_tree();
            // The tree is live: shown by its view at the screen's size.
            fw_tree_set_loaded(root.get(), true);
            unlock();
            // Called after the unlock, so the view model's own code does not run inside this
            // locked section.
            if (view_model) view_model->on_view_loaded();
        }
        // Reached even when loading failed, so a broken document is tried once and not on every
        // frame.
        state = 2;
        return;
    }
    if (state == 1) {
        if (view) {
            lock();
            // With `keep_size` the view retains the size and quality it already had.
            if (!keep_size) {
                view->set_size(w, h);
                view->set_quality(16);
            }
            view->renderer()->initialise(bridge);
            view->update(time);
            view->renderer()->update_tree();
            unlock();
        }
        state = 2;
        return;
    }
    // A hidden screen's view does not advance; it resumes with the current `time` when shown
    // again.
    if (view && view_model && view_model->visible) {
        lock();
        view->update(time);
        unlock();
    }
}

// ---- manager --------------------------------------------------------------------------------------

UiScreenManager::UiScreenManager() = default;

UiScreenManager::~UiScreenManager() { destroy_contents(); }

// Returns null and counts a refusal when the name is too long, the layer is out of range or the
// layer is full. The manager owns the new screen and deletes it in `destroy_contents`.
UiScreen* UiScreenManager::add_screen(const char* name, FwDocumentService* documents, UiScreenOwner* owner,
                                      ViewModelBase* view_model, int32_t layer, int32_t priority) {
    const size_t length = name ? std::strlen(name) : 0;
    // The order of the tests matters: the layer's count is read only after the index has been
    // found to be in range.
    if (length > kUiScreenNameMax || layer < 0 || layer >= kUiLayerCount || layers[layer].count >= kUiLayerCapacity) {
        ++refused_screens;
        if (length > kUiScreenNameMax)
            engine_report_error("interface: a screen name of %zu characters refused: at most %zu fit its document path",
                                length, kUiScreenNameMax);
        else if (layer < 0 || layer >= kUiLayerCount)
            engine_report_error("interface: screen '%s' refused: there is no layer %d", fw_printable_text(name).c_str(),
                                static_cast<int>(layer));
        else
            engine_report_error("interface: screen '%s' refused: layer %s holds its %d screens",
                                fw_printable_text(name).c_str(), kUiLayerNames[layer], static_cast<int>(kUiLayerCapacity));
        return nullptr;
    }
    auto* s = new UiScreen;
    // This reference to the interned name is given back by the screen's destructor.
    s->name = StringPool::instance().intern(name ? name : "");
    s->owner = owner;
    s->view_model.assign(view_model);
    s->priority = priority;
    s->manager = this;
    s->layer = layer;
    // Requesting the document now lets `update` wait for it; without a document service, `load`
    // reads it at the first ready update.
    if (documents) {
        char path[kUiScreenPathCapacity];
        ui_screen_document_path(s->name->c_str(), path, sizeof(path));
        fw_publish(s->request, documents->request(path));
    }
    auto& list = layers[layer];
    // Keeps the list in ascending priority, with equals in order of arrival. For priorities 1, 5,
    // 5, 9 and a new 5, `at` stops at 3 and the 9 moves to index 4.
    int32_t at = list.count;
    while (at > 0 && list.items[at - 1]->priority > priority) --at;
    for (int32_t i = list.count; i > at; --i) list.items[i] = list.items[i - 1];
    list.items[at] = s;
    ++list.count;
    return s;
}

// Class 7, layer 2, name "hud" and text "a" give "7:2:hud:2:a". Null and empty text give the same
// key, without the last part. The caller must release the returned handle.
NameHandle* UiScreenManager::screen_key(uint32_t class_number, const char* name, const char* text, int32_t layer) {
    std::string key = std::to_string(class_number) + ":" + std::to_string(layer) + ":" + (name ? name : "") + ":" +
                      std::to_string(layer);
    if (text && *text) key += std::string(":") + text;
    return StringPool::instance().intern(key.c_str(), static_cast<uint32_t>(key.size()));
}

// The key must be spelled exactly as `screen_key` builds it; an unknown one counts as 0.
int32_t UiScreenManager::use_count(const char* key) const {
    NameHandle* k = StringPool::instance().intern(key);
    bool found = false;
    const int32_t slot = const_cast<FwNameSlotTable&>(use_counts).find(k, &found);
    name_release(k);
    return found ? static_cast<int32_t>(const_cast<FwNameSlotTable&>(use_counts).at(slot).value) : 0;
}

// Taken from the descriptor's address, so it identifies a class only within the running process
// and must not be stored.
uint32_t UiScreenManager::class_number(const LuaClassDescriptor* view_model_class) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(view_model_class) >> 3);
}

namespace {
// A new view model of the script class's framework type (one reference), made by its factory.
ViewModelBase* make_view_model(const LuaClassDescriptor* view_model_class) {
    FwType* type = view_model_class ? fw_script_type_of(view_model_class) : nullptr;
    FwObject* o = type ? fw_create_object(type->symbol) : nullptr;
    ViewModelBase* vm = o ? fw_cast<ViewModelBase>(o) : nullptr;
    // An object of another type is released here, as the caller gets only null and could not do
    // it.
    if (o && !vm) o->release();
    return vm;
}
}  // namespace

// Applies the same room test as `acquire`, so a caller can ask beforehand without creating a
// screen or changing a count.
bool UiScreenManager::shared_key_fits(const LuaClassDescriptor* view_model_class, const char* name, const char* text,
                                      int32_t layer) {
    NameHandle* key = screen_key(class_number(view_model_class), name, text, layer);
    const bool fits = use_counts.has_room_for(key) && screens_by_key.has_room_for(key);
    name_release(key);
    return fits;
}

// The first use of a key makes the view model and screen with a count of 1; later uses raise the
// count and return the same view model, ignoring `documents`, `owner` and `priority`. Each
// successful call needs a matching `release` with the same class, name, text and layer.
ViewModelBase* UiScreenManager::acquire(const LuaClassDescriptor* view_model_class, const char* name, const char* text,
                                        FwDocumentService* documents, UiScreenOwner* owner, int32_t layer,
                                        int32_t priority, bool* made) {
    if (made) *made = false;
    NameHandle* key = screen_key(class_number(view_model_class), name, text, layer);
    bool found = false;
    int32_t slot = use_counts.find(key, &found);
    // Room in both tables is checked before anything is made, because the inserts further down
    // have no failure path.
    if (!found && !(use_counts.has_room_for(key) && screens_by_key.has_room_for(key))) {
        name_release(key);
        return nullptr;
    }
    if (found) {
        ++use_counts.at(slot).value;
        const int32_t s = screens_by_key.find(key, &found);
        name_release(key);
        auto* screen = found ? reinterpret_cast<UiScreen*>(screens_by_key.at(s).value) : nullptr;
        return screen ? screen->view_model.get() : nullptr;
    }
    ViewModelBase* vm = make_view_model(view_model_class);
    if (!vm) {
        name_release(key);
        return nullptr;
    }
    UiScreen* screen = add_screen(name, documents, owner, vm, layer, priority);
    // The screen holds its own reference; if it was refused, this gives up the one the factory
    // made.
    vm->release();
    if (!screen) {
        name_release(key);
        return nullptr;
    }
    bool existed = false;
    slot = use_counts.insert(key, &existed);
    use_counts.at(slot).value = 1;
    slot = screens_by_key.insert(key, &existed);
    screens_by_key.at(slot).value = reinterpret_cast<uint64_t>(screen);
    name_release(key);
    if (made) *made = true;
    return screen->view_model.get();
}

// Only the last release starts a close: with a count of 2 the first call leaves 1 and returns. An
// unknown key is ignored.
void UiScreenManager::release(const LuaClassDescriptor* view_model_class, const char* name, const char* text,
                              int32_t layer) {
    NameHandle* key = screen_key(class_number(view_model_class), name, text, layer);
    bool found = false;
    const int32_t count_slot = use_counts.find(key, &found);
    if (!found) {
        name_release(key);
        return;
    }
    if (--use_counts.at(count_slot).value != 0) {
        name_release(key);
        return;
    }
    const int32_t screen_slot = screens_by_key.find(key, &found);
    UiScreen* screen = found ? reinterpret_cast<UiScreen*>(screens_by_key.at(screen_slot).value) : nullptr;
    // Both entries go before the close begins, so an `acquire` of the same key during the closing
    // makes a new screen instead of reviving this one.
    if (found) screens_by_key.erase(screen_slot);
    use_counts.erase(use_counts.find(key, &found));
    name_release(key);
    if (!screen) return;
    bool existed = false;
    const int32_t r = close_requests.find_or_insert(reinterpret_cast<uint64_t>(screen), &existed);
    // A close already pending for this screen is not begun a second time.
    if (existed) return;
    // The request entry owns this delegate until `on_close` or `destroy_contents` deletes it.
    auto* done = new FwDelegate<void()>(FwDelegate<void()>::bind(screen, [](void* s) { UiScreenManager::on_close(s); }));
    close_requests.at(r).value.done = done;
    // The request and the count are in place before `begin_close`, so a view model that finishes
    // at once finds them in `on_close`.
    ++pending_closes;
    if (screen->view_model) screen->view_model->begin_close(*done);
    else on_close(screen);
}

// Ends a requested close. The request entry acts as the guard: once erased, a repeated call
// returns without lowering the count again. The screen is not deleted here.
void UiScreenManager::on_close(void* target) {
    auto* screen = static_cast<UiScreen*>(target);
    UiScreenManager* m = screen->manager;
    const int32_t r = m->close_requests.find(reinterpret_cast<uint64_t>(screen));
    if (r < 0) return;  // already closed
    --m->pending_closes;
    screen->closed = 1;
    screen->set_visible(false);
    // The pointer is taken out first, because the slot may not be read after the erase.
    FwDelegate<void()>* done = m->close_requests.at(r).value.done;
    m->close_requests.erase(r);
    delete done;
    if (screen->view_model) screen->view_model->on_closed();
}

// Closes at once, with no call to the view model's `begin_close` or `on_closed`.
void UiScreenManager::close_now(UiScreen* screen) {
    if (!screen) return;
    screen->closed = 1;
    screen->set_visible(false);
}

void UiScreenManager::show_all(bool visible) {
    for (auto& layer : layers)
        for (int32_t i = 0; i < layer.count; ++i)
            if (layer.items[i]->view_model) layer.items[i]->set_visible(visible);
}

// Touches only screens whose visibility before the last change was on. After `show_all(false)`, a
// screen that had been shown has `visible_previous` 1 and comes back with `restore_all(true)`; one
// with 0 is skipped.
void UiScreenManager::restore_all(bool visible) {
    for (auto& layer : layers)
        for (int32_t i = 0; i < layer.count; ++i) {
            UiScreen* s = layer.items[i];
            if (s->view_model && s->view_model->visible_previous) s->set_visible(visible);
        }
}

// Draws layers from `first` up to but not including `end`, clamped to the existing ones. Lower
// layers and lower priorities are drawn first, so later ones land on top.
int32_t UiScreenManager::draw_layers(FwRenderBridge* bridge, int32_t first, int32_t end) {
    if (!rendering_enabled || !bridge) return 0;
    int32_t visible = 0;
    for (int32_t l = std::max(first, 0); l < std::min(end, kUiLayerCount); ++l)
        for (int32_t i = 0; i < layers[l].count; ++i) {
            UiScreen* s = layers[l].items[i];
            if (!s->view_model || !s->view_model->visible) continue;
            // Counted before the readiness test, so the result includes visible screens that are
            // still loading.
            ++visible;
            bridge->set_layer_name(kUiLayerNames[l]);
            if (!s->is_ready() || !s->view) continue;
            s->lock();
            FwViewRenderer* r = s->view->renderer();
            r->update_tree();
            // Offscreen parts are rendered before the screen's target is set, so that the final
            // pass goes to that target.
            r->render_offscreen();
            bridge->set_render_target(s->target.get());
            r->render(0);
            s->unlock();
        }
    return visible;
}

// Deletes every screen and empties the tables that refer to them. Also run by the destructor,
// where after an earlier call it finds nothing left to delete.
void UiScreenManager::destroy_contents() {
    for (auto& layer : layers) {
        for (int32_t i = 0; i < layer.count; ++i) {
            UiScreen* s = layer.items[i];
            // A screen already closed is passed over, so `on_closed` is not repeated after
            // `on_close`.
            if (!s->closed && s->view_model) s->view_model->on_closed();
            delete s;
        }
        layer.count = 0;
    }
    // Frees the delegates of closes that never finished. Used slots can lie anywhere in the table,
    // so its whole capacity is walked, and this must come before the clear that drops the
    // pointers.
    for (int32_t i = 0; i < close_requests.capacity(); ++i)
        if (close_requests.in_use(i)) delete close_requests.at(i).value.done;
    close_requests.clear();
    pending_closes = 0;
    keys.count = 0;
    notices.clear();
    pointer_events.count = 0;
    for (auto& c : controller_keys) c.count = 0;
    screens_by_key.clear();
    use_counts.clear();
    frame_ints.clear();
    delete text_input;
    text_input = nullptr;
}
