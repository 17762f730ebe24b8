// vorara-tool: shows a port contract (`ports FILE`: per port its signature text, hash and
// declaration) or reads one port trace line against it (`trace FILE LINE`).
//
// Exit codes: 0 done, 1 the contract failed to load, 2 usage.
#include <cstdio>
#include <string>

#include "vorara/port_trace.h"
#include "vorara/ports.h"

namespace {

constexpr const char* kUsage =
    "usage: vorara-tool ports FILE          each port: signature text, hash, declaration\n"
    "       vorara-tool trace FILE LINE     the trace record of LINE, or raw\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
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
