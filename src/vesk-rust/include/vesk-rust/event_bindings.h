// Which function serves each event of a form: a VoraRa function of the form's script or a Rust
// function of its Rust source, chosen by naming convention or by a binding in the form file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-fm/document.h"
#include "vesk-project/project.h"

namespace vesk_rust {

// One event of a form tree.
struct EventDecl {
  std::string object;                  // the control's name, the form's own for the form
  std::string event;                   // without its "on" prefix ("click")
  std::optional<std::string> handler;  // the binding text as written, when the file has one
  uint32_t line = 0;                   // 1-based line of the event entry
  bool operator==(const EventDecl&) const = default;
};

enum class HandlerLanguage : uint8_t { VoraRa = 0, Rust = 1 };

// A function definition found in a source file.
struct HandlerDef {
  std::string name;
  std::string file;
  uint32_t line = 0;  // 1-based
  HandlerLanguage language = HandlerLanguage::VoraRa;
  bool operator==(const HandlerDef&) const = default;
};

// The language an explicit binding names.
enum class BindingKind : uint8_t { VoraRa = 0, Rust = 1, Unspecified = 2 };

struct MissingBinding {
  std::string object;
  std::string event;
  std::string handler;  // the name the binding asked for
  bool operator==(const MissingBinding&) const = default;
};

// One resolved event.
struct EventBinding {
  std::string form;
  std::string object;
  std::string event;
  std::vector<HandlerDef> alternates;  // matching functions of the other language
  std::optional<HandlerDef> target;
  std::optional<MissingBinding> missing;
  uint32_t line = 0;                          // the event entry's line, for a missing binding
  BindingKind kind = BindingKind::Unspecified;  // for a missing binding
  bool explicit_binding = false;              // the form file names the handler
};

// The languages selector: 0 VoraRa only, 1 Rust only, any other value both.
inline constexpr uint8_t kLanguagesVoraRa = 0;
inline constexpr uint8_t kLanguagesRust = 1;
inline constexpr uint8_t kLanguagesBoth = 2;
uint8_t languages_of(vesk_project::ProjectLanguageMode mode);

// The events of `block` (declared ones, then the default events of `kind` it does not
// declare), then those of its controls, depth first.
std::vector<EventDecl> collect_form_events(const vesk_fm::FmBody& block, std::string_view object,
                                           std::string_view kind);

// Function definitions of a source text, in line order (a later definition of a name is the
// one that counts when names are looked up).
std::vector<HandlerDef> scan_vorara_definitions(std::string_view source, std::string_view file);
std::vector<HandlerDef> scan_rust_definitions(std::string_view source, std::string_view file);

// Resolves every event of the form, in event order. Never fails: a binding to a function that
// does not exist becomes a `missing` entry.
std::vector<EventBinding> resolve_event_bindings(const vesk_project::ProjectForm& form,
                                                 uint8_t languages,
                                                 const std::optional<std::string>& vorara_source,
                                                 const std::optional<std::string>& rust_source);

}  // namespace vesk_rust
