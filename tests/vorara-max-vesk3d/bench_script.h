// What the vesk3d benchmarks share: one script loaded in its own machine, its globals read and
// its global functions called from C++.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "console_host.h"
#include "session.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/load.h"
#include "vorara/compiler/profile.h"

namespace bench_support {

// One script loaded in its own machine, with its global functions callable from here.
class Script {
 public:
  explicit Script(const std::string& code) {
    session_.profile = vorara::find_compile_profile("max");
    session_.base_dir.assign(1, '.');  // GCC 12 at -O2 misreads the char-pointer assignment
    host_ = std::make_shared<ConsoleHost>(session_);
    machine_.host = host_;
    auto loaded = compile_and_load(session_, machine_, code, "<bench>", "__main__");
    if (!loaded) std::abort();
    module_ = *loaded;
    if (!vorara_max::run_module(machine_, module_)) std::abort();
  }
  vorara_max::Value global(const char* name) {
    auto v = vorara_max::get_attr(machine_, vorara_max::module_object(machine_, module_), name);
    if (!v) std::abort();
    vorara_max::value_decref(machine_.heap, *v);  // the module still holds it
    return *v;
  }
  void call(vorara_max::Value fn) {
    auto r = vorara_max::call_from_native(machine_, fn, {});
    if (!r) std::abort();
    vorara_max::value_decref(machine_.heap, *r);
  }
  vorara_max::Machine& machine() { return machine_; }

 private:
  Session session_;
  vorara_max::Machine machine_;
  std::shared_ptr<ConsoleHost> host_;
  uint16_t module_ = 0;
};

}  // namespace bench_support
