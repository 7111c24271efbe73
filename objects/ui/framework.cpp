/*
 * Brings one interface host up and takes it down again, and keeps the globals through which other
 * code reaches it: service objects, callbacks, the named-object map and a text cache. init starts
 * the core first, then registers the factories, applies the settings, publishes the services and
 * builds the bridge, the screen manager and the text-input source, with later steps using what
 * earlier ones set. Focus changes and notices arrive through plain function pointers and are
 * passed on to the manager of the host that installed them. shutdown takes these down again and
 * stops the core only after the factories are removed.
 */
#include "objects/ui/framework.h"

#include <cstring>
#include <mutex>
#include <new>

#include "objects/core/fw_resources.h"
#include "objects/core/fw_settings.h"
#include "objects/core/fw_startup.h"
#include "objects/interaction/fw_actions.h"
#include "objects/ui/fw_factories.h"
#include "objects/ui/fw_render_bridge.h"
#include "objects/ui/ui_input.h"
#include "objects/ui/ui_screen.h"
#include "platform/input/text_input_listener.h"

FwPtr<FwServiceObject> g_fw_core_service;
FwPtr<FwServiceObject> g_fw_file_source;
FwPtr<FwServiceObject> g_fw_context_source;
FwPtr<FwServiceObject> g_fw_cached_source;
FwTextCache g_fw_text_cache;
constinit SlimLock g_fw_cache_lock;

FwFocusCallback g_fw_focus_callback = nullptr;
Framework* g_fw_focus_host = nullptr;
FwLogCallback g_fw_log_callback = nullptr;
Framework* g_fw_log_host = nullptr;
const NameHashMap* g_fw_named_objects = nullptr;
void* g_fw_engine_a = nullptr;
bool (*g_fw_host_alloc_hook)(const char* what) = nullptr;

namespace {
bool host_alloc_allowed(const char* what) { return !g_fw_host_alloc_hook || g_fw_host_alloc_hook(what); }

// The three types every start ensures besides the factories' own.
void ensure_further_types() {
    FwElement::type();
    FwControlBase::type();
    fw_core_user_control_type();
}
}  // namespace

// Takes the first entry whose id is -1, the mark of a free place, so -1 cannot serve as the id of
// a text. The 64 entries are allocated on the first call and do not grow: with 64 in use the next
// text is refused. Duplicates are not looked for, so adding the same text twice uses two entries.
bool FwTextCache::add(const char* text, int32_t id) {
    std::lock_guard<SlimLock> guard(g_fw_cache_lock);
    if (!entries) {
        capacity = 64;
        entries = new (std::nothrow) Entry[capacity];
        // Capacity returns to 0 with the failure, so it does not claim places that do not exist;
        // entries stays null and the next call tries the allocation again.
        if (!entries) return capacity = 0, false;
    }
    for (uint32_t i = 0; i < capacity; ++i)
        if (entries[i].id == -1) {
            entries[i].text.assign(FwString23(text));
            entries[i].id = id;
            ++used;
            return true;
        }
    return false;
}

// The array itself is kept for reuse; only the texts and ids are cleared.
void FwTextCache::flush() {
    std::lock_guard<SlimLock> guard(g_fw_cache_lock);
    if (used == 0) return;
    for (uint32_t i = 0; i < capacity; ++i)
        if (entries[i].id != -1) {
            entries[i].text.free_storage();
            entries[i].id = -1;
        }
    used = 0;
}

void fw_publish_cached_source(FwServiceObject* source) {
    // Compared before the assignment, because afterwards slot and source would be equal and the
    // old source's texts would stay in the cache.
    const bool replaces = g_fw_cached_source.get() != source;
    g_fw_cached_source.assign(source);
    if (replaces) g_fw_text_cache.flush();
}

// Gaining focus opens text input for the element, with the input service looked up by name at that
// moment; the cast is unchecked, so the entry must really hold a UiInputService*. Losing focus
// resets the source only while it is active.
void fw_focus_callback(Framework* host, FwElement* element, uint8_t gained) {
    if (!host || !host->manager) return;
    if (gained) {
        host->manager->begin_text_input(static_cast<UiInputService*>(host->named_object(kFwInputServiceEntry)), element);
    } else if (host->manager->text_input && host->manager->text_input->active()) {
        host->manager->text_input->reset();
    }
}

void fw_log_callback(Framework*, const char*) {}

namespace {
// The notice sink of the text-number action: the notice joins the frame's notices of the screen
// manager of the host that installed it.
Framework* s_notice_host = nullptr;
void post_notice(const char* text, float number) {
    if (s_notice_host && s_notice_host->manager) s_notice_host->manager->post_notice(text, number);
}
}  // namespace

void* Framework::named_object(const char* name) const {
    if (!named_objects || !named_objects->entries) return nullptr;
    const int32_t slot = named_objects->find(NameArg(name));
    // A negative slot counts as not found. The value is raw bytes that hold a pointer, hence the
    // copy below instead of a typed read.
    if (slot < 0 || slot >= named_objects->capacity) return nullptr;
    void* object = nullptr;
    std::memcpy(&object, named_objects->value_at(slot), sizeof(object));
    return object;
}

void Framework::init(RenderDevice* render_device, void*, void* file_system, void* object_a, void* object_c,
                     void* object_b, const NameHashMap* named, const SettingsLookup* settings) {
    device = render_device;
    started_ = true;
    // Allocation callbacks on every call; the core and the registry on the first only.
    const bool first = g_fw_state == 0;
    // The state is read before this call because a first start moves it from 0 to 1; read
    // afterwards, the core service would not be published. The core is given the address of the
    // heap field, not its value, so the host must stay in place until shutdown.
    fw_framework_start(&heap);
    if (first && g_fw_state == 1) fw_publish(g_fw_core_service, fw_new<FwServiceObject>(nullptr, nullptr));
    ensure_further_types();
    fw_register_factories();

    // Interface settings.
    NameHandle* glyph = settings && settings->find ? settings->find(settings->store, NameArg(kFwGlyphModeSetting)) : nullptr;
    // The presence of the setting alone turns the swap on; its text is not read here.
    const bool swap = settings && settings->find && settings->find(settings->store, NameArg(kFwSwapSetting)) != nullptr;
    const NameArg glyph_text(glyph ? glyph->c_str() : kFwGlyphModeTexts[0]);
    fw_apply_interface_settings(&glyph_text, swap);
    g_fw_named_objects = named;
    g_fw_engine_a = object_a;

    // Service objects.
    fw_publish(g_fw_file_source, fw_new<FwServiceObject>(file_system, nullptr));
    fw_publish(g_fw_context_source, fw_new<FwServiceObject>(object_c, object_a));
    FwServiceObject* cached = fw_new<FwServiceObject>(file_system, nullptr);
    // The slot holds its own reference, so the creation reference is dropped right after. A newly
    // made object differs from the one in the slot, so a repeated init also empties the text
    // cache.
    fw_publish_cached_source(cached);
    if (cached) cached->release();

    engine_b = object_b;
    engine_a = object_a;
    if (!bridge && device) bridge = fw_new<FwRenderBridge>(device);

    if (!manager && host_alloc_allowed("manager")) manager = new (std::nothrow) UiScreenManager();
    g_fw_focus_callback = fw_focus_callback;
    g_fw_focus_host = this;
    named_objects = named;
    if (manager && g_ui_swap_confirm) manager->swap_accept_cancel = 1;
    g_fw_log_callback = fw_log_callback;
    g_fw_log_host = this;
    g_fw_text_number_sink = post_notice;
    s_notice_host = this;

    // The text-input source, over a listener of the named window-message hub when there is one.
    if (manager && !manager->text_input && host_alloc_allowed("text_input")) {
        // The lookup needs named_objects, which is set above. Without a hub, or when the listener
        // cannot be allocated, the source is still created, over a null listener.
        WindowMessageHub* hub = static_cast<WindowMessageHub*>(named_object(kFwTextInputEntry));
        if (hub && !listener_ && host_alloc_allowed("listener")) listener_ = new (std::nothrow) TextInputListener(hub);
        manager->text_input = new (std::nothrow) UiTextInputSource(listener_);
    }
}

void Framework::shutdown() {
    // Only a host that was started undoes anything (a destructor after an explicit shutdown
    // leaves another host's factories alone).
    if (!started_) return;
    started_ = false;
    theme_base.reset();
    theme_overlay.reset();
    theme_fixed.reset();
    g_app_resources.reset();
    g_fw_named_objects = nullptr;
    g_fw_engine_a = nullptr;
    if (g_fw_log_host == this) g_fw_log_callback = nullptr, g_fw_log_host = nullptr;
    if (g_fw_focus_host == this) g_fw_focus_callback = nullptr, g_fw_focus_host = nullptr;
    if (s_notice_host == this) g_fw_text_number_sink = nullptr, s_notice_host = nullptr;
    // The contents go while the manager still stands, then the text-input source, and the listener
    // only after the source that was built over it.
    if (manager) {
        manager->destroy_contents();
        delete manager->text_input;
        manager->text_input = nullptr;
        delete manager;
        manager = nullptr;
    }
    delete listener_;
    listener_ = nullptr;
    if (g_fw_cached_source.get()) {
        g_fw_cached_source.reset();
        g_fw_text_cache.flush();
    }
    g_fw_file_source.reset();
    g_fw_context_source.reset();
    if (bridge) {
        bridge->release();
        bridge = nullptr;
    }
    // Factories are removed only when a start registered them.
    if (g_fw_state != 0) fw_unregister_factories();
    // Comes after the removal of the factories, which still asks the types for their symbols.
    fw_framework_stop();
    // The callbacks go back to the engine heap: the heap field they name goes with the host.
    if (g_fw_heap == &heap) fw_reset_allocators();
}
