// Event collection and the resolution of each event to a VoraRa or Rust function.
#include <gtest/gtest.h>

#include "vesk-pal/text.h"
#include "vesk-rust/event_bindings.h"

namespace vesk_rust {
namespace {

vesk_project::ProjectForm make_form(std::string_view fm) {
  auto doc = vesk_fm::fm_parse_document(fm);
  EXPECT_TRUE(doc) << doc.error();
  vesk_project::ProjectForm form;
  form.name = "main";
  form.py_path = "forms/main/main.py";
  form.rs_path = "forms/main/main.rs";
  if (doc) form.document = std::move(doc.value());
  return form;
}

const EventBinding& find(const std::vector<EventBinding>& all, std::string_view object,
                         std::string_view event) {
  for (const EventBinding& b : all)
    if (b.object == object && b.event == event) return b;
  static const EventBinding kNone;
  ADD_FAILURE() << "no event " << object << "." << event;
  return kNone;
}

std::string describe(const std::optional<HandlerDef>& d) {
  if (!d) return "-";
  return vesk_pal::cat(d->language == HandlerLanguage::Rust ? "rs:" : "py:", d->name, "@", d->line);
}

std::string describe(const std::vector<HandlerDef>& ds) {
  std::string out;
  // GCC 12 at -O3 sees an overlapping copy in this string concatenation (its bug 105329: the
  // string's insert inlined with a length it cannot bound); the strings are separate.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  for (const HandlerDef& d : ds) out += (out.empty() ? "" : ",") + describe(std::optional(d));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  return out;
}

constexpr std::string_view kForm =
    "Form main:\n"
    "    Button btnStart:\n"
    "        text = \"启动\"\n"
    "    Button btnRun:\n"
    "        onClick -> rs: on_start\n"
    "    Button btnPy:\n"
    "        onClick -> py: only_rust\n"
    "    Button btnAny:\n"
    "        onClick -> nowhere\n"
    "    Button btnPlain:\n"
    "        onClick -> only_rust\n"
    "    Button btnRustOnly:\n"
    "        text = \"r\"\n"
    "    Timer tick:\n"
    "        interval = 100\n";

constexpr std::string_view kPy =
    "def btnStart_click():\n"
    "    pass\n"
    "def on_start(): pass\n"
    "定义 btnRun_click():\n"
    "    pass\n";

constexpr std::string_view kRs =
    "pub fn btnStart_click(ctx: &FormContext) -> Result<(), String> { Ok(()) }\n"
    "pub(crate) fn on_start(ctx: &FormContext) -> Result<(), String> { Ok(()) }\n"
    "fn only_rust<T>(ctx: &FormContext) -> Result<(), String> { Ok(()) }\n"
    "  fn btnRustOnly_click(ctx: &FormContext) -> Result<(), String> { Ok(()) }\n"
    "async fn tick_timer() {}\n";

TEST(EventBindings, ResolutionTable) {
  const auto form = make_form(kForm);
  const auto all = resolve_event_bindings(form, kLanguagesBoth, std::string(kPy), std::string(kRs));
  const struct {
    std::string_view object, event, target, alternates;
    bool is_explicit;
    std::optional<MissingBinding> missing;
    BindingKind kind;
  } cases[] = {
      // Both define the default name: VoraRa wins, Rust is the alternate.
      {"btnStart", "click", "py:btnStart_click@1", "rs:btnStart_click@1", false, {}, BindingKind::Unspecified},
      // An explicit Rust binding wins over VoraRa; the VoraRa namesake and default are alternates.
      {"btnRun", "click", "rs:on_start@2", "py:on_start@3,py:btnRun_click@4", true, {}, BindingKind::Rust},
      // "py:" naming a function only Rust has is missing, of kind 0.
      {"btnPy", "click", "-", "", true, MissingBinding{"btnPy", "click", "only_rust"}, BindingKind::VoraRa},
      {"btnAny", "click", "-", "", true, MissingBinding{"btnAny", "click", "nowhere"}, BindingKind::Unspecified},
      // No prefix: VoraRa first, else Rust (a generic function is found by its plain name).
      {"btnPlain", "click", "rs:only_rust@3", "", true, {}, BindingKind::Unspecified},
      {"btnRustOnly", "click", "rs:btnRustOnly_click@4", "", false, {}, BindingKind::Unspecified},
      // "async fn" is not a definition.
      {"tick", "timer", "-", "", false, {}, BindingKind::Unspecified},
      {"main", "show", "-", "", false, {}, BindingKind::Unspecified},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(vesk_pal::cat(c.object, ".", c.event));
    const EventBinding& b = find(all, c.object, c.event);
    EXPECT_EQ(b.form, "main");
    EXPECT_EQ(describe(b.target), c.target);
    EXPECT_EQ(describe(b.alternates), c.alternates);
    EXPECT_EQ(b.explicit_binding, c.is_explicit);
    EXPECT_EQ(b.missing, c.missing);
    if (c.missing) {
      EXPECT_EQ(b.kind, c.kind);
      EXPECT_GT(b.line, 1u);
    }
  }
  EXPECT_EQ(find(all, "btnRun", "click").target->file, "forms/main/main.rs");
  EXPECT_EQ(find(all, "btnStart", "click").target->file, "forms/main/main.py");
}

TEST(EventBindings, LanguagesSelectorLimitsTheScan) {
  const auto form = make_form(kForm);
  // VoraRa only: the Rust source is ignored even when given.
  auto py_only = resolve_event_bindings(form, kLanguagesVoraRa, std::string(kPy), std::string(kRs));
  EXPECT_EQ(describe(find(py_only, "btnRustOnly", "click").target), "-");
  EXPECT_EQ(describe(find(py_only, "btnStart", "click").alternates), "");
  EXPECT_TRUE(find(py_only, "btnRun", "click").missing);
  // Rust only: the script is ignored.
  auto rs_only = resolve_event_bindings(form, kLanguagesRust, std::string(kPy), std::string(kRs));
  EXPECT_EQ(describe(find(rs_only, "btnStart", "click").target), "rs:btnStart_click@1");
  // No texts at all: nothing found, nothing fails.
  auto none = resolve_event_bindings(form, kLanguagesBoth, std::nullopt, std::nullopt);
  EXPECT_EQ(none.size(), py_only.size());
  EXPECT_EQ(languages_of(vesk_project::ProjectLanguageMode::NotSet), kLanguagesVoraRa);
  EXPECT_EQ(languages_of(vesk_project::ProjectLanguageMode::Rust), kLanguagesRust);
  EXPECT_EQ(languages_of(vesk_project::ProjectLanguageMode::Mixed), kLanguagesBoth);
}

TEST(EventBindings, CollectsDeclaredThenDefaultEventsDepthFirst) {
  // Event names as the form file may hold them; a declared click leaves no default click.
  vesk_fm::FmBody form;
  form.events = {{"on_close", "bye", 1}};
  vesk_fm::FmNode panel{"Panel", "box", {}, 2};
  vesk_fm::FmNode button{"Button", "b", {}, 3};
  button.body.events = {{"on click", "a", 4}, {"click", "", 5}};
  vesk_fm::FmNode check{"CheckBox", "c", {}, 6};
  panel.body.children = {button, check};
  vesk_fm::FmNode slider{"Slider", "s", {}, 7};
  slider.body.events = {{"on_change", "rs:x", 8}};
  form.children = {panel, slider};

  std::vector<std::string> got;
  for (const EventDecl& d : collect_form_events(form, "main", "Form"))
    got.push_back(vesk_pal::cat(d.object, ".", d.event, "=", d.handler.value_or("-"), "@", d.line));
  EXPECT_EQ(got, (std::vector<std::string>{"main.close=bye@2", "main.show=-@0", "b.click=a@5",
                                           "b.click=-@6", "c.change=-@0", "s.change=rs:x@9"}));
}

TEST(EventBindings, DefinitionScans) {
  const auto py = scan_vorara_definitions(
      "def a(x):\n  def 温度_读(): pass\n定义 b:\ndef 1bad():\ndefx():\ndef c(\ndef a():\n", "p.py");
  EXPECT_EQ(describe(py), "py:a@1,py:温度_读@2,py:b@3,py:c@6,py:a@7");
  const auto rs = scan_rust_definitions(
      "pub fn a() {}\npub(crate) fn b<T>() {}\n\tfn c ()\nasync fn d() {}\npub async fn e() {}\n"
      "pub(super) fn f() {}\nfn g\r\n",
      "r.rs");
  EXPECT_EQ(describe(rs), "rs:a@1,rs:b@2,rs:c@3,rs:g@7");
}

}  // namespace
}  // namespace vesk_rust
