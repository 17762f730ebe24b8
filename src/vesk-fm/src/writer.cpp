// The `.fm` writer: value texts that read back as what was written, and whole documents laid
// out one entry per line so that parsing them again gives the same tree.
#include "vesk-fm/writer.h"

#include "unicode.h"
#include "vesk-fm/document.h"
#include "vesk-fm/literal.h"
#include "vesk-pal/text.h"

namespace vesk_fm {

bool fm_is_bare_scalar(std::string_view text) {
  if (text.empty() || text.find(' ') != std::string_view::npos) return false;
  return fm_is_identifier(text) || fm_is_integer(text) || fm_is_float(text) ||
         vesk_pal::ascii_iequals(text, "true") || vesk_pal::ascii_iequals(text, "false") ||
         vesk_pal::ascii_iequals(text, "null");
}

std::string fm_write_scalar(std::string_view text) {
  return fm_is_bare_scalar(text) ? std::string(text) : fm_quote(text);
}

std::string fm_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      default: out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

namespace {

// True when the collection grammar reads the text back as one bare scalar.
bool is_bare_collection_scalar(std::string_view text) {
  if (text.empty()) return false;
  for (size_t pos = 0; pos < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      if (c == ',' || c == '[' || c == ']' || c == '{' || c == '}' || c == ':' || c == '"' ||
          c == '#' || c == ' ' || (c >= 0x09 && c <= 0x0D))
        return false;
      ++pos;
      continue;
    }
    if (unicode::is_white_space(unicode::next(text, pos))) return false;
  }
  return true;
}

void write_collection_scalar(std::string& out, std::string_view text) {
  if (is_bare_collection_scalar(text)) {
    out.append(text);
  } else {
    out.append(fm_quote(text));
  }
}

void write_value(std::string& out, const FmValue& value) {
  switch (value.kind) {
    case FmValue::Kind::Scalar:
      write_collection_scalar(out, value.text);
      return;
    case FmValue::Kind::List:
      out.push_back('[');
      for (size_t i = 0; i < value.items.size(); ++i) {
        if (i > 0) out.append(", ");
        write_value(out, value.items[i]);
      }
      out.push_back(']');
      return;
    case FmValue::Kind::Map:
      out.push_back('{');
      for (size_t i = 0; i < value.entries.size(); ++i) {
        if (i > 0) out.append(", ");
        write_collection_scalar(out, value.entries[i].key);
        out.append(": ");
        write_value(out, value.entries[i].value);
      }
      out.push_back('}');
      return;
  }
}

class DocumentWriter {
 public:
  std::string take() { return std::move(out_); }

  void document(const FmDocument& doc) {
    out_.append(doc.root);
    out_.append(":\n");
    body(doc.body, 1);
  }

 private:
  void indent(size_t depth) { out_.append(depth * 4, ' '); }

  // A literal written so that it is classified again as the same kind with the same text;
  // only Text needs quotes, every other kind reads back from its text as written.
  void literal(const FmLiteral& value) {
    if (value.kind == FmLiteralKind::Text) {
      out_.append(fm_quote(value.text));
    } else {
      out_.append(value.text);
    }
  }

  void property(const FmProperty& p, size_t depth) {
    indent(depth);
    out_.append(p.name);
    if (p.value.is_block()) {
      out_.append(":\n");
      for (const FmItem& item : p.value.items) this->item(item, depth + 1);
      return;
    }
    out_.append(p.name.empty() ? "= " : " = ");  // no space may precede an empty name
    literal(p.value.literal);
    out_.push_back('\n');
  }

  void item(const FmItem& it, size_t depth) {
    indent(depth);
    if (it.kind == FmItemKind::Point) {
      out_.append(it.title);
      out_.push_back('\n');
      return;
    }
    out_.append(fm_quote(it.title));
    if (it.fields.empty() && it.children.empty()) {
      out_.push_back('\n');
      return;
    }
    out_.append(":\n");
    for (const FmProperty& field : it.fields) property(field, depth + 1);
    for (const FmItem& child : it.children) item(child, depth + 1);
  }

  // "a -> b" and "a <- b" carry spaces around the arrow, unless the line would then read as an
  // object declaration (it ends with ":" and has no "="): such an entry can only have come
  // from a line without spaces, so it is written back without them. Where the arrow would then
  // join its neighbour into "<->" (an event named with a final "<", a one-way binding whose
  // source starts with ">"), a tab keeps the two apart: it is trimmed like a space but does
  // not make the line a declaration.
  void arrow_line(std::string_view left, std::string_view arrow, std::string_view right,
                  size_t depth) {
    indent(depth);
    bool spaced = !(right.ends_with(':') && left.find('=') == std::string_view::npos &&
                    right.find('=') == std::string_view::npos);
    out_.append(left);
    if (!spaced && arrow == "->" && left.ends_with('<')) out_.push_back('\t');
    if (spaced && !left.empty()) out_.push_back(' ');  // a leading space would break the indent
    out_.append(arrow);
    if (spaced) out_.push_back(' ');
    if (!spaced && arrow == "<-" && right.starts_with('>')) out_.push_back('\t');
    out_.append(right);
    out_.push_back('\n');
  }

  // Children come last: every declaration closes an open value block, so the properties,
  // events and bindings above stay with their own block.
  void body(const FmBody& b, size_t depth) {
    for (const FmProperty& p : b.properties) property(p, depth);
    for (const FmEvent& e : b.events) arrow_line(e.event, "->", e.handler, depth);
    for (const FmBinding& bd : b.bindings)
      arrow_line(bd.target, bd.two_way ? "<->" : "<-", bd.source, depth);
    for (const FmNode& child : b.children) node(child, depth);
  }

  void node(const FmNode& n, size_t depth) {
    indent(depth);
    out_.append(n.kind);
    out_.push_back(' ');
    out_.append(n.name);
    out_.append(":\n");
    body(n.body, depth + 1);
  }

  std::string out_;
};

}  // namespace

std::string fm_write_value(const FmValue& value) {
  std::string out;
  write_value(out, value);
  return out;
}

std::string fm_write_document(const FmDocument& document) {
  DocumentWriter writer;
  writer.document(document);
  return writer.take();
}

}  // namespace vesk_fm
