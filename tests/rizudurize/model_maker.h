// Test models written by tests/tools/make_tflite.py from JSON descriptions, and ZIP files
// written byte by byte (so a test can damage any field).
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace rizu_test {

using nlohmann::json;

// A fresh folder under the system's temporary folder, kept for the test binary's run.
std::string temp_dir();

// {"name": description, ...} → file bytes by name (one run of the generator).
std::map<std::string, std::vector<uint8_t>> make_models(const json& descriptions);
std::vector<uint8_t> make_model(const json& description);
std::string write_file(const std::string& name, const std::vector<uint8_t>& bytes);

// Tensor descriptions.
json tensor(std::vector<int> shape);
json floats(std::vector<int> shape, std::vector<float> data);
json ints(std::vector<int> shape, std::vector<int> data);
json op(const std::string& name, std::vector<int> inputs, std::vector<int> outputs,
        json options = nullptr);

struct ZipEntry {
  std::string name;
  std::vector<uint8_t> data;
  uint16_t method = 0;
};
// A ZIP file; `comment` bytes follow the end record, then `trailing` more bytes.
std::vector<uint8_t> make_zip(const std::vector<ZipEntry>& entries, size_t comment = 0,
                              size_t trailing = 0);

}  // namespace rizu_test
