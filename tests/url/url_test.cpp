// The URL record as the rest of the program reads it: components, path
// segments, origins and default ports, query replacement and appending.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "url/url.hpp"

namespace {

using url::Url;

// Parses input that a test expects to be valid and hands back a plain Url, so callers need no
// check of their own. A failed parse is recorded with EXPECT_TRUE, because gtest's ASSERT macros
// work only in functions returning void. The test then carries on with the placeholder returned
// below.
Url parse_ok(const std::string& input) {
  auto parsed = Url::parse(input);
  EXPECT_TRUE(parsed.has_value()) << input << ": " << (parsed ? "" : parsed.error().message);
  // The fallback is dereferenced unchecked, so its string has to stay one that parses without a
  // base.
  return parsed ? *parsed : *Url::parse("about:invalid");
}

// One row of the component table. A `{}` in an optional column is nullopt and means that the
// component is absent, which the URL model keeps apart from present but empty.
struct ComponentCase {
  const char* input;
  const char* href;
  // Absent for URLs such as foo:/a/b or about:blank. Otherwise it is the serialized host, so an
  // IPv6 address keeps its brackets, as in [::1].
  std::optional<std::string> host;
  // Set only when the port differs from the scheme's default. https with :443 gives nullopt, while
  // ws with :443 keeps 443, because the default for ws is 80.
  std::optional<std::uint16_t> port;
  std::optional<std::uint16_t> port_or_default;
  const char* pathname;
  // An empty string stands for a bare "?" and nullopt for no "?" at all. Both must survive, since
  // href writes the "?" back only in the first case. The fragment follows the same rule with "#".
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

TEST(UrlComponents, AbsoluteUrls) {
  const ComponentCase cases[] = {
      {"https://Parlora.Nuvra.APP", "https://parlora.nuvra.app/", "parlora.nuvra.app", {}, 443, "/", {}, {}},
      {"HTTP://Example.COM:80/a", "http://example.com/a", "example.com", {}, 80, "/a", {}, {}},
      {"http://127.0.0.1:8080/base/parlora", "http://127.0.0.1:8080/base/parlora", "127.0.0.1", 8080, 8080,
       "/base/parlora", {}, {}},
      {"https://x.test:443/", "https://x.test/", "x.test", {}, 443, "/", {}, {}},
      {"ws://x.test:443/", "ws://x.test:443/", "x.test", 443, 443, "/", {}, {}},
      {"ftp://x.test:21/", "ftp://x.test/", "x.test", {}, 21, "/", {}, {}},
      {"https://x.test:0/", "https://x.test:0/", "x.test", 0, 0, "/", {}, {}},
      {"https://x.test/?", "https://x.test/?", "x.test", {}, 443, "/", "", {}},
      {"https://x.test/#", "https://x.test/#", "x.test", {}, 443, "/", {}, ""},
      {"https://x.test/p?a=1#frag", "https://x.test/p?a=1#frag", "x.test", {}, 443, "/p", "a=1", "frag"},
      {"http://[::1]:3000/", "http://[::1]:3000/", "[::1]", 3000, 3000, "/", {}, {}},
      {"foo://Host/Path", "foo://Host/Path", "Host", {}, {}, "/Path", {}, {}},
      {"foo:/a/b", "foo:/a/b", {}, {}, {}, "/a/b", {}, {}},
      {"about:blank", "about:blank", {}, {}, {}, "blank", {}, {}},
      {"mailto:someone@x.test?subject=hi", "mailto:someone@x.test?subject=hi", {}, {}, {}, "someone@x.test",
       "subject=hi", {}},
  };
  for (const ComponentCase& c : cases) {
    // The expectations below print no input of their own. This trace adds the row's URL to the
    // report of a failing one.
    SCOPED_TRACE(c.input);
    const Url u = parse_ok(c.input);
    EXPECT_EQ(u.href(), c.href);
    EXPECT_EQ(u.host(), c.host);
    EXPECT_EQ(u.port(), c.port);
    EXPECT_EQ(u.port_or_default(), c.port_or_default);
    EXPECT_EQ(u.pathname(), c.pathname);
    EXPECT_EQ(u.query(), c.query);
    EXPECT_EQ(u.fragment(), c.fragment);
    // The serialization reads back as the same URL.
    EXPECT_EQ(parse_ok(u.href()), u);
  }
}

TEST(UrlComponents, CredentialsAndSchemeKinds) {
  const Url with_user = parse_ok("https://user@x.test/");
  EXPECT_TRUE(with_user.has_credentials());
  EXPECT_EQ(with_user.username(), "user");
  EXPECT_EQ(with_user.password(), "");

  // A password without a user name still counts as credentials, and the colon before it must stay
  // in href, or the password would read back as a user name.
  const Url with_password = parse_ok("https://:secret@x.test/");
  EXPECT_TRUE(with_password.has_credentials());
  EXPECT_EQ(with_password.username(), "");
  EXPECT_EQ(with_password.password(), "secret");
  EXPECT_EQ(with_password.href(), "https://:secret@x.test/");

  const Url plain = parse_ok("https://x.test/");
  EXPECT_FALSE(plain.has_credentials());
  EXPECT_EQ(plain.scheme(), "https");
  EXPECT_EQ(plain.protocol(), "https:");
  EXPECT_TRUE(plain.is_special());
  EXPECT_FALSE(plain.has_opaque_path());

  const Url about = parse_ok("about:blank");
  EXPECT_FALSE(about.is_special());
  EXPECT_TRUE(about.has_opaque_path());
  // An opaque path is one string rather than a list, so there are no segments, although pathname()
  // for the same URL is "blank".
  EXPECT_TRUE(about.path_segments().empty());
  // host_text() and hostname() return plain strings and give "" where host() gives nullopt.
  EXPECT_EQ(about.host_text(), "");
  EXPECT_EQ(about.hostname(), "");
}

// Segments are the path after normalization and encoding, not after decoding. %2F stays inside its
// segment instead of splitting it, %61 is not turned into "a", and yet %2e still counts as a dot
// segment. Empty segments from doubled or trailing slashes are kept, so code that matches routes
// sees them.
TEST(UrlPathSegments, AreSplitNormalizedAndPercentEncoded) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"https://x.test", {""}},
      {"https://x.test/oidc/google/start", {"oidc", "google", "start"}},
      {"https://x.test//oidc//google/start/?q=1", {"", "oidc", "", "google", "start", ""}},
      {"https://x.test/oidc%2Fgoogle/st%61rt", {"oidc%2Fgoogle", "st%61rt"}},
      {"https://x.test/a b/\xC3\xBC/{x}", {"a%20b", "%C3%BC", "%7Bx%7D"}},
      {"https://x.test/a/./b/../c", {"a", "c"}},
      {"https://x.test/a/%2e/b/%2E%2e/c", {"a", "c"}},
      {"https://x.test/a/..", {""}},
      {"https://x.test\\a\\b", {"a", "b"}},
      {"foo://x.test/a\\b", {"a\\b"}},  // a backslash separates only in special URLs
      {"foo://x.test", {}},
  };
  for (const auto& [input, segments] : cases) {
    EXPECT_EQ(parse_ok(input).path_segments(), segments) << input;
  }
  EXPECT_EQ(parse_ok("https://x.test/__nuvra_ptt_capture?x").pathname(), "/__nuvra_ptt_capture");
  // %63 is an escaped "c", but the path keeps the escape, so this URL does not compare equal to
  // the plain spelling above.
  EXPECT_EQ(parse_ok("https://x.test/__nuvra_ptt_%63apture").pathname(), "/__nuvra_ptt_%63apture");
}

TEST(UrlFile, DriveLettersHostsAndDotSegments) {
  // input, base (empty for none), href
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"file:///C:/dir/../x", "", "file:///C:/x"},
      {"file:///C:/../../..", "", "file:///C:/"},
      {"file:///C|/foo", "", "file:///C:/foo"},
      {"file://C|/foo", "", "file:///C:/foo"},
      {"file:c:\\foo\\bar.html", "file:///tmp/mock/path", "file:///c:/foo/bar.html"},
      {"file://localhost/etc/hosts", "", "file:///etc/hosts"},
      {"file://LOCALHOST/", "", "file:///"},
      {"file://Example.COM/share", "", "file://example.com/share"},
      {"file:/example.com/", "", "file:///example.com/"},
      {"file:", "", "file:///"},
      {"..", "file:///C:/", "file:///C:/"},
      {"/d:/e", "file:///c:/baz/qux", "file:///d:/e"},
      {"/x", "file:///c:/baz/qux", "file:///c:/x"},
      {"\\\\server\\share\\f", "file:///tmp/mock/path", "file://server/share/f"},
      {"?q", "file:///a/b?old#f", "file:///a/b?q"},
      {"", "file:///a/b?old#f", "file:///a/b?old"},
      {"file://host/../x", "", "file://host/x"},
  };
  for (const auto& [input, base, href] : cases) {
    // Rows without a base take the one-argument overload, since passing a blank base would make
    // the parser try to parse it and fail.
    const auto parsed = *base == '\0' ? Url::parse(input) : Url::parse(input, base);
    // The streamed message is evaluated only when the assertion fails, so error() is not touched
    // on a successful parse.
    ASSERT_TRUE(parsed.has_value()) << input << ": " << parsed.error().message;
    EXPECT_EQ(parsed->href(), href) << input << " against " << base;
    EXPECT_EQ(parsed->origin(), "null");
  }
  EXPECT_FALSE(Url::parse("file://exa mple/").has_value());
}

// Resolves each reference through both overloads, the one taking a pointer to a parsed base and
// the one taking the base as text, and expects the same result. The base has a path, a query and a
// fragment, so each row shows which of them are inherited.
TEST(UrlRelative, ResolvesAgainstABase) {
  const Url base = parse_ok("https://x.test/base/page?q#f");
  // The empty reference keeps the base's query but drops its fragment. "https:rel" shares the
  // base's special scheme and so resolves as a relative path, giving /base/rel. "http:rel" has
  // another scheme and is read as absolute, which makes "rel" the host.
  const std::pair<const char*, const char*> cases[] = {
      {"/parlora", "https://x.test/parlora"},
      {"other", "https://x.test/base/other"},
      {"../up", "https://x.test/up"},
      {"?new", "https://x.test/base/page?new"},
      {"#frag", "https://x.test/base/page?q#frag"},
      {"", "https://x.test/base/page?q"},
      {"//other.test/p", "https://other.test/p"},
      {"https:rel", "https://x.test/base/rel"},
      {"http:rel", "http://rel/"},
  };
  for (const auto& [input, href] : cases) {
    const auto parsed = Url::parse(input, &base);
    ASSERT_TRUE(parsed.has_value()) << input << ": " << parsed.error().message;
    EXPECT_EQ(parsed->href(), href) << input;
    EXPECT_EQ(Url::parse(input, base.href())->href(), href) << input;
  }
  // A base that cannot be parsed fails the whole call, and the message has to mention the base so
  // that the caller can tell which of the two strings was wrong.
  const auto bad_base = Url::parse("x", "not a url");
  ASSERT_FALSE(bad_base.has_value());
  EXPECT_NE(bad_base.error().message.find("base"), std::string::npos) << bad_base.error().message;
}

// The messages are part of the contract here: each starts with the same prefix and contains a
// phrase for its cause. Rewording one in the parser means changing this table too.
TEST(UrlErrors, NameTheFailure) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "relative URL without a base"},
      {"/parlora", "relative URL without a base"},
      {"https://", "missing host"},
      {"https://user@", "credentials without a host"},
      {"https://x.test:99999/", "invalid port"},
      {"https://x.test:8a/", "invalid port"},
      {"https://exa mple.com/", "invalid host"},
      {"https://x.test%2F/", "invalid host"},
      {"https://[::1/", "invalid host"},
      {"https://[1::2::3]/", "invalid host"},
      {"http://1.2.3.4.5/", "invalid host"},
      {"http://256.0.0.1/", "invalid host"},
      {"http://1.2.3.09/", "invalid host"},
      {"http://foo.0x/", "invalid host"},
      {"http://4294967296/", "invalid host"},
      {"foo://a<b/", "invalid host"},
      {"http://\xEF\xB7\x90.test/", "invalid host"},  // U+FDD0 is not allowed in domains
  };
  for (const auto& [input, fragment] : cases) {
    const auto parsed = Url::parse(input);
    ASSERT_FALSE(parsed.has_value()) << input << " parsed as " << parsed->href();
    EXPECT_TRUE(parsed.error().message.starts_with("invalid URL: ")) << parsed.error().message;
    EXPECT_NE(parsed.error().message.find(fragment), std::string::npos)
        << input << ": " << parsed.error().message;
  }
  // An opaque path has no segments to resolve against, so "rel" has nowhere to go even though
  // about:blank is itself a valid URL.
  const auto opaque_base = Url::parse("rel", "about:blank");
  ASSERT_FALSE(opaque_base.has_value());
  EXPECT_NE(opaque_base.error().message.find("opaque path"), std::string::npos);
}

TEST(UrlHosts, NumericAddressForms) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://0x7f.1/", "127.0.0.1"},
      {"http://0177.0.0.1/", "127.0.0.1"},
      {"http://2130706433/", "127.0.0.1"},
      {"http://4294967295/", "255.255.255.255"},
      {"http://1.2.3.4./", "1.2.3.4"},
      {"http://0x/", "0.0.0.0"},
      {"http://%31%32%37.0.0.1/", "127.0.0.1"},
      {"http://foo.1a/", "foo.1a"},
      {"http://[1:0:0:0:0:0:0:1]/", "[1::1]"},
      {"http://[1:0:0:1:0:0:0:1]/", "[1:0:0:1::1]"},
      {"http://[0:0:1:0:0:1:0:0]/", "[::1:0:0:1:0:0]"},
      {"http://[1:2:3:4:5:6:7:0]/", "[1:2:3:4:5:6:7:0]"},
      {"http://[::ffff:192.168.0.1]/", "[::ffff:c0a8:1]"},
      {"http://[ABCD::]/", "[abcd::]"},
      {"foo://[::1]/", "[::1]"},
      {"foo://1.2/", "1.2"},
  };
  for (const auto& [input, host] : cases) {
    EXPECT_EQ(parse_ok(input).hostname(), host) << input;
  }
}

TEST(UrlHosts, InternationalDomainNames) {
  // Some literals are split before a letter because a hex escape takes in every hex digit that
  // follows: "\x82" directly followed by b would be read as one longer escape.
  const std::pair<const char*, const char*> valid[] = {
      {"\xE2\x98\x83.net", "xn--n3h.net"},             // a symbol UTS #46 allows
      {"fa\xC3\x9F.de", "xn--fa-hia.de"},               // ß kept (non-transitional)
      {"\xCF\x82.gr", "xn--3xa.gr"},                    // final sigma kept
      {"\xC3\x84\xC3\x96\xC3\x9C.de", "xn--4ca0bs.de"},  // upper case mapped
      {"a\xCC\x88.de", "xn--4ca.de"},                   // normalized to NFC
      {"-\xC3\xBC.com", "xn----eha.com"},               // hyphen checks are off
      {"ab--\xC3\xBC.com", "xn--ab---3ra.com"},
      {"XN--N3H.net", "xn--n3h.net"},
      {"a\xE3\x80\x82" "b", "a.b"},                     // ideographic full stop
      {"\xEF\xBC\xA7\xEF\xBD\x8F.com", "go.com"},       // full-width letters
      {"\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7.com", "xn--11b2ezcw70k.com"},  // ZWJ after virama
      {"\xD7\x90\xD7\x91.com", "xn--4dbc.com"},         // right-to-left label
      {"a\xE3\x88\x80" "b.com", "xn--a()b-rir.com"},    // maps to ASCII punctuation and Hangul
  };
  for (const auto& [host, ascii] : valid) {
    const auto parsed = Url::parse(std::string("https://") + host + "/");
    ASSERT_TRUE(parsed.has_value()) << host << ": " << parsed.error().message;
    EXPECT_EQ(parsed->hostname(), ascii) << host;
  }
  // A label longer than DNS allows is still a valid host.
  std::string long_label;
  // Each pass adds one two-byte character, giving 70 characters in the label, above the DNS limit
  // of 63 even before Punycode lengthens it.
  for (int i = 0; i < 70; ++i) long_label += "\xC3\xBC";
  EXPECT_TRUE(Url::parse("https://" + long_label + ".com/").has_value());

  // Each host breaks a different rule of the domain mapping or of the checks after it. The xn--
  // rows show that labels arriving already encoded are decoded and checked too, not passed
  // through.
  const char* invalid[] = {
      "a\xE2\x80\x8D" "b.com",  // ZWJ without a virama before it
      "a\xE2\x80\x8C" "b.com",  // ZWNJ between non-joining letters
      "\xCC\x80" "a.com",       // leading combining mark
      "\xD7\x90.1a",            // left-to-right label starting with a digit in a bidi domain
      "\xD7\x90-.com",          // right-to-left label ending in a hyphen
      "xn--u-ccb.com",          // Punycode of a label that is not NFC
      "xn--a.com",              // Punycode of a disallowed code point
      "xn--.com",               // empty Punycode
      "xn--abc-.com",           // Punycode of plain ASCII
      "xn--ls8h.123",           // ends in a number that is no IPv4 address
      "\xE3\x80\x80.com",       // ideographic space maps to a space
      "\xEF\xBC\x85\xEF\xBC\x94\xEF\xBC\x91.com",  // full-width "%41"
  };
  for (const char* host : invalid) {
    const auto parsed = Url::parse(std::string("https://") + host + "/");
    EXPECT_FALSE(parsed.has_value()) << host << " parsed as " << parsed->href();
  }
}

TEST(UrlOrigin, SerializesSchemeHostAndNonDefaultPort) {
  // A blob URL takes the origin of the URL in its path, but foo inside a blob still gives "null".
  // The string "null" stands for an opaque origin, so two URLs that both return it must not be
  // taken as same-origin.
  const std::pair<const char*, const char*> cases[] = {
      {"https://Parlora.Nuvra.app/parlora", "https://parlora.nuvra.app"},
      {"https://x.test:443/", "https://x.test"},
      {"https://x.test:8443/", "https://x.test:8443"},
      {"http://x.test:80/", "http://x.test"},
      {"http://127.0.0.1:5000/", "http://127.0.0.1:5000"},
      {"wss://x.test/", "wss://x.test"},
      {"ftp://x.test:2121/", "ftp://x.test:2121"},
      {"https://\xE2\x98\x83.net/", "https://xn--n3h.net"},
      {"blob:https://x.test:444/uuid", "https://x.test:444"},
      {"blob:foo://x.test/", "null"},
      {"file:///etc/hosts", "null"},
      {"about:blank", "null"},
      {"foo://x.test/", "null"},
  };
  for (const auto& [input, origin] : cases) EXPECT_EQ(parse_ok(input).origin(), origin) << input;
}

TEST(UrlDefaultPort, SpecialSchemesOnly) {
  // The lookup is exact and expects a lower-case scheme, so "HTTP" finds nothing. Parsed URLs are
  // unaffected, because the parser lower-cases the scheme first. The file scheme is special but
  // has no port.
  const std::pair<const char*, std::optional<std::uint16_t>> cases[] = {
      {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21},
      {"file", std::nullopt}, {"foo", std::nullopt}, {"HTTP", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [scheme, port] : cases) EXPECT_EQ(url::default_port(scheme), port) << scheme;
}

TEST(UrlSetQuery, ReplacesAndPercentEncodes) {
  struct Case {
    const char* href;
    std::optional<std::string> query;
    const char* result;
  };
  // Tabs and newlines are dropped, and existing escapes such as %41 are left alone rather than
  // encoded again. The apostrophe is encoded only in special URLs. An empty value leaves a bare
  // "?", while nullopt removes the query. In data:x ?q the space ending the opaque path goes once
  // neither query nor fragment follows it, but stays when #f remains.
  const Case cases[] = {
      {"https://x.test/p#f", "a=b c", "https://x.test/p?a=b%20c#f"},
      {"https://x.test/p?old", "it's", "https://x.test/p?it%27s"},
      {"foo://x.test/p?old", "it's", "foo://x.test/p?it's"},
      {"https://x.test/p", "a#b", "https://x.test/p?a%23b"},
      {"https://x.test/p", "?lead", "https://x.test/p??lead"},
      {"https://x.test/p", "t\tab\n", "https://x.test/p?tab"},
      {"https://x.test/p", "%41\xC3\xA9", "https://x.test/p?%41%C3%A9"},
      {"https://x.test/p?old", "", "https://x.test/p?"},
      {"https://x.test/p?old#f", std::nullopt, "https://x.test/p#f"},
      {"data:x ?q", std::nullopt, "data:x"},
      {"data:x ?q#f", std::nullopt, "data:x #f"},
  };
  for (const Case& c : cases) {
    Url u = parse_ok(c.href);
    u.set_query(c.query);
    EXPECT_EQ(u.href(), c.result) << c.href;
    // Compares the stored query with the one parsed from the expected text, so the component must
    // hold the encoded form and not the raw value passed in.
    EXPECT_EQ(u.query(), parse_ok(c.result).query()) << c.href;
  }
}

// The separator depends on what is there: no query adds "?", an empty one takes the pairs
// directly, and a non-empty one gets "&" first. The fragment stays at the end. Form encoding
// writes a space as "+", unlike set_query, which writes %20.
TEST(UrlAppendQueryPairs, FormEncodesOntoTheExistingQuery) {
  const url::form::Pairs pairs = {{"redirect_uri", "http://127.0.0.1:5000/callback"}, {"state", "a b"}};
  const std::string encoded = "redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Fcallback&state=a+b";
  const std::pair<const char*, std::string> cases[] = {
      {"https://x.test/oidc/google/native/start", "https://x.test/oidc/google/native/start?" + encoded},
      {"https://x.test/start?", "https://x.test/start?" + encoded},
      {"https://x.test/start?mode=1", "https://x.test/start?mode=1&" + encoded},
      {"https://x.test/start?mode=1#frag", "https://x.test/start?mode=1&" + encoded + "#frag"},
  };
  for (const auto& [href, result] : cases) {
    Url u = parse_ok(href);
    u.append_query_pairs(pairs);
    EXPECT_EQ(u.href(), result) << href;
    EXPECT_EQ(parse_ok(u.href()), u);
    // Reading the query back gives the appended pairs last, decoded.
    const url::form::Pairs read = url::form::parse(*u.query());
    // Must stop the test here, because size() is unsigned and size() - 2 would wrap around to a
    // huge index on a shorter list.
    ASSERT_GE(read.size(), 2u);
    EXPECT_EQ(read[read.size() - 2], pairs[0]);
    EXPECT_EQ(read.back(), pairs[1]);
  }
  // Appending no pairs must leave the query absent rather than empty, or href would gain a
  // trailing "?".
  Url unchanged = parse_ok("https://x.test/start");
  unchanged.append_query_pairs({});
  EXPECT_EQ(unchanged.href(), "https://x.test/start");
  EXPECT_EQ(unchanged.query(), std::nullopt);
}

}  // namespace
