#pragma once
// The environment object: the program's services found by well-known names. Widgets, draw lists,
// scripted nodes and the match-AI records read what they need from it, and scripts receive it as
// `ServiceEnvironment` (engine.ui_environment is the engine's own; `UiEnvironment` is a second
// name of the class, kept for the scripts and the interface code that first knew it by that name).
//
// A name-keyed table of service pointers; a lookup compares the cached hash of an interned name,
// else the hash of at most 128 characters, then the text. The engine's own environment also reaches
// the engine's service registry: a name it does not hold itself is the registry's entry of that
// name, so that services which start after the interface still reach the widgets, and an entry
// neither holds is reported once by name (the caller then does without it). An environment made
// while the engine runs (a script's ServiceEnvironment()) takes the engine's registry too, through
// which a name it does not hold itself is what the engine's own environment (registered as
// kUiEnvironmentService) gives for it.
#include <cstdint>

#include "script/binding/name_handle.h"

struct LuaBoundClass;
struct ServiceRegistry;
// The environment's script class (registered with the interface core, which gives it its context).
extern LuaBoundClass g_service_environment_class;

// Registry name of the engine's own environment (whose context display nodes draw with).
constexpr const char* kUiEnvironmentService = "ui_environment";

class ServiceEnvironment {
public:
    static constexpr int32_t kCapacity = 32;
    static constexpr uint32_t kLookupChars = 128;

    // Behind the engine's registry while there is one (none in programs without the engine).
    ServiceEnvironment();
    ~ServiceEnvironment();
    ServiceEnvironment(const ServiceEnvironment&) = delete;
    ServiceEnvironment& operator=(const ServiceEnvironment&) = delete;

    // Enters or replaces the service of the name; false when the table is full.
    bool set(const NameArg& name, void* service);
    // The service of the name: the environment's own entry, else what its registry gives (null
    // when neither holds it).
    void* find(const NameArg& name) const;
    // The number of the environment's own entries.
    int32_t count() const { return count_; }

    // The registry reference that keeps a script-made context alive while it is set (-2: none).
    int32_t script_ref = -2;
    // The registry behind the environment's own entries (null: none).
    const ServiceRegistry* services = nullptr;

private:
    struct Entry {
        NameHandle* name;
        int32_t hash;
        void* service;
    };
    int32_t index_of(const NameArg& name, int32_t hash) const;
    Entry entries_[kCapacity] = {};
    int32_t count_ = 0;
};

// The interface's name for the environment.
using UiEnvironment = ServiceEnvironment;
