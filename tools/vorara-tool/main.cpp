// vorara-tool: shows a port contract (`ports FILE`: per port its signature text, hash and
// declaration), reads one port trace line against it (`trace FILE LINE`), finds the main form
// of a startup script (`startup FILE`) or wires a form's event handlers (`wire SPEC.json`).
//
// Exit codes: 0 done, 1 the input was refused (the message on stdout), 2 usage.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "vorara/port_trace.h"
#include "vorara/ports.h"
#include "vorara/startup.h"
#include "vorara/wiring.h"

namespace {

constexpr const char* kUsage =
    "usage: vorara-tool ports FILE          each port: signature text, hash, declaration\n"
    "       vorara-tool trace FILE LINE     the trace record of LINE, or raw\n"
    "       vorara-tool startup FILE        MODULE CLASS of the main form\n"
    "       vorara-tool wire SPEC.json      target event -> function, sorted\n";

bool read_file(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  out = buf.str();
  return true;
}

// Every input of wire_form_handlers in one object; a missing key counts as empty.
int run_wire(const std::string& text) {
  using Json = nlohmann::ordered_json;
  const Json spec = Json::parse(text, nullptr, false);
  if (spec.is_discarded() || !spec.is_object()) {
    std::printf("SPEC 不是 JSON 对象\n");
    return 1;
  }
  auto texts = [&](const Json& j) {
    std::vector<std::string> out;
    if (j.is_array())
      for (const Json& v : j)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
  };
  auto member = [&](const char* key) -> const Json& {
    static const Json kNull;
    auto it = spec.find(key);
    return it == spec.end() ? kNull : *it;
  };
  auto text_of = [&](const char* key) { return member(key).is_string() ? member(key).get<std::string>() : std::string(); };
  std::vector<std::pair<std::string, std::string>> controls;
  if (member("controls").is_array())
    for (const Json& c : member("controls"))
      if (c.is_array() && c.size() == 2 && c[0].is_string() && c[1].is_string())
        controls.emplace_back(c[0].get<std::string>(), c[1].get<std::string>());
  vorara::FormWiring wiring;
  wiring.equipment_names = texts(member("equipment_names"));
  if (member("equipment_bindings").is_object())
    for (auto it = member("equipment_bindings").begin(); it != member("equipment_bindings").end(); ++it)
      if (it->is_string()) wiring.equipment_bindings[it.key()] = it->get<std::string>();
  for (const auto& [key, target] : {std::pair{"program_outputs", &wiring.program_outputs},
                                    std::pair{"program_inputs", &wiring.program_inputs}})
    if (member(key).is_object())
      for (auto it = member(key).begin(); it != member(key).end(); ++it) (*target)[it.key()] = texts(*it);
  const Json types = member("types").is_object() ? member("types") : Json::object();
  auto map = vorara::wire_form_handlers(texts(member("functions")), text_of("class_name"), text_of("form_name"), controls,
                                        types, texts(member("menu_commands")), wiring);
  if (!map) {
    std::printf("%s\n", map.error().c_str());
    return 1;
  }
  std::vector<std::string> lines;
  for (const auto& [key, function] : *map) lines.push_back(key.first + " " + key.second + " -> " + function);
  std::sort(lines.begin(), lines.end());
  for (const std::string& l : lines) std::printf("%s\n", l.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if ((command == "startup" || command == "wire") && argc == 3) {
    std::string text;
    if (!read_file(argv[2], text)) {
      std::printf("读不了文件：%s\n", argv[2]);
      return 1;
    }
    if (command == "wire") return run_wire(text);
    auto form = vorara::find_main_form(text);
    if (!form) {
      std::printf("%s\n", form.error().c_str());
      return 1;
    }
    std::printf("%s %s\n", form->module.c_str(), form->class_name.c_str());
    return 0;
  }
  if (!((command == "ports" && argc == 3) || (command == "trace" && argc == 4))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto contract = vorara::load_port_contract(argv[2]);
  if (!contract) {
    std::printf("%s\n", contract.error().c_str());
    return 1;
  }
  if (command == "ports") {
    for (const vorara::PortEntry& p : contract->ports)
      std::printf("%s\t0x%x\t%s\n", vorara::port_signature_text(p).c_str(), vorara::port_signature_hash(p),
                  vorara::port_entry_text(p).c_str());
    return 0;
  }
  const auto trace = vorara::parse_port_trace(*contract, argv[3]);
  if (!trace) {
    std::printf("raw\n");
    return 0;
  }
  std::printf("verb: %s\nport: %s\n", trace->verb.c_str(), trace->port.c_str());
  for (const vorara::TraceValue& v : trace->args) std::printf("arg: %s\n", v.text().c_str());
  if (trace->result) std::printf("result: %s\n", trace->result->text().c_str());
  return 0;
}
