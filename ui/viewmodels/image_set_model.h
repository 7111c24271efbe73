#pragma once
// The image set view model: three images, two colours and two flags. Scripts hand it named
// resources that may still be loading; each stays pending until the update after it reports
// ready, when it becomes the slot's image and the change is announced. `FwImagePanelControl` is
// the control that shows such a set: its seven properties bear the model's seven member names.
#include <cstdint>

#include "objects/program/fw_element.h"
#include "objects/program/fw_values.h"
#include "objects/ui/fw_image_source.h"
#include "objects/view_model_base.h"
#include "platform/text/ui_values.h"
#include "script/binding/named_resource_service.h"

class ImageSetModel final : public ViewModelBase {
public:
    ImageSetModel();
    explicit ImageSetModel(Detached);
    ~ImageSetModel() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    // The member names, shared with the panel control's properties.
    static constexpr const char* kColourAName = "ColourA";
    static constexpr const char* kColourBName = "ColourB";
    static constexpr const char* kImageAName = "ImageA";
    static constexpr const char* kImageBName = "ImageB";
    static constexpr const char* kImageCName = "ImageC";
    static constexpr const char* kFlagAName = "FlagA";
    static constexpr const char* kFlagBName = "FlagB";

    void set_colour_a(const FwColourValue* colour) { set_colour(colour_a, colour, kColourAName); }
    void set_colour_b(const FwColourValue* colour) { set_colour(colour_b, colour, kColourBName); }
    // Red, green and blue bytes times the byte factor, alpha 1; announced.
    void set_colour_a_from_bytes(const Colour32* bytes) { set_colour_bytes(colour_a, bytes, kColourAName); }
    void set_colour_b_from_bytes(const Colour32* bytes) { set_colour_bytes(colour_b, bytes, kColourBName); }
    void set_image_a(FwImageSource* image) { set_image(image_a, image, kImageAName); }
    void set_image_b(FwImageSource* image) { set_image(image_b, image, kImageBName); }
    void set_image_c(FwImageSource* image) { set_image(image_c, image, kImageCName); }
    // Replaces the slot's pending handle (the old one released, the new one gaining a use; null
    // leaves the slot empty).
    void set_pending_a(NamedResourceHandle* handle) { set_pending(pending_a, handle); }
    void set_pending_b(NamedResourceHandle* handle) { set_pending(pending_b, handle); }
    void set_pending_c(NamedResourceHandle* handle) { set_pending(pending_c, handle); }
    void set_flag_a(bool value);
    void set_flag_b(bool value);
    // Applies every pending handle that reports ready (a, b, c).
    void update(float seconds);
    // Lets go of every handle and image, then detaches the view model.
    void detach() override;

    const FwColourValue* get_colour_a() const { return &colour_a; }
    const FwColourValue* get_colour_b() const { return &colour_b; }
    FwObject* get_image_a() const { return image_a.get(); }
    FwObject* get_image_b() const { return image_b.get(); }
    FwObject* get_image_c() const { return image_c.get(); }
    void set_image_a_object(FwObject* o) { set_image_a(fw_cast<FwImageSource>(o)); }
    void set_image_b_object(FwObject* o) { set_image_b(fw_cast<FwImageSource>(o)); }
    void set_image_c_object(FwObject* o) { set_image_c(fw_cast<FwImageSource>(o)); }
    bool get_flag_a() const { return flag_a != 0; }
    bool get_flag_b() const { return flag_b != 0; }

    FwColourValue colour_a{0.0f, 0.0f, 0.0f, 1.0f};
    FwPtr<FwImageSource> image_a;
    NamedResourceHandle* pending_a = nullptr;
    FwColourValue colour_b{0.0f, 0.0f, 0.0f, 1.0f};
    FwPtr<FwImageSource> image_b;
    NamedResourceHandle* pending_b = nullptr;
    FwPtr<FwImageSource> image_c;
    NamedResourceHandle* pending_c = nullptr;
    uint8_t flag_a = 0;
    uint8_t flag_b = 0;

private:
    void set_colour(FwColourValue& field, const FwColourValue* colour, const char* name);
    void set_colour_bytes(FwColourValue& field, const Colour32* bytes, const char* name);
    void set_image(FwPtr<FwImageSource>& slot, FwImageSource* image, const char* name);
    static void set_pending(NamedResourceHandle*& slot, NamedResourceHandle* handle);
};

extern LuaBoundClass g_image_set_model_class;

// The control that shows an image set.
extern FwProperty* g_fw_prop_image_panel_colour_a;
extern FwProperty* g_fw_prop_image_panel_colour_b;
extern FwProperty* g_fw_prop_image_panel_image_a;
extern FwProperty* g_fw_prop_image_panel_image_b;
extern FwProperty* g_fw_prop_image_panel_image_c;
extern FwProperty* g_fw_prop_image_panel_flag_a;
extern FwProperty* g_fw_prop_image_panel_flag_b;
class FwImagePanelControl final : public FwControlBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
FwObject* fw_image_panel_control_create();
