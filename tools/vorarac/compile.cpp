// vorarac's compile mode: profile choice, compile entry, diagnostics, image file, listing, JSON.
#include "compile.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "vesk-pal/text.h"
#include "vorara/compiler/pipeline.h"

// Reads the compile options, builds the compiler's inputs from them, runs the compile and writes
// the requested results. parse_compile_option is called at each argument position and fills
// CompileOptions; run_compile then resolves the profile, port contract and host information before
// it compiles. Rendered diagnostics go to stderr, while the listing, JSON and bench line go to
// stdout. Bad input found on the way ends the run before any image is written.
bool parse_compile_option(int argc, char** argv, int& i, CompileOptions& opts, std::string& problem) {
  const std::string arg = argv[i];
  // Returns true even when the value is missing, because the option itself was recognised; the
  // error is reported through problem, which the caller has to check as well. On success i is left
  // on the value, so the caller's next step moves past it.
  auto value = [&](std::string& out) {
    if (i + 1 >= argc) {
      problem = arg + " needs a value";
      return true;
    }
    out = argv[++i];
    return true;
  };
  if (arg == "--json") return opts.json = true;
  if (arg == "--dump") return opts.dump = true;
  if (arg == "--profile") return value(opts.profile);
  if (arg == "-o") return value(opts.output);
  if (arg == "--ports") return value(opts.ports);
  if (arg == "--form") return value(opts.form);
  if (arg == "--controls") return value(opts.controls);
  if (arg == "--host-names") return value(opts.host_names);
  if (arg == "--board-ports") return value(opts.board_ports);
  if (arg == "--bench") {
    std::string n;
    value(n);
    const auto count = vesk_pal::parse_i64(n);
    // The upper limit keeps the cast to int in range, and the lower one keeps a stored count above
    // 0, which run_compile tests to enter bench mode.
    if (!count || *count < 1 || *count > 1000000) problem = "--bench needs a count from 1 to 1000000";
    else opts.bench = static_cast<int>(*count);
    return true;
  }
  if (arg == "--globals") {
    // Recorded apart from the text, so that --globals with an empty list still differs from no
    // --globals at all.
    opts.has_globals = true;
    return value(opts.globals);
  }
  // False means the argument is not a compile option; problem is untouched and i has not moved.
  return false;
}

namespace {

// Keys come out in the order they are set here. The optional ones are left out when absent instead
// of being written as null.
nlohmann::ordered_json diagnostic_json(const vorara::CompileDiagnostic& d) {
  nlohmann::ordered_json j;
  j["code"] = d.code;
  j["severity"] = d.is_error() ? "error" : "warning";
  j["file"] = d.file;
  j["start_line"] = d.start_line;
  j["start_column"] = d.start_column;
  j["end_line"] = d.end_line;
  j["end_column"] = d.end_column;
  j["message"] = d.message;
  if (d.expected) j["expected"] = *d.expected;
  if (d.actual) j["actual"] = *d.actual;
  if (d.hint) j["hint"] = *d.hint;
  return j;
}

// Splits at commas, trims each name and drops empty ones: "a, ,b" gives a and b. Order and
// duplicates are kept.
std::vector<std::string> name_list(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view n : vesk_pal::split(text, ','))
    if (!vesk_pal::trim(n).empty()) out.emplace_back(vesk_pal::trim(n));
  return out;
}

// The host information of --form, --controls and --host-names; a malformed value is a message.
vesk_pal::Result<vorara::HostInfo> host_info(const CompileOptions& opts) {
  std::string class_name, form_name;
  if (!opts.form.empty()) {
    const size_t colon = opts.form.find(':');
    // Both sides of the first colon must be non-empty, so ":Main" and "App:" are refused. Later
    // colons stay in the form name.
    if (colon == std::string::npos || colon == 0 || colon + 1 == opts.form.size())
      return vesk_pal::fail("--form 要写成 CLASS:FORM");
    class_name = opts.form.substr(0, colon);
    form_name = opts.form.substr(colon + 1);
  }
  std::vector<std::pair<std::string, std::string>> controls;
  for (const std::string& c : name_list(opts.controls)) {
    const size_t colon = c.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == c.size())
      return vesk_pal::fail("--controls 要写成 NAME:TYPE[,NAME:TYPE…]");
    controls.emplace_back(c.substr(0, colon), c.substr(colon + 1));
  }
  // Tested on the parsed list, so a --controls text of nothing but commas and blanks passes
  // without --form.
  if (form_name.empty() && !controls.empty()) return vesk_pal::fail("--controls 需要 --form");
  vorara::HostInfo host;
  // Without a form the host stays default-built, and the names and board ports below are added to
  // it alone.
  if (!form_name.empty()) host = vorara::build_host_info(class_name, form_name, controls);
  for (std::string& n : name_list(opts.host_names)) host.known_globals.insert(std::move(n));
  // MEMBER=PORT:P1,P2 entries separated by ";": one port each, in the order written.
  for (std::string_view entry : vesk_pal::split(opts.board_ports, ';')) {
    entry = vesk_pal::trim(entry);
    if (entry.empty()) continue;
    const size_t eq = entry.find('=');
    // The search starts at "=", so a colon inside the member name is not taken for the one that
    // ends the port. A colon right after "=" would mean an empty port name and is refused below.
    const size_t colon = entry.find(':', eq == std::string_view::npos ? 0 : eq);
    if (eq == std::string_view::npos || eq == 0 || eq + 1 >= entry.size() || colon == eq + 1)
      return vesk_pal::fail("--board-ports 要写成 MEMBER=PORT:P1,P2[;…]");
    const std::string member(vesk_pal::trim(entry.substr(0, eq)));
    const std::string_view rest = entry.substr(eq + 1);
    const size_t c = rest.find(':');
    // For "led=P1:a,b" the rest is "P1:a,b", which gives port P1 with parameters a and b. With no
    // colon, substr takes the whole rest as the port and the parameter list stays empty.
    const std::string port(vesk_pal::trim(rest.substr(0, c)));
    std::vector<std::string> params;
    if (c != std::string_view::npos) params = name_list(std::string(rest.substr(c + 1)));
    // A member may have several ports through several entries; repeating the same member and port
    // replaces the earlier parameters.
    host.board_ports[member][port] = std::move(params);
  }
  return host;
}

void render_all(const std::vector<vorara::CompileDiagnostic>& list) {
  for (const auto& d : list) std::fprintf(stderr, "%s\n", vorara::diagnostic_render(d).c_str());
}

}  // namespace

// Returns 0 when done, 1 when a compile fails, and 2 for an unknown profile, a contract that does
// not load, malformed host options or an output file that cannot be written.
int run_compile(const CompileOptions& opts, const std::string& file, const std::string& source) {
  const vorara::CompileProfile* profile = vorara::find_compile_profile(opts.profile);
  if (!profile) {
    std::fprintf(stderr, "vorarac: 没有这个档位：%s（可选 tiny、mini、max）\n", opts.profile.c_str());
    return 2;
  }
  // Without --ports the compile runs against this default-built contract.
  vorara::PortContract contract;
  if (!opts.ports.empty()) {
    auto loaded = vorara::load_port_contract(opts.ports);
    if (!loaded) {
      std::fprintf(stderr, "vorarac: %s\n", loaded.error().c_str());
      return 2;
    }
    contract = std::move(*loaded);
  }
  const bool hosted = !opts.form.empty() || !opts.controls.empty() || !opts.host_names.empty() ||
                      !opts.board_ports.empty();
  // With no host option given, an empty HostInfo stands in, so the check below passes and the
  // hosted compile is not chosen.
  auto host = hosted ? host_info(opts) : vesk_pal::Result<vorara::HostInfo>(vorara::HostInfo{});
  if (!host) {
    std::fprintf(stderr, "vorarac: %s\n", host.error().c_str());
    return 2;
  }
  // One of three compile entries is chosen, with the host options first: if any is set, --globals
  // has no effect on this compile. Otherwise --globals passes its set of names even when that set
  // is empty, and without it the plain program compile is used.
  vorara::CompileResult result = [&] {
    if (hosted) return vorara::compile_module(source, file, contract, *profile, &*host);
    if (!opts.has_globals) return vorara::compile_program(source, file, contract, *profile);
    std::unordered_set<std::string> names;
    for (std::string_view n : vesk_pal::split(opts.globals, ','))
      if (!vesk_pal::trim(n).empty()) names.emplace(vesk_pal::trim(n));
    return vorara::compile_program_with_globals(source, file, contract, *profile, &names);
  }();

  // Reached only after the first compile succeeded, so a source with errors takes the ordinary
  // diagnostics path below. That first compile is not part of the timing. Bench mode returns
  // before the warnings, image, listing and JSON.
  if (opts.bench > 0 && result) {
    // The compile includes writing the image, reading it back and verifying it.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < opts.bench; ++i) {
      auto again = vorara::compile_program(source, file, contract, *profile);
      if (!again) {
        std::fprintf(stderr, "vorarac: the compile failed on run %d\n", i + 1);
        return 1;
      }
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    // The mean is total time over count: 500 ms for 200 runs prints 2.500 ms.
    std::printf("%s: %d compiles, mean %.3f ms\n", file.c_str(), opts.bench, spent.count() / opts.bench);
    return 0;
  }
  nlohmann::ordered_json j;
  j["ok"] = result.has_value();
  j["file"] = file;
  j["profile"] = std::string(profile->name);
  if (!result) {
    render_all(result.error());
    j["diagnostics"] = nlohmann::ordered_json::array();
    for (const auto& d : result.error()) j["diagnostics"].push_back(diagnostic_json(d));
    // The JSON is printed for a failed compile too, with ok set to false, so a reader of stdout
    // gets an object either way.
    if (opts.json) std::printf("%s\n", j.dump().c_str());
    return 1;
  }
  const vorara::CompiledProgram& program = *result;
  render_all(program.warnings);
  if (!opts.output.empty()) {
    std::ofstream out(opts.output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(program.image.data()), static_cast<std::streamsize>(program.image.size()));
    // Closing before the test flushes the buffered bytes, so a write that fails only at that point
    // is caught as well; a failed open also ends up here.
    out.close();
    if (!out) {
      std::fprintf(stderr, "vorarac: 无法写入文件：%s\n", opts.output.c_str());
      return 2;
    }
  }
  if (opts.dump) std::fputs(vorara::program_listing(program).c_str(), stdout);
  if (opts.json) {
    j["diagnostics"] = nlohmann::ordered_json::array();
    for (const auto& d : program.warnings) j["diagnostics"].push_back(diagnostic_json(d));
    j["image_bytes"] = program.image.size();
    j["capabilities"] = program.program.capabilities;
    j["source_hash"] = program.source_hash;
    j["functions"] = program.program.functions.size();
    j["globals"] = program.global_names;
    nlohmann::ordered_json ports = nlohmann::ordered_json::array();
    // A braced list of pairs that each start with a string becomes a JSON object, so each port is
    // one object in the array.
    for (const auto& p : program.ports) ports.push_back({{"slot", p.slot}, {"id", p.id}, {"name", p.name}});
    j["ports"] = ports;
    nlohmann::ordered_json tools = nlohmann::ordered_json::array();
    for (const vorara::AiToolRecord& t : program.ai_tools) {
      nlohmann::ordered_json defaults = nlohmann::ordered_json::array();
      // Defaults are held as JSON text and parsed so that they appear as values, not quoted
      // strings. A position without a default becomes null, which keeps the list aligned with its
      // source. The false argument turns off exceptions for text that does not parse.
      for (const auto& d : t.defaults) defaults.push_back(d ? nlohmann::ordered_json::parse(*d, nullptr, false) : nullptr);
      tools.push_back({{"key", t.key},
                       {"function", t.function},
                       {"params", t.params},
                       {"defaults", defaults},
                       {"description", nlohmann::ordered_json::parse(t.description_json, nullptr, false)}});
    }
    j["ai_tools"] = tools;
    nlohmann::ordered_json signatures = nlohmann::ordered_json::object();
    for (const vorara::CallSignature& sig : program.signatures) {
      nlohmann::ordered_json defaults = nlohmann::ordered_json::array();
      for (const auto& d : sig.defaults) defaults.push_back(d ? nlohmann::ordered_json::parse(*d, nullptr, false) : nullptr);
      // Keyed by name, so a later signature with the same name replaces the earlier one.
      signatures[sig.name] = {{"params", sig.params}, {"defaults", defaults}};
    }
    j["call_signatures"] = signatures;
    // dump() without an indent gives the whole object on one line; with --dump it follows the
    // listing on stdout.
    std::printf("%s\n", j.dump().c_str());
  }
  return 0;
}
