// The line writer of the AI core's `.fm` documents.
#include "fm_lines.h"

#include "number_text.h"
#include "vesk-fm/literal.h"
#include "vesk-fm/writer.h"

namespace veskai_core {

void FmLines::header(std::string_view kind, std::string_view name, int depth) {
  indent(depth);
  out_.append(kind).append(" ").append(name).append(":\n");
}

// The value is written as it stands, without quoting, so callers must pass text already in `.fm`
// form. The other key writers end here, which keeps the line layout in one place.
void FmLines::raw(std::string_view key, std::string_view value, int depth) {
  indent(depth);
  out_.append(key).append(" = ").append(value).append("\n");
}

// Arbitrary text has to go through fm_write_scalar, because raw() would let a line break or
// special character into the document.
void FmLines::text(std::string_view key, std::string_view value, int depth) {
  raw(key, vesk_fm::fm_write_scalar(value), depth);
}

void FmLines::number(std::string_view key, uint64_t value, int depth) {
  raw(key, std::to_string(value), depth);
}

void FmLines::real(std::string_view key, float value, int depth) {
  raw(key, f32_plain_text(value), depth);
}

void FmLines::flag(std::string_view key, bool value, int depth) {
  raw(key, value ? "true" : "false", depth);
}

// An empty list still writes its key line.
void FmLines::list(std::string_view key, const std::vector<std::string>& items, int depth) {
  std::vector<vesk_fm::FmValue> values;
  for (const std::string& item : items) values.push_back(vesk_fm::FmValue::scalar(item));
  raw(key, vesk_fm::fm_write_value(vesk_fm::FmValue::list(std::move(values))), depth);
}

// Items become text scalars and go through the list writer, unlike number(), which passes its
// digits straight to raw().
void FmLines::numbers(std::string_view key, const std::vector<uint64_t>& items, int depth) {
  std::vector<std::string> texts;
  for (uint64_t v : items) texts.push_back(std::to_string(v));
  list(key, texts, depth);
}

// Uses the same float text as real(), so a value reads alike alone or in a list, before any
// quoting by the list writer.
void FmLines::reals(std::string_view key, const std::vector<float>& items, int depth) {
  std::vector<std::string> texts;
  for (float v : items) texts.push_back(f32_plain_text(v));
  list(key, texts, depth);
}

}  // namespace veskai_core
