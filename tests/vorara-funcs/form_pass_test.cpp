// The form pass's walk over the top level (internal names of repeated defs, methods of ordinary
// classes, call signatures, short names of host-callable methods) and the readers of
// decorators and literals it relies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../src/vorara/src/compiler/form/form_pass.h"
#include "../../src/vorara/src/compiler/funcs/funcs.h"
#include "vorara-parser/parser.h"
#include "vorara/compiler/pipeline.h"

namespace {

using namespace vorara;

// Keeps the parse tree, the context and the entries together, because the tests look up what the
// pass left in the context by positions in the tree. The context holds plain pointers to the
// profile and the host, so both must outlive the Walk.
struct Walk {
  vorara_parser::ParsedModule parsed;
  CompilerContext ctx;
  std::vector<ModuleFunctionEntry> entries;
};

std::unique_ptr<Walk> walk(std::string_view source, const CompileProfile& profile, const HostInfo* host = nullptr) {
  auto w = std::make_unique<Walk>();
  w->parsed = vorara_parser::parse_module(source);
  // ASSERT macros return without a value and cannot be used in a function that returns one, so a
  // parse error is recorded here and the walk goes on.
  EXPECT_TRUE(w->parsed.errors.empty());
  w->ctx.profile = &profile;
  w->ctx.host = host;
  // The pass has two results: the entries it returns, and what it writes into the context, such as
  // internal_names.
  w->entries = form_pass(w->ctx, w->parsed.statements);
  return w;
}

std::vector<std::string> names(const std::vector<ModuleFunctionEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

TEST(FormPass, RepeatedDefsGetInternalNamesInObjectMode) {
  // The three defs of tick are statements 0, 2 and 3, with other between them, so the numbering
  // has to count defs of one name and not statements.
  const char* source = "def tick():\n    pass\ndef other():\n    pass\ndef tick():\n    pass\ndef tick():\n    pass\n";
  auto max = walk(source, max_profile());
  EXPECT_EQ(names(max->entries), (std::vector<std::string>{"tick#0", "other", "tick#1", "tick#2"}));
  EXPECT_EQ(max->ctx.module_defs.internal_names.size(), 3u);
  // The key is the source offset where the def statement starts, since the name alone cannot tell
  // the repeats apart. Statement 2 is the second tick, so it maps to tick#1; other is not repeated
  // and has no key.
  EXPECT_EQ(max->ctx.module_defs.internal_names.at(max->parsed.statements[2].span.start), "tick#1");
  // The tiny profile keeps the plain name for each repeat and records no internal names.
  auto tiny = walk(source, tiny_profile());
  EXPECT_EQ(names(tiny->entries), (std::vector<std::string>{"tick", "other", "tick", "tick"}));
  EXPECT_TRUE(tiny->ctx.module_defs.internal_names.empty());
}

TEST(FormPass, MethodsOfOrdinaryClasses) {
  const char* source =
      "class C:\n    def m(self):\n        pass\n    @property\n    def p(self):\n        pass\n"
      "    @p.setter\n    def p(self, v):\n        pass\n    @p.deleter\n    def p(self):\n        pass\n"
      "    class Inner:\n        def hidden(self):\n            pass\n";
  // The accessors of one property share the name p, so setter and deleter add a suffix to stay
  // distinct. Nothing is listed for the method of the nested class.
  EXPECT_EQ(names(walk(source, max_profile())->entries),
            (std::vector<std::string>{"C.m", "C.p", "C.p.setter", "C.p.deleter"}));
  EXPECT_TRUE(walk(source, mini_profile())->entries.empty());
  // A class with the single base Form is a form class: its methods are host-callable.
  const auto form = walk("class Main(Form):\n    def go(self):\n        pass\n", max_profile());
  ASSERT_EQ(names(form->entries), std::vector<std::string>{"Main.go"});
  EXPECT_TRUE(form->entries[0].host_callable);
}

TEST(FormPass, CallSignaturesWithoutAFormClass) {
  // Even an empty set of host names makes this entry point record signatures; passing its address
  // is what counts here.
  const std::unordered_set<std::string> globals;
  auto r = compile_program_with_globals(
      "from vorara import i32\ndef f(a, b=2, *rest, k, **kw):\n    pass\ndef g(x: i32):\n    pass\n"
      "def h(a, *, s='x\"y', n=-1.5, l=[1, None, True], e=print):\n    pass\n",
      "t.py", PortContract{}, max_profile(), &globals);
  ASSERT_TRUE(r.has_value());
  // g has an i32 parameter and gets no signature, so h follows f directly at index 1.
  ASSERT_EQ(r->signatures.size(), 2u);
  const CallSignature& f = r->signatures[0];
  EXPECT_EQ(f.name, "f");
  EXPECT_EQ(f.params, (std::vector<std::string>{"a", "b", "*rest", "k", "**kw"}));
  // Each parameter has a slot, *rest and **kw included, so an index into params is valid in
  // defaults too.
  ASSERT_EQ(f.defaults.size(), 5u);
  EXPECT_FALSE(f.defaults[0]);
  EXPECT_EQ(f.defaults[1].value_or("-"), "2");
  for (size_t i : {2u, 3u, 4u}) EXPECT_FALSE(f.defaults[i]) << i;
  const CallSignature& h = r->signatures[1];
  // The bare star takes a place of its own, which moves s to index 2 and e to index 5.
  EXPECT_EQ(h.params, (std::vector<std::string>{"a", "*", "s", "n", "l", "e"}));
  // Defaults are stored as JSON text, not as Python source: the string gets double quotes with the
  // inner one escaped, and None and True become null and true.
  EXPECT_EQ(h.defaults[2].value_or("-"), "\"x\\\"y\"");
  EXPECT_EQ(h.defaults[3].value_or("-"), "-1.5");
  EXPECT_EQ(h.defaults[4].value_or("-"), "[1,null,true]");
  // print is not a literal, so its value is unknown when compiling. An object with the key $late
  // names the default by function and parameter instead.
  EXPECT_EQ(h.defaults[5].value_or("-"), "{\"$late\":\"<default h.e>\"}");
  // The ordinary compile entry has no host and records nothing.
  auto plain = compile_program("def f(a):\n    pass\n", "t.py", PortContract{}, max_profile());
  ASSERT_TRUE(plain.has_value());
  EXPECT_TRUE(plain->signatures.empty());
}

TEST(FormPass, ShortNamesOfHostCallableMethods) {
  // Only the first entry meets all the conditions. Main.unknown has no function index, Other.click
  // is not host-callable and so does not compete for the short name click, and helper has no class
  // prefix to drop.
  std::vector<ModuleFunctionEntry> entries(4);
  entries[0].name = "Main.click";
  entries[0].host_callable = true;
  entries[1].name = "Main.unknown";
  entries[1].host_callable = true;
  entries[2].name = "Other.click";
  entries[3].name = "helper";
  entries[3].host_callable = true;
  const std::unordered_map<std::string, uint16_t> index = {{"Main.click", 1}, {"Other.click", 2}, {"helper", 3}};
  const auto short_names = host_callable_short_names(entries, index);
  ASSERT_EQ(short_names.size(), 1u);
  EXPECT_EQ(short_names[0].first, "click");
  EXPECT_EQ(short_names[0].second, 1);
}

TEST(ModuleDecls, DecoratorKinds) {
  struct Row {
    const char* decorators;
    uint8_t kind;
    const char* property;
  };
  // A decorator gets a kind of its own only when it stands alone in its plain form. Two known ones
  // together, a call such as property(), or a dotted path before setter all fall to Other, and
  // property stays empty unless an accessor names one.
  const Row rows[] = {
      {"", DecoratorKind::None, ""},
      {"@staticmethod\n", DecoratorKind::StaticMethod, ""},
      {"@classmethod\n", DecoratorKind::ClassMethod, ""},
      {"@property\n", DecoratorKind::Property, ""},
      {"@x.setter\n", DecoratorKind::Setter, "x"},
      {"@x.deleter\n", DecoratorKind::Deleter, "x"},
      {"@a.b.setter\n", DecoratorKind::Other, ""},
      {"@staticmethod\n@classmethod\n", DecoratorKind::Other, ""},
      {"@property()\n", DecoratorKind::Other, ""},
  };
  for (const Row& r : rows) {
    // The decorators belong to the def that follows them, so statement 0 is the function in every
    // row, also in the one without decorators.
    auto parsed = vorara_parser::parse_module(std::string(r.decorators) + "def f():\n    pass\n");
    ASSERT_TRUE(parsed.errors.empty()) << r.decorators;
    const auto k = decorator_kind(parsed.statements[0].as<vorara_parser::stmt::FunctionDef>()->decorators);
    EXPECT_EQ(k.kind, r.kind) << r.decorators;
    EXPECT_EQ(k.property, r.property) << r.decorators;
  }
}

TEST(ModuleDecls, LiteralDefaults) {
  struct Row {
    const char* text;
    std::optional<StaticType> type;
    // The constant's raw bits. An Int fills the low 32 bits with the upper half zero, so -5 is
    // 0xFFFFFFFB and not a sign-extended 64-bit value; a Float holds its binary64 pattern.
    uint64_t word;
  };
  // The range check has to see the sign: 2147483648 alone is one too large for 32 bits, but with a
  // minus it is the smallest Int. Two signs cancel, while a minus before True gives no constant.
  const Row rows[] = {
      {"-5", StaticType::Int, static_cast<uint32_t>(-5)},
      {"--5", StaticType::Int, 5},
      {"-2147483648", StaticType::Int, 0x80000000u},
      {"2147483648", std::nullopt, 0},
      {"-2147483649", std::nullopt, 0},
      {"-1.5", StaticType::Float, 0xBFF8000000000000ull},
      {"True", StaticType::Bool, 1},
      {"-True", std::nullopt, 0},
      {"x", std::nullopt, 0},
  };
  for (const Row& r : rows) {
    auto parsed = vorara_parser::parse_module(r.text);
    ASSERT_TRUE(parsed.errors.empty()) << r.text;
    const auto* e = parsed.statements[0].as<vorara_parser::stmt::Expr>()->value.get();
    const auto c = literal_constant(*e);
    // This must stop the test on a mismatch, because the lines below dereference both optionals.
    // Rows that expect no constant end at the continue.
    ASSERT_EQ(c.has_value(), r.type.has_value()) << r.text;
    if (!c) continue;
    EXPECT_EQ(c->type, *r.type) << r.text;
    EXPECT_EQ(c->word, r.word) << r.text;
  }
}

}  // namespace

namespace {

// The parameter list of a nested function: every parameter an object, the defaults compiled.
TEST(FunctionObjects, NestedParameterLists) {
  // The returned pointer is borrowed from the parse result, so each result is held in a named
  // variable while its parameters are compiled.
  auto params_of = [](vorara_parser::ParsedModule& parsed) {
    return parsed.statements[0].as<vorara_parser::stmt::FunctionDef>()->args.get();
  };
  CompilerContext ctx;
  ctx.profile = &max_profile();
  auto parsed = vorara_parser::parse_module("def f(a, b=1, *args, c, d=2, **kw):\n    pass\n");
  const auto sig = compile_param_list(ctx, "f", params_of(parsed));
  ASSERT_TRUE(sig);
  // Only b has a positional default. Keyword-only defaults are stored with their names, because
  // gaps are allowed there: c has none and d has one.
  EXPECT_EQ(sig->positional_defaults.size(), 1u);
  ASSERT_EQ(sig->kwonly_defaults.size(), 1u);
  EXPECT_EQ(sig->kwonly_defaults[0].first, "d");
  // The stars are not part of the stored names but are put back from the counts and flags. *args
  // already separates the keyword-only names here; without it, as in g below, a bare star is
  // inserted.
  EXPECT_EQ(signature_names(sig->params, sig->positional_count, sig->posonly_count,
                            sig->kwonly_count, sig->has_varargs, sig->has_kwargs),
            (std::vector<std::string>{"a", "b", "*args", "c", "d", "**kw"}));
  auto bare = vorara_parser::parse_module("def g(a, *, k=0):\n    pass\n");
  const auto g = compile_param_list(ctx, "g", params_of(bare));
  ASSERT_TRUE(g);
  EXPECT_EQ(signature_names(g->params, g->positional_count, g->posonly_count, g->kwonly_count,
                            g->has_varargs, g->has_kwargs),
            (std::vector<std::string>{"a", "*", "k"}));
  // Positional-only parameters are marked by a "/" after them, whether or not desugaring
  // has moved them among the ordinary ones.
  auto posonly = vorara_parser::parse_module("def h(a, b=1, /, c=2, **kw):\n    pass\n");
  const auto h = compile_param_list(ctx, "h", params_of(posonly));
  ASSERT_TRUE(h);
  // The default of b, before the slash, and that of c, after it, are counted together as
  // positional defaults.
  EXPECT_EQ(h->positional_defaults.size(), 2u);
  EXPECT_EQ(signature_names(h->params, h->positional_count, h->posonly_count, h->kwonly_count,
                            h->has_varargs, h->has_kwargs),
            (std::vector<std::string>{"a", "b", "/", "c", "**kw"}));
  // The context is shared by all the lists in this test, so it must be clean here for the single
  // diagnostic counted below to belong to k.
  EXPECT_TRUE(ctx.diagnostics.empty());

  auto typed = vorara_parser::parse_module("def k(x: i32, y: int):\n    pass\n");
  // The i32 annotation makes the whole list fail, and the caller gets no value. The int on y adds
  // no diagnostic of its own.
  EXPECT_FALSE(compile_param_list(ctx, "k", params_of(typed)));
  ASSERT_EQ(ctx.diagnostics.size(), 1u);
  EXPECT_EQ(ctx.diagnostics[0].message, "k 的参数 x 不能标注 i32/f32");
  EXPECT_EQ(ctx.diagnostics[0].hint, "嵌套的函数、lambda 的参数是对象；去掉类型标注");
}

}  // namespace

namespace {

TEST(Scopes, BoundGlobalAndNonlocalNames) {
  // The source is only parsed and never run, so it can pack nearly every binding form into one
  // body, next to forms that look like bindings but are not.
  auto parsed = vorara_parser::parse_module(
      "import a.b.c\nimport a.b as m\nfrom x import y, z as w\nglobal g\nnonlocal n\n"
      "p, (q, *r) = 1, (2, 3)\ns += 1\nt: int\nfor u in v:\n    pass\nelse:\n    o = 1\n"
      "with ctx() as (k1, k2):\n    pass\ntry:\n    pass\nexcept E as err:\n    h = 1\n"
      "if c:\n    [i for i in v if (walrus := i)]\n    lambda: (hidden := 1)\n"
      "def inner():\n    deep = 1\nclass K:\n    attr = 1\nself.attr = 1\nd[0] = 1\n"
      "match s:\n    case [first, *others] as whole:\n        pass\n    case {'k': kv, **rest}:\n        pass\n");
  ASSERT_TRUE(parsed.errors.empty());
  const ScopeInfo scope = analyze_scope(parsed.statements);
  // A dotted import binds its first part, or just the alias if it has one. The walrus inside the
  // comprehension binds out here although the loop variable i does not. Missing on purpose are the
  // names inside the lambda, inner and K, and the attribute and subscript targets.
  const std::set<std::string> bound = {"a", "m", "y", "w", "p", "q", "r", "s", "t", "u", "o", "k1", "k2", "err",
                                       "h", "walrus", "inner", "K", "first", "others", "whole", "kv", "rest"};
  EXPECT_EQ(scope.bound_names, bound);
  EXPECT_EQ(scope.global_names, (std::set<std::string>{"g"}));
  ASSERT_EQ(scope.nonlocal_declarations.size(), 1u);
  EXPECT_EQ(scope.nonlocal_declarations[0].first, "n");
  // Parameters are not bound by any statement of the body, so they are handed in separately and
  // joined with the bound names. The declared global g must stay out.
  const auto locals = typed_local_names(scope, {"param"});
  EXPECT_TRUE(locals.count("param") && locals.count("walrus") && !locals.count("g") && !locals.count("hidden"));
}

TEST(Scopes, YieldOutsideNestedFunctionsAndLambdas) {
  struct Row {
    const char* body;
    bool generator;
  };
  // A yield counts wherever the body itself would evaluate it, even deep inside a comprehension or
  // an f-string. One inside a nested def, a lambda or a method belongs to that inner function and
  // must not make the outer one a generator.
  const Row rows[] = {
      {"yield 1\n", true},
      {"x = [(yield) for i in y]\n", true},
      {"if a:\n    print(f'{(yield)}')\n", true},
      {"return (yield from g())\n", true},
      {"def inner():\n    yield 1\n", false},
      {"f = lambda: (yield)\n", false},
      {"class C:\n    def m(self):\n        yield 1\n", false},
      {"return 1\n", false},
  };
  for (const Row& r : rows) {
    // The bodies are parsed bare, without a def around them, so this relies on the parser
    // accepting yield and return at the top level.
    auto parsed = vorara_parser::parse_module(r.body);
    ASSERT_TRUE(parsed.errors.empty()) << r.body;
    EXPECT_EQ(contains_yield(parsed.statements), r.generator) << r.body;
  }
}

}  // namespace
