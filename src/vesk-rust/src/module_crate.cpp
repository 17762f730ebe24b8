// The module crate on disk, and the debug instrumentation of handler bodies.
#include "vesk-rust/module_crate.h"

#include <algorithm>
#include <vector>

#include "vesk-pal/text.h"
#include "vesk-rust/toolchain.h"

namespace vesk_rust {

namespace fs = std::filesystem;
using vesk_pal::cat;

namespace {

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes)
    if (s.starts_with(p)) return true;
  return false;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The lone `_` is refused because Rust cannot read it back, and the names accepted here end up as
// arguments of a generated `format!`. Patterns such as `(a, b)` or `Some(x)` fail on their
// punctuation.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "_" && std::all_of(name.begin(), name.end(), [](char c) {
    return c == '_' || is_ascii_letter(c) || (c >= '0' && c <= '9');
  });
}

long count(std::string_view s, char c) { return long(std::count(s.begin(), s.end(), c)); }

// The handler's name when `trimmed` opens one.
std::optional<std::string> handler_start(std::string_view trimmed) {
  // The whole signature has to sit on one line: the context parameter is searched for in the text
  // after `fn `, and the line must end with the opening brace. For `pub fn on_click(ctx:
  // &FormContext) {` the name is cut at the parenthesis, giving `on_click`.
  std::string_view rest;
  if (trimmed.starts_with("pub fn ")) rest = trimmed.substr(7);
  else if (trimmed.starts_with("fn ")) rest = trimmed.substr(3);
  else return std::nullopt;
  if (rest.find("ctx: &FormContext") == std::string_view::npos || !trimmed.ends_with("{"))
    return std::nullopt;
  std::string name(vesk_pal::trim(rest.substr(0, std::min(rest.find_first_of("(< "), rest.size()))));
  if (name.empty()) name = "handler";
  return name;
}

// Tells whether a call may be put in front of this line. Lines that close or continue something
// (`}`, `.`, `?`, `else`) or declare an item cannot take a statement before them without changing
// or breaking the code, so they are copied as they are.
bool instrumentable(std::string_view trimmed) {
  if (trimmed.empty()) return false;
  if (starts_with_any(trimmed, {"//", "/*", "*", "}", ")", "]", ".", "?", "#", "else", "use ",
                                "const ", "type ", "struct ", "enum ", "fn ", "pub "}))
    return false;
  return trimmed[0] == '_' || is_ascii_letter(trimmed[0]);
}

// Builds Rust source, not a value. For `a` and `b` the result is
// `format!("{{\"a\":\"{:?}\",\"b\":\"{:?}\"}}", a, b)`; the doubled braces become single ones when
// it runs. Placeholders and arguments come from the same list, so their order agrees.
std::string locals_text(const std::vector<std::string>& watched) {
  if (watched.empty()) return "\"{}\"";
  std::vector<std::string> pieces;
  for (const std::string& n : watched) pieces.push_back(cat("\\\"", n, "\\\":\\\"{:?}\\\""));
  return cat("format!(\"{{", vesk_pal::join(pieces, ","), "}}\", ", vesk_pal::join(watched, ", "), ")");
}

// The name a `let` statement binds, when it is one plain name.
std::optional<std::string> let_name(std::string_view trimmed) {
  if (!trimmed.starts_with("let ")) return std::nullopt;
  std::string_view rest = trimmed.substr(4);
  if (rest.starts_with("mut ")) rest.remove_prefix(4);
  rest = vesk_pal::trim_start(rest);
  // The name ends at a type colon, an equals sign or a blank, so `let mut total: i32 = 0;` gives
  // `total`. For `let (a, b) = p;` the cut leaves `(a,`, which is not a plain name.
  rest = vesk_pal::trim(rest.substr(0, std::min(rest.find_first_of(":= \t"), rest.size())));
  if (!is_plain_name(rest)) return std::nullopt;
  return std::string(rest);
}

}  // namespace

// Walks the source line by line and tracks bracket depth to find where statements of a handler
// body begin. One output line is made for each input line, with the debug call sharing the line of
// its statement, so line numbers in the result still match the form's own file.
std::string instrument_handlers(std::string_view source, std::string_view label) {
  std::vector<std::string_view> lines = vesk_pal::split(source, '\n');
  const bool ends_with_lf = source.ends_with('\n');
  // The final newline leaves an empty last piece, which is dropped here and restored as a newline
  // at the end; otherwise the text would gain a line.
  if (ends_with_lf) lines.pop_back();
  const std::string label_lit = rust_string_literal(label);

  bool inside = false;
  std::string handler_lit;
  long braces = 0, parens = 0, brackets = 0;
  std::vector<std::string> watched, pending;
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view trimmed = vesk_pal::trim(line);
    if (!inside) {
      if (auto name = handler_start(trimmed)) {
        inside = true;
        handler_lit = rust_string_literal(*name);
        // The header's own `{` is counted here, since the `continue` below skips the counting at
        // the end of the loop. Depth 1 therefore means directly inside the handler body.
        braces = 1, parens = 0, brackets = 0;
        watched.clear(), pending.clear();
      }
      out.emplace_back(line);
      continue;
    }
    // Measured before this line's brackets are counted, so it describes where the line starts.
    // After `let x = f(` the next line begins with one open parenthesis and gets no call.
    const bool top_level = braces == 1 && parens == 0 && brackets == 0;
    if (top_level && instrumentable(trimmed)) {
      const std::string_view indent = line.substr(0, line.size() - vesk_pal::trim_start(line).size());
      // The call runs before the statement and reports the locals bound by earlier statements. The
      // line number is `i + 1`, counting from one.
      out.push_back(cat(indent, "ctx.__vr_debug_line(", label_lit, ", ", i + 1, ", ", handler_lit,
                        ", &", locals_text(watched), "); ", trimmed));
    } else {
      out.emplace_back(line);
    }
    if (top_level) {
      // A name already listed is not added again, so a shadowing `let` does not print the same
      // local twice.
      if (auto name = let_name(trimmed);
          name && std::find(watched.begin(), watched.end(), *name) == watched.end() &&
          std::find(pending.begin(), pending.end(), *name) == pending.end())
        pending.push_back(std::move(*name));
    }
    braces += count(trimmed, '{') - count(trimmed, '}');
    parens += count(trimmed, '(') - count(trimmed, ')');
    brackets += count(trimmed, '[') - count(trimmed, ']');
    // A new local becomes visible to later calls once its statement has ended. With `let v =
    // vec![` the name waits in `pending` until the line `];` brings the depth back and closes the
    // statement; using it sooner would name a variable that does not exist yet.
    if (braces == 1 && parens == 0 && brackets == 0 && trimmed.ends_with(';')) {
      watched.insert(watched.end(), pending.begin(), pending.end());
      pending.clear();
    }
    if (braces < 1) inside = false;
  }
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) text += '\n';
    text += out[i];
  }
  if (ends_with_lf) text += '\n';
  return text;
}

// The profiles here apply when Cargo builds the crate. `build_release_module` runs rustc directly
// on `lib.rs` with its own flags, so a change to the release profile has no effect there.
std::string module_manifest(const fs::path& sdk_dir) {
  return cat("[package]\nname = \"veskrust_user_module\"\nversion = \"0.1.0\"\nedition = \"2024\"\n",
             "\n[lib]\ncrate-type = [\"cdylib\"]\n",
             "\n[dependencies]\nvesk-rust-sdk = { path = ",
             rust_string_literal(path_backslash_to_slash(vesk_pal::utf8_lossy(sdk_dir.string()))), " }\n",
             "\n[profile.dev]\nopt-level = 0\ndebug = false\nincremental = true\n",
             "\n[profile.release]\nopt-level = \"s\"\nlto = false\nstrip = \"symbols\"\npanic = \"abort\"\n");
}

vesk_pal::Result<ModuleCrate> write_module_crate(const vesk_project::Project& project,
                                                 const fs::path& crate_dir, const fs::path& sdk_dir,
                                                 bool debug) {
  GeneratedModuleSources sources = VESK_TRY(generate_module_sources(project));
  ModuleCrate crate{crate_dir, std::move(sources)};
  const std::string manifest = module_manifest(sdk_dir);
  const fs::path src = crate_dir / "src";
  if (debug) {
    for (const vesk_project::ProjectForm& form : project.forms) {
      std::error_code ec;
      // A form without a Rust file, or whose file is absent, gets no instrumented copy and its
      // entry text stays untouched.
      if (form.rs_path.empty() || !fs::exists(form.rs_path, ec)) continue;
      const std::string module = "form_" + form.name;
      const std::string label = cat("forms/", form.name, "/", form.name, ".rs");
      // The same absolute form as the entry's #[path] attribute, so that it is found.
      fs::path absolute = fs::absolute(form.rs_path, ec);
      absolute = ec ? form.rs_path : absolute.lexically_normal();
      const std::string text = VESK_TRY(read_file_bytes(form.rs_path));
      VESK_TRY(write_if_changed(src / (module + ".rs"), instrument_handlers(text, label)));
      // The attribute points at the user's file. Once it is removed, Rust's default lookup for a
      // module `form_x` finds `form_x.rs` beside `lib.rs`, which is the copy just written. The
      // search text must equal the generated attribute exactly, including path form and escaping.
      vesk_pal::replace_all(crate.sources.entry,
                            cat("#[path = ", rust_string_literal(path_backslash_to_slash(absolute.string())), "]\n"),
                            "");
    }
    // Multiplication binds tighter than `^`, so the hash is scaled first and then marked. This
    // sets the debug variant of a project apart from its plain one.
    crate.sources.hash = crate.sources.hash * kHashFoldMultiplier ^ kDebugHashMark;
  }
  VESK_TRY(write_if_changed(crate_dir / "Cargo.toml", manifest));
  VESK_TRY(write_if_changed(src / "bindings.rs", crate.sources.bindings));
  // The entry is written after the debug loop because that loop edits it; the returned crate holds
  // the same edited text.
  VESK_TRY(write_if_changed(src / "lib.rs", crate.sources.entry));
  return crate;
}

}  // namespace vesk_rust
