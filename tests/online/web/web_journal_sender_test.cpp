// A journal batch travels to the web service over loopback HTTP.
#include "online/web/web_journal_sender.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <memory>

#include "host/testing/http_server.h"
#include "host/thread/thread.h"
#include "online/web/web_service_client.h"

using host::testing::LoopbackHttpServer;

namespace {

// Collects two pairs in an event journal, flushes them through the web sender and checks the
// single request that reaches the loopback server. The flush hands the batch to the sender, which
// posts it through the shared client; the delivered count rises once pumping has brought the reply
// in. The pairs end up as members of one data object.
TEST(WebJournalSenderTest, BatchIsPostedAsOneJsonText) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    HttpClient http;
    http.start();
    auto client = std::make_shared<WebServiceClient>(http, server.url("/svc"));
    WebServiceClient::set_instance(client);
    {
        auto journal = std::make_unique<EventJournal>();
        WebJournalSender sender;
        journal->attach_sender(&sender, nullptr);
        ASSERT_TRUE(journal->add_batch_pair(NameArg("match"), NameArg("overs"), NameArg("20")));
        ASSERT_TRUE(journal->add_batch_pair(NameArg("match"), NameArg("say \"hi\""), NameArg("x")));
        journal->flush();
        EXPECT_EQ(sender.posted(), 1);
        ASSERT_TRUE(server.wait_for_requests(1, 5000));
        // The server has the request by now, but the reply is handled only while the client is
        // pumped.
        for (int i = 0; i < 2500 && client->pending() > 0; ++i) {
            client->pump();
            host::sleep_ms(2);
        }
        EXPECT_EQ(client->pending(), 0u);
        EXPECT_EQ(sender.delivered(), 1);
        EXPECT_EQ(sender.dropped(), 0);
        // The journal points at the sender, so it is destroyed here, while the sender still
        // exists.
        journal.reset();
    }
    auto q = server.requests().at(0);
    EXPECT_EQ(q.method, "POST");
    EXPECT_EQ(q.path, "/svc/journal/events");
    std::string type;
    EXPECT_TRUE(q.header("Content-Type", &type));
    EXPECT_EQ(type, "application/json");
    cJSON* root = cJSON_Parse(q.body.c_str());
    ASSERT_NE(root, nullptr) << q.body;
    const cJSON* data = cJSON_GetObjectItem(root, "data");
    EXPECT_STREQ(cJSON_GetObjectItem(data, "overs")->valuestring, "20");
    // The key contains quotes, so finding it after parsing shows that it was escaped in the body.
    EXPECT_STREQ(cJSON_GetObjectItem(data, "say \"hi\"")->valuestring, "x");
    cJSON_Delete(root);
    WebServiceClient::set_instance(nullptr);
    client.reset();
    http.stop();
}

}  // namespace
