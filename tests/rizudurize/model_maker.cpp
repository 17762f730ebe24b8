/*
 * Turns short descriptions into the bytes that the tests load. Model descriptions are dumped as
 * JSON into a temporary folder, converted by a Python script and read back, while ZIP files are
 * put together in memory. The folder is created on first use, shared by everything written here
 * and deleted when the process exits. Small helpers build the JSON pieces from which a model
 * description is composed.
 */
#include "model_maker.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace rizu_test {
namespace {

// A file that cannot be opened yields an empty vector, not an error.
std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes the low byte first, as ZIP requires, and drops anything above 16 bits.
void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

}  // namespace

std::string temp_dir() {
  static const std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "rizudurize-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    // The exit handler cannot capture, so it needs a static of its own. This one is complete
    // before atexit is called and is therefore destroyed after the handler has run; the outer
    // variable is not.
    static std::string removed_at_exit = tmpl;
    std::atexit([] {
      // With an error code the removal does not throw, which matters while the process is exiting.
      std::error_code ec;
      std::filesystem::remove_all(removed_at_exit, ec);
    });
    return tmpl;
  }();
  return dir;
}

std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = temp_dir() + "/" + name;
  // The stream is a temporary, so the file is closed before its path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::map<std::string, std::vector<uint8_t>> make_models(const json& descriptions) {
  static int batch = 0;
  // Each call gets its own number, so later batches do not overwrite earlier ones that use the
  // same model names.
  std::string dir = temp_dir() + "/models" + std::to_string(batch++);
  std::string desc = dir + ".json";
  std::ofstream(desc) << descriptions.dump();
  std::string cmd = "/usr/bin/python3 " TOLVA_SOURCE_DIR "/tests/tools/make_tflite.py models '" +
                    desc + "' '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("make_tflite.py failed: " + cmd);
  std::map<std::string, std::vector<uint8_t>> out;
  for (const auto& [name, d] : descriptions.items()) out[name] = read_all(dir + "/" + name + ".tflite");
  return out;
}

std::vector<uint8_t> make_model(const json& description) {
  return make_models(json{{"m", description}})["m"];
}

json tensor(std::vector<int> shape) { return json{{"shape", shape}}; }
json floats(std::vector<int> shape, std::vector<float> data) {
  return json{{"shape", shape}, {"data", data}};
}
json ints(std::vector<int> shape, std::vector<int> data) {
  return json{{"shape", shape}, {"type", "int32"}, {"data", data}};
}
json op(const std::string& name, std::vector<int> inputs, std::vector<int> outputs, json options) {
  json o{{"op", name}, {"inputs", inputs}, {"outputs", outputs}};
  // Leaves the key out entirely when no options were given.
  if (!options.is_null()) o["options"] = options;
  return o;
}

std::vector<uint8_t> make_zip(const std::vector<ZipEntry>& entries, size_t comment, size_t trailing) {
  std::vector<uint8_t> z;
  std::vector<uint32_t> offsets;
  for (const auto& e : entries) {
    offsets.push_back(static_cast<uint32_t>(z.size()));
    put32(z, 0x04034B50);
    put16(z, 20);
    put16(z, 0);
    // The method is only a label: data is stored as given and both sizes are its plain length, so
    // a test can claim compression without doing any.
    put16(z, e.method);
    put32(z, 0);
    put32(z, 0);  // crc: not read
    put32(z, static_cast<uint32_t>(e.data.size()));
    put32(z, static_cast<uint32_t>(e.data.size()));
    put16(z, static_cast<uint32_t>(e.name.size()));
    put16(z, 0);
    z.insert(z.end(), e.name.begin(), e.name.end());
    z.insert(z.end(), e.data.begin(), e.data.end());
  }
  uint32_t central = static_cast<uint32_t>(z.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    put32(z, 0x02014B50);
    put16(z, 20);
    put16(z, 20);
    put16(z, 0);
    put16(z, e.method);
    put32(z, 0);
    put32(z, 0);
    put32(z, static_cast<uint32_t>(e.data.size()));
    put32(z, static_cast<uint32_t>(e.data.size()));
    put16(z, static_cast<uint32_t>(e.name.size()));
    put16(z, 0);
    put16(z, 0);
    put16(z, 0);
    put16(z, 0);
    put32(z, 0);
    // Points back to the entry's local header, which is why the offsets were noted while those
    // were written.
    put32(z, offsets[i]);
    z.insert(z.end(), e.name.begin(), e.name.end());
  }
  uint32_t central_size = static_cast<uint32_t>(z.size()) - central;
  put32(z, 0x06054B50);
  put16(z, 0);
  put16(z, 0);
  put16(z, static_cast<uint32_t>(entries.size()));
  put16(z, static_cast<uint32_t>(entries.size()));
  put32(z, central_size);
  put32(z, central);
  // The length field holds 16 bits, so a longer comment is declared as 65535 although all its
  // bytes follow. Trailing bytes are not declared either.
  put16(z, static_cast<uint32_t>(std::min<size_t>(comment, 0xFFFF)));
  z.insert(z.end(), comment + trailing, uint8_t{'c'});
  return z;
}

}  // namespace rizu_test
