#pragma once
// The program's user controls and controls: their types and properties, the visual states two of
// them switch from property changes, the initialisation hooks of FwControlA and FwControlB (the
// inset requests FwControlB collects) and the overflow-scrolling text controls FwControlC and
// FwControlD.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_element.h"
#include "objects/program/fw_values.h"

// Visual state texts (the first three also end composed state names).
extern const char kStateNameA[];  // 9 characters
extern const char kStateNameB[];  // 9 characters
extern const char kStateNameC[];  // 7 characters
extern const char kStateNameE[];

// Defaults.
extern const FwColourValue kFwDefaultColourK1;
extern const FwFloat4Value kFwDefaultInsetsK2;
constexpr float kFwDefaultFontSizeK3 = 24.0f;
extern const char kFwControlADefaultText[];  // 11 characters
extern const char kFwControlCDefaultText[];  // 20 characters
extern const char kFwControlDDefaultText[];  // 11 characters
extern const char kFwDefaultAlignmentT1[];   // 4 characters
extern const char kFwDefaultTrimmingT2[];    // 4 characters

// Scrolling text.
extern const char kFwScrollContentPart[];     // N1
extern const char kFwScrollStoryboardName[];  // N2
extern const char kFwScrollIndicatorPart[];   // N3
constexpr float kFwScrollSlackK5 = 4.0f;      // width the content may exceed the control by unseen
constexpr float kFwScrollSecondsPerUnitK6 = 1.0f / 32.0f;
constexpr int64_t kFwScrollDelayTicks = 20000000;  // 2 seconds

#define FW_PROGRAM_PROPERTY_LIST(X)                                                                    \
    X(user_control_a_columns) X(user_control_a_rows) X(user_control_a_source) X(user_control_a_tint)   \
    X(user_control_b_margin) X(user_control_b_inset) X(user_control_b_border) X(user_control_b_radius) \
    X(user_control_c_spacing4) X(user_control_c_spacing)                                               \
    X(user_control_d_padding) X(user_control_d_scale) X(user_control_e_padding)                        \
    X(user_control_e_background)                                                                       \
    X(user_control_f_model) X(user_control_f_alt_model) X(user_control_f_owner) X(user_control_f_bounds) \
    X(user_control_f_tag) X(user_control_f_pinned)                                                     \
    X(user_control_g_active) X(user_control_g_state) X(user_control_g_emphasised)                      \
    X(user_control_g_brush_a) X(user_control_g_brush_b) X(user_control_g_brush_c)                      \
    X(control_a_foreground) X(control_a_text) X(control_a_max_lines)                                   \
    X(control_b_insets) X(control_b_presence)                                                          \
    X(control_c_text) X(control_c_font_size) X(control_d_text)                                         \
    X(control_c_alignment) X(control_c_font) X(control_c_trimming) X(control_c_foreground)             \
    X(control_d_alignment) X(control_d_font) X(control_d_trimming) X(control_d_foreground)             \
    X(control_e_offset_x) X(control_e_offset_y) X(control_e_angle)                                     \
    X(control_f_highlighted) X(text_holder_text)

#define FW_PROGRAM_PROPERTY_DECLARE(name) extern FwProperty* g_fw_prop_##name;
FW_PROGRAM_PROPERTY_LIST(FW_PROGRAM_PROPERTY_DECLARE)
#undef FW_PROGRAM_PROPERTY_DECLARE

// FwControlB's inset request: routed upwards from the element it is raised on.
// Declared by FwControlB's type-init with routing kind kFwInsetRequestRouting.
extern FwEventId g_fw_event_inset_request;
// The options FwUserControlE's background metadata gives the core.
constexpr uint32_t kFwUserControlEBackgroundOptions = 0x20;
constexpr uint8_t kFwUserControlEBackgroundOptionFlag = 1;
constexpr int32_t kFwInsetRequestRouting = 2;
struct FwInsetRequest {
    FwObject* source;
    const FwEventId* event;
    uint8_t handled;
    uint8_t flag;
    float insets[4];  // in the order of FwFloat4Value's members
};
// Raises the request on the element named `name` below `owner` and on each of its ancestors.
void fw_raise_inset_request(FwElement* owner, const char* name, uint8_t flag, const float insets[4]);

// User controls A to G: component by the class's own name at creation; flag true.
#define FW_USER_CONTROL_LIST(X) \
    X(FwUserControlA, fw_user_control_a) \
    X(FwUserControlB, fw_user_control_b) \
    X(FwUserControlC, fw_user_control_c) \
    X(FwUserControlD, fw_user_control_d) \
    X(FwUserControlE, fw_user_control_e) \
    X(FwUserControlF, fw_user_control_f) \
    X(FwUserControlG, fw_user_control_g)

#define FW_USER_CONTROL_DECLARE(Class, snake)                \
    class Class final : public FwControlBase {               \
    public:                                                  \
        static FwType* type();                               \
        FwType* get_type() const override { return type(); } \
        static void init_type(FwTypeInitContext* c);         \
        uint8_t flag = 1;                                    \
    };                                                       \
    FwObject* snake##_create();
FW_USER_CONTROL_LIST(FW_USER_CONTROL_DECLARE)
#undef FW_USER_CONTROL_DECLARE

// The type of FwUserControlF's two model properties: the interface's root view model, whose
// module installs its getter at start-up. Without one the properties take any view model, and
// the missing getter is reported once.
using FwTypeGetter = FwType* (*)();
extern FwTypeGetter g_fw_user_control_model_type;

// FwUserControlG: state names from its enumeration value's name and a suffix.
void fw_user_control_g_apply_value_states(FwElement* element, bool flag);

class FwControlA final : public FwControlBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void on_initialized() override;
    uint8_t flag = 1;
};

class FwControlB final : public FwControlBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void on_initialized() override;
    void on_inset_request(FwObject* sender, void* request);
    uint8_t flag = 1;
    uint32_t ready_count = 0;
};

// The overflow-scrolling text controls (identical apart from one step and their properties).
class FwScrollingText : public FwControlBase {
public:
    ~FwScrollingText() override;
    void on_initialized() override;
    // Handlers (targets: the control).
    static void on_ready(void* control, FwObject* sender, void* root);
    static void on_root_resized(void* control, FwObject* sender, void*);
    static void on_content_resized(void* control, FwObject* sender, void*);
    static void on_detached(void* control, FwObject* sender, void*);
    void update_overflow(FwElement* root, FwElement* content);
    void start(FwElement* content);

    uint8_t flag = 1;
    FwPtr<FwStoryboard> scroll_storyboard;  // built while the content overflows
    FwPtr<FwStoryboard> named_storyboard;   // the component's storyboard resource

protected:
    virtual const char* component_name() const = 0;
    virtual float adjust_overflow(float overflow) const { return overflow; }
};

class FwControlC final : public FwScrollingText {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }

protected:
    const char* component_name() const override;
};

class FwControlD final : public FwScrollingText {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }

protected:
    const char* component_name() const override;
    float adjust_overflow(float overflow) const override;
};

class FwControlE final : public FwControlBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

// FwControlF: its state follows its bool and its presence; G and H are kinds of it.
class FwControlF : public FwControlBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static void apply_presence_state(FwElement* element);
};
class FwControlG final : public FwControlF {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
class FwControlH final : public FwControlF {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

FwType* fw_text_holder_type();

FwObject* fw_control_a_create();
FwObject* fw_control_b_create();
FwObject* fw_control_c_create();
FwObject* fw_control_d_create();
FwObject* fw_control_e_create();
FwObject* fw_control_f_create();
FwObject* fw_control_g_create();
FwObject* fw_control_h_create();
