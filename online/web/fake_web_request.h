#pragma once
// A canned web-request layer for tests: it records every submission (kind, path, query
// parameters split at '&', body, form bytes) and answers with scripted replies, in order of the
// requests or per path. Node operations answer from a table keyed by the item's text.
#include <cjson/cJSON.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "online/web/web_request.h"

class FakeWebRequestLayer : public WebRequestLayer {
public:
    struct Sent {
        WebSubmitKind kind;
        std::string path;
        std::string text;
        std::string body_kind;
        std::vector<uint8_t> stream;
        WebConnection connection;
        // The query split into key/value pairs in their order (value still escaped).
        std::vector<std::pair<std::string, std::string>> params() const {
            std::vector<std::pair<std::string, std::string>> out;
            size_t start = 0;
            while (!text.empty() && start <= text.size()) {
                size_t end = text.find('&', start);
                if (end == std::string::npos) end = text.size();
                std::string part = text.substr(start, end - start);
                size_t eq = part.find('=');
                out.emplace_back(part.substr(0, eq), eq == std::string::npos ? "" : part.substr(eq + 1));
                start = end + 1;
            }
            return out;
        }
    };
    struct Reply {
        int32_t state = kWebStateDone;
        std::string text;
        int32_t polls_before = 0;  // polls that still report running
    };
    struct NodeAnswer {
        bool ok = true;
        std::string text;
        int32_t polls_before = 0;
    };

    FakeWebRequestLayer() { previous_ = std::exchange(g_web_request_layer, this); }
    ~FakeWebRequestLayer() override { g_web_request_layer = previous_; }

    // The next request answers with this reply.
    void queue_reply(std::string text, int32_t state = kWebStateDone) { replies_.push_back({state, std::move(text), 0}); }
    // Requests without a queued reply answer with this one (by default an empty done reply).
    void set_default_reply(Reply reply) { default_reply_ = std::move(reply); }
    // Node operations for an item whose current string is `item_text` answer with this text.
    void set_node_answer(const std::string& item_text, NodeAnswer answer) { nodes_[item_text] = std::move(answer); }

    uint64_t submit(const WebConnection& connection, const WebSubmission& s) override {
        Sent rec{s.kind, s.path ? s.path : "", s.text ? s.text : "", s.body_kind ? s.body_kind : "", {}, connection};
        if (s.stream) rec.stream.assign(s.stream, s.stream + s.stream_size);
        sent.push_back(std::move(rec));
        Reply r = replies_.empty() ? default_reply_ : replies_.front();
        if (!replies_.empty()) replies_.pop_front();
        handles_[++next_handle_] = r;
        return next_handle_;
    }
    int32_t poll(uint64_t handle, std::string* reply, NetResult* failure = nullptr) override {
        (void)failure;  // a canned failure carries no outcome of its own
        auto it = handles_.find(handle);
        if (it == handles_.end()) return kWebStateFailed;
        if (it->second.polls_before > 0) {
            --it->second.polls_before;
            return kWebStateRunning;
        }
        if (it->second.state == kWebStateDone && reply) *reply = it->second.text;
        return it->second.state;
    }

    class Node : public WebNodeOperation {
    public:
        Node(NodeAnswer a, char* out, uint32_t capacity) : a_(std::move(a)), out_(out), capacity_(capacity) {}
        bool poll() override {
            if (a_.polls_before-- > 0) return false;
            if (a_.ok && capacity_ > 0) {
                size_t n = a_.text.size() < capacity_ - 1 ? a_.text.size() : capacity_ - 1;
                std::memcpy(out_, a_.text.data(), n);
                out_[n] = 0;
            }
            return true;
        }
        bool succeeded() const override { return a_.ok; }

    private:
        NodeAnswer a_;
        char* out_;
        uint32_t capacity_;
    };
    WebNodeOperation* start_node_operation(const WebConnection&, const cJSON* entry, const char* key, char* out,
                                           uint32_t capacity) override {
        const cJSON* item = cJSON_GetObjectItemCaseSensitive(entry, key);
        const char* text = item && cJSON_IsString(item) ? item->valuestring : "";
        node_starts.emplace_back(text, key);
        auto it = nodes_.find(text);
        if (it == nodes_.end()) return nullptr;
        return new Node(it->second, out, capacity);
    }

    std::vector<Sent> sent;
    std::vector<std::pair<std::string, std::string>> node_starts;  // (item text, key) in start order

private:
    WebRequestLayer* previous_ = nullptr;
    std::deque<Reply> replies_;
    Reply default_reply_{kWebStateDone, "", 0};
    std::map<uint64_t, Reply> handles_;
    std::map<std::string, NodeAnswer> nodes_;
    uint64_t next_handle_ = 0;
};
