// device_service_request against tests/peers/device_service.py on 127.0.0.1: the request line
// as the service records it, replies with errors, results and nothing, the endpoint refusals
// made before any traffic, and the bounds on a service that hangs or never ends its line.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>

#include <chrono>

#include "device_service_peer.h"
#include "veskvm-sys/service.h"

namespace {

using nlohmann::ordered_json;
using veskvm_sys::device_service_request;

using Service = tolva_test::DeviceServicePeer;

TEST(DeviceService, RequestLineRepliesAndTokens) {
  Service s("normal", {"--token", "a#b", "--value", "counter=7"});
  ASSERT_TRUE(s.started());

  // A token containing "#" keeps everything after the first one.
  ordered_json get = {{"action", "call"}, {"target", "VoraRa1"}, {"op", "program_get"}, {"args", {"counter"}},
                      {"runtime_attachment", "42:1"}};
  auto r = device_service_request(s.endpoint("a#b"), get);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dump(), R"({"kind":"variable","value":7})");
  const auto lines = s.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], R"({"token":"a#b","request":{"action":"call","target":"VoraRa1","op":"program_get",)"
                      R"("args":["counter"],"runtime_attachment":"42:1"}})");

  // The service's "error" text is the failure; an answer without "result" is null.
  get["args"] = {"nope"};
  r = device_service_request(s.endpoint("a#b"), get);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "没有公开符号 nope");
  r = device_service_request(s.endpoint("a#b"), {{"action", "detach"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->is_null());
  r = device_service_request(s.endpoint("wrong"), {{"action", "detach"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "bad token");

  // A request above the limit is refused before anything is sent.
  const size_t before = s.lines().size();
  r = device_service_request(s.endpoint("a#b"), {{"action", "call"}, {"args", {std::string(1048576, 'x')}}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "device message exceeds size limit");
  EXPECT_EQ(s.lines().size(), before);
}

TEST(DeviceService, EndpointRefusals) {
  const ordered_json req = {{"action", "detach"}};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"localhost:4000#t", "invalid device endpoint"},
      {"127.0.0.1:4000", "invalid device endpoint"},
      {"127.0.0.1#t", "invalid device endpoint"},
      {"127.0.0.1:70000#t", "invalid device endpoint"},
      {"[::1#t", "invalid device endpoint"},
      {"10.1.2.3:4000#t", "device endpoint must be loopback"},
      {"192.168.0.1:4000#t", "device endpoint must be loopback"},
      {"[fe80::1]:4000#t", "device endpoint must be loopback"},
  };
  for (const auto& [endpoint, error] : cases) {
    auto r = device_service_request(endpoint, req);
    ASSERT_FALSE(r) << endpoint;
    EXPECT_EQ(r.error(), error) << endpoint;
  }
  // Every address of 127.0.0.0/8 and [::1] pass the check: nothing listens there, so the
  // failure is the system's connect text.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string port = std::to_string(ntohs(a.sin_port));
  // Bound, never listened, and held until the end: the port refuses connections and no other
  // process can take it meanwhile.
  for (const std::string host : {"127.0.0.1", "127.3.4.5", "[::1]"}) {
    auto r = device_service_request(host + ":" + port + "#t", req);
    EXPECT_FALSE(r) << host;
    if (r) continue;
    EXPECT_NE(r.error(), "invalid device endpoint") << host;
    EXPECT_NE(r.error(), "device endpoint must be loopback") << host;
  }
  close(probe);
}

TEST(DeviceService, HungAndUnendedReplies) {
  Service unended("unended", {"--token", "t", "--mode", "no newline"});
  ASSERT_TRUE(unended.started());
  auto r = device_service_request(unended.endpoint("t"), {{"action", "detach"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid or oversized device message");

  Service hung("hung", {"--token", "t", "--mode", "hang"});
  ASSERT_TRUE(hung.started());
  const auto t0 = std::chrono::steady_clock::now();
  r = device_service_request(hung.endpoint("t"), {{"action", "detach"}}, std::chrono::seconds(1));
  const auto waited = std::chrono::steady_clock::now() - t0;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "device service did not answer within 1 s");
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_EQ(hung.lines().size(), 1u);
}

}  // namespace
