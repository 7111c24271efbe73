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
constexpr const char* kServicePath = "session/ids";
}  // namespace id_list

class IdListRequest final : public ServiceJsonRequest {
public:
    using ServiceJsonRequest::ServiceJsonRequest;
    // A request of a connection, posting to the service's id-list path.
    explicit IdListRequest(const WebConnection& connection) : ServiceJsonRequest(connection) {
        service_ = &kIdListService;
    }
    void send_ids(IdListSource& source);

    static const ServiceDescriptor kIdListService;
};

// A polled task over an id-list source and a platform context, with the token that the request
// it serves carries. It finishes at its first poll: done when it has both, failed otherwise.
class ServicePairTask {
public:
    static constexpr int32_t kStarted = 1;
    static constexpr int32_t kFailed = 2;
    static constexpr int32_t kDone = 3;
    // The pair of words `default_key` answers.
    static constexpr uint32_t kDefaultKey[2] = {0x7A1D0001u, 0u};

    ServicePairTask(IdListSource* source, const void* context) : source_(source), context_(context) {}
    virtual ~ServicePairTask() { source_ = nullptr; }
    ServicePairTask(const ServicePairTask&) = delete;
    ServicePairTask& operator=(const ServicePairTask&) = delete;

    // True once the task has finished.
    virtual bool update(float dt);
    virtual void reset() { state_ = kStarted; }
    virtual void default_key(uint32_t out[2]) const {
        out[0] = kDefaultKey[0];
        out[1] = kDefaultKey[1];
    }

    bool matches(const ServiceJsonRequest& request) const { return request.token() == token_; }
    void apply_to(ServiceJsonRequest& request) const { request.set_token(token_); }
    int32_t state() const { return state_; }
    uint64_t token() const { return token_; }

private:
    int32_t state_ = kStarted;
    IdListSource* source_;
    const void* context_;
    uint64_t token_ = 0;
};
static_assert(sizeof(ServicePairTask) == 40);
