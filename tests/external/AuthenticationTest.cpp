// Requests meeting the demo service's challenges: credentials found in order and remembered,
// the delegate asked when none is known, and the clear failures.
#include <gtest/gtest.h>

#include "demo-service/DemoAuthentication.h"
#include "external/ASIHTTPRequest.h"

namespace {

class Asker : public plat::Object {
    PLAT_CLASS(Asker)
  public:
    void authenticationNeeded(Ref<plat::Object> request) {
        ++asked;
        auto r = std::dynamic_pointer_cast<ASIHTTPRequest>(request);
        if (answer) {
            r->setUsername(std::string(demo::kDemoAuthUser));
            r->setPassword(std::string(demo::kDemoAuthPassword));
            r->retryUsingSuppliedCredentials();
        } else {
            r->cancelAuthentication();
        }
    }
    bool answer = true;
    int asked = 0;
};

class AuthenticationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        demo::registerAuthenticationPaths(service);
        ASSERT_TRUE(service.start());
        ASIHTTPRequest::clearSession();
    }
    void TearDown() override { ASIHTTPRequest::clearSession(); }
    Ref<ASIHTTPRequest> request(const std::string& path) {
        return ASIHTTPRequest::requestWithURL(*plat::Url::parse(service.baseUrl() + path));
    }
    // Runs the request to its end: its text, or nothing when it failed.
    std::optional<std::string> run(const Ref<ASIHTTPRequest>& r) {
        bool done = false;
        r->setCompletionBlock([&] { done = true; });
        r->setFailedBlock([&] { done = true; });
        r->startAsynchronous();
        plat::RunLoop::current().runUntil([&] { return done && r->isFinished(); }, 10);
        r->setCompletionBlock(nullptr);
        r->setFailedBlock(nullptr);
        return r->error() ? std::nullopt : r->responseString();
    }
    void withCredentials(const Ref<ASIHTTPRequest>& r, const char* password) {
        r->setUsername(std::string(demo::kDemoAuthUser));
        r->setPassword(std::string(password));
    }
    size_t calls(const std::string& path) {
        size_t n = 0;
        for (const auto& recorded : service.requests())
            n += recorded.path == path;
        return n;
    }
    demo::DemoService service;
};

TEST_F(AuthenticationTest, ChallengesAreAnsweredAndWorkingCredentialsServeTheSession) {
    for (const char* path :
         {"/auth/basic/a", "/auth/digest-md5/b", "/auth/digest-sha256/c", "/auth/digest-stale/d"}) {
        SCOPED_TRACE(path);
        auto r = request(path);
        withCredentials(r, demo::kDemoAuthPassword);
        EXPECT_EQ(run(r), "hello reader");
        EXPECT_EQ(calls(path), 2U);  // challenged, then answered
    }

    // The session remembers what worked: a later request answers before any challenge.
    ASIHTTPRequest::clearSession();
    auto first = request("/auth/basic/session");
    withCredentials(first, demo::kDemoAuthPassword);
    EXPECT_EQ(run(first), "hello reader");
    service.clearRequests();
    auto later = request("/auth/basic/session");
    EXPECT_EQ(run(later), "hello reader");
    EXPECT_EQ(calls("/auth/basic/session"), 1U);

    // Credentials in the URL win over the request's own.
    auto embedded = ASIHTTPRequest::requestWithURL(*plat::Url::parse(
        "http://reader:pa%3Ass%20w%C3%B6rd@127.0.0.1:" + std::to_string(service.port()) +
        "/auth/basic/url"));
    withCredentials(embedded, "wrong");
    ASIHTTPRequest::clearSession();
    EXPECT_EQ(run(embedded), "hello reader");
}

TEST_F(AuthenticationTest, RefusedOrMissingCredentialsAskTheDelegateOrFailClearly) {
    // Wrong password and nobody to ask: code 3, and the rejected pair is forgotten.
    auto wrong = request("/auth/digest-md5/w");
    withCredentials(wrong, "nope");
    EXPECT_FALSE(run(wrong));
    EXPECT_EQ(wrong->error()->code(), 3);
    EXPECT_TRUE(ASIHTTPRequest::sessionCredentialsStore().empty());

    // No credentials: the delegate is asked on the main thread and supplies them.
    auto asker = std::make_shared<Asker>();
    auto asked = request("/auth/digest-sha256/q");
    asked->setDelegate(asker);
    EXPECT_EQ(run(asked), "hello reader");
    EXPECT_EQ(asker->asked, 1);
    // A delegate that gives up: code 3.
    asker->answer = false;
    auto refused = request("/auth/basic/r");
    refused->setUseSessionPersistence(false);
    refused->setDelegate(asker);
    EXPECT_FALSE(run(refused));
    EXPECT_EQ(refused->error()->code(), 3);

    // A synchronous request never asks its delegate.
    auto sync = request("/auth/basic/s");
    sync->setUseSessionPersistence(false);
    sync->setDelegate(asker);
    const int before = asker->asked;
    sync->startSynchronous();
    EXPECT_EQ(sync->error()->code(), 3);
    EXPECT_EQ(asker->asked, before);

    // Only NTLM/Negotiate: code 3 at once; a challenge that cannot be read: code 7.
    auto ntlm = request("/auth/ntlm/");
    withCredentials(ntlm, demo::kDemoAuthPassword);
    EXPECT_FALSE(run(ntlm));
    EXPECT_EQ(ntlm->error()->code(), 3);
    auto malformed = request("/auth/malformed/");
    withCredentials(malformed, demo::kDemoAuthPassword);
    EXPECT_FALSE(run(malformed));
    EXPECT_EQ(malformed->error()->code(), 7);
}

}  // namespace

PLAT_DEFINE_CLASS(Asker, plat::Object, [](auto& c) {
    c.method("authenticationNeededForRequest:", &Asker::authenticationNeeded);
})
