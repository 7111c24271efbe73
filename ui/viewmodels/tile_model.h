#pragma once
// The tile view model: two sides, each with a number, a colour and an image that arrives from a
// named resource; a resource path built from a name; a tile number; and six commands that call
// script functions. Scripts create it, hand it resources, colours and numbers, and update it once
// a frame; templates bind to its members.
#include <cstdint>

#include "objects/program/fw_values.h"
#include "objects/ui/fw_image_source.h"
#include "objects/view_model_base.h"
#include "platform/text/ui_values.h"
#include "script/binding/named_resource_service.h"

struct TileSide {
    int32_t number = 0;
    FwColourValue colour{0.0f, 0.0f, 0.0f, 1.0f};
    FwPtr<FwImageSource> image;
    NamedResourceHandle* pending = nullptr;  // one use held
};

class ViewModelTile final : public ViewModelBase {
public:
    ViewModelTile();
    explicit ViewModelTile(Detached);
    ~ViewModelTile() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    static constexpr int kCommandCount = 6;
    enum class Side { kA, kB };
    // The fixed parts of the resource path (48 and 8 characters).
    static constexpr const char kPathPrefix[] = "interface/tiles/images/by_name/large/tile_face__";
    static constexpr const char kPathSuffix[] = ".texture";
    static_assert(sizeof(kPathPrefix) - 1 == 48 && sizeof(kPathSuffix) - 1 == 8);

    static constexpr const char* kImageAMember = "SideAImageValue";  // 15 characters
    static constexpr const char* kImageBMember = "SideBImageValue";
    static constexpr const char* kColourAMember = "SideAColour";
    static constexpr const char* kColourBMember = "SideBColour";
    static constexpr const char* kNumberAMember = "SideANumber";
    static constexpr const char* kNumberBMember = "SideBNumber";
    static constexpr const char* kPathMember = "ImagePath";
    static constexpr const char* kTileNumberMember = "TileNumber";
    static constexpr const char* kCommandMembers[kCommandCount] = {"Command0", "Command1", "Command2",
                                                                   "Command3", "Command4", "Command5"};

    // The side's old handle released, the new one (null allowed) gaining a use.
    void set_pending(Side side, NamedResourceHandle* handle);
    // (red, green, blue) times the byte factor, alpha 1; raised only when it changes.
    void set_colour_from_bytes(Side side, const Colour32& bytes);
    // Kind 1 is side a, any other kind side b; raised only when it changes.
    void set_side_number(int32_t kind, int32_t value);
    void set_tile_number(int32_t value);
    // prefix + name + suffix, cut to 261 characters; raised only when the text changes.
    void set_path_from_name(const char* name, uint32_t length);
    // Turns ready pending resources into the sides' images (a, then b).
    void update(float seconds);
    // Calls the script function of command k (none: nothing).
    void run_handler(int k);
    void detach() override;

    TileSide& side(Side s) { return s == Side::kA ? side_a : side_b; }

    // The framework's member reads and writes (a write made this way raises nothing).
    FwObject* get_image_a() const { return side_a.image.get(); }
    FwObject* get_image_b() const { return side_b.image.get(); }
    void put_image_a(FwObject* o) { side_a.image.assign(fw_cast<FwImageSource>(o)); }
    void put_image_b(FwObject* o) { side_b.image.assign(fw_cast<FwImageSource>(o)); }
    const FwColourValue* get_colour_a() const { return &side_a.colour; }
    const FwColourValue* get_colour_b() const { return &side_b.colour; }
    void put_colour_a(const FwColourValue* v) { side_a.colour = *v; }
    void put_colour_b(const FwColourValue* v) { side_b.colour = *v; }
    int32_t get_number_a() const { return side_a.number; }
    int32_t get_number_b() const { return side_b.number; }
    void put_number_a(int32_t v) { side_a.number = v; }
    void put_number_b(int32_t v) { side_b.number = v; }
    const char* get_path() const { return path_text.c_str(); }
    int32_t get_tile_number() const { return tile_number; }
    void put_tile_number(int32_t v) { tile_number = v; }
    template <int K>
    FwObject* get_command() const {
        return const_cast<FwCommand*>(&commands[K]);
    }

    int handler_refs[kCommandCount] = {-1, -1, -1, -1, -1, -1};
    int32_t tile_number = 0;
    FwString23 path_text;
    TileSide side_a;
    TileSide side_b;
    FwCommand commands[kCommandCount];

private:
    template <int K>
    void on_command(FwObject*) {
        run_handler(K);
    }
    void bind_commands();
};

extern LuaBoundClass g_view_model_tile_class;
