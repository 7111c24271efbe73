#pragma once
// Ranked rows: a page of players with their rank and a few numbers laid out by a row schema.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "online/web/online_user_id.h"
#include "online/web/row_schema.h"
#include "script/binding/name_handle.h"

class ServiceJsonRequest;

namespace rows_keys {
constexpr const char* kList = "rows";
constexpr const char* kUserName = "user_name";
constexpr const char* kUserId = "user_id";
constexpr const char* kRank = "rank";
constexpr const char* kValues[4] = {"value_1", "value_2", "value_3", "plays"};
constexpr const char* kSchemaName = "RankedRow";
constexpr const char* kFields[4] = {"value_1", "value_2", "value_3", "value_4"};
}  // namespace rows_keys

struct RowRecord {
    OnlineUserId user_id;
    Name user_name;
    int32_t rank = 0;
    const RowSchema* schema = nullptr;
    std::vector<uint8_t> values;
};

struct RankedRow {
    OnlineUserId user_id;
    int32_t rank;
    NameHandle* user_name;
    int32_t value_1;
    int32_t value_2;
    int32_t value_3;
    int64_t value_4;
};
static_assert(sizeof(RankedRow) == 72 && offsetof(RankedRow, rank) == 36 && offsetof(RankedRow, user_name) == 40 &&
              offsetof(RankedRow, value_4) == 64);

// The rows of a done request's reply, in reply order; empty when the request is not done, the
// reply does not parse or has no list. A schema field of an unknown kind is fatal.
std::vector<RowRecord> read_ranked_rows(const ServiceJsonRequest& request, const RowSchemaCollection& schemas);
// The script values of the rows (each holds one more reference to its name).
std::vector<RankedRow> ranked_rows_of(const std::vector<RowRecord>& rows);
