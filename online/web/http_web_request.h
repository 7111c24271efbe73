#pragma once
// The web-request layer over the HTTP client: each submission becomes one HTTP request to the
// web service's base URL (plain and typed bodies are POSTs, a stream is a POSTed form, a query is
// a GET with its query text, an alternate body is a PUT). Each reply lands in a buffer that grows
// with it up to the receive limit. Installing the layer makes it the process's web-request layer.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "online/service_request.h"
#include "online/web/http_client.h"
#include "online/web/web_request.h"

// It also serves the utility modules' narrow web layer: a send POSTs its body to the service's
// path with the two header lines it is given, and the request polls it as any other.
class HttpWebRequestLayer : public WebRequestLayer, public WebLayer {
public:
    // `base_url` is the web service's text, e.g. "http://127.0.0.1:8080/api/"; paths are appended.
    HttpWebRequestLayer(HttpClient& client, std::string base_url);
    ~HttpWebRequestLayer() override;  // releases every request still running
    HttpWebRequestLayer(const HttpWebRequestLayer&) = delete;
    HttpWebRequestLayer& operator=(const HttpWebRequestLayer&) = delete;

    uint64_t submit(const WebConnection& connection, const WebSubmission& submission) override;
    uint64_t send(const ServiceAddressData& address, const ServiceDescriptor& service, const char* body,
                  const char* header_a, const char* header_b) override;
    // Running until the HTTP request is done; then done (reply stored) or failed, once: the handle
    // is forgotten after it reported its outcome.
    int32_t poll(uint64_t handle, std::string* reply, NetResult* failure = nullptr) override;
    // Cancels the request; its buffer is freed once the worker let go of it.
    void release(uint64_t handle) override;
    // Requests released and not yet let go by the worker.
    size_t retired_count() const { return retired_.size(); }
    // Fetches the service path held as text in `key` of the entry; null when the item is no text,
    // is empty, or names another host.
    WebNodeOperation* start_node_operation(const WebConnection& connection, const cJSON* entry, const char* key,
                                           char* out, uint32_t capacity) override;

    // The HTTP outcome of the last request that failed (its kind and status only).
    NetResult last_failure() const { return last_failure_; }

    struct Call {
        HttpRequest* request = nullptr;
        HttpResponseSink sink;
    };

private:
    std::unique_ptr<Call> start(const char* method, const std::string& path, const std::string& headers,
                                const void* body, size_t size);

    HttpClient& client_;
    std::string base_url_;
    WebRequestLayer* previous_ = nullptr;
    WebLayer* previous_layer_ = nullptr;
    void sweep_retired();

    std::map<uint64_t, std::unique_ptr<Call>> calls_;
    std::vector<std::unique_ptr<Call>> retired_;
    uint64_t next_handle_ = 0;
    NetResult last_failure_;
};
