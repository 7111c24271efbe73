/*
 * Sends journal texts through the shared client and counts their outcomes, which also limits how
 * many wait.
 */
#include "online/web/web_journal_sender.h"

#include "online/web/web_service_client.h"

WebJournalSender::~WebJournalSender() {
    if (auto client = WebServiceClient::instance()) client->forget(this);
}

void WebJournalSender::send(const NameArg& text) {
    const char* body = text.c_str();
    auto client = body ? WebServiceClient::instance() : nullptr;
    const auto counted = [this](bool delivered) { ++(delivered ? delivered_ : failed_); };
    if (!client || waiting() >= kJournalPostsInFlight || !client->post_json(web_paths::kJournal, body, this, counted)) {
        ++dropped_;
        return;
    }
    // Counted only after the hand-over succeeded, so waiting never includes a dropped text.
    ++posted_;
}
