// Event collection over a form tree, the definition scans of both languages, and the
// resolution of each event to its handler.
#include "vesk-rust/event_bindings.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>

#include "vesk-pal/text.h"

namespace vesk_rust {
namespace {

struct DefaultEvents {
  std::string_view kind;
  std::vector<std::string_view> events;
};

// The match is exact and case-sensitive. Both outcomes refer to static data, so the reference
// stays valid after the call.
const std::vector<std::string_view>& default_events(std::string_view kind) {
  static const DefaultEvents kTable[] = {
      {"Button", {"click"}},   {"Timer", {"timer"}},    {"CheckBox", {"change"}},
      {"Switch", {"change"}},  {"ComboBox", {"change"}}, {"Slider", {"change"}},
      {"Input", {"change"}},   {"TextBox", {"change"}},  {"Form", {"show", "close"}}};
  static const std::vector<std::string_view> kNone;
  for (const DefaultEvents& d : kTable)
    if (d.kind == kind) return d.events;
  return kNone;
}

// Unicode-aware start trimming, as the sources are user text.
std::string_view trim_start_unicode(std::string_view s) {
  // trim_unicode cuts both ends but returns a view into `s`, so the distance between the two
  // starts is the leading space alone. A blank line is returned as it is, without relying on where
  // an empty view points.
  const std::string_view t = vesk_pal::trim_unicode(s);
  return t.empty() ? t : s.substr(size_t(t.data() - s.data()));
}

// The Unicode property covers Chinese characters as well as Latin letters, so handlers named in
// Chinese are accepted.
bool is_letter(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC); }

// Wider than 0 to 9: letter numbers such as Ⅳ and other numbers such as ² count too.
bool is_digit(char32_t c) {
  const int8_t t = u_charType(UChar32(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

// Validity is checked first because the decoding below walks the bytes. "_1" passes, "1a" fails on
// its first character, and the empty name left by an unnamed definition is refused.
bool is_identifier(std::string_view name) {
  if (name.empty() || !vesk_pal::is_valid_utf8(name)) return false;
  size_t pos = 0;
  const char32_t first = vesk_pal::utf8_next(name, pos);
  if (first != U'_' && !is_letter(first)) return false;
  while (pos < name.size()) {
    const char32_t c = vesk_pal::utf8_next(name, pos);
    if (c != U'_' && !is_letter(c) && !is_digit(c)) return false;
  }
  return true;
}

// A textual scan by line, not a parser: a line counts when it starts with a prefix after its
// indentation, whatever encloses it. It yields at most one definition per line, in source order.
template <class Prefixes>
std::vector<HandlerDef> scan(std::string_view source, std::string_view file,
                             const Prefixes& prefixes, std::string_view stops,
                             HandlerLanguage language) {
  std::vector<HandlerDef> defs;
  uint32_t number = 0;
  for (std::string_view line : vesk_pal::split(source, '\n')) {
    // Counted before any test, so blank and unmatched lines keep the numbers one-based and true to
    // the source.
    ++number;
    const std::string_view t = trim_start_unicode(line);
    for (std::string_view prefix : prefixes) {
      if (!t.starts_with(prefix)) continue;
      std::string_view rest = t.substr(prefix.size());
      // The name ends at the first stop character: "load<T>(x)" gives "load". Without a stop,
      // find_first_of returns npos and min takes the rest of the line.
      rest = rest.substr(0, std::min(rest.find_first_of(stops), rest.size()));
      const std::string_view name = vesk_pal::trim_unicode(rest);
      if (is_identifier(name))
        defs.push_back(HandlerDef{std::string(name), std::string(file), number, language});
      break;
    }
  }
  return defs;
}

using DefMap = std::map<std::string, HandlerDef, std::less<>>;

// When a name is defined twice the later definition replaces the earlier, so the binding points at
// the last one in the file.
DefMap by_name(std::vector<HandlerDef> defs) {
  DefMap map;
  for (HandlerDef& d : defs) map.insert_or_assign(d.name, std::move(d));
  return map;
}

// The map's transparent comparison allows a lookup by view without building a string. The pointer
// is good only while the map lives.
const HandlerDef* find(const DefMap& map, std::string_view name) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

// Emits in a fixed order: the events declared on the block, then its missing default events, then
// each child with its own name and kind. The bindings keep this order.
void collect(const vesk_fm::FmBody& block, std::string_view object, std::string_view kind,
             std::vector<EventDecl>& out) {
  std::vector<std::string> declared;
  for (const vesk_fm::FmEvent& e : block.events) {
    std::string_view name = vesk_pal::trim_unicode(e.event);
    // "on click" and "on_click" both become "click", so either spelling matches the default events
    // and the handler naming. One prefix is removed at most, and "onclick" stays as it is.
    if (name.starts_with("on ")) {
      name.remove_prefix(3);
    } else if (name.starts_with("on_")) {
      name.remove_prefix(3);
    }
    name = vesk_pal::trim_unicode(name);
    // The line is stored one higher, so a declaration at 0 becomes 1 and stays distinct from the
    // default events below, which carry 0.
    EventDecl d{std::string(object), std::string(name), std::nullopt, uint32_t(e.line + 1)};
    // A blank handler is left unset, so the event is resolved by naming convention and not
    // reported as missing.
    if (!vesk_pal::trim_unicode(e.handler).empty()) d.handler = e.handler;
    declared.push_back(d.event);
    out.push_back(std::move(d));
  }
  // Added one by one: a Form that declares only "show" still gets "close".
  for (std::string_view event : default_events(kind)) {
    if (std::find(declared.begin(), declared.end(), event) == declared.end())
      out.push_back(EventDecl{std::string(object), std::string(event), std::nullopt, 0});
  }
  for (const vesk_fm::FmNode& child : block.children)
    collect(child.body, child.name, child.kind, out);
}

}  // namespace

uint8_t languages_of(vesk_project::ProjectLanguageMode mode) {
  switch (mode) {
    case vesk_project::ProjectLanguageMode::Rust:
      return kLanguagesRust;
    case vesk_project::ProjectLanguageMode::Mixed:
      return kLanguagesBoth;
    case vesk_project::ProjectLanguageMode::NotSet:
      break;
  }
  // A project with no language set is treated as VoraRa only; a value outside the enum ends here
  // too.
  return kLanguagesVoraRa;
}

std::vector<EventDecl> collect_form_events(const vesk_fm::FmBody& block, std::string_view object,
                                           std::string_view kind) {
  std::vector<EventDecl> out;
  collect(block, object, kind, out);
  return out;
}

// "def save(self):" gives "save". The blank and the tab among the stops end a name that is
// followed by space before its bracket.
std::vector<HandlerDef> scan_vorara_definitions(std::string_view source, std::string_view file) {
  static constexpr std::string_view kPrefixes[] = {"def ", "定义 "};
  return scan(source, file, kPrefixes, "(: \t", HandlerLanguage::VoraRa);
}

// The "<" among the stops cuts off generic parameters. Lines starting with other qualifiers, such
// as "async fn" or "unsafe fn", match no prefix and are not found.
std::vector<HandlerDef> scan_rust_definitions(std::string_view source, std::string_view file) {
  static constexpr std::string_view kPrefixes[] = {"pub fn ", "pub(crate) fn ", "fn "};
  return scan(source, file, kPrefixes, "(< \t", HandlerLanguage::Rust);
}

// Produces one binding per collected event. The form itself is the root object, under its own name
// and with the kind "Form", so its "show" and "close" are included.
std::vector<EventBinding> resolve_event_bindings(const vesk_project::ProjectForm& form,
                                                 uint8_t languages,
                                                 const std::optional<std::string>& vorara_source,
                                                 const std::optional<std::string>& rust_source) {
  DefMap p, r;
  // A language that is off or has no source leaves its map empty; lookups in it then find nothing,
  // and the code below needs no further test of `languages`.
  if (languages != kLanguagesRust && vorara_source)
    p = by_name(scan_vorara_definitions(*vorara_source, form.py_path.string()));
  if (languages != kLanguagesVoraRa && rust_source)
    r = by_name(scan_rust_definitions(*rust_source, form.rs_path.string()));

  std::vector<EventBinding> out;
  for (EventDecl& decl : collect_form_events(form.document.body, form.name, "Form")) {
    EventBinding b;
    b.form = form.name;
    b.object = std::move(decl.object);
    b.event = std::move(decl.event);
    // The conventional name, such as "Button1_click". It is built from `b`, as the strings of
    // `decl` have been moved away.
    const std::string fallback = vesk_pal::cat(b.object, "_", b.event);
    auto set_missing = [&](const std::string& name) {
      b.missing = MissingBinding{b.object, b.event, name};
      b.line = decl.line;
    };
    // Without an explicit handler, finding no function is normal: the target stays empty and
    // nothing is marked missing. If both languages define the name, the script's function wins and
    // the Rust one is the alternate.
    if (!decl.handler) {
      const HandlerDef* pd = find(p, fallback);
      const HandlerDef* rd = find(r, fallback);
      if (pd != nullptr) {
        b.target = *pd;
        if (rd != nullptr) b.alternates.push_back(*rd);
      } else if (rd != nullptr) {
        b.target = *rd;
      }
      out.push_back(std::move(b));
      continue;
    }
    b.explicit_binding = true;
    const std::string_view t = vesk_pal::trim_unicode(*decl.handler);
    std::string_view name = t;
    b.kind = BindingKind::Unspecified;
    // "rs: save" asks for the Rust function "save". No prefix here begins another, so their order
    // does not matter; a handler without one stays Unspecified and may use either language.
    for (auto [prefix, kind] : {std::pair{std::string_view("rs:"), BindingKind::Rust},
                                std::pair{std::string_view("rust:"), BindingKind::Rust},
                                std::pair{std::string_view("py:"), BindingKind::VoraRa},
                                std::pair{std::string_view("vorara:"), BindingKind::VoraRa}}) {
      if (t.starts_with(prefix)) {
        name = vesk_pal::trim_unicode(t.substr(prefix.size()));
        b.kind = kind;
        break;
      }
    }
    const std::string wanted(name);
    const HandlerDef* pd = find(p, wanted);
    const HandlerDef* rd = find(r, wanted);
    if (b.kind == BindingKind::Rust) {
      // An explicit Rust binding does not fall back to a script function of the same name; it is
      // marked missing.
      if (rd == nullptr) {
        set_missing(wanted);
      } else {
        b.target = *rd;
        if (pd != nullptr) b.alternates.push_back(*pd);
        // The script function with the conventional name is an alternate too, unless that name is
        // the wanted one, which would list it twice.
        const HandlerDef* pdef = find(p, fallback);
        if (fallback != wanted && pdef != nullptr) b.alternates.push_back(*pdef);
      }
    } else if (pd != nullptr) {
      // VoraRa or unspecified: the script's function first, the Rust one as the alternate.
      b.target = *pd;
      if (rd != nullptr) b.alternates.push_back(*rd);
    } else if (b.kind == BindingKind::Unspecified && rd != nullptr) {
      // Only an unspecified handler may fall through to Rust. "py:save" with "save" defined only
      // in Rust ends as missing below.
      b.target = *rd;
    } else {
      set_missing(wanted);
    }
    out.push_back(std::move(b));
  }
  return out;
}

}  // namespace vesk_rust
