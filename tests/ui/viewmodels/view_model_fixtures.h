#pragma once
// Test support for the view models: a listener that records the names of the changes it is told
// of, in order, and named resources that turn ready when the test says so.
#include <memory>
#include <string>
#include <vector>

#include "objects/core/fw_core.h"
#include "script/binding/named_resource_service.h"

struct ChangeLog {
    std::vector<std::string> names;
    void on_changed(FwObject*, const FwSymbol* name) { names.emplace_back(fw_symbol_text(*name)); }
    template <typename T>
    void watch(T* object) {
        object->property_changed.add(FwNamedPropertyChangedHandler::member<&ChangeLog::on_changed>(this));
    }
    std::vector<std::string> take() { return std::exchange(names, {}); }
};

class TestResource final : public NamedResourceHandle {
public:
    bool is_loaded() const override { return ready; }
    int32_t width() const override { return 64; }
    int32_t height() const override { return 32; }
    bool ready = false;
};

// Hands out resources by name; each acquire adds one use, each release drops one.
class TestResources final : public NamedResourceService {
public:
    NamedResourceHandle* acquire(const char* name) override {
        for (auto& r : resources_) {
            if (r->name == name) {
                r->references += 1;
                return r.get();
            }
        }
        auto r = std::make_unique<TestResource>();
        r->name = name;
        r->owner = this;
        r->references = 1;
        resources_.push_back(std::move(r));
        return resources_.back().get();
    }
    void release(NamedResourceHandle* handle) override { handle->references -= 1; }
    TestResource* get(const char* name) { return static_cast<TestResource*>(acquire(name)); }

private:
    std::vector<std::unique_ptr<TestResource>> resources_;
};
