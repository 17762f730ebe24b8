// http_request: one HTTP/1.1 exchange (http or https), blocking the calling thread.
//
// The header block holds extra request lines, each ending in CR LF. The body of the final
// response reaches `sink` in pieces of at most 16,384 bytes; a sink answering false ends the
// transfer, which still counts as a success. Failures are one Chinese sentence naming the
// stage ("发送" before the first response byte, "接收" after it) and the server.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "vesk-pal/result.h"

namespace platform_http {

struct HttpResponse {
  uint16_t status = 0;
  std::string header_text;  // the final response's raw header block, status line first
};

using BodySink = std::function<bool(std::span<const uint8_t> piece)>;
// Told the Content-Length of a response whose body goes to the sink, before its first piece,
// so that the caller can make room for it at once; a response without one says nothing.
using LengthHint = std::function<void(uint64_t length)>;

// `timeout_seconds` bounds name resolution with connecting, and every stall while sending or
// receiving; 0 counts as 1.
vesk_pal::Result<HttpResponse, std::string> http_request(std::string_view method, std::string_view url,
                                                         std::string_view header_block,
                                                         std::span<const uint8_t> body,
                                                         uint32_t timeout_seconds, const BodySink& sink,
                                                         const LengthHint& length_hint = {});

// Frees what the TLS library keeps for the calling thread (its error queue, made on its first
// exchange). The library frees it itself when the thread ends, but a worker that hands its
// result on and then ends may be outlived by nobody: the process can end between the two, and
// the memory is then lost with the thread. Such a worker calls this before handing on; a later
// exchange on the thread makes the state anew.
void http_thread_done();

}  // namespace platform_http
