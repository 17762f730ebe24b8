// The canonical debug text of records: "Name { field: value, … }", texts quoted with
// escapes, optional values as None or Some(…), sequences in brackets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veskai_core {

std::string debug_quote(std::string_view text);

class DebugRecord {
 public:
  explicit DebugRecord(std::string_view name) : out_(name) {}

  DebugRecord& field(std::string_view name, std::string_view value_text);  // already formatted
  DebugRecord& text(std::string_view name, std::string_view value);
  DebugRecord& number(std::string_view name, uint64_t value);
  DebugRecord& real(std::string_view name, float value);
  DebugRecord& flag(std::string_view name, bool value);
  DebugRecord& numbers(std::string_view name, const std::vector<uint64_t>& values);
  DebugRecord& texts(std::string_view name, const std::vector<std::string>& values);
  DebugRecord& pair(std::string_view name, const std::array<float, 2>& values);
  DebugRecord& optional_number(std::string_view name, const std::optional<uint64_t>& value);
  DebugRecord& optional_text(std::string_view name, const std::optional<std::string>& value);

  // "Name" alone when no field was added.
  std::string str();  // once, at the end

 private:
  std::string out_;
  bool has_fields_ = false;
};

}  // namespace veskai_core
