// vbcdump FILE.vbc: prints what the image holds and whether it would be loaded.
// Exit 0 when the image reads and verifies, 1 when it is refused, 2 on usage or file errors.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "vorara/vbc_dump.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vbcdump FILE.vbc\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vbcdump: cannot open %s\n", argv[1]);
    return 2;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "vbcdump: cannot read %s\n", argv[1]);
    return 2;
  }
  const vorara::VbcDump dump = vorara::dump_vbc(bytes);
  std::fwrite(dump.text.data(), 1, dump.text.size(), stdout);
  return dump.accepted ? 0 : 1;
}
