// Forms built from `.fm` texts for the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "vesk-fm/document.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_ui_test {

inline const vesk_ui::Catalog& catalog() { return vesk_ui::Catalog::builtin(); }

// The result of load_form_layers on the text (an empty error when it built).
inline vesk_pal::Result<vesk_ui::FormState> try_load(std::string_view text, std::string_view name = "Main") {
  auto doc = vesk_fm::fm_parse_document(text);
  if (!doc) return vesk_pal::fail("parse: " + doc.error());
  return vesk_ui::load_form_layers(catalog(), name, *doc);
}

inline vesk_ui::FormState load(std::string_view text, std::string_view name = "Main") {
  auto form = try_load(text, name);
  EXPECT_TRUE(form.has_value()) << (form ? "" : form.error());
  return form ? std::move(*form) : vesk_ui::FormState{};
}

inline const vesk_ui::ControlNode& node(const vesk_ui::FormState& form, std::string_view name) {
  auto path = vesk_ui::find_control_path(form, name);
  EXPECT_TRUE(path.has_value()) << name;
  static const vesk_ui::ControlNode missing;
  return path ? vesk_ui::control_at_path(form, *path) : missing;
}

// A node of the given type with the given own properties, for reader tests.
inline vesk_ui::ControlNode make_node(std::string type, vesk_ui::Json props = vesk_ui::Json::object()) {
  vesk_ui::ControlNode n;
  n.type_name = std::move(type);
  for (auto& [k, v] : props.items()) n.props[k] = v;
  return n;
}

}  // namespace vesk_ui_test
