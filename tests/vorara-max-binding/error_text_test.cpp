// Error texts from the runtime as PyErrs, the pending exception's round trip through text,
// interning, and values converted for the runtime.
#include <gtest/gtest.h>

#include "../vorara-max-ops/fixture.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/ops/error_text.h"
#include "vorara-max/ops/host_values.h"
#include "vorara-max/ops/support.h"

namespace vorara_max::testing {
namespace {

// Kind and message are joined by a bar, not a colon, so a comparison shows where the text was
// split: "RuntimeError|Foo: bar" kept its whole text as the message.
std::string show_err(const PyErr& e) { return std::string(e.kind) + "|" + e.message; }

TEST(ErrorText, ClassNamePrefixes) {
  // Three rules are pinned by the rows. The separator is a colon plus a space, so "ValueError:bad"
  // stays whole. The first separator counts, so "struct.error: short: buffer" leaves "short:
  // buffer" as its message. A prefix that is not accepted as a class name stays in the message,
  // and only then does the attribute mode matter.
  const struct {
    const char* text;
    const char* plain;
    const char* attribute_mode;
  } cases[] = {
      {"ValueError: bad number", "ValueError|bad number", "ValueError|bad number"},
      {"IOError: gone", "OSError|gone", "OSError|gone"},
      {"EnvironmentError: gone", "OSError|gone", "OSError|gone"},
      {"KeyError: k", "KeyError|k", "KeyError|k"},
      {"Foo: bar", "RuntimeError|Foo: bar", "AttributeError|Foo: bar"},
      {"no colon here", "RuntimeError|no colon here", "AttributeError|no colon here"},
      {"ValueError:bad", "RuntimeError|ValueError:bad", "AttributeError|ValueError:bad"},
      {"struct.error: short: buffer", "struct.error|short: buffer", "struct.error|short: buffer"},
  };
  // No exception is set pending on this machine, so the expected kinds follow from the text and
  // the flag alone.
  Machine m;
  for (const auto& c : cases) {
    EXPECT_EQ(show_err(pyerr_from_error_text(c.text)), c.plain) << c.text;
    EXPECT_EQ(show_err(pyerr_from_host_error(m, c.text, false)), c.plain) << c.text;
    EXPECT_EQ(show_err(pyerr_from_host_error(m, c.text, true)), c.attribute_mode) << c.text;
  }
  EXPECT_EQ(show_err(attribute_error_from_text("x")), "AttributeError|x");
}

TEST_F(OpsTest, PendingExceptionComesBackAsTheSameObject) {
  const uint8_t value_error = *builtin_exception_index("ValueError");
  const Value exc = new_builtin_exception(m_, value_error, {heap_new_str(heap(), "bad")});
  incref(heap(), exc);  // the test's own reference
  // Setting an exception pending uses up one reference, which discarding the matching PyErr gives
  // back; hence the incref before each of the two calls.
  const PyErr err = set_pending_exception(m_, exc);
  EXPECT_EQ(show_err(err), "ValueError|bad");
  EXPECT_TRUE(m_.has_pending_exception);
  EXPECT_EQ(m_.pending_exception, exc);

  // The text the runtime reports back names the same exception: the pending marker returns.
  const PyErr back = pyerr_from_host_error(m_, "ValueError: bad", false);
  // The marker is recognised by the address of its characters, not by their content. The unrelated
  // error further down also reads "ValueError", so comparing texts could not tell the two apart.
  EXPECT_EQ(back.kind.data(), m_.pending_marker.data());
  discard_pyerr(m_, back);
  EXPECT_FALSE(m_.has_pending_exception);

  // A different message gives a new error that does not carry the marker.
  incref(heap(), exc);
  const PyErr again = set_pending_exception(m_, exc);
  const PyErr other = pyerr_from_host_error(m_, "ValueError: other", false);
  EXPECT_NE(other.kind.data(), m_.pending_marker.data());
  EXPECT_EQ(show_err(other), "ValueError|other");
  // Discarding an error without the marker must leave the pending exception alone; only the marked
  // one clears it.
  discard_pyerr(m_, other);
  EXPECT_TRUE(m_.has_pending_exception);
  discard_pyerr(m_, again);
  EXPECT_FALSE(m_.has_pending_exception);
  // The count started at 1, rose to 2 before each call that set the exception pending and fell
  // back with each marked discard, so 1 shows that neither round leaked or released too much.
  EXPECT_EQ(heap_slot(heap(), exc)->refcount, 1u);
  value_decref(heap(), exc);
}

TEST(ErrorText, InternedTextsAreOneCopy) {
  std::string a = "SomeKind", b = "SomeKind";
  // The two strings own separate buffers, so equal addresses can only come from a shared interned
  // copy and not from the arguments.
  EXPECT_EQ(intern_str(a).data(), intern_str(b).data());
  EXPECT_NE(intern_str("SomeKind").data(), intern_str("OtherKind").data());
}

std::string host_text(const HostValue& hv);

// Renders a converted value with the name of its alternative in front, so one string comparison
// checks both type and content of a whole tree. It recurses once per nesting level and suits
// shallow values only.
std::string host_text(const HostValue& hv) {
  struct Visitor {
    std::string operator()(const HostValue::None&) const { return "None"; }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(const BigInt& n) const { return "Int " + n.to_decimal(); }
    // std::to_string prints six decimals, so 1.5 reads 1.500000 and smaller differences do not
    // show.
    std::string operator()(double d) const { return "Float " + std::to_string(d); }
    std::string operator()(const std::string& s) const { return "Str '" + s + "'"; }
    std::string operator()(const HostList& l) const {
      std::string out = "List [";
      for (size_t i = 0; i < l.size(); ++i) out += (i ? ", " : "") + host_text(l[i]);
      return out + "]";
    }
    std::string operator()(const HostDict& d) const {
      std::string out = "Dict [";
      // The opening bracket has to be a std::string, because the separator before it is a plain
      // character pointer and two of those cannot be added.
      for (size_t i = 0; i < d.size(); ++i)
        out += (i ? ", " : "") + std::string("(") + host_text(d[i].key) + ", " +
               host_text(d[i].value) + ")";
      return out + "]";
    }
    std::string operator()(const HostValue::Host& h) const {
      std::string out = "Host";
      for (const std::string& p : h.path) out += " " + p;
      return out;
    }
    std::string operator()(const HostValue::Bytes& b) const {
      return "Bytes '" + std::string(b.data.begin(), b.data.end()) + "'";
    }
  };
  return std::visit(Visitor{}, hv.v);
}

TEST_F(OpsTest, HostValuesOfContainersAndOtherValues) {
  const Value nested = list({i(1), tuple({i(2), s("a")}), dict({{s("k"), bytes("x")}})});
  EXPECT_EQ(host_text(to_host_value(m_, nested)),
            "List [Int 1, List [Int 2, Str 'a'], Dict [(Str 'k', Bytes 'x')]]");
  // Sets and ranges arrive as the Str of their printed text, while a tuple becomes a List and can
  // no longer be told from a list.
  EXPECT_EQ(host_text(to_host_value(m_, set({i(1), i(2)}))), "Str '{1, 2}'");
  EXPECT_EQ(host_text(to_host_value(m_, tuple({none(), b(true), f(1.5), pow2(70)}))),
            "List [None, True, Float 1.500000, Int 1180591620717411303424]");
  EXPECT_EQ(host_text(to_host_value(m_, range(0, 3))), "Str 'range(0, 3)'");

  // A list that holds itself, and one shared list met twice without a cycle.
  const Value self = list({i(1)});
  heap_get<ListObject>(heap(), self)->items.push_back(self);
  // The item was pushed straight into the storage, which counts nothing, so the reference the list
  // now holds to itself is added by hand.
  incref(heap(), self);
  EXPECT_EQ(host_text(to_host_value(m_, self)), "List [Int 1, Str '[...]']");
  const Value shared = list({i(7)});
  // The cycle mark is for a list met inside itself. Meeting the same list again as a sibling
  // converts it in full a second time.
  EXPECT_EQ(host_text(to_host_value(m_, list({shared, shared}))),
            "List [List [Int 7], List [Int 7]]");
  // The self reference leaves the items first, then its count is dropped; otherwise the list would
  // keep itself alive.
  heap_get<ListObject>(heap(), self)->items.pop_back();
  value_decref(heap(), self);

  // Deep nesting converts without native recursion per level.
  Value deep = heap_new_list(heap(), {});
  for (int n = 0; n < 100000; ++n) deep = heap_new_list(heap(), {deep});
  keep(deep);
  HostValue hv = to_host_value(m_, deep);
  // Tear the converted chain down level by level: its destructor recurses.
  while (auto* l = std::get_if<HostList>(&hv.v)) {
    if (l->empty()) break;
    // The child is moved out before hv is overwritten, since the assignment destroys the list that
    // owns it. What is destroyed is then one level deep.
    HostValue next = std::move((*l)[0]);
    hv = std::move(next);
  }
}

TEST_F(OpsTest, QualifiedFunctionsAndCodeNames) {
  const std::pair<std::string, Value> functions[] = {
      {"Main.load", Value::small_int(1)}, {"Main.save", Value::small_int(2)},
      {"Main.save", Value::small_int(3)}};
  // Two entries are called "Main.save"; the earlier one, at index 1, is the answer.
  EXPECT_EQ(find_qualified_function(functions, "Main", "save"), &functions[1]);
  // Joined without a dot the two parts would spell "Main.save", so this shows that the dot must
  // fall between class and function name.
  EXPECT_EQ(find_qualified_function(functions, "Mai", "n.save"), nullptr);
  EXPECT_EQ(find_qualified_function(functions, "Main", "quit"), nullptr);
  EXPECT_EQ(*code_name_at(m_, 5), "");
}

}  // namespace
}  // namespace vorara_max::testing
