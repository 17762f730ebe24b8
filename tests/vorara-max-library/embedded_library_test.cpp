// The embedded library: each module carried in the program compiles under the max profile and
// imports in a fresh machine; a module imported twice runs its body once.
#include "machine/library_image.h"
#include "modules_fixture.h"
#include "vorara-max/machine/calls.h"
#include "vorara/compiler/pipeline.h"

namespace vm_library_test {
namespace {

using namespace vm_modules_test;

TEST(EmbeddedLibrary, EveryModuleCompilesAndImports) {
  ASSERT_FALSE(embedded_library().empty());
  for (const EmbeddedSource& s : embedded_library()) {
    Machine m;
    auto host = std::make_shared<RecordingHost>();
    m.host = host;
    // A broken module fails with the ImportError that names it and carries the diagnostics.
    EXPECT_EQ(outcome(m, import_module(m, s.name)), "<module '" + std::string(s.name) + "'>");
    EXPECT_FALSE(m.has_pending_exception) << s.name;
  }
}

bool embedded(std::string_view name) {
  for (const EmbeddedSource& s : embedded_library())
    if (s.name == name) return true;
  return false;
}

TEST(EmbeddedLibrary, ASecondImportDoesNotRunTheBodyAgain) {
  ASSERT_TRUE(embedded("enum"));
  Machine m;
  auto host = std::make_shared<RecordingHost>();
  m.host = host;
  VmResult<Value> first = import_module(m, "enum");
  ASSERT_TRUE(first) << first.error().message;
  const size_t loaded = m.imports.registry.size();
  const size_t codes = m.code_objects.size();
  VmResult<Value> second = import_module(m, "enum");
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(m.imports.registry.size(), loaded);
  EXPECT_EQ(m.code_objects.size(), codes);
  value_decref(m.heap, *first);
  value_decref(m.heap, *second);
}

// The image the build carries for a module is exactly what compiling its source on import
// gives: the same VBC, names, defaults and line tables, so a program that loads the image
// behaves as one that compiled the source.
TEST(EmbeddedLibrary, EachModuleCarriesTheImageOfItsOwnSource) {
  for (const EmbeddedSource& s : embedded_library()) {
    ASSERT_FALSE(s.compiled.empty()) << s.name;
    std::optional<LibraryImage> carried = read_library_image(s.compiled);
    ASSERT_TRUE(carried) << s.name;
    vorara::CompileResult compiled =
        vorara::compile_program(s.source, "<vorara>/" + std::string(s.name) + ".py",
                                vorara::PortContract{}, *vorara::find_compile_profile("max"), s.name);
    ASSERT_TRUE(compiled) << s.name;
    LibraryImage fresh = library_image_of(*compiled);
    fresh.source_hash = vorara::source_hash(s.source);
    EXPECT_EQ(write_library_image(*carried), write_library_image(fresh)) << s.name;
  }
}

// An image that is not whole, or was made from another text, is never loaded: the module is
// compiled from the source it is listed with.
TEST(EmbeddedLibrary, AnImageThatDoesNotFitItsSourceIsCompiledAgain) {
  const EmbeddedSource* heapq = nullptr;
  for (const EmbeddedSource& s : embedded_library())
    if (s.name == "heapq") heapq = &s;
  ASSERT_TRUE(heapq);
  const std::vector<uint8_t> whole(heapq->compiled.begin(), heapq->compiled.end());
  const std::vector<uint8_t> cut(whole.begin(), whole.end() - 3);
  std::vector<uint8_t> longer = whole;
  longer.push_back(0);
  EXPECT_FALSE(read_library_image(cut));
  EXPECT_FALSE(read_library_image(longer));
  EXPECT_FALSE(read_library_image({}));
  for (const std::vector<uint8_t>* bytes : {&whole, &cut}) {
    // Listed under the name heapq, with a source of its own.
    const EmbeddedSource table[] = {{"heapq", "r = 'mine'\n", *bytes}};
    Machine m;
    auto host = std::make_shared<RecordingHost>();
    m.host = host;
    m.imports.library = table;
    EXPECT_EQ(attr(m, "heapq", "r"), "'mine'");
  }
}

// collections takes deque from the native module and builds its own types on the abstract
// container classes: a Counter counts, a named tuple reads its fields by name.
TEST(EmbeddedLibrary, CollectionsJoinsTheNativeDequeAndItsOwnTypes) {
  Machine m;
  auto host = std::make_shared<RecordingHost>();
  m.host = host;
  EXPECT_EQ(attr(m, "collections", "deque"), attr(m, "_collections", "deque"));
  VmResult<Value> mod = import_module(m, "collections");
  ASSERT_TRUE(mod) << mod.error().message;
  const uint16_t index = heap_get<ScriptModuleObject>(m.heap, *mod)->record->module_index;
  VmResult<Value> counter = script_module_getattr(m, index, "Counter");
  ASSERT_TRUE(counter);
  const Value text = heap_new_str(m.heap, "abca");
  // The value's own __repr__, as repr() in a script shows it.
  auto shown = [&](VmResult<Value> made) {
    if (!made) return outcome(m, std::move(made));
    VmResult<Value> text = call_method(m, *made, "__repr__", {});
    value_decref(m.heap, *made);
    if (!text) return outcome(m, std::move(text));
    std::string out = str_of(m, *text);
    value_decref(m.heap, *text);
    return out;
  };
  EXPECT_EQ(shown(call_object(m, *counter, std::vector<Value>{text})),
            "Counter({'a': 2, 'b': 1, 'c': 1})");
  VmResult<Value> namedtuple = script_module_getattr(m, index, "namedtuple");
  ASSERT_TRUE(namedtuple);
  const Value name = heap_new_str(m.heap, "Pin");
  const Value fields = heap_new_str(m.heap, "port level");
  VmResult<Value> pin = call_object(m, *namedtuple, std::vector<Value>{name, fields});
  ASSERT_TRUE(pin) << pin.error().message;
  EXPECT_EQ(shown(call_object(m, *pin, std::vector<Value>{Value::small_int(3), Value::small_int(1)})),
            "Pin(port=3, level=1)");
  for (Value v : {text, name, fields, *pin, *namedtuple, *counter, *mod}) value_decref(m.heap, v);
  EXPECT_FALSE(m.has_pending_exception);
}


// A library function called from another module binds its defaults from the loader's
// metadata, so a text default must be there like a number's.
TEST(EmbeddedLibrary, TextDefaultsReachTheLoader) {
  const char* source =
      "def f(a, sep=\", \", n=2, tail=\"\"):\n"
      "    return a\n";
  vorara::CompileResult compiled = vorara::compile_program(
      source, "<vorara>/t.py", vorara::PortContract{}, *vorara::find_compile_profile("max"));
  ASSERT_TRUE(compiled);
  const std::vector<FunctionMetadata> list = function_metadata_list(*compiled);
  ASSERT_EQ(list.size(), 1u);
  const FunctionMetadata& f = list[0];
  ASSERT_EQ(f.defaults.size(), 4u);
  EXPECT_FALSE(f.defaults[0]);
  ASSERT_TRUE(f.defaults[1]);
  EXPECT_EQ(std::get<std::string>(f.defaults[1]->v), ", ");
  ASSERT_TRUE(f.defaults[2]);
  ASSERT_TRUE(f.defaults[3]);
  EXPECT_EQ(std::get<std::string>(f.defaults[3]->v), "");
}

// A function reached as a value binds its left-out arguments from the loaded defaults; a
// string default used to drop the whole run of defaults before it.
TEST(EmbeddedLibrary, StringDefaultsReachCallsThroughFunctionValues) {
  static constexpr EmbeddedSource kTable[] = {
      {"_defaults", "def f(a, b=\"x\", c=None, d=2):\n    return (a, b, c, d)\n"
                    "def k(a, *, key=\"k\"):\n    return (a, key)\n"
                    "g = f\nh = k\nr = (g(1), g(1, \"y\"), h(0))\n"},
  };
  Machine m;
  auto host = std::make_shared<RecordingHost>();
  m.host = host;
  m.imports.library = kTable;
  EXPECT_EQ(attr(m, "_defaults", "r"), "((1, 'x', None, 2), (1, 'y', None, 2), (0, 'k'))");
}

}  // namespace
}  // namespace vm_library_test
