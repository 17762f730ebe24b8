// Fuzzes the scene language: the first byte picks an expression (parsed with and without the
// check names, then evaluated), a text template, or a `.fm` document whose Scene3D blocks (or
// else top-level blocks) are compiled. Asset reads answer with the input's own bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vesk-fm/document.h"
#include "vesk3d/expr/template.h"
#include "vesk3d/scene/compile.h"

namespace {

using namespace vesk3d;

class EchoFiles final : public SceneFileSource {
 public:
  explicit EchoFiles(std::string_view bytes) : bytes_(bytes) {}
  vesk_pal::Result<std::string> read_part_text(std::string_view path) const override {
    return vesk_pal::fail("找不到零件文件 " + std::string(path));
  }
  vesk_pal::Result<Bytes> read_asset_bytes(std::string_view) const override {
    return Bytes(bytes_.begin(), bytes_.end());
  }

 private:
  std::string_view bytes_;
};

void evaluate(const SharedExpr& e) {
  ExprVars vars;
  vars.set("a", ExprValue::number(1));
  vars.set("line1.b", ExprValue::text("x"));
  vars.set("c", ExprValue::color({1, 0, 0, 1}));
  (void)eval_scene_expr(*e, ScopedEnv(vars, "line1.pump1."));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      static constexpr std::string_view kChecks[] = {"overlap", "distance", "connected", "inside"};
      if (auto e = parse_scene_expr(text, kChecks)) evaluate(*e);
      if (auto e = parse_scene_expr_plain(text)) evaluate(*e);
      break;
    }
    case 1:
      if (auto t = parse_text_template(text))
        for (const TemplatePiece& p : t->pieces)
          if (auto* e = std::get_if<TemplateExpression>(&p)) evaluate(e->expr);
      break;
    default: {
      auto doc = vesk_fm::fm_parse_document(text);
      if (!doc) break;
      EchoFiles files(text);
      for (const vesk_fm::FmNode& block : doc->body.children) {
        CompiledScene scene = compile_scene(fm_node_to_def(block), files);
        if (scene.nodes.empty()) __builtin_trap();  // there is always a root
      }
      break;
    }
  }
  return 0;
}
