// The request of one round: URL, header text and body, and the check of the service address.
#include <arpa/inet.h>

#include "vesk-llm/chat.h"
#include "vesk-pal/text.h"

namespace vesk_llm {
namespace {

// Also used to recognise a base URL that already names the full endpoint, so both forms of the
// setting work.
constexpr std::string_view kSuffix = "/chat/completions";

// Only loopback addresses and the name "localhost" (any letter case, with or without the root
// dot) count as this machine.
bool is_loopback_host(std::string host) {
  // inet_pton takes an IPv6 address only without its URL brackets.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string lower = vesk_pal::ascii_lower(host);
  if (lower == "localhost" || lower == "localhost.") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

}  // namespace

std::string request_header_text(const ChatSession& session) {
  std::string text = "Content-Type: application/json\r\nAccept: text/event-stream\r\n";
  // A newline pasted after the key would end the header line early, hence the trim. A key of white
  // space alone sends no Authorization line at all.
  const std::string_view key = vesk_pal::trim_unicode(session.api_key);
  if (!key.empty()) text += vesk_pal::cat("Authorization: Bearer ", key, "\r\n");
  return text;
}

std::string request_url(const ChatSession& session) {
  std::string_view base = vesk_pal::trim_unicode(session.base_url);
  while (base.ends_with('/')) base.remove_suffix(1);
  // Tested after the slashes are gone, so ".../v1/" gains the suffix with a single slash and
  // ".../chat/completions/" is not given it twice.
  if (base.ends_with(kSuffix)) return std::string(base);
  return vesk_pal::cat(base, kSuffix);
}

std::string request_body(const ChatSession& session) {
  Json body = Json::object();
  body["model"] = session.model;
  Json messages = Json::array();
  // The system prompt joins the messages only here, ahead of the history, because
  // validate_messages refuses that role in the history itself.
  if (!session.system_prompt.empty()) {
    Json system = Json::object();
    system["role"] = "system";
    system["content"] = session.system_prompt;
    messages.push_back(std::move(system));
  }
  for (const ChatMessage& m : session.history) messages.push_back(m);
  body["messages"] = std::move(messages);
  body["stream"] = true;
  // Asks for the usage numbers that apply_chunk reads; left out once the service has refused the
  // option.
  if (!session.stream_options_rejected) body["stream_options"] = Json{{"include_usage", true}};
  if (!session.tools.empty()) {
    Json tools = Json::array();
    for (const ToolSchema& t : session.tools) {
      Json function = Json::object();
      function["name"] = t.name;
      function["description"] = t.description;
      function["parameters"] = t.parameters;
      Json entry = Json::object();
      entry["type"] = "function";
      entry["function"] = std::move(function);
      tools.push_back(std::move(entry));
    }
    body["tools"] = std::move(tools);
  }
  // With the replace handler, invalid UTF-8 in a message or tool text becomes U+FFFD; the default
  // handler would throw.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> check_service_url(std::string_view base_url) {
  const std::string_view url = vesk_pal::trim_unicode(base_url);
  constexpr std::string_view kHttp = "http://";
  if (url.size() < kHttp.size() || !vesk_pal::ascii_iequals(url.substr(0, kHttp.size()), kHttp))
    return std::nullopt;  // https, or an address the transport refuses by itself
  std::string_view authority = url.substr(kHttp.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // Whatever precedes the last "@" is user information, not the host: "localhost@other" must be
  // judged as "other", which is refused.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (host.starts_with('[')) {
    // The colons inside the brackets belong to the address, so "[::1]:8080" is cut after "]"
    // rather than at a colon.
    host = host.substr(0, host.find(']') == std::string_view::npos ? host.size() : host.find(']') + 1);
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    host = host.substr(0, colon);
  }
  if (is_loopback_host(std::string(host))) return std::nullopt;
  return vesk_pal::cat("模型服务地址要用 https（明文 http 只允许本机）：", url);
}

}  // namespace vesk_llm
