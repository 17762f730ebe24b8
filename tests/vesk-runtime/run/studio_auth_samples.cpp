// Seeds of fuzz_studio_auth: first lines a client may send, the right one among them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: studio_auth_samples CORPUS_DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const char* lines[] = {
      R"({"kind":"auth","token":"0123456789abcdef0123456789abcdef"})" "\n",
      R"({"kind":"auth","token":"0123456789abcdef0123456789abcdef"})" "\r\n",
      R"({"token":"0123456789abcdef0123456789abcdef","kind":"auth","extra":[1,2,{"a":null}]})" "\n",
      R"({"kind":"auth","token":"\u0030123456789abcdef0123456789abcdef"})" "\n",
      R"({"kind":"auth","token":"wrong"})" "\n",
      R"({"kind":"auth","token":12})" "\n",
      R"({"kind":"query","id":1})" "\n",
      "[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]\n",
      "\xff\xfe{\"kind\":\"auth\"}\n",
      "plain words\n",
  };
  int n = 0;
  for (const char* text : lines) {
    // Binary mode keeps the \r\n seed and the raw \xff\xfe bytes unchanged. Files are numbered
    // from 0 in array order.
    std::ofstream(dir / ("seed-auth-" + std::to_string(n++)), std::ios::binary) << text;
  }
  return 0;
}
