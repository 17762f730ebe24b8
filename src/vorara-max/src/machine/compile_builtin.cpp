// compile(): a VoraRa source checked by the parser, either a Code object or the first syntax
// error raised as SyntaxError with msg, filename, text, lineno and offset.
#include "machine/builtins_internal.h"
#include "vesk-pal/text.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/code_object.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/ops/support.h"
#include "vorara-max/ops/text.h"
#include "vorara-parser/parser.h"
#include "vorara/diag.h"

namespace vorara_max {

std::string Code::debug_text() const { return vesk_pal::cat("Code { filename: ", str_repr(filename_), " }"); }

std::string Code::repr() const {
  return vesk_pal::cat("<code object <module>, file \"", filename_, "\", line 1>");
}

std::optional<NativeAttrValue> Code::get_attr(std::string_view name) const {
  if (name == "co_filename") return NativeAttrValue{filename_};
  if (name == "co_name") return NativeAttrValue{std::string("<module>")};
  return std::nullopt;
}

namespace {

// The text of 1-based line `line` without its line end; empty when there is no such line.
std::string source_line_text(std::string_view source, std::span<const uint32_t> starts,
                             uint32_t line) {
  // A line number outside 1 to starts.size() is turned away first, since starts[line - 1] below
  // would otherwise read out of range.
  if (line == 0 || line > starts.size()) return {};
  const size_t begin = starts[line - 1];
  size_t end = line < starts.size() ? starts[line] : source.size();
  if (end > begin && source[end - 1] == '\n') --end;
  if (end > begin && source[end - 1] == '\r') --end;
  return std::string(source.substr(begin, end - begin));
}

}  // namespace

VmResult<Value> builtin_compile(Machine& m, Args args) {
  // The size is tested before indexing, so too few arguments and a non-str argument both end as a
  // null pointer and share the TypeError below.
  const StrObject* source = args.size() >= 2 ? heap_get<StrObject>(m.heap, args[0]) : nullptr;
  const StrObject* filename = args.size() >= 2 ? heap_get<StrObject>(m.heap, args[1]) : nullptr;
  if (!source || !filename)
    return vesk_pal::fail(pyerr_new(
        "TypeError", "compile() 的源与文件名要是 str（VoraRa Dez 不收 bytes 与 AST）"));
  const std::string& text = source->text;
  vorara_parser::ParsedModule parsed = vorara_parser::parse_module(text);
  // Returning here on an empty error list is what makes front() valid below; later errors in the
  // list are not reported.
  if (parsed.errors.empty())
    return heap_alloc(m.heap, NativeHeapObject{std::make_unique<Code>(filename->text)});

  const vorara_parser::ParseError& first = parsed.errors.front();
  const std::vector<uint32_t> starts = vorara::build_line_starts(text);
  const vorara::LineColumn at = vorara::source_line_col(starts, text, first.span.start);
  static const uint8_t kSyntaxError = *builtin_exception_index("SyntaxError");
  const Value message = heap_new_str(m.heap, first.message);
  // The message is used twice, as the exception's argument and as its msg attribute, so it needs a
  // second reference. The other strings are created for one attribute each and need none.
  incref(m.heap, message);
  const Value exc = new_builtin_exception(m, kSyntaxError, {message});
  ExceptionRecord& rec = *heap_get<ExceptionObject>(m.heap, exc)->record;
  rec.attrs.emplace_back("msg", message);
  rec.attrs.emplace_back("filename", heap_new_str(m.heap, filename->text));
  rec.attrs.emplace_back("text", heap_new_str(m.heap, source_line_text(text, starts, at.line)));
  rec.attrs.emplace_back("lineno", Value::small_int(at.line));
  rec.attrs.emplace_back("offset", Value::small_int(at.column));
  // The record is marked as raised before the exception becomes pending. raised_at takes the
  // machine's current location, whereas lineno and offset point into the source being compiled.
  rec.raised = true;
  rec.raised_at = m.location;
  return vesk_pal::fail(set_pending_exception(m, exc));
}

}  // namespace vorara_max
