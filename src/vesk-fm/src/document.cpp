// The `.fm` document parser: one pass over the lines, each classified by its leading indentation
// and its shape, appended straight into the tree.
#include "vesk-fm/document.h"

#include <algorithm>
#include <cstring>

#include "unicode.h"
#include "vesk-pal/text.h"

namespace vesk_fm {

using vesk_pal::cat;
using vesk_pal::fail;
using vesk_pal::Result;

std::string event_name_to_snake_case(std::string_view name) {
  if (name.size() < 3 || name[0] != 'o' || name[1] != 'n') return std::string(name);
  size_t pos = 2;
  if (!unicode::is_uppercase(unicode::next(name, pos))) return std::string(name);
  std::string out = "on";
  out.reserve(name.size() + 4);
  for (pos = 2; pos < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[pos]);
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') {
        out.push_back('_');
        out.push_back(static_cast<char>(c + 32));
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++pos;
      continue;
    }
    const size_t start = pos;
    char32_t cp = unicode::next(name, pos);
    // Between U+0080 and U+00BF nothing counts as upper case.
    if (cp > 0xBF && unicode::is_uppercase(cp)) {
      out.push_back('_');
      unicode::append_lower(out, cp);
    } else {
      out.append(name.substr(start, pos - start));
    }
  }
  return out;
}

namespace {

constexpr std::string_view kShortRootMessage =
    "root must be \"Form Name:\", \"Part Name:\", \"Dump Name:\", \"Project:\", \"Objects:\" or a "
    "definition root (\"Ports:\", \"Components:\" \u2026)";
constexpr std::string_view kLongRootMessage =
    "root must be \"Form Name:\", \"Part Name:\", \"Dump Name:\", \"Lesson Name:\", \"Project:\", "
    "\"Objects:\" or a definition root (\"Ports:\", \"Components:\" \u2026), got ";

constexpr std::string_view kExactRoots[] = {
    "Project", "Objects", "Components", "Keywords", "Names", "Ports", "Corpus",
    "Exports", "Chat", "SimulationReport", "Physics2DSnapshot", "Physics3DSnapshot",
    "AudioSnapshot",
};

constexpr std::string_view kNamedRoots[] = {
    "Form ", "Part ", "Dump ", "Lesson ", "Chat ", "ModelManifest ", "Recipe ",
    "Experiment ", "AuditLog ", "Capabilities ", "Skill ", "GameScene2D ",
    "GameScene3D ", "InputTimeline ", "TargetRegistry ", "TargetSummary ",
    "HostTrustStore ", "LocalAccessPolicy ", "EnvironmentProbe ", "RuntimeManifest ",
    "ReleaseState ", "DeploymentPlan ", "LaunchResult ", "ChunkDeployTx ",
    "RemoteAuditEntry ",
};

bool is_accepted_root(std::string_view root) {
  for (std::string_view exact : kExactRoots)
    if (root == exact) return true;
  for (std::string_view prefix : kNamedRoots)
    if (root.starts_with(prefix) && !fm_trim(root.substr(prefix.size())).empty()) return true;
  return false;
}

bool contains(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

// Cuts the text after every LF; CR LF and LF terminators are kept apart from the text.
std::vector<FmLine> split_lines(std::string_view text) {
  std::vector<FmLine> lines;
  lines.reserve(text.size() / 32 + 16);
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(FmLine{text.substr(start), {}});
      break;
    }
    size_t end = lf;
    if (end > start && text[end - 1] == '\r') --end;
    lines.push_back(FmLine{text.substr(start, end - start), text.substr(end, lf + 1 - end)});
    start = lf + 1;
  }
  return lines;
}

class DocumentParser {
 public:
  explicit DocumentParser(FmDocument& doc) : doc_(doc) {}

  Result<void> run() {
    for (size_t i = 1; i < doc_.lines.size(); ++i) VESK_TRY(line(i));
    return {};
  }

 private:
  struct ItemStep {
    size_t index;
    size_t content_depth;
  };

  // A block is named by its path: the index of each block among its parent's children, from
  // the document down. Indices stay valid while vectors grow, and a path is never longer than
  // the indentation of the line that uses it, so following one costs no more than reading it.
  FmBody& body_at(const std::vector<size_t>& path) {
    FmBody* body = &doc_.body;
    for (size_t index : path) body = &body->children[index].body;
    return *body;
  }

  static vesk_pal::Failure<std::string> line_error(size_t i, std::string_view text) {
    return fail(cat("line ", i + 1, ": ", text));
  }

  std::vector<FmItem>& value_block_items() {
    return body_at(block_owner_).properties[block_property_].value.items;
  }

  void close_value_block() {
    block_open_ = false;
    item_path_.clear();
  }

  Result<void> line(size_t i) {
    std::string_view raw = doc_.lines[i].text;
    size_t spaces = 0;
    while (spaces + 4 <= raw.size() && std::memcmp(raw.data() + spaces, "    ", 4) == 0) spaces += 4;
    while (spaces < raw.size() && raw[spaces] == ' ') ++spaces;
    std::string_view t = fm_trim(raw.substr(spaces));
    if (t.empty()) return {};
    if (t[0] == '#') {
      ++doc_.comment_lines;
      return {};
    }
    if (spaces % 4 != 0) return line_error(i, "indentation must use 4 spaces");
    const size_t d = spaces / 4;
    if (d == 0) {
      open_.clear();
      return line_error(i, "unexpected top-level line");
    }
    while (open_.size() > d - 1) open_.pop_back();

    const bool in_block = block_open_ && d >= block_content_depth_;
    // The parent block: the document at depth 1, the value block's owner for its content,
    // else the innermost open object.
    const std::vector<size_t>* parent_path;
    if (d == 1) {
      parent_path = &document_path_;
    } else if (in_block) {
      parent_path = &block_owner_;
    } else if (!open_.empty()) {
      parent_path = &open_;
    } else {
      return line_error(i, "invalid nesting");
    }
    FmBody& parent = body_at(*parent_path);

    const bool quoted = t[0] == '"';
    const bool ends_colon = t.back() == ':';
    // Every test below asks about an "=" somewhere or before an arrow: find the first once.
    const size_t eq = t.find('=');
    const bool has_eq = eq != std::string_view::npos;
    const bool has_space = ends_colon && contains(t, ' ');

    // Object declaration.
    if (ends_colon && has_space && !quoted && !has_eq) {
      if (in_block) return line_error(i, "objects are not allowed inside a value block");
      std::string_view head = fm_trim(t.substr(0, t.find(':')));
      size_t space = head.find(' ');
      if (space == std::string_view::npos) return line_error(i, "invalid object declaration");
      FmNode& node = parent.children.emplace_back();
      node.kind.assign(head.substr(0, space));
      node.name.assign(fm_trim(head.substr(space + 1)));
      node.line = i;
      // The parent is the document (the stack is then empty) or the top of the stack.
      open_.push_back(parent.children.size() - 1);
      close_value_block();
      return {};
    }

    if (!quoted) {
      // Event: the first "->", unless it is the end of "<->", with no "=" before it. An arrow
      // after the first "=" never makes an event, so only the text before it is searched.
      const std::string_view before_eq = t.substr(0, eq);
      size_t arrow = before_eq.find("->");
      if (arrow != std::string_view::npos && !(arrow > 0 && t[arrow - 1] == '<')) {
        parent.events.push_back(FmEvent{
            event_name_to_snake_case(fm_trim(t.substr(0, arrow))),
            std::string(fm_trim(t.substr(arrow + 2))), i});
        return {};
      }
      // Binding: "<->" (anywhere) first, else "<-", with no "=" before that arrow.
      if (contains(before_eq, '<')) {
        size_t width = 3;
        arrow = t.find("<->");
        if (arrow == std::string_view::npos) {
          arrow = t.find("<-");
          width = 2;
        }
        if (arrow != std::string_view::npos && (!has_eq || arrow < eq)) {
          parent.bindings.push_back(FmBinding{std::string(fm_trim(t.substr(0, arrow))),
                                              std::string(fm_trim(t.substr(arrow + width))), i,
                                              width == 3});
          return {};
        }
      }
      // Value-block header "name:".
      if (ends_colon && !has_space && !has_eq && t[0] != ':') {
        FmBody& body = parent;
        FmProperty property;
        property.name.assign(fm_trim(t.substr(0, t.find(':'))));
        property.value.block = true;
        property.line = i;
        body.properties.push_back(std::move(property));
        block_open_ = true;
        if (parent_path != &block_owner_) block_owner_ = *parent_path;
        block_property_ = body.properties.size() - 1;
        block_content_depth_ = d + 1;
        item_path_.clear();
        return {};
      }
    }

    if (in_block) return value_block_entry(i, t, d);

    // Property "name = value".
    close_value_block();
    if (!has_eq) return line_error(i, "unsupported syntax");
    auto literal = fm_classify_literal(fm_trim(t.substr(eq + 1)), false);
    if (!literal) return line_error(i, literal.error());
    if (parent.properties.empty()) reserve_run(parent.properties, i, spaces);
    FmProperty& property = parent.properties.emplace_back();
    property.name.assign(fm_trim(t.substr(0, eq)));
    property.value.literal = std::move(*literal);
    property.line = i;
    return {};
  }

  // A block's properties are usually written together: the run of lines that follow at the
  // same indentation bounds how many come, so the list is sized once instead of growing.
  void reserve_run(std::vector<FmProperty>& properties, size_t i, size_t spaces) {
    constexpr size_t kMaxRun = 64;
    size_t run = 1;
    for (size_t k = i + 1; k < doc_.lines.size() && run < kMaxRun; ++k, ++run) {
      std::string_view next = doc_.lines[k].text;
      if (next.size() <= spaces || next[spaces] == ' ' ||
          next.substr(0, spaces).find_first_not_of(' ') != std::string_view::npos)
        break;
    }
    properties.reserve(run);
  }

  Result<void> value_block_entry(size_t i, std::string_view t, size_t d) {
    while (!item_path_.empty() && item_path_.back().content_depth > d) item_path_.pop_back();
    std::vector<FmItem>* list = &value_block_items();
    for (const ItemStep& step : item_path_) list = &(*list)[step.index].children;

    // A point starts like a number; most entries are fields or titles and skip the test.
    const char c0 = t[0];
    const bool may_be_point = (c0 >= '0' && c0 <= '9') || c0 == '-' || c0 == '+' || c0 == '.';
    if (auto point = may_be_point ? fm_parse_point(t) : std::nullopt) {
      if (!item_path_.empty() || d != block_content_depth_)
        return line_error(i, "a point must sit directly under its block");
      FmItem item;
      item.title = std::move(*point);
      item.kind = FmItemKind::Point;
      item.line = i;
      list->push_back(std::move(item));
      return {};
    }
    if (t[0] == '"') {
      FmItem item;
      item.line = i;
      if (t.size() >= 2 && t.ends_with("\":")) {
        item.title = fm_unquote(t.substr(0, t.size() - 1));
        list->push_back(std::move(item));
        item_path_.push_back(ItemStep{list->size() - 1, d + 1});
      } else {
        item.title = fm_unquote(t);
        list->push_back(std::move(item));
      }
      return {};
    }
    if (item_path_.empty() || d != item_path_.back().content_depth)
      return line_error(i, "invalid value block");
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return line_error(i, "invalid value block entry");
    auto literal = fm_classify_literal(fm_trim(t.substr(eq + 1)), true);
    if (!literal) return line_error(i, literal.error());
    // The innermost open item: the last path step names it within the list above it.
    std::vector<FmItem>* owner_list = &value_block_items();
    for (size_t k = 0; k + 1 < item_path_.size(); ++k) owner_list = &(*owner_list)[item_path_[k].index].children;
    FmProperty field;
    field.name.assign(fm_trim(t.substr(0, eq)));
    field.value.literal = std::move(*literal);
    field.line = i;
    (*owner_list)[item_path_.back().index].fields.push_back(std::move(field));
    return {};
  }

  FmDocument& doc_;
  const std::vector<size_t> document_path_;  // the empty path: the document's own body
  std::vector<size_t> open_;                 // path of the open objects, outermost first

  bool block_open_ = false;
  std::vector<size_t> block_owner_;  // path of the block that owns the value block
  size_t block_property_ = 0;
  size_t block_content_depth_ = 0;
  std::vector<ItemStep> item_path_;
};

}  // namespace

Result<FmDocument> fm_parse_document(std::string_view bytes) {
  FmDocument doc;
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
    bytes.remove_prefix(3);
    doc.had_bom = true;
  }
  if (auto error = unicode::utf8_error(bytes)) return fail(cat("not UTF-8: ", *error));
  if (bytes.empty()) return fail("empty source");
  auto source = std::make_shared<const std::string>(bytes);
  doc.lines = split_lines(*source);
  doc.source = std::move(source);

  std::string_view first = fm_trim(doc.lines[0].text);
  if (first.empty() || first.back() != ':') return fail(std::string(kShortRootMessage));
  std::string_view root = first.substr(0, first.size() - 1);
  if (!is_accepted_root(root)) return fail(cat(kLongRootMessage, root));
  doc.root.assign(root);

  VESK_TRY(DocumentParser(doc).run());
  return doc;
}

}  // namespace vesk_fm
