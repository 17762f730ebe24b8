// Audit records as JSON lines, appended with one write so lines of concurrent writers never
// interleave.
#include "vesk-store/audit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vesk_store {
namespace {

void append_member(std::string& out, const char* key, const nlohmann::ordered_json& value) {
  if (out.size() > 1) out += ',';
  out += '"';
  out += key;
  out += "\":";
  out += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string audit_record_json(const EquipmentAuditRecord& r) {
  using J = nlohmann::ordered_json;
  std::string out;
  out.reserve(128);
  out += '{';
  append_member(out, "time", J(r.time));
  append_member(out, "user", J(r.user));
  append_member(out, "permission", J(r.permission));
  append_member(out, "ai_session", J(r.ai_session));
  append_member(out, "object", J(r.object));
  append_member(out, "reason", J(r.reason));
  append_member(out, "action", J(r.action));
  append_member(out, "before", r.before);
  append_member(out, "after", r.after);
  append_member(out, "result", J(r.result));
  append_member(out, "source", J(r.source));
  out += '}';
  return out;
}

void serialize_audit_record(const AuditSink& sink, const EquipmentAuditRecord& record) {
  if (sink.path.empty()) return;
  const std::string line = audit_record_json(record) + "\n";
  const int fd = open(sink.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (sink.on_failure) sink.on_failure(std::strerror(errno));
    return;
  }
  ssize_t n;
  do {
    n = write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  const int error = n < 0 ? errno : 0;
  close(fd);
  if (static_cast<size_t>(n) == line.size()) return;
  // A short write (a full disk) leaves part of a line; nothing is written after it.
  if (sink.on_failure) sink.on_failure(error ? std::strerror(error) : "写入不完整");
}

}  // namespace vesk_store
