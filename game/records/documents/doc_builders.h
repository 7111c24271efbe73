#pragma once
// The documents of the eight stores: each builds a JSON object from a working copy of its record
// (the source is never changed), in its fixed item order, and prints it formatted. Keys shared
// between kinds are written once here. A build fails (false, nothing to submit) when its blob
// cannot be made or does not fit its compression buffer.
#include <cstdint>
#include <string>

#include "game/records/documents/doc_records.h"

struct MatchRecord;
struct SaveContext;

namespace doc_keys {
constexpr const char* kGraphicIds = "graphics";
constexpr const char* kGraphIds = "graphs";
constexpr const char* kTeamIds = "teams";
constexpr const char* kName = "title";  // the match document reader's name key
constexpr const char* kVariant = "style";
constexpr const char* kMembers = "members";
constexpr const char* kFlag = "featured";  // the match document reader's flag key
constexpr const char* kNumber = "number";
constexpr const char* kData = "data";  // four characters, as every listing's data key
constexpr const char* kLinkBytes = "tint";
constexpr const char* kFixedName = "kind";
constexpr const char* kStructTextA = "label";
constexpr const char* kStructTextB = "caption";  // also the struct field it is read from
constexpr const char* kPictureId = "id";          // the listing's id key
constexpr const char* kPicture = "image_data";    // item B of a listed picture
constexpr const char* kThumbnail = "thumb_data";  // item A of a listed picture
constexpr const char* kFirstText = "first_name";
constexpr const char* kSecondText = "last_name";
constexpr const char* kPictureIds = "pictures";
constexpr const char* kStructIds = "equipment";
constexpr const char* kPlayerNumber = "shirt";
// The variant texts (variant byte 0 / not 0) and the struct item's fixed three-character text.
constexpr const char* kVariantPlain = "standard";
constexpr const char* kVariantOther = "alternate";
constexpr const char* kFixedNameText = "sti";
// The struct field whose text is item 3 of a struct item document.
constexpr const char* kStructFieldA = "name#0";
}  // namespace doc_keys

// Default names of records whose name is empty.
constexpr const char* kMatchDefaultName = "Untitled match";
constexpr const char* kGraphicDefaultName = "Untitled drawing";
constexpr const char* kGraphDefaultName = "Untitled layout";

// Compression buffers of the compressing stores.
constexpr uint32_t kMatchCompressBytes = 524288;
constexpr uint32_t kDocCompressBytes = 65536;

// The engine's name replacement for teams flagged with bit 9 (when the switch is on).
extern bool g_team_name_replacement_on;
extern const char* g_team_replacement_name;

namespace TeamDocStore {
bool record_to_json(std::string& out, const TeamRecord& source, const SaveContext& context, OptionalFlag flag);
}
namespace MatchDocStore {
bool record_to_json(std::string& out, const MatchRecord& source, const SaveContext& context, OptionalFlag flag);
}
namespace VectorGraphicDocStore {
bool record_to_json(std::string& out, const GraphicItem& source, const SaveContext* context, OptionalFlag flag);
}
namespace StructItemDocStore {
bool record_to_json(std::string& out, const StructItemRecord& source, const SaveContext& context, OptionalFlag flag);
}
namespace PictureDocStore {
bool record_to_json(std::string& out, const PictureRecord& source);
}
namespace GraphDocStore {
bool record_to_json(std::string& out, const GraphSlot& source, const SaveContext& context, OptionalFlag flag);
}
namespace TeamCompanionDocStore {
bool record_to_json(std::string& out, const TeamCompanionRecord& source, const SaveContext& context,
                    OptionalFlag flag);
}
namespace PlayerDocStore {
bool record_to_json(std::string& out, const PlayerCardRecord& source, const SaveContext& context, OptionalFlag flag);
}
