// The AI tool reader: @ai_tool declarations on form methods into tool records with a
// function-calling description object.
#include <unicode/uchar.h>

#include <nlohmann/json.hpp>

#include "../form/form_pass.h"
#include "form_class.h"
#include "vesk-pal/text.h"
#include "vorara/diag.h"

namespace vorara {

using vesk_pal::cat;
using Json = nlohmann::ordered_json;

namespace {

// Only the bytes A to Z change, by adding 32 ('R' is 82, 'r' is 114). The bytes of Chinese text in
// UTF-8 lie outside that range and pass through, so "建议" stays comparable.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Matches both the bare `@ai_tool` and the called `@ai_tool(...)` by looking through the call to
// its callee. The callee must be a plain name: `x.ai_tool` does not match.
bool is_tool_callee(const ast::AstExpr& e) {
  const ast::AstExpr* callee = &e;
  if (const auto* call = e.as<ast::expr::Call>()) callee = call->func.get();
  const auto* n = callee ? callee->as<ast::expr::Name>() : nullptr;
  return n && (n->id == "ai_tool" || n->id == "AI工具");
}

// Failure has two forms: nullopt when the expression has no literal text, and a discarded value
// when the text does not parse, because exceptions are turned off here. Callers must test both.
std::optional<Json> literal(const ast::AstExpr& e) {
  auto text = literal_json(e);
  if (!text) return std::nullopt;
  return Json::parse(*text, nullptr, false);
}

// A string comes back without quotes, null as empty text, and other values as their JSON (3 gives
// "3"). An option written as None therefore reads like one left out.
std::string json_text(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return v.dump();
}

// Only the outer type name counts: `list[int]` gives "array", and so does the quoted "list[int]",
// cut at its bracket. A missing annotation, or a form not handled here such as `int | None`, ends
// as "string".
std::string json_schema_type(const ast::AstExpr* annotation) {
  std::string base;
  if (annotation) {
    if (const auto* n = annotation->as<ast::expr::Name>()) {
      base = n->id;
    } else if (const auto* s = annotation->as<ast::expr::Subscript>()) {
      if (const auto* v = s->value ? s->value->as<ast::expr::Name>() : nullptr) base = v->id;
    } else if (const auto* t = annotation->as<ast::expr::Str>()) {
      base = std::string(vesk_pal::trim_unicode(std::string_view(t->value).substr(0, t->value.find('['))));
    }
  }
  base = ascii_lower(base);
  if (base == "bool") return "boolean";
  if (base == "int") return "integer";
  if (base == "float") return "number";
  if (base == "list" || base == "tuple") return "array";
  if (base == "dict") return "object";
  return "string";
}

// Sets `len` to the byte length of the character at `i`, whether or not it is white space, so
// callers can step by whole characters: the ideographic space U+3000 is three bytes.
bool is_space_at(std::string_view s, size_t i, size_t* len) {
  size_t pos = i;
  const char32_t c = vesk_pal::utf8_next(s, pos);
  *len = pos - i;
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

}  // namespace

// `def_stmt` must hold a FunctionDef, since the cast is not checked. The first broken rule ends
// the reading, so a def gets at most one warning here, and a record is returned only after every
// check has passed.
AiToolReading read_ai_tool(CompilerContext& ctx, std::string_view class_name, const ast::AstStmt& def_stmt) {
  const auto& def = *def_stmt.as<ast::stmt::FunctionDef>();
  if (!ctx.object_mode()) return NotAiTool{};
  const ast::AstDecorator* decorator = nullptr;
  for (const ast::AstDecorator& d : def.decorators)
    if (is_tool_callee(d.expr)) {
      decorator = &d;
      break;
    }
  if (!decorator) return NotAiTool{};
  const uint32_t line = source_line_col(ctx.line_starts, ctx.source, decorator->span.start).line;
  auto reject = [&](std::string reason) -> AiToolReading {
    push_diagnostic(ctx, "VP_AI_001", kSeverityWarning, decorator->span.start, decorator->span.end,
                    cat("窗体 ", class_name, " 第 ", line, " 行的 @ai_tool ", def.name.name, "：", reason, "，这个工具没有注册"));
    return RejectedAiTool{};
  };
  // The count includes compile-time decorators too, so a second one of any kind rejects the tool,
  // whichever comes first.
  if (def.decorators.size() > 1) return reject("AI 工具只能有 @ai_tool 一个装饰器");

  Json options = Json::object();
  if (const auto* call = decorator->expr.as<ast::expr::Call>()) {
    if (call->args.size() > 1 || (call->args.size() == 1 && !call->args[0].as<ast::expr::Str>()))
      return reject("@ai_tool 的位置参数只能是级别（\"read\" 或 \"suggest\"）");
    if (call->args.size() == 1) options["level"] = call->args[0].as<ast::expr::Str>()->value;
    static const std::pair<const char*, const char*> kOptions[] = {
        {"level", "级别"}, {"name", "名字"}, {"description", "描述"}, {"impact", "影响"}, {"risk", "风险"}, {"clients", "客户端"}};
    for (const ast::AstKeyword& k : call->keywords) {
      if (!k.arg) return reject("选项不能用 ** 展开");
      std::string option;
      // A Chinese option name is stored under its English key, so the code below looks up one
      // spelling only. A name that matches neither leaves `option` empty.
      for (const auto& [own, alias] : kOptions)
        if (k.arg->name == own || k.arg->name == alias) option = own;
      if (option.empty())
        return reject(cat("没有选项 ", k.arg->name, "（有：level、name、description、impact、risk、clients）"));
      auto value = k.value ? literal(*k.value) : std::nullopt;
      if (!value || value->is_discarded()) return reject(cat("选项 ", option, " 只能写字面量"));
      options[option] = std::move(*value);
    }
  }
  auto option_text = [&](const char* key) { return options.contains(key) ? json_text(options[key]) : std::string(); };

  // Trimming and lowering come before the comparison, so " Suggest " is accepted as suggest. An
  // absent or empty level means read.
  const std::string level_text = ascii_lower(std::string(vesk_pal::trim_unicode(option_text("level"))));
  std::string level;
  if (level_text.empty() || level_text == "read" || level_text == "读") level = "read";
  else if (level_text == "suggest" || level_text == "建议") level = "suggest";
  else return reject(cat("level 只能是 read 或 suggest，不是 ", level_text));

  static const ast::AstArguments kNone;
  const ast::AstArguments& args = def.args ? *def.args : kNone;
  if (args.vararg || args.kwarg) return reject("参数不能是 *args 或 **kwargs");
  if (!args.posonlyargs.empty() || args.merged_posonly > 0)
    return reject("参数不能只按位置传（AI 按名字给参数）");
  if (!args.kwonlyargs.empty()) return reject("参数不能是仅关键字参数");

  AiToolRecord record;
  record.key = cat(class_name, ".", def.name.name);
  record.function = def.name.name;
  Json properties = Json::object();
  Json required = Json::array();
  for (size_t i = 0; i < args.args.size(); ++i) {
    const ast::AstArg& a = args.args[i];
    // Only a first parameter named `self` is skipped. It gets no property, no entry in `required`
    // and no slot in the record.
    if (i == 0 && a.name.name == "self") continue;
    Json property = {{"type", json_schema_type(a.annotation.get())}};
    std::optional<std::string> default_text;
    if (a.default_value) {
      auto value = literal(*a.default_value);
      if (!value || value->is_discarded()) return reject(cat("参数 ", a.name.name, " 的默认值只能是字面量"));
      // A list default stays out of the schema but is still kept in the record: `tags=[]` gives a
      // property without "default" and the default text "[]".
      if (!value->is_array()) property["default"] = *value;
      default_text = value->dump();
    } else {
      required.push_back(a.name.name);
    }
    properties[a.name.name] = std::move(property);
    // `params` and `defaults` grow together, so one index serves both. For `(self, x, n=3)` they
    // hold {x, n} and {nullopt, "3"}, where nullopt marks a required parameter.
    record.params.push_back(a.name.name);
    record.defaults.push_back(std::move(default_text));
  }

  std::string description = option_text("description");
  // An empty description falls back to the docstring, which must be the first statement of the
  // body, and then to the function's name, so the tool's description is not left blank.
  if (description.empty() && !def.body.empty())
    if (const auto* e = def.body[0].as<ast::stmt::Expr>())
      if (const auto* s = e->value ? e->value->as<ast::expr::Str>() : nullptr) description = clean_docstring(s->value);
  if (description.empty()) description = def.name.name;

  Json clients = Json::array();
  // A single string becomes a one-element array, and list items are turned into text. A value of
  // another kind leaves the array empty.
  if (options.contains("clients")) {
    const Json& c = options["clients"];
    if (c.is_string()) clients.push_back(c);
    else if (c.is_array())
      for (const Json& item : c) clients.push_back(json_text(item));
  }

  Json object = Json::object();
  object["function"] = def.name.name;
  object["name"] = option_text("name");
  object["description"] = description;
  object["parameters"] = {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
  object["level"] = level;
  object["impact"] = option_text("impact");
  object["risk"] = option_text("risk");
  object["clients"] = std::move(clients);
  object["line"] = line;
  record.description_json = object.dump();
  return record;
}

// The first line is trimmed by itself because it follows the opening quotes; the others lose their
// common indent. "Find.\n    Do it.\n      More." has indent 4 and gives "Find.\nDo it.\n  More."
std::string clean_docstring(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view l : vesk_pal::split(text, '\n')) lines.emplace_back(l);
  auto leading_space = [](std::string_view s) {
    size_t i = 0, len = 0;
    while (i < s.size() && is_space_at(s, i, &len)) i += len;
    return i;
  };
  auto trim_end = [](std::string_view s) {
    size_t end = s.size();
    // Walk back over whole white-space characters.
    while (end > 0) {
      // Continuation bytes have the form 10xxxxxx, so this steps back to the lead byte before
      // decoding. The character must end exactly at `end`, or trimming stops.
      size_t start = end - 1;
      while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
      size_t len = 0;
      if (!is_space_at(s, start, &len) || start + len != end) break;
      end = start;
    }
    return std::string(s.substr(0, end));
  };
  std::optional<size_t> indent;
  for (size_t i = 1; i < lines.size(); ++i) {
    const size_t lead = leading_space(lines[i]);
    // A line of white space only has `lead` equal to its size and is ignored; otherwise a short
    // blank line would shrink the indent of the whole text.
    if (lead < lines[i].size()) indent = indent ? std::min(*indent, lead) : lead;
  }
  if (!lines.empty()) {
    const size_t lead = leading_space(lines[0]);
    lines[0] = trim_end(std::string_view(lines[0]).substr(lead));
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    const size_t cut = indent.value_or(0);
    // A line shorter than the cut holds no text, as lines with text set the minimum. It is cleared
    // first because `substr` throws when the start is past the end.
    if (line.size() < cut || (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)) {
      lines[i].clear();
      continue;
    }
    lines[i] = trim_end(line.substr(cut));
  }
  // Blank lines go from both ends but stay in the middle. If every line is blank, `first` meets
  // `last` and no lines are left to join.
  size_t first = 0, last = lines.size();
  while (first < last && lines[first].empty()) ++first;
  while (last > first && lines[last - 1].empty()) --last;
  return vesk_pal::join(std::vector<std::string>(lines.begin() + first, lines.begin() + last), "\n");
}

}  // namespace vorara
