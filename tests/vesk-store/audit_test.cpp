// Audit records as lines of the audit file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "vesk-store/audit.h"

namespace {

// Two records go through one sink into a temporary file, which is then read back line by line: the
// first line is compared in full, key order and escaping included, the second only for its changed
// result. Two more records go to sinks that cannot store them and must not disturb anything.
TEST(AuditLog, OneCompactLinePerRecordKeysInOrder) {
  // mkdtemp writes the generated name over the X's, so it needs a writable array, not a string
  // literal.
  char tmpl[] = "/tmp/vesk-audit-XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  vesk_store::AuditSink sink{dir / "audit.jsonl"};
  vesk_store::EquipmentAuditRecord r;
  r.time = "2024-02-29T23:59:59Z";
  r.user = "张工";
  r.permission = "Execute";
  r.object = "plc.run";
  r.reason = "第一行\n第二行\"";
  r.action = "写入 true";
  r.result = "成功";
  r.source = "script";
  r.before = false;
  r.after = nlohmann::ordered_json{{"state", "running"}, {"plc.run", true}};
  vesk_store::serialize_audit_record(sink, r);
  r.result = "拒绝：点位 run 只读";
  vesk_store::serialize_audit_record(sink, r);
  // A sink without a path, or one that cannot be opened, drops the record silently.
  vesk_store::serialize_audit_record(vesk_store::AuditSink{}, r);
  vesk_store::serialize_audit_record(vesk_store::AuditSink{dir / "none" / "a.jsonl"}, r);

  std::ifstream in(sink.path);
  std::string first, second, rest;
  std::getline(in, first);
  std::getline(in, second);
  // No third line may exist: the line break inside the reason has to be escaped as \n, or one
  // record would spread over two lines.
  EXPECT_FALSE(std::getline(in, rest));
  EXPECT_EQ(first,
            R"({"time":"2024-02-29T23:59:59Z","user":"张工","permission":"Execute","ai_session":"",)"
            R"("object":"plc.run","reason":"第一行\n第二行\"","action":"写入 true","before":false,)"
            R"("after":{"state":"running","plc.run":true},"result":"成功","source":"script"})");
  EXPECT_NE(second.find(R"("result":"拒绝：点位 run 只读")"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
