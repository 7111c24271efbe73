#pragma once
// The framework host: owns the object framework for the life of the interface. `init` starts (or
// restarts) the framework core, registers the 48 framework factories, publishes the service
// objects through which the core reaches files and engine state, reads the interface settings and
// builds the render bridge, the screen manager and its text-input source. `shutdown` (also run by
// the destructor) undoes it; after the first start it also stops the core.
//
// The state word is the core's `g_fw_state`: 0 never started, 1 started, 2 shut down after a
// start. A second `init` without a shutdown, or one after a shutdown, neither restarts the core
// nor reruns the type registry, but registers the factories again.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/core/fw_delegate.h"
#include "script/binding/name_hash_map.h"
#include "script/binding/transport_mode.h"

class FwDocumentService;
class FwElement;
class UiScreenOwner;
class FwRenderBridge;
class Heap;
class RenderDevice;
class TextInputListener;
class UiInputService;
class UiScreenManager;
class UiTextInputSource;

// Setting names and the named-object entries the host reads.
constexpr const char* kFwGlyphModeSetting = "ui_glyph_mode";
constexpr const char* kFwSwapSetting = "ui_swap_confirm";
constexpr const char* kFwTextInputEntry = "text_input_hub";   // a WindowMessageHub*
constexpr const char* kFwInputServiceEntry = "ui_input";      // a UiInputService*

// A service object: the empty delegate first, then what the service holds.
class FwServiceObject final : public FwObject {
public:
    FwServiceObject(void* first_word, void* second_word) : first(first_word), second(second_word) {}
    FwDelegate<void()> delegate;
    void* first;
    void* second;
};
extern FwPtr<FwServiceObject> g_fw_core_service;
extern FwPtr<FwServiceObject> g_fw_file_source;     // first: the engine file system
extern FwPtr<FwServiceObject> g_fw_context_source;  // first: engine object C, second: engine object A
extern FwPtr<FwServiceObject> g_fw_cached_source;   // first: the engine file system; owns the text cache

// The framework's text cache: ids by text, emptied whenever the cached source is replaced.
struct FwTextCache {
    struct Entry {
        FwString23 text;
        int32_t id = -1;
    };
    Entry* entries = nullptr;
    uint32_t capacity = 0;
    uint32_t used = 0;
    // A free entry takes the text; false when every entry is in use.
    bool add(const char* text, int32_t id);
    // Frees each entry's heap text and marks it free (under g_fw_cache_lock).
    void flush();
};
extern FwTextCache g_fw_text_cache;
extern SlimLock g_fw_cache_lock;
// Publishes a cached source; the cache is flushed only when the slot's value actually changes.
void fw_publish_cached_source(FwServiceObject* source);

// Core hooks the host installs: keyboard focus moved, and the core's message hook.
class Framework;
using FwFocusCallback = void (*)(Framework* host, FwElement* element, uint8_t gained);
using FwLogCallback = void (*)(Framework* host, const char* message);
extern FwFocusCallback g_fw_focus_callback;
extern Framework* g_fw_focus_host;
extern FwLogCallback g_fw_log_callback;
extern Framework* g_fw_log_host;
void fw_focus_callback(Framework* host, FwElement* element, uint8_t gained);
void fw_log_callback(Framework* host, const char* message);

// The named-object map and engine object A, for the modules that reach them without a host.
extern const NameHashMap* g_fw_named_objects;
extern void* g_fw_engine_a;

// Allocation hook of the host's own heap objects (manager, text-input source, listener), for
// tests: returns false to make the next such allocation fail.
extern bool (*g_fw_host_alloc_hook)(const char* what);

class Framework {
public:
    Framework() = default;
    ~Framework() { shutdown(); }
    Framework(const Framework&) = delete;
    Framework& operator=(const Framework&) = delete;

    void init(RenderDevice* device, void* unused, void* file_system, void* engine_a, void* engine_c, void* engine_b,
              const NameHashMap* named_objects, const SettingsLookup* settings);
    void shutdown();

    // A named object of the map (the pointer in the entry's value), or null.
    void* named_object(const char* name) const;

    Heap* heap = nullptr;
    RenderDevice* device = nullptr;
    FwRenderBridge* bridge = nullptr;
    UiScreenManager* manager = nullptr;
    const NameHashMap* named_objects = nullptr;
    void* engine_a = nullptr;
    void* engine_b = nullptr;
    // What new screens are made with: the documents they request and the owner they lock.
    FwDocumentService* documents = nullptr;
    UiScreenOwner* owner_context = nullptr;
    // The resource dictionaries of the visual theme (script API).
    FwPtr<FwObject> theme_base;
    FwPtr<FwObject> theme_overlay;
    FwPtr<FwObject> theme_fixed;

private:
    TextInputListener* listener_ = nullptr;
    bool started_ = false;
};
