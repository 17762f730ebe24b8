// vorarac's compile mode: options and the run over one source text.
#pragma once

#include <string>

struct CompileOptions {
  std::string profile = "max";
  bool json = false;
  bool dump = false;
  std::string output;
  bool has_globals = false;
  std::string globals;  // comma-separated names
  std::string ports;    // a port contract file
  std::string form;     // CLASS:FORM, the host information of a form script
  std::string controls;    // NAME:TYPE,… of that form
  std::string host_names;  // comma-separated names the host provides
  std::string board_ports;  // MEMBER=PORT:P1,P2[;…], the ports of board controls
  int bench = 0;  // --bench N: compile N more times after a warm-up and print the mean time
};

// Recognises one compile option at argv[i] (advancing i past its value). Returns false when the
// argument is not a compile option; sets `problem` when it is one but is malformed.
bool parse_compile_option(int argc, char** argv, int& i, CompileOptions& opts, std::string& problem);

// Compiles `source`; diagnostics on stderr. 0 ok, 1 compile errors, 2 usage or output errors.
int run_compile(const CompileOptions& opts, const std::string& file, const std::string& source);
