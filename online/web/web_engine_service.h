#pragma once
// The web side of online play as the running engine supplies it.
class HttpClient;

// The base URL of the web service that every request's path is appended to.
constexpr const char* kWebUrlSetting = "online.web_url";
// Seconds a web request may take from its start to its end (1 to 3600, default 120).
constexpr const char* kWebTimeoutSetting = "online.web_timeout";
// Without the setting requests go to this machine's own port, so nothing leaves the machine
// until a service is configured.
constexpr const char* kDefaultWebUrl = "http://127.0.0.1:47280/";
// The service text every web job request carries.
constexpr const char* kWebServiceTextSetting = "online.web_service";

// The engine's HTTP client (its worker runs from boot to shutdown); null outside the engine.
HttpClient* engine_http_client();
