// The web side of online play in the running engine. At boot it starts the HTTP client's worker
// (which opens libcurl only at the first request, so a run that sends none never loads it),
// installs the web-request layer over it as the process's layer, makes the shared web-service
// client and hands the event journal's texts to the web-service sender. Each frame the shared
// client runs the handlers of its finished calls. At shutdown the layers go first, so the worker
// (still running) lets go of every request they release, then the worker stops.
//
// The service's base URL is the setting online.web_url; every path of the requests is appended to
// it.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "online/web/http_web_request.h"
#include "online/web/web_engine_service.h"
#include "online/web/web_journal_sender.h"
#include "online/web/web_service_client.h"
#include "platform/text/journal_service.h"
#include "script/binding/engine_services.h"

namespace {

struct WebRuntime {
    std::string base_url;
    HttpClient http;
    std::unique_ptr<HttpWebRequestLayer> layer;
    std::shared_ptr<WebServiceClient> client;
    WebJournalSender journal_sender;
};

WebRuntime* g_web = nullptr;

// An http:// or https:// URL with a host after the scheme.
bool is_web_url(const char* text) {
    const char* host = std::strncmp(text, "http://", 7) == 0    ? text + 7
                       : std::strncmp(text, "https://", 8) == 0 ? text + 8
                                                                : nullptr;
    return host && *host && !std::strchr("/?#:@", *host);
}

ServiceStart web_start(EngineRun& run) {
    ServiceStart state = ServiceStart::running;
    const char* url = run.setting ? run.setting(kWebUrlSetting) : nullptr;
    if (url && !is_web_url(url)) {
        engine_report_error("setting %s = '%s' is not an http:// or https:// URL with a host; using %s", kWebUrlSetting, url,
                            kDefaultWebUrl);
        url = nullptr;
        state = ServiceStart::degraded;
    }
    if (const char* text = run.setting ? run.setting(kWebServiceTextSetting) : nullptr) g_web_service_text = text;

    g_web = new WebRuntime;
    g_web->base_url = url ? url : kDefaultWebUrl;
    // Every request ends within this many seconds of its start, whatever its reply does.
    g_web->http.set_total_seconds(static_cast<long>(
        run.setting_int(kWebTimeoutSetting, HttpClient::kDefaultTotalSeconds, 1, 3600)));
    g_web->http.start();
    if (!g_web->http.running()) {
        engine_report_error("the HTTP client's worker thread cannot be started");
        delete g_web;
        g_web = nullptr;
        return ServiceStart::failed;
    }
    g_web->layer = std::make_unique<HttpWebRequestLayer>(g_web->http, g_web->base_url);
    g_web->client = std::make_shared<WebServiceClient>(g_web->http, g_web->base_url);
    WebServiceClient::set_instance(g_web->client);
    engine_journal_attach_sender(&g_web->journal_sender);
    return state;
}

void web_frame(EngineRun&) { g_web->client->pump(); }

// How long a run ended without the script tries the HTTP client's lock.
constexpr uint32_t kHeldLockWaitMs = 200;

void web_stop(EngineRun& run) {
    // Without the script, the client stops only when its lock is free: a script's thread held
    // with it (forced inside a queueing call) would keep the worker and every release waiting.
    if (run.script_held && !g_web->http.lock_comes_free(kHeldLockWaitMs)) {
        engine_report_error("web services: the HTTP client's lock is held by the script's thread: the client is not "
                            "stopped (its worker ends with the process)");
        return;
    }
    engine_journal_attach_sender(nullptr);
    WebServiceClient::set_instance(nullptr);
    g_web->client.reset();
    g_web->layer.reset();
    g_web->http.stop();
    delete g_web;
    g_web = nullptr;
}

void web_describe(char* out, size_t capacity) {
    if (!g_web) return;
    const WebJournalSender& journal = g_web->journal_sender;
    std::snprintf(out, capacity,
                  "service %s, %zu calls waiting; journal texts: %d sent, %d waiting, %d failed, %d dropped",
                  g_web->base_url.c_str(), g_web->client ? g_web->client->pending() : 0, journal.delivered(),
                  journal.waiting(), journal.failed(), journal.dropped());
}

constinit const EngineService kWebService{.name = "web services",
                                          .boot = BootStage::web,
                                          .frame_stage = FrameStage::online,
                                          .start = web_start,
                                          .frame = web_frame,
                                          .stop = web_stop,
                                          .publish = nullptr,
                                          .describe = web_describe};
EngineServiceRegistration s_web_service(kWebService);

}  // namespace

HttpClient* engine_http_client() { return g_web ? &g_web->http : nullptr; }
