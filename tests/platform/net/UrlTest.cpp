#include <gtest/gtest.h>

#include "platform/net/Url.h"

using plat::Url;

namespace {

Url parsed(std::string_view text) {
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(Url());
}

}  // namespace

TEST(Url, ParsesEveryComponentAndWritesTheTextBack) {
    const Url u = parsed("HTTPS://user:secret@Books.Example.com:8443/a/b%20c/?x=1&y=%2F#top");
    EXPECT_EQ(u.scheme(), "https");
    EXPECT_EQ(u.user(), "user");
    EXPECT_EQ(u.password(), "secret");
    EXPECT_EQ(u.host(), "Books.Example.com");
    EXPECT_EQ(u.port(), 8443);
    EXPECT_EQ(u.path(), "/a/b%20c/");
    EXPECT_EQ(u.query(), "x=1&y=%2F");
    EXPECT_EQ(u.fragment(), "top");
    EXPECT_TRUE(u.isHttps());
    EXPECT_EQ(u.absoluteString(),
              "https://user:secret@Books.Example.com:8443/a/b%20c/?x=1&y=%2F#top");

    const Url v6 = parsed("http://[::1]:8080/svc");
    EXPECT_EQ(v6.host(), "::1");
    EXPECT_EQ(v6.absoluteString(), "http://[::1]:8080/svc");

    const Url bare = parsed("http://example.com");
    EXPECT_EQ(bare.path(), "");
    EXPECT_FALSE(bare.port());
    EXPECT_EQ(bare.effectivePort(), 80);
    EXPECT_EQ(parsed("https://example.com").effectivePort(), 443);
    EXPECT_FALSE(parsed("http://example.com/?").query()->size());

    // Custom schemes with and without an authority.
    const Url link = parsed("varnel.kel://library/book/issue?id=42&download=1");
    EXPECT_EQ(link.host(), "library");
    EXPECT_EQ(link.path(), "/book/issue");
    EXPECT_EQ(parsed("mailto:someone@example.com").path(), "someone@example.com");
}

TEST(Url, RefusesTextThatIsNotAUrl) {
    for (const char* text :
         {"", "example.com/path", "1http://h/", "http://", "http:///path", "http:/path",
          "http://ho st/", "http://h/a b", "http://h/%zz", "http://h/%2", "http://h:99999/",
          "http://h:12a/", "http://[::1/", "http://h/\x01", "http://h/\xc3\xa9", "http://h/<x>",
          "http://h/{a}"}) {
        EXPECT_FALSE(Url::parse(text).has_value()) << text;
    }
    EXPECT_FALSE(Url().isValid());
}

TEST(Url, AppendsOnePathComponentWithOneSeparator) {
    EXPECT_EQ(
        parsed("http://h:1/service.svc").urlByAppendingPathComponent("GetFoo").absoluteString(),
        "http://h:1/service.svc/GetFoo");
    EXPECT_EQ(
        parsed("http://h:1/service.svc/").urlByAppendingPathComponent("GetFoo").absoluteString(),
        "http://h:1/service.svc/GetFoo");
    EXPECT_EQ(parsed("http://h").urlByAppendingPathComponent("GetFoo").absoluteString(),
              "http://h/GetFoo");
    // Query and fragment stay after the path.
    EXPECT_EQ(parsed("http://h/s?k=v#f").urlByAppendingPathComponent("M").absoluteString(),
              "http://h/s/M?k=v#f");
    // Characters that would end the path are escaped; an empty component changes nothing.
    EXPECT_EQ(parsed("http://h/s").urlByAppendingPathComponent("a b?c#d%").absoluteString(),
              "http://h/s/a%20b%3Fc%23d%25");
    EXPECT_EQ(parsed("http://h/s").urlByAppendingPathComponent("").absoluteString(), "http://h/s");
}

TEST(Url, ComposesFromParts) {
    EXPECT_EQ(Url::make("http", "127.0.0.1", 8080, "/service.svc")->absoluteString(),
              "http://127.0.0.1:8080/service.svc");
    EXPECT_EQ(Url::make("https", "::1", std::nullopt, "/", "a=1")->absoluteString(),
              "https://[::1]/?a=1");
    EXPECT_FALSE(Url::make("http", "h", 80, "relative"));
    EXPECT_FALSE(Url::make("http", "", 80, "/"));
    EXPECT_FALSE(Url::make("http", "h", 70000, "/"));
    EXPECT_FALSE(Url::make("http", "bad host", 80, "/"));
}

TEST(Url, PercentEncodingRoundTripsBytes) {
    const std::string thai = "\xe0\xb8\x81 /?";  // "ก /?"
    EXPECT_EQ(Url::percentEncode(thai), "%E0%B8%81%20%2F%3F");
    EXPECT_EQ(Url::percentDecode(Url::percentEncode(thai)), thai);
    // Only letters, digits and the kept characters stay.
    EXPECT_EQ(Url::percentEncode("a-b_c.d~e", "-_."), "a-b_c.d%7Ee");
    EXPECT_EQ(Url::percentEncode("a/b", Url::kPathAllowed), "a/b");
    EXPECT_FALSE(Url::percentDecode("%4"));
    EXPECT_FALSE(Url::percentDecode("%zz"));
    EXPECT_EQ(Url::percentDecode("%41%62c"), "Abc");
}
