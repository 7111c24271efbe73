// The script face of the shared service interface: each method forwards its converted arguments in
// the interface's order, results come back as counted operations, wrong argument classes are
// script errors naming the expected class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/binding/service_interface.h"
#include "tests/support/script_fixture.h"

namespace {

// Records every call as text and hands out one new operation per request.
class RecordingService : public ServiceInterface {
public:
    bool update(float dt) override {
        log.push_back("update " + std::to_string(dt));
        return update_result;
    }
    ServiceOperationPtr request_full(const ServiceKey& key, const ServiceRecord& r, const ServiceArgB& b, const ServiceArgC& c,
                                     bool flag) override {
        return made("full " + key_text(key) + " record " + std::to_string(r.words[0]) + "," + std::to_string(r.words[3]) +
                    " b " + std::to_string(b.value) + " c " + std::to_string(c.value) + (flag ? " on" : " off"));
    }
    ServiceOperationPtr request_with_value(const ServiceKey& key, const ServiceArgA& a) override {
        return made("value " + key_text(key) + " a " + std::to_string(a.value));
    }
    ServiceOperationPtr request_key_a(const ServiceKey& key) override { return made("a " + key_text(key)); }
    ServiceOperationPtr request_key_b(const ServiceKey& key) override { return made("b " + key_text(key)); }
    ServiceOperationPtr request_key_c(const ServiceKey& key) override { return made("c " + key_text(key)); }
    ServiceOperationPtr request_key_d(const ServiceKey& key) override { return made("d " + key_text(key)); }
    ServiceOperationPtr request_key_e(const ServiceKey& key) override {
        log.push_back("e " + key_text(key));
        return nullptr;  // an implementation may start nothing
    }
    ServiceOperationPtr request_text(const ServiceKey& key, const char* text) override {
        return made("text " + key_text(key) + " " + text);
    }

    std::vector<std::string> log;
    std::vector<ServiceOperationPtr> operations;
    bool update_result = true;

private:
    static std::string key_text(const ServiceKey& k) { return std::to_string(k.kind) + "/" + std::to_string(k.id); }
    ServiceOperationPtr made(std::string entry) {
        log.push_back(std::move(entry));
        operations.push_back(std::make_shared<ServiceOperation>());
        operations.back()->result = static_cast<int32_t>(operations.size());
        return operations.back();
    }
};

class ServiceInterfaceTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        service_ = std::make_shared<RecordingService>();
        push_service_interface(L, service_);
        lua_setglobal(L, "service");
        run("key = ServiceKey(); key.kind = 3; key.id = 41");
    }
    std::shared_ptr<RecordingService> service_;
};

TEST_F(ServiceInterfaceTest, MethodsForwardInTheInterfacesArgumentOrder) {
    run("local a = ServiceArgA(); a.value = 5\n"
        "local b = ServiceArgB(); b.value = 6\n"
        "local c = ServiceArgC(); c.value = 7\n"
        "local r = ServiceRecord(); r.first = 11; r.fourth = 44\n"
        "ok = service:poll()\n"
        "ops = { service:request_with_value(key, a), service:request_key_a(key), service:request_key_b(key),\n"
        "        service:request_key_c(key), service:request_key_d(key), service:request_full(key, b, c, r, true),\n"
        "        service:request_text(key, 'hello') }\n"
        "none = service:request_key_e(key)");
    const std::vector<std::string> expected = {"update 0.000000", "value 3/41 a 5", "a 3/41", "b 3/41", "c 3/41",
                                               "d 3/41", "full 3/41 record 11,44 b 6 c 7 on", "text 3/41 hello",
                                               "e 3/41"};
    EXPECT_EQ(service_->log, expected);
    EXPECT_TRUE(truth("ok"));
    EXPECT_TRUE(truth("none == nil"));
    // Each result is the operation the implementation made.
    EXPECT_EQ(number("ops[1].result"), 1);
    EXPECT_EQ(number("ops[7].result"), 7);
    EXPECT_EQ(number("#ops"), 7);

    service_->update_result = false;
    EXPECT_FALSE(truth("service:poll()"));
}

TEST_F(ServiceInterfaceTest, OperationsReportTheirStatusAndOutliveTheService) {
    run("op = service:request_key_a(key)");
    EXPECT_EQ(number("op.status"), kServiceRunning);
    EXPECT_FALSE(truth("op.done"));
    service_->operations[0]->status = kServiceFailed;
    EXPECT_EQ(number("op:poll()"), kServiceFailed);
    EXPECT_TRUE(truth("op.done"));
    // The engine drops its references; the script's operation and interface stay usable.
    std::weak_ptr<ServiceOperation> weak = service_->operations[0];
    service_->operations.clear();
    service_.reset();
    collect();
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(number("op.status"), kServiceFailed);
    run("service:request_key_b(key)");
    run("op = nil");
    collect();
    EXPECT_TRUE(weak.expired());
}

TEST_F(ServiceInterfaceTest, ArgumentsOfAnotherClassAreScriptErrorsNamingTheExpectedClass) {
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"service:request_key_a(ServiceArgA())", "ServiceKey expected"},
        {"service:request_key_d(7)", "ServiceKey expected"},
        {"service:request_key_b(nil)", "ServiceKey expected"},
        {"service:request_key_c()", "ServiceKey expected"},
        {"service:request_with_value(key, ServiceArgB())", "ServiceArgA expected"},
        {"service:request_full(key, ServiceArgC(), ServiceArgC(), ServiceRecord(), true)", "ServiceArgB expected"},
        {"service:request_full(key, ServiceArgB(), ServiceArgC(), key, true)", "ServiceRecord expected"},
        {"service:request_full(key, ServiceArgB(), ServiceArgC(), ServiceRecord(), 1)", "boolean expected"},
        {"service:request_text(key, {})", "string expected"},
        {"ServiceInterface.poll(key)", "ServiceInterface expected"},
    };
    for (const auto& c : cases) {
        const std::string error = run_error(c.code);
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.code << ": " << error;
    }
    EXPECT_TRUE(service_->log.empty());
    // Scripts cannot make interfaces or operations of their own.
    EXPECT_FALSE(run_error("ServiceInterface()").empty());
    EXPECT_FALSE(run_error("ServiceOperation()").empty());
}

}  // namespace
