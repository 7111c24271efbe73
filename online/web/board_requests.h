#pragma once
// The online record service's requests: boards of typed records ordered by position. A board is
// named by a schema name and a variant; the rows request reads a page of a board (the read of
// the record queue's queries), the member-row request reads the requesting member's own row,
// and the body request submits a record. Replies are parsed with cJSON; keys match without case.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "online/service_request.h"
#include "script/binding/lua_class.h"
#include "online/web/row_schema.h"
#include "online/web/service_messages.h"

namespace board_keys {
constexpr const char* kData = "data";
constexpr const char* kBoard = "board";
constexpr const char* kRows = "rows";
constexpr const char* kEntries = "entries";
constexpr const char* kMember = "member";
constexpr const char* kName = "name";
constexpr const char* kPosition = "position";
constexpr const char* kFields = "fields";
constexpr const char* kId = "id";
constexpr const char* kCount = "count";
constexpr const char* kExtra = "extra";
}  // namespace board_keys

constexpr const char* kBoardRowsPathFormat = "boards/%s/rows";
constexpr const char* kMemberRowPathFormat = "boards/%s/member";
constexpr const char* kBoardBodyPathFormat = "boards/%s/records";
constexpr const char* kBoardStartParameter = "start";
constexpr const char* kBoardCountParameter = "count";
constexpr const char* kBoardFriendsParameter = "friends=1";
constexpr const char* kBoardMembersHeader = "X-Board-Members";
constexpr const char* kBoardNoMembers = "none";
constexpr size_t kBoardTextLimit = 261;

// The board name of a schema name and variant: the name itself below variant 2, else the name,
// an underscore and the variant.
std::string board_name(const std::string& name, int32_t variant);
// The schema name of a board name: cut at the first underscore among the last three characters
// when a digit follows it.
std::string strip_variant_suffix(const std::string& board);
// A member text: an optional minus sign and decimal digits into the first 8 identity bytes
// (kind 1 when the text is not empty); digits beyond the 64-bit range give 0.
PlatformIdentity identity_from_member_text(const char* text);

// The rows a board query reads: rows of a 168-byte header and the record bytes.
constexpr uint32_t kRowHeaderBytes = 168;
constexpr uint32_t kRowNameBytes = 129;
struct QueryResults {
    const RecordSchema* schema = nullptr;
    uint32_t record_size = 0;
    int32_t row_count = 0;
    int32_t capacity = 0;
    std::vector<uint8_t> rows;
    void setup(const RecordSchema* s, int32_t rows_wanted);
    uint8_t* row(int32_t i) { return rows.data() + static_cast<size_t>(i) * (kRowHeaderBytes + record_size); }
    const uint8_t* row(int32_t i) const {
        return rows.data() + static_cast<size_t>(i) * (kRowHeaderBytes + record_size);
    }
};

// Fills the block from a rows reply of the schema's board; a reply of another board is ignored.
// Returns the rows written.
int32_t read_rows_into_block(const char* reply, QueryResults* block, const RecordSchema& schema);

// Copies the `fields` object of a reply row into a record laid out by the schema: numbers with
// the field's width, texts without their terminator and at most the field's width.
void fill_record_from_fields(const void* fields_object, const RecordSchema& schema, std::vector<uint8_t>* record);

class BoardRowsRequest final : public ServiceJsonRequest {
public:
    using ServiceJsonRequest::ServiceJsonRequest;
    // A page of `second` rows from position `first`; with the list flag, one header lists the
    // members (the fixed text when there are none); `friends` asks for the member's friends.
    void send(const std::string& board, int32_t first, int32_t second, const std::vector<std::string>* members,
              bool list_flag, int32_t variant, bool friends = false);
    const std::string& board() const { return board_; }

private:
    std::string board_;
};

class MemberRowRequest final : public ServiceJsonRequest {
public:
    using ServiceJsonRequest::ServiceJsonRequest;
    void send(const std::string& board, int32_t variant);
    bool update(float dt) override;
    // The member's position once found (0 when the reply has none); false unless the request
    // succeeded.
    bool read_position(int64_t* position) const;
    bool not_found() const { return not_found_; }

private:
    bool not_found_ = false;
};

class BoardBodyRequest final : public ServiceJsonRequest {
public:
    using ServiceJsonRequest::ServiceJsonRequest;
    void send(const std::string& board, const std::string& body, int32_t variant);
};

constexpr const char* kBoardFieldsPath = "board";
constexpr const char* kBoardNumberPathFormat = "boards/by-number/%d";
constexpr const char* kNumberPathFormat = "records/%d";
constexpr const char* kSummaryByNumberFormat = "summary=%d&variant=%d";
constexpr const char* kSummaryByBoardFormat = "board=%s";
constexpr const char* kSummaryPath = "boards/summary";

// Declares a board: its name and three texts as an indented JSON body.
class BoardFieldsRequest final : public ServiceJsonRequest {
public:
    using ServiceJsonRequest::ServiceJsonRequest;
    void send(const std::string& first, const std::string& second, const std::string& third, const std::string& fourth,
              int32_t variant);
    // The reply's data.id; -1 unless the request succeeded or when it has none.
    int32_t read_number() const;
    // The send of script callers: four names (arguments 2 to 5) and the variant (argument 6).
    static void send_from_script(lua_State* L, BoardFieldsRequest* request);
};

// Fetches the path a number names (two path patterns).
class BoardNumberRequest final : public ServiceJsonRequest {
public:
    using ServiceJsonRequest::ServiceJsonRequest;
    void send(int32_t number);
};
class NumberPathRequest final : public ServiceJsonRequest {
public:
    using ServiceJsonRequest::ServiceJsonRequest;
    void send(int32_t number);
};

struct BoardSummary {
    int32_t summary_id = -1;
    std::string summary_name;
    int32_t summary_count = 0;
    int32_t summary_extra = 0;
    bool extra_present = false;
};
class BoardSummaryRequest final : public ServiceJsonRequest {
public:
    using ServiceJsonRequest::ServiceJsonRequest;
    void send(std::optional<int32_t> number, const std::string* board, int32_t variant);
    // The defaults unless the request succeeded.
    BoardSummary read_summary() const;
};

// The rows of a rows reply (data.board, data.rows) in reply order; a row whose board names no
// schema keeps an empty record. Empty unless the request succeeded.
struct StoredRecord;
std::vector<StoredRecord> read_rows(const ServiceJsonRequest& request,
                                    const std::function<const RecordSchema*(const std::string&)>& find_schema);
// The member's own row: the service's name and identity, the reply's position, the record of
// the schema named by the reply's board without its variant suffix. False unless succeeded.
bool read_member_row(const ServiceJsonRequest& request,
                     const std::function<const RecordSchema*(const std::string&)>& find_schema,
                     const std::string& user_name, const PlatformIdentity& identity, StoredRecord* out);
