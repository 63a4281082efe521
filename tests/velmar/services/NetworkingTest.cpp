/*
 * Checks how requests are built and numbered, how parameters are signed, and where service
 * settings are looked up. The fixture puts a fake behind the data manager and empties the store
 * and the setting overrides on both sides of a test, because these are shared by the whole process
 * and one test's values would reach the next. Signing reads its key through the same settings
 * lookup, so an override left behind would change the expected digests too.
 */
#include <gtest/gtest.h>

#include <string>

#include "../io/DataStoreTestSupport.h"
#include "velmar/engine/core/Object.h"
#include "velmar/services/INetworking.h"
#include "velmar/services/ServiceSettings.h"

namespace {

class NetworkingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake goes in before the data is cleared, so the clearing happens with the fake in
        // place.
        setDataManagerIO(new FakeDataIO(log));
        clearAllData();
        clearServiceSettingOverrides();
    }
    void TearDown() override
    {
        // Overrides and data are cleared while the fake is still installed; only then is the IO
        // reset, and released objects are flushed last.
        clearServiceSettingOverrides();
        clearAllData();
        resetDataManagerIO();
        flushReleasedObjects();
    }
    FakeDataLog log;
};

TEST_F(NetworkingTest, EscapeTextTurnsOnlySpacesIntoPercentTwenty)
{
    INetworking networking;
    // Only the two spaces change. The plus sign, the quotes and the ready-made %41 pass through,
    // so text that is already escaped is not escaped twice.
    EXPECT_EQ(networking.escapeText("http://h/a b?c=d e&f=%41+\"<x>\""), "http://h/a%20b?c=d%20e&f=%41+\"<x>\"");
    EXPECT_EQ(networking.escapeText("  "), "%20%20");
    EXPECT_EQ(networking.escapeText(""), "");
}

TEST_F(NetworkingTest, CreatedRequestsAreQueuedKeptInIdOrderAndNeverSentByTheDefault)
{
    INetworking networking;
    // Set before the first request is created, since creation is the moment when the value is
    // copied into the request.
    networking.defaultTimeout = 12.5f;
    NetworkingRequest* first = networking.createRequest("http://127.0.0.1/a b");
    NetworkingRequest* second = networking.createRequestWithParameters("http://127.0.0.1/p", {{"k", "v"}});
    NetworkingRequest* third = networking.createRequestWithBody("http://127.0.0.1/b", "raw");

    EXPECT_EQ(first->url, "http://127.0.0.1/a%20b");
    EXPECT_EQ(first->timeout, 12.5f) << "the interface's time-out replaces the request's own";
    // A request built by hand keeps 20 seconds and the created state, which shows that the 12.5
    // and the queued state above come from the interface.
    EXPECT_EQ(NetworkingRequest().timeout, 20.0f);
    EXPECT_EQ(first->getState(), NetworkingRequest::kStateQueued);
    EXPECT_EQ(NetworkingRequest().getState(), NetworkingRequest::kStateCreated);
    EXPECT_EQ(first->requestType, NetworkingRequest::kTypePost);
    EXPECT_EQ(first->responseKind, NetworkingRequest::kResponseText);
    EXPECT_TRUE(first->sign);
    EXPECT_EQ(second->parameters, (std::map<std::string, std::string>{{"k", "v"}}));
    EXPECT_EQ(third->body, "raw");
    EXPECT_LT(first->requestId, second->requestId);
    EXPECT_LT(second->requestId, third->requestId);
    ASSERT_EQ(networking.requests.size(), 3u);
    // Ids grow with each creation, so the first entry of the id-ordered container is the oldest
    // request.
    EXPECT_EQ(networking.requests.begin()->second, first);
    EXPECT_EQ(networking.getRequest(second->requestId), second);
    EXPECT_EQ(networking.getRequest(-5), nullptr);

    // The default has no way to send: cancelling and links do nothing, the requests stay.
    networking.cancelRequest(first->requestId);
    networking.openURL("http://127.0.0.1/");
    networking.openSocialPage();
    EXPECT_EQ(networking.requests.size(), 3u);
    EXPECT_FALSE(first->isDone());
    // A failed request counts as done, while the queued one just above does not.
    first->setState(NetworkingRequest::kStateFailed);
    EXPECT_TRUE(first->isDone());
}

TEST_F(NetworkingTest, TheSignatureIsTheDigestOfKeyNamesValuesKey)
{
    // Digests computed apart from the program (RFC 1321 MD5 of the texts).
    EXPECT_EQ(RequestSignature::sign({}), "20c10a50fd55d818251170fdfa9ec735") << "C + C";
    // The pairs are written as b, a, but "a" is signed before "b". The space and the ampersand in
    // the value go in unescaped.
    EXPECT_EQ(RequestSignature::sign({{"b", "x y&z"}, {"a", "1"}, {"", "left out"}}),
              "97ea7ccabbc1167eea9f76ae7b700a70")
        << "names in byte order, values raw, an empty name left out";
    setServiceSettingOverride("httpSigningKey", "k");
    EXPECT_EQ(RequestSignature::sign({{"name", "Ann \"O\""}}), "8fd887e1ce38c2ea5a49b60e7a04c5d7")
        << "the key is a setting";
    EXPECT_EQ(std::string(MultipartBoundary::kText), "0xVQhTmLbOuNdArY");
}

TEST_F(NetworkingTest, SettingsComeFromTheRunThenTheStoreThenTheDefaults)
{
    // Only the length of the default key is compared here; the digests above depend on its
    // content.
    EXPECT_EQ(getServiceSetting("httpSigningKey").size(), 18u);
    EXPECT_EQ(getServiceSetting("contentServer"), "http://127.0.0.1:5090");
    EXPECT_EQ(getServiceSetting("analyticsId"), "cindervale-local");
    EXPECT_EQ(getServiceSetting("adUnitId"), "cindervale-local-ads");
    EXPECT_EQ(getServiceSetting("storeProductsFile"), "store-products.txt");
    EXPECT_EQ(getServiceSetting("cloudFolder"), "");
    EXPECT_EQ(getServiceSetting("socialHost"), "social.example.invalid");
    EXPECT_EQ(getServiceSetting("no such setting"), "");

    // Read from the settings section only, whatever section is current.
    setDataString("contentServer", "http://10.0.0.2:80", ServiceSettingsSection);
    // With a player's section current, the next write lands there and the lookup must not see it.
    setDataScope("Velmar.Player.ann");
    setDataString("analyticsId", "from a player");
    EXPECT_EQ(getServiceSetting("contentServer"), "http://10.0.0.2:80");
    EXPECT_EQ(getServiceSetting("analyticsId"), "cindervale-local");
    setDataScope("");

    setServiceSettingOverride("contentServer", "http://127.0.0.1:1");
    EXPECT_EQ(getServiceSetting("contentServer"), "http://127.0.0.1:1");
    setServiceSettingOverride("socialHost", "");
    EXPECT_EQ(getServiceSetting("socialHost"), "") << "an empty override is an override";
    // Removing the override uncovers the stored value again, not the built-in default.
    clearServiceSettingOverride("contentServer");
    EXPECT_EQ(getServiceSetting("contentServer"), "http://10.0.0.2:80");
}

}  // namespace
