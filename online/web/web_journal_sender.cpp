#include "online/web/web_journal_sender.h"

#include "online/web/web_service_client.h"

WebJournalSender::~WebJournalSender() {
    if (auto client = WebServiceClient::instance()) client->forget(this);
}

void WebJournalSender::send(const NameArg& text) {
    ++sent_;
    const char* body = text.c_str();
    if (!body) return;
    if (auto client = WebServiceClient::instance()) client->post_json(web_paths::kJournal, body, this);
}
