// http_request over libcurl. Redirects are followed here rather than by libcurl, so that a
// redirect from https to http is handed back instead of followed, credentials and cookies
// stay with their host, and only the final response's headers and body are reported.
#include "platform-http/http.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "vesk-pal/text.h"

namespace platform_http {
namespace {

constexpr size_t kPiece = 16384;
// libcurl's receive buffer: one read takes what the socket holds (a large body arrives in
// few reads instead of one per 16 KB) and still returns as soon as anything came.
constexpr long kReceiveBuffer = 512 * 1024;
// Redirects 0 to 9 are followed, so at most eleven requests go out; if the eleventh answer
// redirects again, it is returned as the final response.
constexpr int kMaxRedirects = 10;
// A redirect's own body is kept only up to this size, for the case that it is not followed.
constexpr size_t kHeldLimit = 1 << 20;

// The first requests of several threads may come at once; call_once lets one of them initialise
// libcurl while the others wait.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Changes A to Z alone and ignores the locale, as header names and schemes need.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  return true;
}

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;
};

// Owns one libcurl URL handle. `u` is null when the allocation failed, so users test it before
// setting a part. Not to be copied: both copies would free the handle.
struct CurlUrl {
  CURLU* u = curl_url();
  ~CurlUrl() { curl_url_cleanup(u); }
  // An absent part and a failed read both give an empty text. libcurl allocates the part, hence
  // curl_free.
  std::string get(CURLUPart part) const {
    char* out = nullptr;
    if (curl_url_get(u, part, &out, 0) != CURLUE_OK || !out) return {};
    std::string text(out);
    curl_free(out);
    return text;
  }
};

// The parts of a URL libcurl accepts for http or https, else absent. Spaces and control
// characters are refused outright so that nothing of such a URL goes on the wire.
std::optional<UrlParts> crack(std::string_view url) {
  // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and be
  // refused as a control character.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return std::nullopt;
  CurlUrl cu;
  if (!cu.u) return std::nullopt;
  const std::string text(url);
  // With no flags set libcurl neither guesses nor adds a scheme, so a URL without one is refused.
  if (curl_url_set(cu.u, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  UrlParts parts{cu.get(CURLUPART_SCHEME), cu.get(CURLUPART_HOST)};
  std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(), ascii_lower);
  if ((parts.scheme != "http" && parts.scheme != "https") || parts.host.empty()) return std::nullopt;
  // An IPv6 host comes with its brackets: "[::1]" is kept as "::1".
  if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']')
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  return parts;
}

// Gives the URL back unchanged when libcurl cannot parse or rebuild it; http_request passes one
// that crack has accepted.
std::string without_credentials(const std::string& url) {
  CurlUrl cu;
  if (!cu.u || curl_url_set(cu.u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return url;
  // Setting a part to null removes it from the URL.
  curl_url_set(cu.u, CURLUPART_USER, nullptr, 0);
  curl_url_set(cu.u, CURLUPART_PASSWORD, nullptr, 0);
  const std::string out = cu.get(CURLUPART_URL);
  return out.empty() ? url : out;
}

// "A: 1\r\n\r\nB: 2" gives "A: 1" and "B: 2": empty lines are dropped, and a last line without CR
// LF still counts.
std::vector<std::string> header_lines(std::string_view block) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find("\r\n", start);
    if (end == std::string_view::npos) end = block.size();
    if (end > start) lines.emplace_back(block.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// `name` comes without its colon. The colon must follow directly, so "content-type" does not match
// a longer name that begins the same way.
bool has_header(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& l : lines)
    if (starts_with_nocase(l, name) && l.size() > name.size() && l[name.size()] == ':') return true;
  return false;
}

// Noted by the callbacks while one response comes in.
struct Exchange {
  // Both pointers borrow http_request's arguments and are set before the transfer starts. The hint
  // may be an empty function, so it is tested before it is called.
  const BodySink* sink = nullptr;
  const LengthHint* length_hint = nullptr;
  // The header block of the latest response so far, status line first.
  std::string headers;
  // Chooses the stage named in a failure text.
  bool any_byte = false;
  bool location = false;
  bool hold = false;  // a redirect: its body waits until we know whether it is followed
  // Handed to the sink if the redirect is not followed, otherwise dropped along with this
  // Exchange.
  std::vector<uint8_t> held;
  bool stopped = false;  // the sink asked to stop
};

// 40,000 bytes reach the sink as 16,384, 16,384 and 7,232. With no bytes the sink is not called
// and the result is true.
bool deliver(Exchange& x, const uint8_t* data, size_t size) {
  while (size > 0) {
    const size_t n = std::min(size, kPiece);
    if (!(*x.sink)(std::span<const uint8_t>(data, n))) {
      x.stopped = true;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

// "HTTP/1.1 404 Not Found" gives 404; a line without a space, or without digits after it, gives 0.
int status_of(std::string_view status_line) {
  const size_t sp = status_line.find(' ');
  if (sp == std::string_view::npos) return 0;
  int code = 0;
  for (size_t i = sp + 1; i < status_line.size() && status_line[i] >= '0' && status_line[i] <= '9'; ++i)
    code = code * 10 + (status_line[i] - '0');
  return code;
}

// The value of the header block's Content-Length line, when it has one plain decimal number.
std::optional<uint64_t> content_length(std::string_view block) {
  constexpr std::string_view kName = "content-length:";
  for (size_t start = 0; start < block.size();) {
    size_t end = block.find('\n', start);
    if (end == std::string_view::npos) end = block.size();
    const std::string_view line = block.substr(start, end - start);
    start = end + 1;
    if (!starts_with_nocase(line, kName)) continue;
    size_t i = kName.size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    uint64_t n = 0;
    size_t digits = 0;
    // Nineteen digits cannot overflow 64 bits. A twentieth stays unread, so the end-of-line test
    // below fails and the length counts as absent.
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 19; ++i, ++digits)
      n = n * 10 + static_cast<uint64_t>(line[i] - '0');
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    // "12x" and "5, 5" are refused here. The first Content-Length line decides; later ones are not
    // looked at.
    if (digits == 0 || i != line.size()) return std::nullopt;
    return n;
  }
  return std::nullopt;
}

// libcurl calls this once for each complete header line. The returned count must equal the bytes
// given, or the transfer is aborted.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  x.any_byte = true;
  if (line.starts_with("HTTP/")) {
    // A new response (an interim 1xx is replaced by what follows it).
    x.headers.assign(line);
    x.location = false;
    x.hold = false;
    return line.size();
  }
  x.headers.append(line);
  if (starts_with_nocase(line, "location:")) x.location = true;
  // The blank line ends the block. Body bytes come after it, so `hold` is settled and the length
  // told before on_body first runs.
  if (line == "\r\n" || line == "\n") {
    const int status = status_of(x.headers.substr(0, x.headers.find('\r')));
    // Both signs are needed: a 201 may carry a Location without being a redirect, and a 302
    // without one leads nowhere. In either case the body goes straight to the sink.
    x.hold = x.location && (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
    // Statuses below 200 are interim; the response that follows will tell its own length.
    if (!x.hold && status >= 200 && *x.length_hint) {
      if (std::optional<uint64_t> length = content_length(x.headers)) (*x.length_hint)(*length);
    }
  }
  return line.size();
}

// A count other than the one given makes curl_easy_perform fail with a write error; `stopped` lets
// http_request recognise that the sink wanted it. A held body is always taken in full, so that the
// transfer ends normally and its redirect can be examined.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const size_t n = size * count;
  x.any_byte = true;
  if (x.hold) {
    if (x.held.size() + n <= kHeldLimit) x.held.insert(x.held.end(), data, data + n);
    return n;
  }
  return deliver(x, reinterpret_cast<const uint8_t*>(data), n) ? n : 0;
}

// `stage` leads the sentence: a refused connection to host h while sending reads "发送：连不上 h". Codes
// without a case of their own show libcurl's number.
std::string failure_text(CURLcode rc, std::string_view stage, std::string_view host) {
  switch (rc) {
    case CURLE_COULDNT_CONNECT: return vesk_pal::cat(stage, "：连不上 ", host);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return vesk_pal::cat(stage, "：找不到服务器 ", host);
    case CURLE_OPERATION_TIMEDOUT: return vesk_pal::cat(stage, "：等 ", host, " 回答超时");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return vesk_pal::cat(stage, "：和 ", host, " 的连接断了");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return vesk_pal::cat(stage, "：和 ", host, " 的安全连接失败（证书）");
    case CURLE_ABORTED_BY_CALLBACK: return vesk_pal::cat(stage, "：已取消");
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return vesk_pal::cat(stage, "：地址写得不对");
    default: return vesk_pal::cat(stage, "：libcurl 错误 ", static_cast<int>(rc), "（", host, "）");
  }
}

// Hosts that never go through a proxy, with what no_proxy names.
std::string no_proxy_list() {
  std::string list = "localhost,127.0.0.1,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* v = std::getenv(name); v && *v) {
      list += ",";
      list += v;
      break;
    }
  }
  return list;
}

// What the next request sends; http_request rewrites it between redirects. `body` only views the
// caller's bytes, which must stay in place until the last hop is done.
struct Hop {
  std::string method;
  std::string url;
  std::vector<std::string> headers;
  std::span<const uint8_t> body;
};

// One handle with its header list, made anew for each hop so that no option of an earlier request
// carries over. libcurl does not copy the list, so it has to live until the transfer has ended.
struct Easy {
  CURL* h = curl_easy_init();
  curl_slist* list = nullptr;
  ~Easy() {
    curl_slist_free_all(list);
    if (h) curl_easy_cleanup(h);
  }
};

// Prepares the handle without sending anything. libcurl keeps plain pointers to the body, the
// header list and `x`, so `hop`, `e` and `x` must neither move nor change until curl_easy_perform
// returns.
bool configure(Easy& e, const Hop& hop, long timeout, Exchange& x, const std::string& no_proxy) {
  CURL* h = e.h;
  bool ok = true;
  // Every option is still tried after a failure, but one failure makes the whole result false. Of
  // the options below, the low-speed pair ends a transfer that stays under 1 byte per second for
  // `timeout` seconds, and NOSIGNAL keeps libcurl's timeouts from using signals, which would reach
  // other threads.
  auto set = [&](CURLcode rc) { ok = ok && rc == CURLE_OK; };
  set(curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str()));
  set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
  set(curl_easy_setopt(h, CURLOPT_USERAGENT, "Tolva"));
  set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L));
  set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeout));
  set(curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBuffer));
  set(curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L));
  set(curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, timeout));
  set(curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy.c_str()));
  set(curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L));
  // Names the certificate bundle to use in place of libcurl's default; an empty value counts as
  // unset.
  if (const char* ca = std::getenv("SSL_CERT_FILE"); ca && *ca) set(curl_easy_setopt(h, CURLOPT_CAINFO, ca));
  for (const std::string& line : hop.headers) e.list = curl_slist_append(e.list, line.c_str());
  // A name with nothing after the colon removes that header. Otherwise libcurl may send "Expect:
  // 100-continue" with a larger body and wait for the server's go-ahead.
  e.list = curl_slist_append(e.list, "Expect:");
  // A POST or PUT without content still sends a body of length 0, and a GET sends one when the
  // caller gave it bytes.
  const bool sends_body = !hop.body.empty() || (hop.method != "GET" && hop.method != "HEAD");
  // Setting POSTFIELDS makes libcurl add a form content type; it is removed unless the caller
  // named a type.
  if (sends_body && !has_header(hop.headers, "content-type"))
    e.list = curl_slist_append(e.list, "Content-Type:");
  set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, e.list));
  // NOBODY also tells libcurl not to wait for a body; changing just the method name to HEAD would
  // leave it waiting for the bytes Content-Length announces.
  if (hop.method == "HEAD") {
    set(curl_easy_setopt(h, CURLOPT_NOBODY, 1L));
  } else if (hop.method != "GET") {
    set(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str()));
  }
  if (sends_body) {
    // Null POSTFIELDS would make libcurl fetch the body through a read callback, so an empty body
    // points at this byte with size 0. It is static because libcurl keeps the pointer.
    static const char empty = 0;
    const char* data = hop.body.empty() ? &empty : reinterpret_cast<const char*>(hop.body.data());
    set(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size())));
    set(curl_easy_setopt(h, CURLOPT_POSTFIELDS, data));
    // POSTFIELDS turns the request into a POST, so other methods, a GET with a body among them,
    // need their name set again.
    if (hop.method != "POST") set(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str()));
  }
  set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header));
  set(curl_easy_setopt(h, CURLOPT_HEADERDATA, &x));
  set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body));
  set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &x));
  return ok;
}

}  // namespace

vesk_pal::Result<HttpResponse, std::string> http_request(std::string_view method, std::string_view url,
                                                         std::string_view header_block,
                                                         std::span<const uint8_t> body,
                                                         uint32_t timeout_seconds, const BodySink& sink,
                                                         const LengthHint& length_hint) {
  // Checked before libcurl is initialised or a connection made. From here on `parts` describes the
  // URL of the current hop.
  std::optional<UrlParts> parts = crack(url);
  if (!parts) return vesk_pal::fail(vesk_pal::cat("地址“", url, "”写得不对（要写成 https://…）"));
  global_init();
  const long timeout = timeout_seconds == 0 ? 1L : static_cast<long>(timeout_seconds);
  const std::string no_proxy = no_proxy_list();
  Hop hop{std::string(method), std::string(url), header_lines(header_block), body};

  // One pass is one request with its own handle and Exchange; only `hop` and `parts` carry over to
  // the next.
  for (int redirects = 0;; ++redirects) {
    Easy e;
    if (!e.h) return vesk_pal::fail(failure_text(CURLE_FAILED_INIT, "打开网络", parts->host));
    Exchange x;
    x.sink = &sink;
    x.length_hint = &length_hint;
    if (!configure(e, hop, timeout, x, no_proxy))
      return vesk_pal::fail(vesk_pal::cat("请求：地址写得不对"));
    const CURLcode rc = curl_easy_perform(e.h);
    HttpResponse response;
    long status = 0;
    // Read even after a failure, because a response stopped by the sink is returned with its
    // status.
    curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<uint16_t>(status);
    response.header_text = x.headers;
    if (rc != CURLE_OK) {
      // Must come before the failure text: a sink that stops shows up as an error in `rc`, yet
      // counts as a success.
      if (x.stopped) return response;
      return vesk_pal::fail(failure_text(rc, x.any_byte ? "接收" : "发送", parts->host));
    }
    // The body has already gone to the sink piece by piece.
    if (!x.hold) return response;

    const char* next = nullptr;
    // libcurl resolves a relative Location against the current URL. The text belongs to the
    // handle, so it is copied into `next_url` before `e` is destroyed at the end of the pass.
    curl_easy_getinfo(e.h, CURLINFO_REDIRECT_URL, &next);
    std::optional<UrlParts> next_parts = next ? crack(next) : std::nullopt;
    // A step from http to https is followed, the reverse is not. A target that crack refuses also
    // ends the chain, and the caller gets the redirect itself.
    const bool follow = redirects < kMaxRedirects && next_parts &&
                        !(parts->scheme == "https" && next_parts->scheme == "http");
    if (!follow) {
      // The result is ignored: the transfer is over, and the response is returned whether or not
      // the sink stops.
      deliver(x, x.held.data(), x.held.size());
      return response;
    }
    std::string next_url(next);
    if (next_parts->host != parts->host) {
      next_url = without_credentials(next_url);
      // Erased from `hop` itself, so the headers stay away on later hops, even if one leads back
      // to the first host.
      std::erase_if(hop.headers, [](const std::string& l) {
        return starts_with_nocase(l, "authorization:") || starts_with_nocase(l, "cookie:");
      });
    }
    // As browsers do: 303 always, and 301/302 after a POST, continue as a GET without body.
    if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
      // A HEAD stays a HEAD. Outside this branch method and body are sent again: a PUT answered
      // with 301, or a POST with 307, repeats its body.
      if (hop.method != "HEAD") hop.method = "GET";
      hop.body = {};
      // These headers described the body just dropped; an old Content-Length would have the server
      // wait for bytes that never come.
      std::erase_if(hop.headers, [](const std::string& l) {
        return starts_with_nocase(l, "content-type:") || starts_with_nocase(l, "content-length:");
      });
    }
    hop.url = std::move(next_url);
    // Has to change together with the URL: the next pass compares scheme and host with it and
    // names its host in failures.
    parts = std::move(next_parts);
  }
}

void http_thread_done() { OPENSSL_thread_stop(); }

}  // namespace platform_http
