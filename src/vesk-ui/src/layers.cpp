// The Form.layers declaration: read and checked before a form is built, with the layer_name
// references of its controls. The first failed check refuses the form with its message.
#include "vesk-fm/document.h"
#include "vesk-pal/text.h"
#include "vesk-ui/form.h"
#include "vesk-ui/regions.h"

namespace vesk_ui {

namespace {

using vesk_fm::FmBody;
using vesk_fm::FmNode;
using vesk_fm::FmProperty;
using vesk_pal::cat;
using vesk_pal::fail;

constexpr size_t kMaxLayers = 8;

bool has_property(const FmBody& body, std::string_view name) {
  for (const FmProperty& p : body.properties)
    if (p.name == name) return true;
  return false;
}

// Some block below `body`, at any depth, has a property written exactly as one of the names.
bool any_block_has(const FmBody& body, std::string_view a, std::string_view b) {
  for (const FmNode& child : body.children)
    if (has_property(child.body, a) || has_property(child.body, b) || any_block_has(child.body, a, b))
      return true;
  return false;
}

// The item's title is the layer's name; the fields that may follow are visible and locked. A field
// left out keeps what FormLayer starts with, and when one is written twice the later value wins,
// because each pass assigns anew.
vesk_pal::Result<FormLayer> read_layer(const vesk_fm::FmItem& item) {
  FormLayer layer;
  layer.name = item.title;
  for (const FmProperty& field : item.fields) {
    if (field.name != "visible" && field.name != "locked")
      return fail(cat("图层 ", layer.name, " 不支持字段 ", field.name));
    if (field.value.is_block())
      return fail(cat("图层 ", layer.name, " 的 ", field.name, " 必须是布尔值"));
    // Case doesn't matter for the value, so TRUE and true both pass, while field names are matched
    // as written. The message shows the lowered text.
    const std::string lower = vesk_pal::ascii_lower(field.value.text());
    if (lower != "true" && lower != "false")
      return fail(cat("图层 ", layer.name, " 的 ", field.name, " 必须是 True/False，收到 ", lower));
    (field.name == "visible" ? layer.visible : layer.locked) = lower == "true";
  }
  return layer;
}

// Depth first: a block, then its children, then its next sibling.
vesk_pal::Status check_layer_names(const FmBody& body, const FormLayers& layers) {
  for (const FmNode& child : body.children) {
    // Looks at the properties of child blocks, so a layer_name written directly on the body passed
    // in isn't checked. The comparison is exact: with a layer named Base, the reference base is
    // unknown.
    for (const FmProperty& p : child.body.properties) {
      if (p.name != "layer_name") continue;
      if (p.value.is_block()) return fail(cat(child.name, ".layer_name 必须是字符串"));
      bool known = false;
      for (const FormLayer& l : layers.layers) known = known || l.name == p.value.text();
      if (!known) return fail(cat(child.name, " 引用了未知图层：", p.value.text()));
      break;  // the block's first layer_name counts
    }
    VESK_TRY(check_layer_names(child.body, layers));
  }
  return {};
}

}  // namespace

vesk_pal::Result<FormState> load_form_layers(const Catalog& catalog, std::string_view form_name,
                                             const vesk_fm::FmDocument& document) {
  const FmBody& body = document.body;
  const FmProperty* declaration = nullptr;
  size_t declarations = 0;
  for (const FmProperty& p : body.properties) {
    if (p.name != "layers") continue;
    if (!declaration) declaration = &p;
    ++declarations;
  }
  if (!declaration) {
    // Without a declaration there is nothing a reference could name, so a layers or layer_name in
    // a nested block refuses the form; otherwise it is built with no layers passed on.
    if (any_block_has(body, "layers", "layer_name"))
      return fail("控件 layer_name 需要 Form.layers 图层列表");
    return form_from_definition(catalog, form_name, document, std::nullopt);
  }
  if (declarations > 1) return fail("Form.layers 只能定义一次");
  if (any_block_has(body, "layers", "layers")) return fail("layers 只能定义在 Form 上");
  if (!declaration->value.is_block()) return fail("Form.layers 必须是图层列表值块");

  FormLayers layers;
  for (const vesk_fm::FmItem& item : declaration->value.items)
    layers.layers.push_back(VESK_TRY(read_layer(item)));
  // Runs before the references are checked, so a bad list is reported ahead of a control that
  // names a missing layer. current_layer isn't set here: the value FormLayers starts with must be
  // the name of a declared layer, or this check refuses the form.
  VESK_TRY(validate_form_layers(layers));
  VESK_TRY(check_layer_names(body, layers));
  return form_from_definition(catalog, form_name, document, std::move(layers));
}

vesk_pal::Status validate_form_layers(const FormLayers& layers) {
  const size_t n = layers.layers.size();
  if (n < 1 || n > kMaxLayers)
    return fail(cat("Form 命名图层必须为 1 到 ", kMaxLayers, " 层，收到 ", n, " 层"));
  for (size_t i = 0; i < n; ++i) {
    const std::string& name = layers.layers[i].name;
    const std::string_view trimmed = vesk_pal::trim_unicode(name);
    if (trimmed.empty()) return fail("图层名称不能为空");
    // Trimming drops characters from the ends, so a shorter length means there was white space
    // there. The name is refused rather than quietly trimmed.
    if (trimmed.size() != name.size()) return fail(cat("图层名称不能包含首尾空白：", name));
    // Compares with the earlier names, which meets each pair once: at i = 2 it looks at 0 and 1.
    // Names that differ in case count as different.
    for (size_t j = 0; j < i; ++j)
      if (layers.layers[j].name == name) return fail(cat("图层名称重复：", name));
  }
  auto named = [&](std::string_view name) {
    for (const FormLayer& l : layers.layers)
      if (l.name == name) return true;
    return false;
  };
  if (!named(kDefaultLayerName)) return fail(cat("缺少不可删除的默认层“", kDefaultLayerName, "”"));
  if (!named(layers.current_layer)) return fail(cat("当前图层不存在：", layers.current_layer));
  return {};
}

}  // namespace vesk_ui
