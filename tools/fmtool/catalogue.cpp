// fmtool catalogue [TYPE]: print the whole catalogue, or one type with inherited members.
#include "catalogue.h"

#include <cstdio>
#include <iostream>

#include "vesk-metadata/catalog_json.h"

namespace fmtool {

int run_catalogue(int argc, char** argv) {
  if (argc > 3) {
    std::fputs("usage: fmtool catalogue [TYPE]\n", stderr);
    return 2;
  }
  if (argc == 2) {
    std::cout << vesk_metadata::catalogue_json();
    return 0;
  }
  auto type = vesk_metadata::catalogue_type_json(argv[2]);
  if (!type) {
    std::cerr << type.error() << "\n";
    return 1;
  }
  std::cout << *type;
  return 0;
}

}  // namespace fmtool
