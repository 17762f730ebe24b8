// http_request called directly: the body in pieces, a sink that stops, statuses left to the
// caller, the header block, and URLs refused before any traffic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net_run.h"
#include "platform-http/http.h"

namespace net_test {
namespace {

using platform_http::http_request;

// The path is built from the source directory, so the test does not depend on the directory it is
// started in.
const std::string kPeer = std::string(TOLVA_SOURCE_DIR) + "/tests/peers/http_peer.py";

struct Collected {
  std::vector<size_t> pieces;
  std::string body;
};

// `stop_after` is the number of pieces to accept, with 0 for no limit. Sizes and text collect in
// `out`, which also keeps what arrived before a failure.
vesk_pal::Result<platform_http::HttpResponse, std::string> fetch(const std::string& method, const std::string& url,
                                                                 const std::string& headers, const std::string& body,
                                                                 Collected& out, size_t stop_after = 0) {
  const std::vector<uint8_t> bytes(body.begin(), body.end());
  return http_request(method, url, headers, bytes, 5, [&](std::span<const uint8_t> piece) {
    out.pieces.push_back(piece.size());
    out.body.append(piece.begin(), piece.end());
    // The piece is stored before the check, so with `stop_after` 1 the first piece is kept and the
    // sink answers false right after it.
    return stop_after == 0 || out.pieces.size() < stop_after;
  });
}

// A failed request gives -1, which cannot be mistaken for a count.
int count(const std::string& base) {
  Collected c;
  auto r = fetch("GET", base + "/count", "", "", c);
  return r ? std::stoi(c.body) : -1;
}

TEST(HttpClient, BodyPiecesStatusesAndHeaders) {
  Peer peer({"python3", kPeer});
  // The peer's first line is the port it listens on; without it no URL can be built, so the test
  // ends here.
  ASSERT_FALSE(peer.first_line().empty());
  const std::string base = "http://127.0.0.1:" + peer.first_line();

  Collected all;
  // 100000 bytes cannot fit in one piece of at most 16384, so the echoed answer arrives in seven
  // or more.
  auto r = fetch("POST", base + "/echo", "X-One: 1\r\nContent-Type: text/plain\r\n", std::string(100000, 'q'), all);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_TRUE(r->header_text.starts_with("HTTP/1.1 200 OK\r\n")) << r->header_text;
  EXPECT_TRUE(r->header_text.ends_with("\r\n\r\n"));
  EXPECT_NE(all.body.find("H User-Agent: Tolva\n"), std::string::npos) << all.body;
  EXPECT_NE(all.body.find("H X-One: 1\n"), std::string::npos);
  // The peer echoes request headers as "H Name: value" lines, so this shows that a large upload
  // goes out without an Expect header.
  EXPECT_EQ(all.body.find("Expect"), std::string::npos);
  EXPECT_TRUE(all.body.ends_with("BODY 100000\n" + std::string(100000, 'q')));
  for (size_t n : all.pieces) EXPECT_LE(n, 16384u);

  // A sink that answers false ends the transfer, and the call still succeeds.
  Collected one;
  r = fetch("POST", base + "/echo", "", std::string(100000, 'q'), one, 1);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(one.pieces.size(), 1u);

  // Interpreting the status is the caller's business.
  Collected err;
  r = fetch("GET", base + "/status/500", "", "", err);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(err.body, "status 500");
}

TEST(HttpClient, LengthHintNamesTheFinalBodyBeforeItsFirstPiece) {
  Peer peer({"python3", kPeer});
  ASSERT_FALSE(peer.first_line().empty());
  const std::string base = "http://127.0.0.1:" + peer.first_line();
  // Through a followed redirect, whose own body ("moved") is not the one announced.
  const std::string target = base + "/status/404";
  for (const std::string& url : {target, base + "/redirect?to=" + target}) {
    std::vector<uint64_t> hints;
    std::string body;
    // 99 is a value the hint cannot leave behind on success, so a hint that never fires fails the
    // check for 0.
    size_t pieces_at_hint = 99;
    auto r = http_request(
        "GET", url, "", {}, 5,
        [&](std::span<const uint8_t> piece) {
          body.append(piece.begin(), piece.end());
          return true;
        },
        [&](uint64_t length) {
          hints.push_back(length);
          // Despite the name, this is the number of body bytes received so far; 0 means the hint
          // came before the first piece.
          pieces_at_hint = body.size();
        });
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(body, "status 404") << url;
    // "status 404" has 10 bytes; a hint for the redirect's own body would add a 5 for "moved".
    EXPECT_EQ(hints, std::vector<uint64_t>{10}) << url;
    EXPECT_EQ(pieces_at_hint, 0u) << url;
  }
}

TEST(HttpClient, UrlsRefusedBeforeAnyTraffic) {
  Peer peer({"python3", kPeer});
  ASSERT_FALSE(peer.first_line().empty());
  const std::string base = "http://127.0.0.1:" + peer.first_line();
  const int before = count(base);
  // In order: no scheme, a space, a control character, a scheme other than HTTP, and no host.
  for (const std::string& url : {std::string("127.0.0.1:") + peer.first_line() + "/x", base + "/a b", base + "/a\x01",
                                std::string("ftp://127.0.0.1/x"), std::string("http://")}) {
    Collected c;
    auto r = fetch("GET", url, "", "", c);
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error(), "地址“" + url + "”写得不对（要写成 https://…）");
  }
  // The peer counts the /count requests too, so the one extra is this call itself and none of the
  // five refused URLs reached it.
  EXPECT_EQ(count(base), before + 1);
}

}  // namespace
}  // namespace net_test
