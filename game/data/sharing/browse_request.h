#pragma once
// The browse request: before it reports done it replaces the data and label items of every
// reply entry by the text a node operation of the online layer fetches for them.
#include <cstdint>
#include <vector>

#include "game/data/sharing/shared_requests.h"

class SharedMatchBrowseRequest : public SharedMatchRequestBase {
public:
    static constexpr uint32_t kResultCapacity = 131072;

    explicit SharedMatchBrowseRequest(const WebConnection& c);
    ~SharedMatchBrowseRequest() override;

    void fetch() { send(WebSubmitKind::kQuery, shared_paths::kBrowse, ""); }
    // Resolves one pending item per call; true when nothing is pending and the request finished.
    bool update(float dt) override;
    // The resolved tree once (later calls give null); the request keeps owning it.
    const cJSON* take_result();
    bool failed() const { return failed_; }

private:
    void resolve_next(std::vector<cJSON*>& list, const char* key);
    static void remove_first(std::vector<cJSON*>& list);

    std::vector<cJSON*> pending_data_;
    std::vector<cJSON*> pending_label_;
    std::vector<char> result_text_;
    WebNodeOperation* operation_ = nullptr;
    cJSON* result_tree_ = nullptr;
    cJSON* reply_tree_ = nullptr;
    bool failed_ = false;
    bool parsed_ = false;
};
