// Helpers shared by the verbs of tolva-mcu.
#include "tool.h"

#include <fstream>
#include <iterator>

#include "vesk-pal/text.h"

namespace tolva_mcu {

// Supplies the verbs with file and contract loading, number parsing, and the output form they
// share. Loaders hand failures back as a Result, which the verbs turn into an error line and exit
// code 1 through print_error. That goes through print_json, so errors and answers have the same
// one-line, flushed form.
vesk_pal::Result<std::vector<uint8_t>> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return vesk_pal::fail(vesk_pal::cat("读取 ", path, " 失败"));
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

vesk_pal::Result<vorara::PortContract> load_contract(const std::string& path) {
  if (path.empty()) return vorara::PortContract{};
  return vorara::load_port_contract(path);
}

std::optional<int64_t> parse_number(const std::string& text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    int64_t v = 0;
    for (size_t i = 2; i < text.size(); ++i) {
      const char c = text[i];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      // Checked before the multiplication: v is at most 2^56 here, so v * 16 + 15 stays near 2^60
      // and cannot overflow.
      if (d < 0 || v > (int64_t{1} << 56)) return std::nullopt;
      v = v * 16 + d;
    }
    return v;
  }
  return vesk_pal::parse_i64(text);
}

std::string hex_text(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    // High half first: 0xA5 becomes "a5".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

void print_json(const Json& value, std::ostream& out) {
  // An indent of -1 keeps the value on one line. The replace handler substitutes invalid UTF-8,
  // where the default handler would throw.
  out << value.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
  out.flush();
}

int print_error(const std::string& text, std::ostream& out) {
  Json e = Json::object();
  e["error"] = text;
  print_json(e, out);
  return 1;
}

Json fault_json(const std::optional<vorara::debug::FaultInfo>& f) {
  if (!f) return nullptr;
  Json j = Json::object();
  j["fault"] = static_cast<int>(f->fault);
  j["name"] = vorara::debug::fault_kind_name(f->fault);
  j["func"] = f->func;
  j["pc"] = f->pc;
  // The key stays present as null when the fault has no import.
  j["import"] = f->import ? Json(*f->import) : Json(nullptr);
  j["host_code"] = f->host_code;
  return j;
}

}  // namespace tolva_mcu
