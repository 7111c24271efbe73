#pragma once
// List item kinds with pictures and keyed texts: a keyed text row (a definition's title and
// subtitle beside a picture), a picture card (picture, three texts and a lock picture), a
// picture note (picture and three fixed notes) and a team emblem row (the team's rendered badge
// and its name). The kinds share one base that holds their
// pictures and texts and gives every picture back exactly once; what differs between them is a
// row of the kind table and their drawing.
#include <cstdint>

#include "game/data/defs/definition_record.h"
#include "script/binding/named_resource_service.h"
#include "ui/widgets/ui_list_item.h"

constexpr float kKeyedWrapMargin = 40.0f;
constexpr float kNoteTextOffset = 20.0f;
constexpr float kNoteWrapMargin = 60.0f;
constexpr float kCardPictureFraction = 0.8f;
constexpr float kCardPictureX = 0.02f;
constexpr float kCardRightInset = 0.05f;
constexpr float kCardSubtitleFraction = 0.4f;
constexpr float kPlaceholderAlpha = 0.22f;
constexpr const char* kKeyedTitleFormat = "item_%s_%s_title";
constexpr const char* kKeyedSubtitleFormat = "item_%s_%s_subtitle";
constexpr const char* kKeyedFallbackTitleKey = "item_none_title";
constexpr const char* kKeyedFallbackSubtitleKey = "item_none_subtitle";
constexpr const char* kCardLockPictureName = "card_lock";
constexpr const char* kNoteText1 = "note_first_line_a";
constexpr const char* kNoteText2 = "note_second_line_textb";
constexpr const char* kNoteText3 = "note_third_line_abc";

enum class UiPictureKind : uint8_t { kKeyedText = 0, kCard = 1, kNote = 2, kEmblem = 3 };

// What sets the kinds apart beyond their drawing.
struct UiPictureKindTraits {
    const char* name;
    // release_resources (the list dropping its items) gives the pictures back.
    uint8_t releases_with_list;
};
extern const UiPictureKindTraits kPictureKinds[4];

class UiPictureItem : public UiListItem {
public:
    explicit UiPictureItem(UiPictureKind k);
    ~UiPictureItem() override;

    void release_resources() override;
    // Stores a new picture, giving the one it replaces back.
    void set_picture(NamedResourceHandle*& slot, NamedResourceHandle* fresh);
    void release_pictures();
    const UiPictureKindTraits& traits() const { return kPictureKinds[static_cast<int>(kind)]; }

    UiPictureKind kind;
    NamedResourceHandle* picture = nullptr;  // owned
    NamedResourceHandle* second = nullptr;   // owned: the card's lock picture
    NameHandle* texts[3];                    // keyed: title, subtitle; card: title, subtitle, caption; note: notes
    uint8_t locked = 0;
};

class UiKeyedTextItem : public UiPictureItem {
public:
    UiKeyedTextItem();
    bool draw(const UiItemRow& row, bool highlighted) override;
    void draw_selected_overlay(const UiItemRow& row, float offset_a, float offset_b) override;
    void set_image(NamedResourceService* service, const char* name);
    void set_content(const DefinitionRecord& record);

    uint8_t has_content = 0;
    uint8_t action_icon = 56;
};

class UiPictureCardItem : public UiPictureItem {
public:
    UiPictureCardItem() : UiPictureItem(UiPictureKind::kCard) {}
    bool draw(const UiItemRow& row, bool highlighted) override;
    // A null caption clears it; a null picture name keeps no picture request.
    void set_content(NamedResourceService* service, NameHandle* title, NameHandle* subtitle, NameHandle* caption,
                     const char* picture_name);
};

class UiPictureNoteItem : public UiPictureItem {
public:
    UiPictureNoteItem() : UiPictureItem(UiPictureKind::kNote) {}
    bool draw(const UiItemRow& row, bool highlighted) override;
    void set_content(NamedResourceService* service, const char* picture_name);
};

class BadgeRenderer;
class VectorScene;
struct TeamRecord;

class UiEmblemItem : public UiPictureItem {
public:
    UiEmblemItem() : UiPictureItem(UiPictureKind::kEmblem) {}
    explicit UiEmblemItem(UiEnvironment* environment);
    bool draw(const UiItemRow& row, bool highlighted) override;
    // The team's display name and its badge rendered into a new emblem (the old one given back).
    void set_content(const TeamRecord& team, VectorScene* scene);

    BadgeRenderer* renderer = nullptr;               // not owned
    NamedResourceService* resource_service = nullptr;  // not owned
};

extern LuaBoundClass g_ui_keyed_text_item_class;
extern LuaBoundClass g_ui_emblem_item_class;
extern LuaBoundClass g_ui_picture_card_item_class;
extern LuaBoundClass g_ui_picture_note_item_class;
