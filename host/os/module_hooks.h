#pragma once
// Internals of the module registry shared with its control face (host/testing/module_control.cpp).
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace host {
struct Module;
}

namespace host::module_hooks {

struct ModuleRegistry {
    std::mutex lock;
    std::map<std::string, std::map<std::string, void*>> tables;
    std::set<Module*> open;
    std::set<std::pair<std::string, std::string>> dropped;  // {module, entry point} hidden by a test
};

ModuleRegistry& registry();

}  // namespace host::module_hooks
