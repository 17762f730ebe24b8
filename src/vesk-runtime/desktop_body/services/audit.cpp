// Audit records: their JSON form, the project's audit file and the message to the Studio.
#include <atomic>
#include <cstdio>

#include "vesk-platform/log.h"
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/object_model.h"
#include "vesk-runtime/script_host.h"

namespace vesk_runtime {

Json audit_record_to_json(const AuditRecord& r) {
  Json j = Json::object();
  j["time"] = r.time;
  j["user"] = r.user;
  j["permission"] = r.permission;
  j["ai_session"] = r.ai_session;
  j["object"] = r.object;
  j["reason"] = r.reason;
  j["action"] = r.action;
  j["before"] = r.before;
  j["after"] = r.after;
  j["result"] = r.result;
  j["source"] = r.source;
  return j;
}

void audit_append(DesktopBody& body, const AuditRecord& record) {
  if (!body.objects) return;
  std::lock_guard lock(body.objects->mutex);
  vesk_store::serialize_audit_record(body.objects->model.audit_sink, record);
}

void body_send_audit(DesktopBody& body, const AuditRecord& record) {
  Json message = Json::object();
  message["kind"] = "audit";
  message["record"] = audit_record_to_json(record);
  body_send_to_studio(body, message);
}

vesk_store::AuditSink project_audit_sink(std::filesystem::path path) {
  auto logged = std::make_shared<std::atomic<bool>>(false);
  vesk_store::AuditSink sink(std::move(path));
  sink.on_failure = [logged, shown = sink.path.string()](const std::string& error) {
    // The action goes on without its record; saying so once keeps a broken disk from flooding
    // the log.
    if (logged->exchange(true)) return;
    const std::string line = "审计记录写不进 " + shown + "：" + error;
    std::fprintf(stderr, "%s\n", line.c_str());
    vesk_platform::log_line(line);
  };
  return sink;
}

}  // namespace vesk_runtime
