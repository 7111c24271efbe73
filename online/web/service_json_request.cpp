// The online service's sign-in and text requests over the web-request layer.
#include <string>

#include "online/service_request.h"

const char* current_platform_name() { return g_transport_mode == kTransportTaskPlatform ? "taskqueue" : "standard"; }

void ServiceJsonRequest::build_request_a(SignInFields fields) {
    fields.platform = current_platform_name();
    fields.connection_name = connection_name_;
    const std::string body = build_sign_in_body(fields);
    WebSubmission s;
    s.kind = WebSubmitKind::kPlain;
    s.path = kSignInPath;
    s.text = body.c_str();
    submit(s);
}

void ServiceJsonRequest::send_text_field(const std::string& text) {
    const std::string body = build_text_body(text);
    WebSubmission s;
    s.kind = WebSubmitKind::kPlain;
    s.path = kTextRequestPath;
    s.text = body.c_str();
    submit(s);
}

bool ServiceJsonRequest::read_response_b(SignInReply* out) const {
    return read_sign_in_reply(reply_, out, unix_seconds_now());
}

bool ServiceJsonRequest::read_name_time_pair(ServiceReply* out) const {
    return read_text_reply(reply_, out, unix_seconds_now());
}
