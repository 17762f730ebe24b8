// What objects.fm writes that the loader reads as a default without a word: a point field it
// does not know, a type or motion word it does not have, a value that does not read for the
// point's type, a tank whose pump names no point. The run takes the defaults; `fmtool check`
// tells the author, line by line.
#include <algorithm>
#include <array>
#include <cmath>

#include "vesk-core/equipment/loader.h"
#include "vesk-fm/strict.h"
#include "vesk-pal/text.h"

namespace vesk_core {

namespace {

using vesk_pal::cat;

constexpr std::array<std::string_view, 11> kPointFields = {"type", "unit",   "initial", "writable", "sim",    "min",
                                                            "max",  "period", "pump",    "inflow",   "outflow"};
constexpr std::array<std::string_view, 12> kTypeWords = {"float", "bool", "boolean", "int",    "integer", "int16",
                                                          "int32", "uint16", "uint32", "string", "text",    "str"};
constexpr std::array<std::string_view, 4> kKinds = {"Simulator", "ModbusTcp", "ModbusRtu", "Equipment"};

std::vector<std::string_view> views(const auto& words) { return std::vector<std::string_view>(words.begin(), words.end()); }

const vesk_fm::FmProperty* first_field(const vesk_fm::FmItem& entry, std::string_view name) {
  for (const vesk_fm::FmProperty& f : entry.fields)
    if (f.name == name) return &f;
  return nullptr;
}

void check_point(const vesk_fm::FmItem& entry, const std::vector<std::string_view>& point_names,
                 std::vector<std::string>& out) {
  const std::string point = cat("点位 ", entry.title);
  auto at = [&](const vesk_fm::FmProperty& f) { return cat("第 ", f.line + 1, " 行：", point, " 的 "); };
  for (const vesk_fm::FmProperty& f : entry.fields)
    if (std::find(kPointFields.begin(), kPointFields.end(), f.name) == kPointFields.end())
      out.push_back(cat("第 ", f.line + 1, " 行：", point, " 没有 ", f.name, "，这一行不起作用",
                        vesk_fm::fields_suggestion(f.name, views(kPointFields))));
  // Only the first field of a name is read, and only as a literal.
  auto text = [&](std::string_view name) -> std::optional<std::string> {
    const vesk_fm::FmProperty* f = first_field(entry, name);
    if (!f || !f->value.is_literal()) return std::nullopt;
    return f->value.text();
  };
  std::string type = "float";
  if (auto t = text("type")) {
    type = vesk_pal::ascii_lower(*t);
    if (std::find(kTypeWords.begin(), kTypeWords.end(), type) == kTypeWords.end()) {
      out.push_back(cat(at(*first_field(entry, "type")), "type = ", *t, " 不认识，按 float 处理",
                        vesk_fm::fields_suggestion(type, {"float", "int", "bool", "text"})));
      type = "float";
    }
  }
  for (std::string_view name : {"min", "max", "period", "inflow", "outflow"})
    if (auto t = text(name); t && !vesk_pal::parse_f64(*t))
      out.push_back(cat(at(*first_field(entry, name)), name, " = ", *t, " 不是数字，按默认值处理"));
  const std::string sim = text("sim").value_or("");
  if (!sim.empty() && sim != "sine" && sim != "tank")
    out.push_back(cat(at(*first_field(entry, "sim")), "sim = ", sim, " 不认识，点位不会自己变化",
                      vesk_fm::fields_suggestion(sim, {"sine", "tank"})));
  if (auto pump = text("pump"); pump && sim == "tank" && !pump->empty() &&
                                std::find(point_names.begin(), point_names.end(), *pump) == point_names.end())
    out.push_back(cat(at(*first_field(entry, "pump")), "pump = \"", *pump, "\"：这个仿真对象没有点位 ", *pump,
                      "，水位不会排出", vesk_fm::fields_suggestion(*pump, point_names)));
  if (auto initial = text("initial")) {
    std::string problem;
    if (type == "bool" || type == "boolean") {
      if (!vesk_pal::ascii_iequals(*initial, "true") && !vesk_pal::ascii_iequals(*initial, "false"))
        problem = "不是 true 或 false，按 false 处理";
    } else if (type == "float") {
      const auto f = vesk_pal::parse_f64(*initial);
      if (!f || !std::isfinite(*f)) problem = "不是数字，按 min 处理";
    } else if (type != "string" && type != "text" && type != "str") {
      if (!vesk_pal::parse_i64(*initial)) problem = "不是整数，按 0 处理";
    }
    if (!problem.empty()) out.push_back(cat(at(*first_field(entry, "initial")), "initial = \"", *initial, "\" ", problem));
  }
  if (auto w = text("writable"); w && !vesk_pal::ascii_iequals(*w, "true") && !vesk_pal::ascii_iequals(*w, "false"))
    out.push_back(cat(at(*first_field(entry, "writable")), "writable = ", *w, " 不是 true 或 false，按 false 处理"));
}

}  // namespace

std::vector<std::string> check_objects_document(const vesk_fm::FmDocument& document) {
  std::vector<std::string> out;
  for (const vesk_fm::FmNode& node : document.body.children) {
    if (std::find(kKinds.begin(), kKinds.end(), node.kind) == kKinds.end()) {
      out.push_back(cat("第 ", node.line + 1, " 行：对象 ", node.name, " 的类型 ", node.kind, " 在本阶段还没有驱动",
                        vesk_fm::fields_suggestion(node.kind, views(kKinds))));
      continue;
    }
    if (node.kind != "Simulator") continue;
    for (const vesk_fm::FmProperty& p : node.body.properties) {
      if (p.name != "points" || !p.value.is_block()) continue;
      std::vector<std::string_view> names;
      for (const vesk_fm::FmItem& entry : p.value.items) names.push_back(entry.title);
      for (const vesk_fm::FmItem& entry : p.value.items) check_point(entry, names, out);
    }
  }
  return out;
}

}  // namespace vesk_core
