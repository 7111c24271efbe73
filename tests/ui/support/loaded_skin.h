#pragma once
// The two skin textures of a context, handed out by a service of their own and reporting loaded
// until the test says otherwise, so that a test's context draws (or stops drawing). Declare the
// skin before the context it is installed in: the context gives its textures back when it goes.
#include <memory>
#include <string>

#include "script/binding/named_resource_service.h"
#include "ui/core/ui_context.h"

class LoadedSkin final : public NamedResourceService {
public:
    class Texture final : public NamedResourceHandle {
    public:
        explicit Texture(const LoadedSkin* skin) : skin_(skin) {}
        bool is_loaded() const override { return skin_->loaded; }

    private:
        const LoadedSkin* skin_;
    };

    NamedResourceHandle* acquire(const char* name) override {
        auto& t = name == std::string("atlas") ? atlas_ : icons_;
        if (!t) {
            t = std::make_unique<Texture>(this);
            t->name = name;
            t->owner = this;
        }
        ++t->references;
        return t.get();
    }
    void release(NamedResourceHandle* handle) override { --handle->references; }

    // Installs both textures in the context.
    void install(UiContext& context) {
        context.install_atlas_texture(acquire("atlas"));
        named_resource_release(context.icon_texture);
        context.icon_texture = acquire("icons");
    }

    bool loaded = true;

private:
    std::unique_ptr<Texture> atlas_, icons_;
};
