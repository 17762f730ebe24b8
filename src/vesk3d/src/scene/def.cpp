// Scene definitions from `.fm` blocks: each literal becomes the JSON value its kind stands for.
#include <charconv>
#include <cmath>

#include "compiler.h"
#include "vesk-fm/document.h"
#include "vesk-pal/text.h"

namespace vesk3d {

namespace {

nlohmann::json property_value(const vesk_fm::FmProperty& p) {
  using vesk_fm::FmLiteralKind;
  if (p.value.is_block()) return nullptr;  // "name:" with items carries no literal
  const std::string& text = p.value.text();
  switch (p.value.kind()) {
    case FmLiteralKind::Null: return nullptr;
    case FmLiteralKind::Bool: return vesk_pal::ascii_iequals(text, "true");
    case FmLiteralKind::Integer:
      if (text.starts_with("$") || text.starts_with("0x")) return text;
      if (std::optional<int64_t> v = vesk_pal::parse_i64(text)) return *v;
      return text;
    case FmLiteralKind::Float: {
      double v = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(v)) return v;
      return text;
    }
    default: return text;
  }
}

// Blocks below the compiler's nesting limit are not converted: the compiler refuses the block
// at the limit with its subtree anyway, and a copy that deep could exhaust the stack.
SceneDefNode convert(const vesk_fm::FmNode& node, size_t depth) {
  SceneDefNode out = def_node_new(node.kind, node.name);
  out.line = static_cast<uint64_t>(node.line) + 1;
  for (const vesk_fm::FmProperty& p : node.body.properties) out.properties.insert_or_assign(p.name, property_value(p));
  if (depth <= scene::kMaxNodeDepth) {
    out.children.reserve(node.body.children.size());
    for (const vesk_fm::FmNode& child : node.body.children) out.children.push_back(convert(child, depth + 1));
  }
  return out;
}

}  // namespace

SceneDefNode fm_node_to_def(const vesk_fm::FmNode& node) { return convert(node, 0); }

}  // namespace vesk3d
