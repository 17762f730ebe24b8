// What objects.fm writes that the loader reads as a default without a word: a point field it
// does not know, a type or motion word it does not have, a value that does not read for the
// point's type, a tank whose pump names no point. The run takes the defaults; `fmtool check`
// tells the author, line by line.
#include <algorithm>
#include <array>
#include <cmath>

#include "vesk-core/equipment/loader.h"
#include "point_fields.h"
#include "vesk-fm/strict.h"
#include "vesk-pal/text.h"

namespace vesk_core {

namespace {

using vesk_pal::cat;

constexpr std::array<std::string_view, 11> kPointFields = {"type", "unit",   "initial", "writable", "sim",    "min",
                                                            "max",  "period", "pump",    "inflow",   "outflow"};
constexpr std::array<std::string_view, 4> kKinds = {"Simulator", "ModbusTcp", "ModbusRtu", "Equipment"};

std::vector<std::string_view> views(const auto& words) { return std::vector<std::string_view>(words.begin(), words.end()); }

void check_point(const vesk_fm::FmItem& entry, const std::vector<std::string_view>& point_names,
                 std::vector<std::string>& out) {
  const std::string point = cat("点位 ", entry.title);
  auto at = [&](const vesk_fm::FmProperty& f) { return cat("第 ", f.line + 1, " 行：", point, " 的 "); };
  for (const vesk_fm::FmProperty& f : entry.fields)
    if (std::find(kPointFields.begin(), kPointFields.end(), f.name) == kPointFields.end())
      out.push_back(cat("第 ", f.line + 1, " 行：", point, " 没有 ", f.name, "，这一行不起作用",
                        vesk_fm::fields_suggestion(f.name, views(kPointFields))));
  // Only the first field of a name is read, and only as a literal: each check takes the text
  // and the line of that one field.
  auto field = [&](std::string_view name) { return literal_field(entry, name); };
  PointType type = PointType::Float;
  if (const vesk_fm::FmProperty* f = field("type")) {
    const std::string& word = f->value.text();
    if (const auto known = point_type_word(word)) {
      type = *known;
    } else {
      out.push_back(cat(at(*f), "type = ", word, " 不认识，按 float 处理",
                        vesk_fm::fields_suggestion(vesk_pal::ascii_lower(word), {"float", "int", "bool", "text"})));
    }
  }
  for (std::string_view name : {"min", "max", "period", "inflow", "outflow"})
    if (const vesk_fm::FmProperty* f = field(name); f && !vesk_pal::parse_f64(f->value.text()))
      out.push_back(cat(at(*f), name, " = ", f->value.text(), " 不是数字，按默认值处理"));
  const vesk_fm::FmProperty* sim_field = field("sim");
  const std::string sim = sim_field ? sim_field->value.text() : "";
  if (!sim.empty() && sim != "sine" && sim != "tank")
    out.push_back(cat(at(*sim_field), "sim = ", sim, " 不认识，点位不会自己变化",
                      vesk_fm::fields_suggestion(sim, {"sine", "tank"})));
  if (const vesk_fm::FmProperty* f = field("pump"); f && sim == "tank" && !f->value.text().empty() &&
                                                   std::find(point_names.begin(), point_names.end(), f->value.text()) ==
                                                       point_names.end()) {
    const std::string& pump = f->value.text();
    out.push_back(cat(at(*f), "pump = \"", pump, "\"：这个仿真对象没有点位 ", pump, "，水位不会排出",
                      vesk_fm::fields_suggestion(pump, point_names)));
  }
  if (const vesk_fm::FmProperty* f = field("initial")) {
    const std::string& initial = f->value.text();
    std::string problem;
    if (type == PointType::Bool) {
      if (!vesk_pal::ascii_iequals(initial, "true") && !vesk_pal::ascii_iequals(initial, "false"))
        problem = "不是 true 或 false，按 false 处理";
    } else if (type == PointType::Float) {
      const auto n = vesk_pal::parse_f64(initial);
      if (!n || !std::isfinite(*n)) problem = "不是数字，按 min 处理";
    } else if (type == PointType::Int) {
      if (!vesk_pal::parse_i64(initial)) problem = "不是整数，按 0 处理";
    }
    if (!problem.empty()) out.push_back(cat(at(*f), "initial = \"", initial, "\" ", problem));
  }
  if (const vesk_fm::FmProperty* f = field("writable");
      f && !vesk_pal::ascii_iequals(f->value.text(), "true") && !vesk_pal::ascii_iequals(f->value.text(), "false"))
    out.push_back(cat(at(*f), "writable = ", f->value.text(), " 不是 true 或 false，按 false 处理"));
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
