// Building a control's board program: the source compiled against its port contract for its
// profile, with the pin bindings of mcu.bind on a real board.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vesk-pal/text.h"
#include "vesk-runtime/vorara_io.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/diag.h"

namespace vesk_runtime {
namespace {

namespace fs = std::filesystem;

// Turns a control's files into a compiled program and checks that a connected board can run it.
// make_project_files picks the paths, and build_board_program reads and compiles the source, then
// parses the pin bindings when the board is a real device. check_board_program later compares that
// result with what the board reported in its hello record. Failures come back as results whose
// text is meant for the user, and no state is kept between calls, so the caller carries the
// BoardProgram from building to checking.
bool file_exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

vesk_pal::Result<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return vesk_pal::fail(vesk_pal::cat("读取 ", path, " 失败：", std::strerror(errno)));
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return vesk_pal::fail(vesk_pal::cat("读取 ", path, " 失败：", std::strerror(errno)));
  return out.str();
}

}  // namespace

// The contract and bindings are looked up beside the program, so a code_file of "sub/a.vpy" takes
// sub/ports.fm and sub/mcu.bind rather than files in control_dir.
ProjectFiles make_project_files(const std::string& project_dir, const std::string& control_dir,
                                const std::string& code_file) {
  ProjectFiles f;
  f.program = code_file.empty() ? (fs::path(control_dir) / "main.vpy").string()
                                : (fs::path(project_dir) / code_file).string();
  const fs::path dir = fs::path(f.program).parent_path();
  const std::string fm = (dir / "ports.fm").string();
  const std::string json = (dir / "ports.json").string();
  // ports.json is chosen when it exists and ports.fm does not. With neither present the path stays
  // ports.fm, and the missing file shows up when the contract is loaded.
  f.contract = !file_exists(fm) && file_exists(json) ? json : fm;
  f.bindings = (dir / "mcu.bind").string();
  return f;
}

// Stops at the first bad line and returns its number, counted from 1. For example, "led: PC13 #
// lamp" gives port "led" and target "PC13", while a blank or comment line gives nothing but still
// counts.
vesk_pal::Result<std::vector<BoardBinding>> parse_board_bindings(std::string_view text,
                                                                 const vorara::PortContract& contract) {
  std::vector<BoardBinding> out;
  uint32_t line_no = 0;
  // The line_no test lets empty text through for one pass, which finds a blank line and ends with
  // an empty list.
  for (std::string_view rest = text; !rest.empty() || line_no == 0;) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    ++line_no;
    // The comment is cut before any other check, so a colon or a `|` after `#` has no effect.
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = vesk_pal::trim_unicode(line);
    if (line.empty()) {
      if (rest.empty()) break;
      continue;
    }
    // The first colon splits the line, so a target may contain colons itself: "a: b:c" gives the
    // target "b:c".
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
      return vesk_pal::fail(vesk_pal::cat("第 ", line_no, " 行：应为 `端口名: 目标`"));
    const std::string port(vesk_pal::trim_unicode(line.substr(0, colon)));
    const std::string target(vesk_pal::trim_unicode(line.substr(colon + 1)));
    if (target.empty()) return vesk_pal::fail(vesk_pal::cat("第 ", line_no, " 行：", port, " 没有目标"));
    if (target.find('|') != std::string::npos)
      return vesk_pal::fail(vesk_pal::cat("第 ", line_no, " 行：适配器链 `|` 是保留语法，v0 不支持"));
    if (!contract.by_name.contains(port))
      return vesk_pal::fail(vesk_pal::cat("第 ", line_no, " 行：契约中没有端口 ", port));
    for (const BoardBinding& b : out)
      if (b.port == port) return vesk_pal::fail(vesk_pal::cat("第 ", line_no, " 行：端口 ", port, " 重复绑定"));
    out.push_back({port, target, line_no});
    if (rest.empty()) break;
  }
  return out;
}

std::string wiring_text(const std::vector<BoardBinding>& bindings) {
  std::vector<std::string> lines;
  lines.reserve(bindings.size());
  for (const BoardBinding& b : bindings) lines.push_back(b.port + "=" + b.target + "\n");
  // Sorting makes the text independent of line order in mcu.bind: bindings b=2 then a=1 give
  // "a=1\nb=2\n", the same as the other way round. Line numbers are left out, so moving lines or
  // editing comments does not change the hash.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& l : lines) text += l;
  return text;
}

// 32-bit FNV-1a over wiring_text. The firmware's value has to come from the same text and the same
// steps, or check_board_program reports different wiring.
uint32_t wiring_hash(const std::vector<BoardBinding>& bindings) {
  uint32_t h = 0x811C9DC5u;
  for (unsigned char c : wiring_text(bindings)) {
    h ^= c;
    h *= 16777619u;
  }
  // Zero is reserved, because check_board_program reads a zero from the board as no wiring hash to
  // compare; a computed 0 therefore becomes 1.
  return h == 0 ? 1 : h;
}

vesk_pal::Result<BoardProgram> build_board_program(const ProjectFiles& files, const BoardConfig& config) {
  if (!file_exists(files.program)) return vesk_pal::fail(vesk_pal::cat("没有 VoraRa 程序 ", files.program));
  auto source = VESK_TRY(read_text(files.program));
  auto contract = VESK_TRY(vorara::load_port_contract(files.contract));
  const vorara::CompileProfile* profile = vorara::find_profile(config.profile);
  if (!profile) return vesk_pal::fail(vesk_pal::cat("没有档位 ", config.profile));
  vorara::CompileResult compiled = vorara::compile_program(source, files.program, contract, *profile);
  if (!compiled) {
    std::string text = "VoraRa 程序编译失败：\n";
    // Every diagnostic goes into the message, one after another on new lines, so the user sees all
    // the compile errors at once.
    for (size_t i = 0; i < compiled.error().size(); ++i) {
      if (i) text += "\n";
      text += vorara::diagnostic_render(compiled.error()[i]);
    }
    return vesk_pal::fail(std::move(text));
  }
  BoardProgram program;
  program.compiled = std::move(*compiled);
  for (const vorara::PortEntry& port : contract.ports) {
    bool listed = false;
    for (const BoardBinding& b : program.simulation_bindings) listed = listed || b.port == port.name;
    if (!listed) program.simulation_bindings.push_back({port.name, "sim.default", 0});
  }
  // A simulated board has no pins to wire: its mcu.bind is not read, even when broken.
  if (config.device && file_exists(files.bindings)) {
    auto text = VESK_TRY(read_text(files.bindings));
    auto bindings = parse_board_bindings(text, contract);
    if (!bindings) return vesk_pal::fail(vesk_pal::cat(files.bindings, "：", bindings.error()));
    program.bindings = std::move(*bindings);
  }
  // The contract is moved last because the simulation loop and the binding parser above still read
  // it.
  program.contract = std::move(contract);
  return program;
}

// Checks run from the protocol version to the download size, and the first mismatch is returned.
// Extra ports on the board are accepted, since the loop walks the program's ports and not the
// board's.
vesk_pal::Status check_board_program(const vorara::debug::HelloInfo& hello, const BoardProgram& program) {
  if (hello.version != 1) return vesk_pal::fail(vesk_pal::cat("设备的调试协议版本 ", static_cast<unsigned>(hello.version), " 不受支持"));
  for (const vorara::PortRecord& port : program.compiled.program.ports) {
    // The numeric id serves as the name when the contract does not know the port, so the message
    // can still point at something.
    std::string name = std::to_string(port.port_id);
    if (auto it = program.contract.by_id.find(port.port_id); it != program.contract.by_id.end())
      name = program.contract.ports[it->second].name;
    const vorara::debug::HelloPort* on_board = nullptr;
    for (const auto& p : hello.ports)
      if (p.id == port.port_id) on_board = &p;
    if (!on_board)
      return vesk_pal::fail(
          vesk_pal::cat("固件没有绑定端口 ", name, "：用这个控件的端口契约（ports.fm）与 mcu.bind 重新生成固件"));
    if (on_board->signature != port.signature_hash)
      return vesk_pal::fail(vesk_pal::cat("固件中端口 ", name, " 的签名与端口契约不同：契约改过，需要重新生成固件"));
  }
  // The wiring is compared when both sides have it: bindings stay unset for a simulated board or
  // when there is no mcu.bind.
  if (program.bindings && hello.wiring_hash != 0) {
    const uint32_t ours = wiring_hash(*program.bindings);
    if (ours != hello.wiring_hash) {
      char text[64];
      std::snprintf(text, sizeof text, "（固件 0x%08X，mcu.bind 0x%08X）", hello.wiring_hash, ours);
      return vesk_pal::fail(vesk_pal::cat("固件里的接线与 mcu.bind 不同", text,
                                          "：mcu.bind 改过以后，要按这个控件的目录重新生成固件（Keil 工程 "
                                          "native/veskvm/port/stm32f103/keil，或 make）"));
    }
  }
  // Keeps the bits the program needs and the board lacks: needing 0b11 with 0b01 on offer leaves
  // 0b10, reported as F64. A missing bit outside the three named ones still fails, shown as "-" if
  // it stands alone.
  if (const uint32_t missing = program.compiled.program.capabilities & ~hello.capabilities; missing != 0) {
    std::string names;
    for (const auto& [bit, name] : {std::pair{0u, "F32"}, std::pair{1u, "F64"}, std::pair{7u, "WAIT"}})
      if (missing & (1u << bit)) {
        if (!names.empty()) names += '|';
        names += name;
      }
    return vesk_pal::fail("设备的 VM 没有程序需要的能力 " + (names.empty() ? std::string("-") : names));
  }
  if (hello.download_capacity == 0) return vesk_pal::fail("固件不支持下载程序");
  if (program.compiled.image.size() > hello.download_capacity)
    return vesk_pal::fail(vesk_pal::cat("程序 ", program.compiled.image.size(), " 字节，超过设备的下载缓冲 ",
                                        hello.download_capacity, " 字节"));
  return {};
}

// Answers by compiling the program for the given profile, and any failure on the way means no. The
// program must use no ports and expose at least one public point.
bool qualifies_for_public_program(const ProjectFiles& files, std::string_view profile_name) {
  if (profile_name != "tiny" && profile_name != "mini") return false;
  const vorara::CompileProfile* profile = vorara::find_profile(profile_name);
  if (!profile) return false;
  auto source = read_text(files.program);
  if (!source) return false;
  auto contract = vorara::load_port_contract(files.contract);
  const vorara::PortContract empty;
  // A contract that fails to load is replaced by an empty one, so a control without a port
  // contract can still qualify.
  auto compiled = vorara::compile_program(*source, files.program, contract ? *contract : empty, *profile);
  return compiled && compiled->ports.empty() && !compiled->program.public_points.empty();
}

}  // namespace vesk_runtime
