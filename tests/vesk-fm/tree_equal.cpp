// Tree comparison of documents for the round-trip tests.
#include "tree_equal.h"

#include "vesk-pal/text.h"

using namespace vesk_fm;
using vesk_pal::cat;

namespace {

// Declared ahead because the two functions call each other: a block property holds items, and an
// item holds properties of its own.
std::string items_diff(const std::vector<FmItem>& a, const std::vector<FmItem>& b,
                       const std::string& path);

// Compares by position, so the same properties in another order count as a difference. The size
// test comes first and keeps b[i] within range.
std::string properties_diff(const std::vector<FmProperty>& a, const std::vector<FmProperty>& b,
                            const std::string& path) {
  if (a.size() != b.size()) return cat(path, ": ", a.size(), " vs ", b.size(), " properties");
  for (size_t i = 0; i < a.size(); ++i) {
    const FmProperty& x = a[i];
    const FmProperty& y = b[i];
    std::string here = cat(path, ".", x.name);
    if (x.name != y.name) return cat(here, ": name vs ", y.name);
    // Settled before any value is read, so that below both sides are blocks or both are literals,
    // and kind and text are asked of literals only.
    if (x.value.is_block() != y.value.is_block()) return cat(here, ": block vs literal");
    if (x.value.is_block()) {
      std::string d = items_diff(x.value.items, y.value.items, here);
      if (!d.empty()) return d;
    } else if (x.value.kind() != y.value.kind() || x.value.text() != y.value.text()) {
      // Kind is part of the comparison: the word null and the quoted text "null" hold the same
      // characters but are different trees.
      return cat(here, ": ", fm_literal_kind_name(x.value.kind()), " '", x.value.text(), "' vs ",
                 fm_literal_kind_name(y.value.kind()), " '", y.value.text(), "'");
    }
  }
  return {};
}

std::string items_diff(const std::vector<FmItem>& a, const std::vector<FmItem>& b,
                       const std::string& path) {
  if (a.size() != b.size()) return cat(path, ": ", a.size(), " vs ", b.size(), " items");
  for (size_t i = 0; i < a.size(); ++i) {
    // The path grows on the way down. With root R and a block property pts, the second item is
    // reported as R.pts[1].
    std::string here = cat(path, "[", i, "]");
    if (a[i].title != b[i].title || a[i].kind != b[i].kind)
      return cat(here, ": item '", a[i].title, "' vs '", b[i].title, "'");
    std::string d = properties_diff(a[i].fields, b[i].fields, here);
    // Children are compared only when the fields agree, so the first difference found is the one
    // returned.
    if (d.empty()) d = items_diff(a[i].children, b[i].children, here);
    if (!d.empty()) return d;
  }
  return {};
}

// Walks one body in a set order: properties, events, bindings, then child nodes by recursion. The
// four lists are compared separately, so how entries of different sorts were interleaved in the
// source is not seen.
std::string body_diff(const FmBody& a, const FmBody& b, const std::string& path) {
  std::string d = properties_diff(a.properties, b.properties, path);
  if (!d.empty()) return d;
  if (a.events.size() != b.events.size()) return cat(path, ": event count");
  for (size_t i = 0; i < a.events.size(); ++i)
    if (a.events[i].event != b.events[i].event || a.events[i].handler != b.events[i].handler)
      return cat(path, ": event ", a.events[i].event, " -> ", a.events[i].handler);
  if (a.bindings.size() != b.bindings.size()) return cat(path, ": binding count");
  for (size_t i = 0; i < a.bindings.size(); ++i)
    if (a.bindings[i].target != b.bindings[i].target ||
        a.bindings[i].source != b.bindings[i].source ||
        a.bindings[i].two_way != b.bindings[i].two_way)
      return cat(path, ": binding ", a.bindings[i].target);
  if (a.children.size() != b.children.size()) return cat(path, ": child count");
  for (size_t i = 0; i < a.children.size(); ++i) {
    const FmNode& x = a.children[i];
    const FmNode& y = b.children[i];
    std::string here = cat(path, "/", x.kind, " ", x.name);
    if (x.kind != y.kind || x.name != y.name) return cat(here, ": vs ", y.kind, " ", y.name);
    // d is empty at this point, as a difference in the properties would have returned already, so
    // it can be reused.
    d = body_diff(x.body, y.body, here);
    if (!d.empty()) return d;
  }
  return {};
}

}  // namespace

// The roots are compared first because a's root then begins the path in each later message.
std::string tree_difference(const FmDocument& a, const FmDocument& b) {
  if (a.root != b.root) return cat("root '", a.root, "' vs '", b.root, "'");
  return body_diff(a.body, b.body, a.root);
}
