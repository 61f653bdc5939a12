/*
 * Tests webpath against a fake bundle of names held in kFiles. It covers resolution with its
 * fallbacks, rejection of climbing or malformed paths before any lookup, percent decoding and
 * suffix-based content types.
 */
#include "webpath.h"

#include <gtest/gtest.h>

#include <set>

using tesela::webpath::contentType;
using tesela::webpath::percentDecode;
using tesela::webpath::resolve;

namespace {
const std::set<std::string> kFiles = {
    "index.html", "theme-init.js", "assets/index-abc.js", "docs.html", "guide/index.html", "a b.txt",
};
// Resolves with an exists check that only answers whether the name is in kFiles.
std::string r(std::string_view p) {
  return resolve(p, [](const std::string& n) { return kFiles.count(n) > 0; });
}
}  // namespace

TEST(WebPath, Resolution) {
  struct Case {
    const char* path;
    const char* file;
  } cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/theme-init.js", "theme-init.js"},
      {"/assets/index-abc.js", "assets/index-abc.js"},
      {"/assets/index-abc.js?v=1", "assets/index-abc.js"},
      {"/docs", "docs.html"},
      {"/docs/", "docs.html"},
      {"/guide", "guide/index.html"},
      {"/a%20b.txt", "a b.txt"},
      {"/c/acme/mi-dia", "index.html"},
      {"/assets/missing-123.js", "index.html"},
  };
  // Streams the path into the failure message so that a failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(r(c.path), c.file) << c.path;
}

TEST(WebPath, NeverEscapesTheRoot) {
  std::string asked;
  // Records every name asked and answers false. An empty record after resolve proves the path was
  // rejected before any lookup, not merely left unfound.
  auto spy = [&](const std::string& n) {
    asked += n + "|";
    return false;
  };
  // Covers literal and encoded '..', an encoded slash and backslash, a doubled slash, a '.'
  // segment, an encoded NUL, a non-hex escape and a truncated escape.
  for (const char* p : {"/../etc/passwd", "/assets/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd",
                        "/assets%2F..%2F..%2Fetc%2Fpasswd", "/..%5c..%5cwin.ini", "/a//b", "/./index.html",
                        "/%00", "/%zz", "/%2"}) {
    asked.clear();
    EXPECT_EQ(resolve(p, spy), "index.html") << p;
    EXPECT_EQ(asked, "") << p;
  }
}

TEST(WebPath, PercentDecoding) {
  // %C3%B1 decodes to two raw bytes, copied without any UTF-8 check.
  EXPECT_EQ(percentDecode("/a%C3%B1o"), "/a\xC3\xB1o");
  // Lowercase hex is accepted, so %2f is recognised as a slash and refused.
  EXPECT_FALSE(percentDecode("/x%2fy"));
  EXPECT_FALSE(percentDecode("/x%"));
}

TEST(WebPath, ContentTypes) {
  EXPECT_EQ(contentType("index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(contentType("assets/x.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(contentType("assets/x.css"), "text/css; charset=utf-8");
  EXPECT_EQ(contentType("favicon.svg"), "image/svg+xml");
  EXPECT_EQ(contentType("icons/icon-192.png"), "image/png");
  EXPECT_EQ(contentType("manifest.webmanifest"), "application/manifest+json");
  EXPECT_EQ(contentType("assets/x.js.map"), "application/json");
  EXPECT_EQ(contentType(".well-known/assetlinks.json"), "application/json");
}
