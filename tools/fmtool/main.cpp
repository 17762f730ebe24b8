// fmtool check|dump|write FILE: parse a `.fm` document; report its error (and, for a form, the
// properties the catalogue refuses), print its tree as JSON, or write it back through the writer.
// Exit 0 ok, 1 on a parse or read failure or a refused property, 2 usage.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "catalogue.h"
#include "dump.h"
#include "vesk-core/equipment/loader.h"
#include "vesk-fm/document.h"
#include "vesk-fm/writer.h"
#include "vesk-fm/file.h"
#include "vesk-metadata/form_checks.h"

namespace {

constexpr const char* kUsage =
    "usage: fmtool check FILE   parse FILE (a form against the catalogue, objects.fm against its loader);\n"
    "                           print each problem, exit 1 on any\n"
    "       fmtool dump FILE    print the document tree as JSON\n"
    "       fmtool write FILE   parse FILE and write it back to stdout\n"
    "       fmtool catalogue [TYPE]  print the component catalogue (or one type) as JSON\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "catalogue") return fmtool::run_catalogue(argc, argv);
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = argv[1];
  if (command != "check" && command != "dump" && command != "write") {
    std::fprintf(stderr, "fmtool: unknown command '%s'\n%s", command.c_str(), kUsage);
    return 2;
  }
  auto read = vesk_fm::fm_read_file(argv[2]);
  if (!read) {
    std::fprintf(stderr, "fmtool: cannot read %s: %s\n", argv[2], read.error().c_str());
    return 1;
  }
  const std::string bytes = std::move(read).value();
  auto document = vesk_fm::fm_parse_document(bytes);
  if (!document) {
    std::cerr << document.error() << "\n";
    return 1;
  }
  if (command == "check") {
    // A form is also checked against the catalogue: each unknown property or refused value; an
    // objects file against what its loader reads.
    const std::vector<std::string> problems = document->root == "Objects"
                                                  ? vesk_core::check_objects_document(*document)
                                                  : vesk_metadata::check_form_properties(*document);
    for (const std::string& p : problems) std::cerr << argv[2] << ": " << p << "\n";
    return problems.empty() ? 0 : 1;
  }
  if (command == "dump") {
    std::cout << fmtool::document_to_json(*document).dump(2) << "\n";
  } else if (command == "write") {
    std::cout << vesk_fm::fm_write_document(*document);
  }
  return 0;
}
