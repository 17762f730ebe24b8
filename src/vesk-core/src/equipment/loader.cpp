// objects.fm into the model: comm blocks first (so equipment may come before the objects it
// uses), then each equipment read, checked, and loaded or reported.
#include "vesk-core/equipment/loader.h"

#include <algorithm>

#include "vesk-pal/text.h"

namespace vesk_core {
namespace {

using vesk_fm::FmItem;
using vesk_fm::FmNode;
using vesk_fm::FmProperty;
using vesk_pal::cat;
using vesk_pal::fail;
using vesk_pal::Result;

const FmProperty* first_property(const std::vector<FmProperty>& props, std::string_view name) {
  for (const FmProperty& p : props)
    if (p.name == name) return &p;
  return nullptr;
}

// A block's property as trimmed text; empty when missing or a value block.
std::string property_text(const FmNode& block, std::string_view name) {
  const FmProperty* p = first_property(block.body.properties, name);
  if (!p || p->value.is_block()) return "";
  return std::string(vesk_pal::trim_unicode(p->value.text()));
}

// The entries of the block's first property of that name, when it is a value block.
const std::vector<FmItem>* entries(const FmNode& block, std::string_view name) {
  const FmProperty* p = first_property(block.body.properties, name);
  return p && p->value.is_block() ? &p->value.items : nullptr;
}

// An entry's field as written; none when missing or a value block.
std::optional<std::string> field(const FmItem& entry, std::string_view name) {
  const FmProperty* f = first_property(entry.fields, name);
  if (!f || f->value.is_block()) return std::nullopt;
  return f->value.text();
}

// The required field of an entry, or the text telling how to write it.
Result<std::string> required(const std::string& equipment, const char* kind, const FmItem& entry,
                             const char* name, const char* example) {
  if (auto f = field(entry, name)) return *f;
  return fail(cat(equipment, " 的", kind, " ", entry.title, "：要写 ", name, " = \"", example, "\""));
}

template <class T>
Result<T> in_entry(Result<T> r, const std::string& equipment, const char* kind, const FmItem& entry) {
  if (!r) return fail(cat(equipment, " 的", kind, " ", entry.title, "：", r.error()));
  return r;
}

Result<Equipment> read_equipment(const FmNode& block) {
  Equipment e;
  e.name = block.name;
  e.description = property_text(block, "description");
  e.kind = property_text(block, "kind");
  e.unit = property_text(block, "unit");
  e.process = property_text(block, "process");
  e.upstream = property_text(block, "upstream");
  e.downstream = property_text(block, "downstream");
  const std::pair<const char*, std::optional<PointRef>*> refs[] = {
      {"value_point", &e.value_point},
      {"running_point", &e.running_point},
      {"fault_point", &e.fault_point},
      {"state_point", &e.state_point},
  };
  for (auto [name, slot] : refs) {
    const std::string text = property_text(block, name);
    if (text.empty()) continue;
    auto ref = parse_point_ref(text);
    if (!ref) return fail(cat(e.name, ".", name, "：", ref.error()));
    *slot = std::move(*ref);
  }
  e.deadband = vesk_pal::parse_f64(property_text(block, "deadband")).value_or(0);
  if (const auto* list = entries(block, "actions"))
    for (const FmItem& entry : *list) {
      const std::string write = VESK_TRY(required(e.name, "操作", entry, "write", "对象.点位 = 值"));
      auto [target, value] = VESK_TRY(in_entry(parse_action_write(write), e.name, "操作", entry));
      e.actions.push_back(EquipmentAction{
          entry.title, std::move(target), field(entry, "impact").value_or(""),
          vesk_pal::ascii_lower(vesk_pal::trim_unicode(field(entry, "risk").value_or(""))),
          std::move(value)});
    }
  if (const auto* list = entries(block, "rules"))
    for (const FmItem& entry : *list) {
      const std::string require = VESK_TRY(required(e.name, "规则", entry, "require", "对象.点位 >= 值"));
      RuleCondition condition = VESK_TRY(in_entry(parse_rule_condition(require), e.name, "规则", entry));
      e.rules.push_back(EquipmentRule{
          entry.title, std::string(vesk_pal::trim_unicode(field(entry, "action").value_or(""))),
          std::move(condition), field(entry, "message").value_or("")});
    }
  if (const auto* list = entries(block, "alarms"))
    for (const FmItem& entry : *list) {
      const std::string when = VESK_TRY(required(e.name, "报警", entry, "when", "对象.点位"));
      RuleCondition condition = VESK_TRY(in_entry(parse_rule_condition(when), e.name, "报警", entry));
      e.alarms.push_back(EquipmentAlarm{entry.title, std::move(condition), field(entry, "text").value_or("")});
    }
  return e;
}

// The point a reference names, or why there is none.
Result<const ObjectPoint*> check_ref(const ObjectModel& model, const std::string& equipment,
                                     const std::string& label, const PointRef& ref) {
  auto object = model.comm_objects.find(ref.object);
  if (object == model.comm_objects.end())
    return fail(cat(equipment, "：", label, " 写的 ", ref.text(), "，没有对象 ", ref.object));
  auto point = object->second.points.find(ref.point);
  if (point == object->second.points.end())
    return fail(cat(equipment, "：", label, " 写的 ", ref.text(), "，", ref.object, " 没有点位 ", ref.point));
  return &point->second;
}

vesk_pal::Status check_equipment(const ObjectModel& model, const Equipment& e) {
  if (model.comm_objects.count(e.name) || model.equipment.count(e.name))
    return fail(cat(e.name, "：已经有叫这个名字的对象"));
  const std::pair<const char*, const std::optional<PointRef>*> refs[] = {
      {"value_point", &e.value_point},
      {"running_point", &e.running_point},
      {"fault_point", &e.fault_point},
      {"state_point", &e.state_point},
  };
  for (auto [label, ref] : refs)
    if (*ref) VESK_TRY(check_ref(model, e.name, label, **ref));
  std::vector<std::string> action_names;
  for (const EquipmentAction& a : e.actions) {
    const ObjectPoint* target = VESK_TRY(check_ref(model, e.name, cat("操作 ", a.name), a.target));
    if (!target->info.writable)
      return fail(cat(e.name, "：操作 ", a.name, " 要写的 ", a.target.text(), " 是只读的"));
    action_names.push_back(a.name);
  }
  for (const EquipmentRule& r : e.rules) {
    VESK_TRY(check_ref(model, e.name, cat("规则 ", r.name), r.condition.point));
    if (!r.action.empty() &&
        std::find(action_names.begin(), action_names.end(), r.action) == action_names.end())
      return fail(cat(e.name, "：规则 ", r.name, " 管的操作 ", r.action, " 没有声明（有：",
                      vesk_pal::join(action_names, "、"), "）"));
  }
  for (const EquipmentAlarm& a : e.alarms)
    VESK_TRY(check_ref(model, e.name, cat("报警 ", a.name), a.condition.point));
  return {};
}

}  // namespace

ObjectModel load_object_model(const vesk_fm::FmDocument* document, bool device_access,
                              vesk_store::AuditSink audit_sink, const LineLog& log) {
  ObjectModel model;
  model.audit_sink = std::move(audit_sink);
  if (!document) return model;
  const std::vector<FmNode>& blocks = document->body.children;
  for (const FmNode& block : blocks) {
    if (block.kind == "Equipment") continue;
    std::unique_ptr<TagSource> source = make_tag_source(block, device_access, log);
    if (!source) continue;
    CommObject object{block.name, block.kind, nullptr, {}};
    for (PointInfo& info : source->points()) {
      std::string name = info.name;
      Json initial = info.initial;
      const TagQuality quality = source->quality(name);
      object.points.insert_or_assign(std::move(name), ObjectPoint{std::move(info), std::move(initial), quality});
    }
    object.source = std::move(source);
    model.comm_objects.insert_or_assign(block.name, std::move(object));
  }
  for (const FmNode& block : blocks) {
    if (block.kind != "Equipment") continue;
    auto read = read_equipment(block);
    vesk_pal::Status checked = read ? check_equipment(model, *read) : vesk_pal::Status(fail(read.error()));
    if (!checked) {
      log(cat("设备对象 ", block.name, "（objects.fm 第 ", block.line + 1, " 行）：", checked.error()));
      continue;
    }
    Equipment e = std::move(*read);
    e.status = derive_equipment_status(model, e);
    e.announced_value = e.status.value;
    e.quality = derive_equipment_quality(model, e);
    model.equipment.insert_or_assign(e.name, std::move(e));
  }
  return model;
}

}  // namespace vesk_core
