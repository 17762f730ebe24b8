// Calling builtins directly: the test heap's values, and the shown result of a call.
#pragma once

#include "../vorara-max-ops/fixture.h"
#include "vorara-max/binding/builtin_names.h"
#include "vorara-max/machine/builtins.h"

namespace vorara_max::testing {

// Keeps what the machine writes as output.
class OutputHost : public Host {
 public:
  // Grows over the whole life of the host: nothing here clears it, so a test that makes several
  // calls reads their output joined together.
  std::string out;
  void write_output(const std::string& text) override { out += text; }
  HostResult<HostValue> call_function(Machine&, const std::string&, std::vector<HostValue>) override { return unused(); }
  HostResult<HostValue> get_attribute(Machine&, const HostPath&, const std::string&) override { return unused(); }
  HostResult<void> set_attribute(Machine&, const HostPath&, const std::string&, HostValue) override {
    return vesk_pal::fail(std::string("unused"));
  }
  HostResult<HostValue> call_object_method(Machine&, const HostPath&, const std::string&, std::vector<HostValue>) override {
    return unused();
  }
  HostResult<HostValue> call_object_method_kw(Machine&, const HostPath&, const std::string&, std::vector<HostValue>,
                                              std::vector<HostKeyword>) override {
    return unused();
  }
  HostResult<uint16_t> import_host_module(Machine&, const std::string&) override { return vesk_pal::fail(std::string("unused")); }
  bool in_ai_call() override { return false; }
  void switch_call_context(bool, const VmTask&) override {}
  HostResult<std::optional<Value>> call_native_method(Machine&, const HostPath&, const std::string&, const std::vector<Value>&,
                                                      const std::vector<ValueKeyword>&) override {
    // This succeeds with an empty optional instead of failing like the calls above, so a caller
    // sees "no value" and not an error.
    return std::optional<Value>();
  }
  void debug_line_hook(Machine&, const std::string&) override {}
  HostResult<std::optional<Value>> resolve_global(Machine&, const std::string&) override { return std::optional<Value>(); }
  HostResult<bool> assign_form_property(Machine&, const std::string&, const std::string&, HostValue) override {
    return false;
  }

 private:
  // A failing result, not a dummy value, so that a builtin which reaches the host by surprise
  // shows up as an error text in the test's comparison.
  static HostResult<HostValue> unused() { return vesk_pal::fail(std::string("unused")); }
};

class BuiltinsTest : public OpsTest {
 protected:
  // host_ and the machine share one object. Keeping the pointer under its own type as well lets a
  // test read out, which a plain Host does not offer.
  BuiltinsTest() {
    host_ = std::make_shared<OutputHost>();
    m_.host = host_;
  }

  // The repr of the call's result, or "Kind: message" of its error.
  std::string call(std::string_view name, std::vector<Value> args,
                   std::vector<ValueKeyword> kwargs = {},
                   const BuiltinCallServices& services = {}) {
    std::optional<BuiltinId> id = builtin_from_name(name);
    // An unknown name becomes a text that matches no expected result, so the comparison fails
    // readably and the empty optional is never dereferenced.
    if (!id) return "no builtin " + std::string(name);
    return call_id(*id, std::move(args), std::move(kwargs), services);
  }
  // For ids that carry more than a name, such as BuiltinId{Builtin::FromHex, 1, 0, 0}, which gives
  // a bytearray where a 0 in that place gives bytes.
  std::string call_id(const BuiltinId& id, std::vector<Value> args,
                      std::vector<ValueKeyword> kwargs = {},
                      const BuiltinCallServices& services = {}) {
    VmResult<Value> r = call_builtin(m_, id, args, kwargs, services);
    if (!r) {
      // Built before the release below, so nothing of the error has to be read after the
      // exception's reference is given up.
      std::string text = std::string(r.error().kind) + ": " + r.error().message;
      // The machine still holds a reference to the raised exception. Dropping it and clearing the
      // flag lets table-driven tests make many failing calls on one machine, each starting with no
      // exception pending.
      if (m_.has_pending_exception) {
        value_decref(heap(), m_.pending_exception);
        m_.has_pending_exception = false;
      }
      return text;
    }
    return repr(keep(*r));
  }

  std::shared_ptr<OutputHost> host_;
};

}  // namespace vorara_max::testing
