// The publish mode of the launcher: the running executable, without any bundle it carries
// itself, becomes the runtime image of the published program.
#include "publish_command.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform-pe/pe_resources.h"
#include "vesk-project/bundle.h"
#include "vesk-project/publish.h"

namespace tolva_runtime {

namespace {

void write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

std::optional<std::vector<uint8_t>> own_runtime_image() {
  const auto self = platform_pe::running_executable_path();
  if (self.empty()) return std::nullopt;
  std::ifstream in(self, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  if (auto bundle = vesk_project::read_bundle_from_file(self);
      bundle && bundle->appended_len <= image.size())
    image.resize(image.size() - bundle->appended_len);
  return image;
}

}  // namespace

int run_publish(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  bool plain = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--plain")
      plain = true;
    else
      positional.push_back(args[i]);
  }
  if (positional.size() != 2) {
    write(stderr, "用法：TolvaRuntime --publish <工程目录或 .tv 文件> <输出文件> [--plain]\n");
    return 2;
  }
  const auto image = own_runtime_image();
  if (!image) {
    write(stderr, "发布失败：无法读取运行时程序本身\n");
    return 1;
  }
  auto result = vesk_project::publish_project(positional[0], positional[1], *image, plain);
  if (!result) {
    std::string text = "发布失败：\n";
    for (const auto& e : result.error()) text += "  " + e + "\n";
    write(stderr, text);
    return 1;
  }
  for (const auto& w : result->warnings) write(stderr, "警告：" + w + "\n");
  std::string out = "已发布：" + positional[1] + "\n";
  if (!result->controls.empty()) {
    out += "扩展控件：";
    for (size_t i = 0; i < result->controls.size(); ++i)
      out += (i ? "、" : "") + result->controls[i];
    out += "\n";
  }
  write(stdout, out);
  return 0;
}

}  // namespace tolva_runtime
