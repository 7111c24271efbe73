#pragma once
// A scene that shows one fixed, localised caption over the view: activating it switches the
// interface atlas to a fixed texture, and each draw lays the caption out in a temporary text node
// and draws that node into the view. It keeps nothing between draws.
#include "platform/services/service_environment.h"
#include "script/hosting/scene.h"

class DrawBuffer;
struct UiContext;

constexpr const char* kCaptionAtlasTexture = "textures/interface/caption_overlay_atlas";
constexpr const char* kCaptionTextKey = "CAPTION_OVERLAY_MESSAGE";

class CaptionOverlay : public Scene {
public:
    ~CaptionOverlay() override;
    const char* type_name() const override { return "CaptionOverlay"; }
    void activate(LuaStackRef context, ServiceRegistry* services, EntityWorld* world, LuaStackRef scene_table,
                  LuaStackRef carry_table) override;
    // Lays the caption out anew and draws it into the view.
    virtual void draw(ServiceRegistry* services, void* unused_a, void* unused_b, DrawBuffer* view);
};
