// Models for the equipment tests, loaded from small objects.fm texts with the loader's lines
// collected, and an audit file of their own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "vesk-core/equipment/loader.h"
#include "vesk-core/equipment/write_gate.h"

namespace equipment_test {

using vesk_core::Json;

class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/vesk-core-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Lines printed by the loader and the sources (from any thread).
class Lines {
 public:
  vesk_core::LineLog log() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A loaded model with its audit file.
struct Plant {
  TempFolder dir;
  Lines lines;
  vesk_core::ObjectModel model;

  explicit Plant(const std::string& objects_fm, bool device_access = false) {
    auto doc = vesk_fm::fm_parse_document(objects_fm);
    EXPECT_TRUE(doc) << doc.error();
    model = vesk_core::load_object_model(doc ? &*doc : nullptr, device_access,
                                         {dir.path() / "audit.jsonl"}, lines.log());
  }
  std::filesystem::path audit_path() const { return dir.path() / "audit.jsonl"; }
  std::vector<Json> audit() const {
    std::vector<Json> records;
    std::ifstream in(audit_path());
    for (std::string line; std::getline(in, line);) records.push_back(Json::parse(line));
    return records;
  }
  void set(const std::string& object, const std::string& point, Json value) {
    model.comm_objects.at(object).points.at(point).value = std::move(value);
  }
  Json read(const std::string& object, const std::string& point) {
    auto v = vesk_core::equipment_read_point(model, object, point);
    return v ? *v : Json("error: " + v.error());
  }
  // The events queued since the last call, as "equipment:event" texts.
  std::vector<std::string> take_events() {
    std::vector<std::string> out;
    for (const auto& e : model.pending_events) out.push_back(e.object + ":" + e.event);
    model.pending_events.clear();
    return out;
  }
  std::vector<std::string> take_updates() {
    std::vector<std::string> out;
    for (const auto& u : model.pending_updates) out.push_back(u.object + "." + u.point + "=" + u.value.dump());
    model.pending_updates.clear();
    return out;
  }
};

}  // namespace equipment_test
