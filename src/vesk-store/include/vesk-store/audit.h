// The audit log: one JSON line per attempt to change a device point, appended to the
// project's .runtime/audit.jsonl by the write gate of the equipment model.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace vesk_store {

struct EquipmentAuditRecord {
  std::string time;        // UTC "YYYY-MM-DDTHH:MM:SSZ"
  std::string user;
  std::string permission;  // "Execute", "Suggest", "Execute（用户确认）", "Read"
  std::string ai_session;
  std::string object;      // "object.point" for a point write, the equipment for an action
  std::string reason;
  std::string action;
  std::string result;      // "成功" or "拒绝：…"
  std::string source;      // "script", "ui", "ai", "api", "debug_eval"
  nlohmann::ordered_json before;
  nlohmann::ordered_json after;
};

// Where records go; a sink without a path drops them. `on_failure`, when set, hears why a
// record could not be appended (the record is lost; the action it records goes on).
struct AuditSink {
  AuditSink() = default;
  AuditSink(std::filesystem::path where, std::function<void(const std::string& error)> failed = {})  // NOLINT
      : path(std::move(where)), on_failure(std::move(failed)) {}
  std::filesystem::path path;
  std::function<void(const std::string& error)> on_failure;
};

// The record as one compact JSON object: "time", "user", "permission", "ai_session",
// "object", "reason", "action", "before", "after", "result", "source".
std::string audit_record_json(const EquipmentAuditRecord& record);

// Appends the record's line to the sink's file with one write on a file opened for appending,
// so lines of concurrent writers never interleave; a failure goes to the sink's `on_failure`.
void serialize_audit_record(const AuditSink& sink, const EquipmentAuditRecord& record);

}  // namespace vesk_store
