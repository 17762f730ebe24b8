// The build backend an editor drives over standard input and output: one JSON request per
// line in, one compact JSON reply per line out. Requests are served one after another; a
// "cancel" only affects a later "check" or "build_preview" with the same id.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-rust/diagnostics.h"

namespace vesk_rust {

inline constexpr uint32_t kBackendProtocolVersion = 1;
// A longer request line is answered with an error and skipped unread.
inline constexpr size_t kMaxRequestLine = size_t(16) << 20;

enum class BackendCommand : uint8_t { Handshake, Check, BuildPreview, Cancel, Status, Shutdown };

struct BackendRequest {
  BackendCommand command = BackendCommand::Status;
  uint32_t protocol_version = 0;  // Handshake
  uint64_t request_id = 0;        // Check, BuildPreview, Cancel
  uint64_t doc_version = 0;       // Check, BuildPreview
  std::string project_path, work_dir, sdk_path;
};

// The request of one line (an object tagged "cmd", or an array whose first element is the
// command); the error is the reader's message followed by " at line L column C".
vesk_pal::Result<BackendRequest> decode_backend_request(std::string_view line);

struct PreviewTimings {
  uint64_t codegen_ms = 0, check_ms = 0, compile_link_ms = 0, total_ms = 0;
  bool cache_hit = false;
};

namespace reply {
struct HandshakeOk {};
struct HandshakeMismatch {
  uint32_t actual = 0;
};
struct CheckResult {
  uint64_t request_id = 0, doc_version = 0, elapsed_ms = 0;
  std::vector<Diagnostic> diagnostics;
};
struct BuildPreviewResult {
  uint64_t request_id = 0, doc_version = 0;
  bool ok = false;
  std::optional<std::string> library_path;
  std::optional<PreviewTimings> timings;
  std::vector<Diagnostic> diagnostics;
  std::optional<std::string> error;
};
struct Cancelled {
  uint64_t request_id = 0;
};
struct StatusOk {};
struct Error {
  std::optional<uint64_t> request_id;
  std::string message;
};
}  // namespace reply

using BackendReply = std::variant<reply::HandshakeOk, reply::HandshakeMismatch, reply::CheckResult,
                                  reply::BuildPreviewResult, reply::Cancelled, reply::StatusOk,
                                  reply::Error>;

// The reply's line without its line feed; "{}" when a text in it is not UTF-8.
std::string backend_reply_json(const BackendReply& reply);
// Writes the line and a line feed, then flushes; false when writing failed.
bool encode_backend_reply(std::FILE* out, const BackendReply& reply);

// Serves requests from `in` until its end, a read or write failure, or "shutdown" (which is
// still answered). Returns the mode's exit code, 0.
int run_build_backend(int in_fd, std::FILE* out);

}  // namespace vesk_rust

namespace vesk_rust {

struct CheckOutput;

// The report of the console check: {"ok":…,"elapsed_ms":…,"diagnostics":[…]}, "ok" true when
// no diagnostic is an error.
std::string check_report_json(const CheckOutput& check);

}  // namespace vesk_rust
