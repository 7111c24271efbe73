#pragma once
// The browse request: before it reports done it replaces the data and label items of every
// reply entry by the text a node operation of the online layer fetches for them. A reply asks at
// most kFollowUpLimit such follow-ups and their answers keep at most kKeptTextLimit bytes in the
// tree: a reply past either fails the request (kind kNetWebFailed, the detail saying which, and a
// report line), before the follow-up that would pass it, and the tree keeps what was resolved
// until then.
// While follow-ups are still to come the request reads running, as its update says.
#include <cstdint>
#include <vector>

#include "game/data/sharing/shared_requests.h"

class SharedMatchBrowseRequest : public SharedMatchRequestBase {
public:
    static constexpr uint32_t kResultCapacity = 131072;
    static constexpr uint32_t kFollowUpLimit = 256;
    static constexpr uint32_t kKeptTextLimit = 4u << 20;
    // The details of a browse that failed in its follow-ups: one failed, the reply asked more than
    // kFollowUpLimit, their answers passed kKeptTextLimit.
    static constexpr int32_t kFollowUpFailed = 1;
    static constexpr int32_t kTooManyFollowUps = 2;
    static constexpr int32_t kTooMuchText = 3;

    explicit SharedMatchBrowseRequest(const WebConnection& c);
    ~SharedMatchBrowseRequest() override;

    void fetch() { send(WebSubmitKind::kQuery, shared_paths::kBrowse, ""); }
    // Resolves one pending item per call; true when nothing is pending and the request finished.
    bool update(float dt) override;
    // Running while follow-ups are still to come, then the base request's state.
    int32_t state() const override;
    // The resolved tree once (later calls give null); the request keeps owning it.
    const cJSON* take_result();
    bool failed() const { return failed_; }

private:
    void resolve_next(std::vector<cJSON*>& list, const char* key);
    static void remove_first(std::vector<cJSON*>& list);
    // Ends the resolution as failed with the detail; the tree keeps what was resolved.
    void fail_follow_ups(int32_t detail);

    std::vector<cJSON*> pending_data_;
    std::vector<cJSON*> pending_label_;
    std::vector<char> result_text_;
    WebNodeOperation* operation_ = nullptr;
    cJSON* result_tree_ = nullptr;
    cJSON* reply_tree_ = nullptr;
    uint64_t kept_bytes_ = 0;
    uint32_t follow_ups_ = 0;       // asked by the reply
    uint32_t follow_ups_done_ = 0;  // answered and kept
    bool failed_ = false;
    bool parsed_ = false;
};
