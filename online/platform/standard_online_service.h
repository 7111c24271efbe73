#pragma once
// The online service of every platform kind but the task-queue one: the player's identity comes
// from the platform kind, and by the transport mode the service either fetches a session ticket
// from the peer SDK for the web-service sign-in (mode 3) or keeps the player's profile on the web
// service through two web jobs (mode 2): a fetch, and a create when the profile does not exist.
#include <cstdint>
#include <memory>
#include <string>

#include "online/platform/online_service.h"
#include "online/platform/session_ticket.h"
#include "online/web/web_jobs.h"

// The detail of the not-signed-on result `check_signed_on` records.
constexpr int32_t kNotSignedOnDetail = 700;
// The second process-wide default identity (platform kind 0).
inline PlatformIdentity g_local_default_identity;
// How a tag is shown beside the local user's name.
constexpr const char* kTaggedNameFormat = "%s (%d)";
// How the profile's caller text is formed from the service's text.
constexpr const char* kCallerTextFormat = "profile:%s";

// The profile part of a web job's reply, as the service keeps it.
struct ServiceProfile {
    bool reply_received = false;
    char reply_text_d[100] = {};
    char caller_name[80] = {};
    char caller_text[256] = {};
    char reply_text_a[32] = {};
    char reply_text_b[64] = {};
    char reply_text_c[32] = {};
};

class StandardOnlineService final : public OnlineService {
public:
    explicit StandardOnlineService(void* service_data);
    ~StandardOnlineService() override;

    void frame_update(float dt) override;
    void set_endpoint(const PeerEndpoint& endpoint, int32_t tag, int32_t id) override;
    const NetResult* status() const override { return &status_; }
    void flags(ConnectivityFlags* out) const override;
    const PlatformIdentity* identity() const override { return &user_identity; }
    const std::string* name_b() const override { return &display_name; }
    void set_text(const std::string& text) override;
    void ticket(std::string* out) const override { *out = ticket_; }
    // Profile jobs pending; bit 5 of the flags clear; work pending (see `work_pending`).
    bool query_g() const override { return fetch_job_ || create_job_; }
    bool query_h() const override { return !flag_bit(5); }
    bool query_p() const override { return work_pending(); }
    void clear() override;

    // Attempts left and either more to do or a ticket wanted that has not come.
    bool work_pending() const { return attempts < kServiceAttemptLimit && (query_q() || (ticket_wanted && ticket_.empty())); }
    // Records whether the peer SDK's user is signed on.
    void check_signed_on();
    // Destroys the ticket request (cancelling its ticket) and forgets the ticket.
    void drop_ticket();

    const ServiceProfile& profile() const { return profile_; }
    const ServiceBuffer2048* ticket_request() const { return ticket_request_.get(); }
    const WebJob* fetch_job() const { return fetch_job_.get(); }
    const WebFallbackJob* create_job() const { return create_job_.get(); }

    PlatformIdentity user_identity;
    std::string display_name;
    int32_t status_detail = kNotSignedOnDetail;

private:
    void update_profile(float dt);
    void update_ticket(float dt);
    void start_fetch();

    mutable ConnectivityFlags flags_value_ = kConnectivityNone;
    NetResult status_{};
    ServiceProfile profile_;
    std::unique_ptr<WebJob> fetch_job_;
    std::unique_ptr<WebFallbackJob> create_job_;
    std::unique_ptr<ServiceBuffer2048> ticket_request_;
    std::string ticket_;
};

// A platform helper object, made by the platform kind: kind 1 holds one value, kind 4 a guarded
// list of up to eight (value, context) entries, any other kind nothing.
class PlatformHelper {
public:
    static constexpr int32_t kListCapacity = 8;
    static std::unique_ptr<PlatformHelper> create(uint64_t value, void* context);
    virtual ~PlatformHelper() = default;
    // The entries held (0 for the empty helper).
    virtual int32_t count() const { return 0; }
    // Adds an entry where the helper keeps a list; false when it keeps none or is full.
    virtual bool add(uint64_t, void*) { return false; }
    virtual uint64_t value_at(int32_t) const { return 0; }
};
