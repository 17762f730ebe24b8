// The chat transport over the runtime's HTTP layer: one POST, the response headers discarded.
#include "platform-http/http.h"
#include "vesk-llm/chat.h"

namespace vesk_llm {
namespace {

class HttpsChatTransport final : public ChatTransport {
 public:
  vesk_pal::Result<uint16_t> post(std::string_view url, std::string_view header_text, std::string_view body,
                                  uint32_t timeout_seconds, const DataSink& sink) override {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    auto r = platform_http::http_request("POST", url, header_text, bytes, timeout_seconds, sink);
    if (!r) return vesk_pal::fail(std::move(r).error());
    return r->status;
  }
};

}  // namespace

std::shared_ptr<ChatTransport> https_chat_transport() {
  static const std::shared_ptr<ChatTransport> transport = std::make_shared<HttpsChatTransport>();
  return transport;
}

}  // namespace vesk_llm
