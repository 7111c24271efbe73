#pragma once
// A web-service request that posts an id-list source's platform ids as a JSON array of texts.
#include "online/service_request.h"

namespace id_list {
constexpr const char* kKey = "plid";
constexpr const char* kEmptyBody = "{\"plid\":[]}";
constexpr const char* kFirstFormat = "%llu";
constexpr const char* kSecondFormat = "xu-%016llx";  // transport mode 4
constexpr const char* kDefaultId = "0";
constexpr const char* kHeaderA = "Content-Type: application/json";
constexpr const char* kHeaderB = "Accept: application/json";
constexpr int32_t kIdTextCharacters = 64;
}  // namespace id_list

class IdListRequest final : public ServiceJsonRequest {
public:
    using ServiceJsonRequest::ServiceJsonRequest;
    void send_ids(IdListSource& source);
};
