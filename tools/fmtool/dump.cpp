// JSON form of the document model: every field of every entry, lines 0-based as stored.
#include "dump.h"

#include "vesk-fm/document.h"

namespace fmtool {

using nlohmann::ordered_json;
using namespace vesk_fm;

namespace {

// Turns a parsed document into JSON by two pairs of functions that call each other: items with
// properties, since a property may be a block of items, and bodies with nodes, since a node has a
// body with child nodes. Each pair needs one forward declaration such as this. Keys come out in
// the order they are assigned, because ordered_json keeps insertion order, so moving an assignment
// changes the output.
ordered_json items_to_json(const std::vector<FmItem>& items);

ordered_json property_to_json(const FmProperty& p) {
  ordered_json j;
  j["name"] = p.name;
  j["line"] = p.line;
  // A block gets "items" and a literal gets "text"; a reader tells them apart by "kind".
  if (p.value.is_block()) {
    j["kind"] = "Block";
    j["items"] = items_to_json(p.value.items);
  } else {
    j["kind"] = std::string(fm_literal_kind_name(p.value.kind()));
    j["text"] = p.value.text();
  }
  return j;
}

ordered_json items_to_json(const std::vector<FmItem>& items) {
  // Made an array up front so that an empty list prints as [] and not as null.
  ordered_json out = ordered_json::array();
  for (const FmItem& item : items) {
    ordered_json j;
    j["title"] = item.title;
    j["kind"] = item.kind == FmItemKind::Point ? "Point" : "Label";
    j["line"] = item.line;
    ordered_json fields = ordered_json::array();
    for (const FmProperty& f : item.fields) fields.push_back(property_to_json(f));
    j["fields"] = std::move(fields);
    j["children"] = items_to_json(item.children);
    out.push_back(std::move(j));
  }
  return out;
}

ordered_json body_to_json(const FmBody& body);

ordered_json node_to_json(const FmNode& node) {
  ordered_json j;
  j["kind"] = node.kind;
  j["name"] = node.name;
  j["line"] = node.line;
  j["body"] = body_to_json(node.body);
  return j;
}

ordered_json body_to_json(const FmBody& body) {
  ordered_json j;
  ordered_json properties = ordered_json::array();
  for (const FmProperty& p : body.properties) properties.push_back(property_to_json(p));
  ordered_json events = ordered_json::array();
  // nlohmann reads a braced list of pairs that each start with a string as an object, so each
  // event becomes one object.
  for (const FmEvent& e : body.events)
    events.push_back({{"event", e.event}, {"handler", e.handler}, {"line", e.line}});
  ordered_json bindings = ordered_json::array();
  for (const FmBinding& b : body.bindings)
    bindings.push_back(
        {{"target", b.target}, {"source", b.source}, {"two_way", b.two_way}, {"line", b.line}});
  ordered_json children = ordered_json::array();
  for (const FmNode& n : body.children) children.push_back(node_to_json(n));
  j["properties"] = std::move(properties);
  j["events"] = std::move(events);
  j["bindings"] = std::move(bindings);
  j["children"] = std::move(children);
  return j;
}

}  // namespace

ordered_json document_to_json(const FmDocument& document) {
  ordered_json j;
  j["root"] = document.root;
  j["had_bom"] = document.had_bom;
  j["comment_lines"] = document.comment_lines;
  // Just the number of lines is written, not their text.
  j["line_count"] = document.lines.size();
  j["body"] = body_to_json(document.body);
  return j;
}

}  // namespace fmtool
