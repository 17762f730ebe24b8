// The `.fm` documents the AI core writes (recipes, manifests, experiments, audit logs): block
// headers and "key = value" lines, four blanks per level, values in the `.fm` value forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veskai_core {

class FmLines {
 public:
  // kind + " " + name + ":"; the name as it is, never quoted.
  void header(std::string_view kind, std::string_view name, int depth);
  void raw(std::string_view key, std::string_view value, int depth);
  void text(std::string_view key, std::string_view value, int depth);  // bare or quoted
  void number(std::string_view key, uint64_t value, int depth);
  void real(std::string_view key, float value, int depth);  // shortest, without exponent
  void flag(std::string_view key, bool value, int depth);
  void list(std::string_view key, const std::vector<std::string>& items, int depth);
  void numbers(std::string_view key, const std::vector<uint64_t>& items, int depth);
  void reals(std::string_view key, const std::vector<float>& items, int depth);

  std::string take() && { return std::move(out_); }

 private:
  void indent(int depth) { out_.append(static_cast<size_t>(depth) * 4, ' '); }
  std::string out_;
};

}  // namespace veskai_core
