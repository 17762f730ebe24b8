// The `.fm` document model and its parser: a root line, a tree of object blocks, and in every
// block its properties, events and bindings, each tagged with its 0-based source line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-fm/literal.h"
#include "vesk-pal/result.h"

namespace vesk_fm {

// One source line without its terminator ("\r\n", "\n", or empty for a last line without one).
// Both views point into the text the document owns (FmDocument::source), so a line is valid
// while its document (or a copy of it) lives.
struct FmLine {
  std::string_view text;
  std::string_view terminator;
};

struct FmItem;

enum class FmItemKind : uint8_t { Label = 0, Point = 1 };

// The value of a property: a literal ("name = value") or a value block ("name:" with items
// on the lines under it).
struct FmPropertyValue {
  bool block = false;
  FmLiteral literal;            // when !block
  std::vector<FmItem> items;    // when block

  bool is_block() const { return block; }
  bool is_literal() const { return !block; }
  const std::string& text() const { return literal.text; }
  FmLiteralKind kind() const { return literal.kind; }
};

struct FmProperty {
  std::string name;
  FmPropertyValue value;
  size_t line = 0;
};

// An entry of a value block: a quoted title (with fields and nested entries) or a point "x, y".
struct FmItem {
  std::string title;
  std::vector<FmProperty> fields;
  std::vector<FmItem> children;
  size_t line = 0;
  FmItemKind kind = FmItemKind::Label;
};

// "event -> handler"; `event` is already in snake case.
struct FmEvent {
  std::string event;
  std::string handler;
  size_t line = 0;
};

// "target <- source" or "target <-> source" (two_way).
struct FmBinding {
  std::string target;
  std::string source;
  size_t line = 0;
  bool two_way = false;
};

struct FmNode;

// The entries of one block, each list in source order.
struct FmBody {
  std::vector<FmProperty> properties;
  std::vector<FmEvent> events;
  std::vector<FmBinding> bindings;
  std::vector<FmNode> children;
};

// An object block "Kind name:".
struct FmNode {
  std::string kind;
  std::string name;
  FmBody body;
  size_t line = 0;
};

struct FmDocument {
  std::string root;                  // first line, trimmed, without its final ":"
  FmBody body;                       // entries at depth 1 and the top-level blocks
  std::vector<FmLine> lines;         // every source line, the root line first
  std::shared_ptr<const std::string> source;  // the decoded text (without BOM) `lines` point into
  uint64_t comment_lines = 0;        // comment lines after the root line
  bool had_bom = false;
};

// Parses the raw bytes of a `.fm` text. The error is one English message; line errors read
// "line N: ..." with N 1-based.
vesk_pal::Result<FmDocument> fm_parse_document(std::string_view bytes);

// "onMouseDown" -> "on_mouse_down"; a name not starting with "on" and an upper-case letter is
// returned unchanged.
std::string event_name_to_snake_case(std::string_view name);

}  // namespace vesk_fm
