// Import: the four sources in order, a library injected into the machine with a good, a broken
// and a raising module, the registry, and the names that may reach the host's hook.
#include "modules_fixture.h"
#include "vorara-max/classes/relations.h"

namespace vm_modules_test {
namespace {

constexpr EmbeddedSource kLibrary[] = {
    {"good", "print(\"good ran\")\n"},
    {"bad", "def f(:\n"},
    {"bad2", "print(\"bad2 ran\")\nraise ValueError(\"x\")\n"},
    {"collections.abc", "print(\"abc ran\")\n"},
    {"defaults", "def f(a, s=\"text\", x=0.5, n=-2):\n    print(a, s, x, n)\nf(1)\n"},
    {"kinds",
     "import math\nK = 1\ndef f():\n    return K\ndef g(x=K):\n    return x\n"
     "class C:\n    def m(self):\n        return 2\nh = lambda: 0\n"},
};

struct Fixture {
  Machine m;
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  Fixture() {
    m.imports.library = kLibrary;
    m.host = host;
  }
};

TEST(VmImport, LibraryModuleRunsOnceAndSharesItsObject) {
  Fixture f;
  VmResult<Value> first = import_module(f.m, "good");
  ASSERT_TRUE(first) << first.error().message;
  VmResult<Value> second = import_module(f.m, "good");
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(f.host->output, "good ran\n");
  EXPECT_EQ(value_repr(f.m.heap, *first), "<module 'good'>");
  ASSERT_EQ(f.m.imports.registry.size(), 1u);
  EXPECT_EQ(f.m.code_objects[f.m.imports.registry[0].module]->module_name, "good");
  // A dotted library name is the module of that exact name.
  EXPECT_EQ(outcome(f.m, import_module(f.m, "collections.abc")), "<module 'collections.abc'>");
  EXPECT_TRUE(f.host->imports.empty());
  value_decref(f.m.heap, *first);
  value_decref(f.m.heap, *second);
}

// Every machine runs the library module's body for itself, whatever machine imported it
// before; and a table that gives a module name another text gets that text's module, before
// and after the first table's module was imported.
TEST(VmImport, EachMachineGetsTheModuleOfItsOwnTable) {
  constexpr EmbeddedSource other[] = {{"good", "print(\"other good ran\")\n"}, {"bad", "x = 1\n"}};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Fixture f;
    EXPECT_EQ(outcome(f.m, import_module(f.m, "good")), "<module 'good'>");
    EXPECT_EQ(f.host->output, "good ran\n");
    EXPECT_EQ(import_module(f.m, "bad").error().kind, "ImportError");

    Machine m;
    auto host = std::make_shared<RecordingHost>();
    m.host = host;
    m.imports.library = other;
    EXPECT_EQ(outcome(m, import_module(m, "good")), "<module 'good'>");
    EXPECT_EQ(outcome(m, import_module(m, "bad")), "<module 'bad'>");
    EXPECT_EQ(host->output, "other good ran\n");
  }
}

// A library function keeps its str and float literal defaults: without them the parameter
// would be required.
TEST(VmImport, LibraryFunctionsKeepTheirLiteralDefaults) {
  Fixture f;
  EXPECT_EQ(outcome(f.m, import_module(f.m, "defaults")), "<module 'defaults'>");
  EXPECT_EQ(f.host->output, "1 text 0.5 -2\n");
}

TEST(VmImport, BrokenLibraryModuleReportsItsDiagnostics) {
  Fixture f;
  VmResult<Value> r = import_module(f.m, "bad");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, "ImportError");
  const std::string& text = r.error().message;
  const std::string head =
      "内建模块 bad 编译失败（VoraRa 的问题）：\n<vorara>/bad.py:1:7: error[VP_SYNTAX_001]";
  EXPECT_EQ(text.substr(0, head.size()), head) << text;
  EXPECT_NE(text.find("\n<vorara>/bad.py:2:1: error"), std::string::npos) << text;
  EXPECT_TRUE(f.m.imports.registry.empty());
  EXPECT_TRUE(f.m.code_objects.empty());
}

TEST(VmImport, RaisingLibraryModuleIsCompiledAgainOnTheNextImport) {
  Fixture f;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_EQ(outcome(f.m, import_module(f.m, "bad2")),
              "ImportError: 内建模块 bad2 初始化出错：ValueError: x");
    EXPECT_TRUE(f.m.imports.registry.empty());
    // Each attempt is a new code object; the failed ones stay in the machine.
    EXPECT_EQ(f.m.code_objects.size(), static_cast<size_t>(attempt));
  }
  EXPECT_EQ(f.host->output, "bad2 ran\nbad2 ran\n");
  EXPECT_FALSE(f.m.has_pending_exception);
  EXPECT_EQ(f.m.top, 0u);
}

TEST(VmImport, SourcesAreTriedInOrder) {
  Fixture f;
  struct Case {
    std::string_view name, expected;
  };
  const Case cases[] = {
      {"os", "<module 'os'>"},
      {"os.path", "<module 'os.path'>"},
      {"builtins", "<module 'builtins'>"},
      {"time", "<module 'time'>"},
      {"urllib.parse", "<module 'urllib.parse'>"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(f.m, import_module(f.m, c.name)), c.expected);
  // A named module is one object per machine.
  VmResult<Value> a = import_module(f.m, "math");
  VmResult<Value> b = import_module(f.m, "math");
  EXPECT_EQ(*a, *b);
  value_decref(f.m.heap, *a);
  value_decref(f.m.heap, *b);
  EXPECT_TRUE(f.host->imports.empty());
  // Then the project's modules, through the hook.
  Machine& m = f.m;
  const uint16_t project = load(m, "func max_stack=0\n RET\nend\n");
  f.host->modules["pkg.tool"] = project;
  VmResult<Value> hooked = import_module(m, "pkg.tool");
  ASSERT_TRUE(hooked);
  EXPECT_EQ(heap_get<ScriptModuleObject>(m.heap, *hooked)->record->module_index, project);
  value_decref(m.heap, *hooked);
  EXPECT_EQ(outcome(m, import_module(m, "missing")), "ModuleNotFoundError: 项目里没有模块 missing");
  EXPECT_EQ(f.host->imports, (std::vector<std::string>{"pkg.tool", "missing"}));
}

TEST(VmImport, OnlyDottedIdentifiersReachTheHook) {
  Fixture f;
  for (std::string_view name :
       {"../x", "a/b", "a..b", ".a", "a.", "", "a b", "a\\b", "1a", "a-b", "if", "x.for", "\xff"})
    EXPECT_EQ(outcome(f.m, import_module(f.m, name)),
              "ModuleNotFoundError: No module named '" + std::string(name) + "'");
  EXPECT_TRUE(f.host->imports.empty());
  for (std::string_view name : {"工具", "pkg.模块_2", "_private"})
    EXPECT_FALSE(import_module(f.m, name));
  EXPECT_EQ(f.host->imports, (std::vector<std::string>{"工具", "pkg.模块_2", "_private"}));
}

TEST(VmImport, WithoutHostAnUnknownNameIsNotFound) {
  Machine m;
  m.imports.library = kLibrary;
  EXPECT_EQ(outcome(m, import_module(m, "nothing_here")),
            "ModuleNotFoundError: No module named 'nothing_here'");
}

TEST(VmImport, TheInstructionImportsAndRaises) {
  Fixture f;
  const uint16_t mod =
      load(f.m,
           "caps OBJ\nglobal obj\nname good\nname nope\n"
           "func max_stack=1\n IMPORT 0\n STORE_GLOBAL 0\n IMPORT 1\n POP\n RET\nend\n");
  EXPECT_EQ(run_text(f.m, mod), "ModuleNotFoundError: 项目里没有模块 nope");
  EXPECT_EQ(value_repr(f.m.heap, global(f.m, mod, 0)), "<module 'good'>");
  // __import__ reaches the same machinery.
  EXPECT_EQ(run_text(f.m, load(f.m,
                               "caps OBJ\nname __import__\nconst text \"good\"\n"
                               "func max_stack=2\n LOAD_BUILTIN 0\n LOAD_CONST_OBJ 0\n"
                               " CALL_OBJ 1\n POP\n RET\nend\n")),
            "ok");
  EXPECT_EQ(f.host->output, "good ran\n");
  // Its further arguments (globals, locals, fromlist, level) change nothing; a name that is
  // no str is refused, also when none is given.
  const uint16_t five =
      load(f.m,
           "caps OBJ\nglobal obj\nname __import__\nconst text \"good\"\n"
           "func max_stack=6\n LOAD_BUILTIN 0\n LOAD_CONST_OBJ 0\n LOAD_NONE\n LOAD_NONE\n"
           " LOAD_NONE\n LOAD_NONE\n CALL_OBJ 5\n STORE_GLOBAL 0\n RET\nend\n");
  EXPECT_EQ(run_text(f.m, five), "ok");
  EXPECT_EQ(value_repr(f.m.heap, global(f.m, five, 0)), "<module 'good'>");
  for (const char* args : {" LOAD_NONE\n CALL_OBJ 1\n", " CALL_OBJ 0\n"})
    EXPECT_EQ(run_text(f.m, load(f.m, std::string("caps OBJ\nname __import__\nfunc max_stack=2\n"
                                                  " LOAD_BUILTIN 0\n") +
                                          args + " POP\n RET\nend\n")),
              "TypeError: __import__() 的第一个参数要是模块名（str）")
        << args;
  EXPECT_EQ(f.host->output, "good ran\n");
}

TEST(VmImport, BuiltinModulesConsultTheirCompanions) {
  constexpr EmbeddedSource library[] = {
      {"_vpx_math", "print(\"companion ran\")\n"},
      {"_vpx_os_path", "raise KeyError(\"k\")\n"},
  };
  Machine m;
  auto host = std::make_shared<RecordingHost>();
  m.host = host;
  m.imports.library = library;
  // The companion is imported once; a name it lacks is the module's own AttributeError.
  EXPECT_EQ(attr(m, "math", "foo"), "AttributeError: module 'math' has no attribute 'foo'");
  EXPECT_EQ(attr(m, "math", "bar"), "AttributeError: module 'math' has no attribute 'bar'");
  EXPECT_EQ(host->output, "companion ran\n");
  EXPECT_FALSE(m.has_pending_exception);
  // Names the builtin module has never reach the companion; its failure passes through.
  EXPECT_EQ(attr(m, "os.path", "sep"), "'\\\\'");
  EXPECT_EQ(attr(m, "os.path", "normcase"),
            "ImportError: 内建模块 _vpx_os_path 初始化出错：KeyError: 'k'");
}

TEST(VmImport, DirOfAModuleNamesEveryGlobalThatHoldsAValue) {
  // Top-level functions are among them, whether or not a global holds them; the compiler's own
  // globals (a default's value) and the class's methods are not.
  Fixture f;
  VmResult<Value> mod = import_module(f.m, "kinds");
  ASSERT_TRUE(mod) << mod.error().message;
  EXPECT_EQ(dir_names(f.m, *mod), (std::vector<std::string>{"C", "K", "f", "g", "h", "math"}));
  value_decref(f.m.heap, *mod);
}

TEST(VmImport, TheBuiltInLibraryListsItsNamesInOrder) {
  const auto names = library_names();
  ASSERT_EQ(names.size(), 71u);
  EXPECT_EQ(names[0], "_vp_builtins");
  EXPECT_EQ(names[13], "abc");
  EXPECT_EQ(names[47], "uuid");
  EXPECT_EQ(names[49], "collections.abc");
  EXPECT_EQ(names[70], "textwrap");
  // Only names with a source are embedded, in table order.
  size_t at = 0;
  for (const EmbeddedSource& s : embedded_library()) {
    while (at < names.size() && names[at] != s.name) ++at;
    EXPECT_LT(at, names.size()) << s.name;
  }
}

}  // namespace
}  // namespace vm_modules_test
