// The service environment's table and its lookup behind the engine's registry.
#include "platform/services/service_environment.h"

#include <cstring>

#include "platform/services/engine_registry.h"

namespace {
// A handle brings its cached hash; plain text is hashed over at most 128 characters, and null text
// hashes as the empty string, in step with same_text.
int32_t lookup_hash(const NameArg& name) {
    if (name.handle) return name.handle->hash;
    const char* text = name.c_str();
    if (!text) return StringPool::string_hash("", 0);
    const size_t length = strnlen(text, ServiceEnvironment::kLookupChars);
    return StringPool::string_hash(text, length);
}
bool same_text(const NameHandle* stored, const NameArg& name) {
    const char* text = name.c_str();
    if (name.handle == stored) return true;
    if (!text) return stored->length() == 0;
    const size_t length = strnlen(text, ServiceEnvironment::kLookupChars);
    return length == stored->length() && std::memcmp(text, stored->c_str(), length) == 0;
}
}  // namespace

ServiceEnvironment::ServiceEnvironment() : services(engine_service_registry()) {}

// Gives back the name references that set stored; the services are not owned and stay untouched.
ServiceEnvironment::~ServiceEnvironment() {
    for (int32_t i = 0; i < count_; ++i) name_release(entries_[i].name);
}

int32_t ServiceEnvironment::index_of(const NameArg& name, int32_t hash) const {
    for (int32_t i = 0; i < count_; ++i)
        if (entries_[i].hash == hash && same_text(entries_[i].name, name)) return i;
    return -1;
}

bool ServiceEnvironment::set(const NameArg& name, void* service) {
    NameHandle* handle = nullptr;
    // This call holds one reference from here on: a new entry keeps it, and the replace and
    // table-full paths release it.
    name_handle_from_text(name, &handle);
    const int32_t hash = handle->hash;
    const int32_t i = index_of(NameArg(handle), hash);
    if (i >= 0) {
        entries_[i].service = service;
        name_release(handle);
        return true;
    }
    // Tested after the search, so a full table still replaces the service of a name it holds; only
    // a 33rd name is refused.
    if (count_ >= kCapacity) {
        name_release(handle);
        return false;
    }
    entries_[count_++] = Entry{handle, hash, service};
    return true;
}

void* ServiceEnvironment::find(const NameArg& name) const {
    // An own entry wins even when its service is null: the registry is not asked then.
    if (const int32_t i = index_of(name, lookup_hash(name)); i >= 0) return entries_[i].service;
    if (!services) return nullptr;
    // Another environment in the registry is the engine's own: what it holds, it gives (and what
    // neither holds, it reports).
    if (const auto* engine = static_cast<const ServiceEnvironment*>(services->find(kUiEnvironmentService));
        engine && engine != this)
        return engine->find(name);
    // Reached when no environment is registered or this is the registered one; the `engine !=
    // this` test keeps that one from calling its own find without end.
    return require_service(services, name.c_str() ? name.c_str() : "", "the interface environment");
}
