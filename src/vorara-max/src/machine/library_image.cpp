// Library modules compiled ahead of time: the loader's share of a compile result, and its
// byte form.
#include "machine/library_image.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "vorara/compiler/context.h"
#include "vorara/compiler/lowered.h"
#include "vorara/compiler/program.h"
#include "vorara/isa.h"

namespace vorara_max {

namespace {

// A str or float literal default, held in the program's constant table.
std::optional<LibraryDefault> constant_default(const vorara::CompiledProgram& program, uint32_t index) {
  const auto& constants = program.program.constants;
  if (index >= constants.size()) return std::nullopt;
  const vorara::ConstantEntry& c = constants[index];
  LibraryDefault d;
  switch (c.kind) {
    case vorara::ConstantEntry::Text:
      d.kind = LibraryDefault::Kind::Str;
      d.text = c.bytes;
      return d;
    case vorara::ConstantEntry::Float:
      d.kind = LibraryDefault::Kind::Float;
      d.number = c.number;
      return d;
    default:
      return std::nullopt;
  }
}

LibraryDefault of_kind(LibraryDefault::Kind kind) {
  LibraryDefault d;
  d.kind = kind;
  return d;
}

LibraryDefault boolean(bool b) {
  LibraryDefault d = of_kind(LibraryDefault::Kind::Bool);
  d.flag = b;
  return d;
}

// A parameter default as the loader takes it: a literal as its value, a default the module
// body computes as its hidden global. Other forms are left out.
std::optional<LibraryDefault> default_value(const vorara::CompiledProgram& program,
                                            const vorara::LoweredExpr& e) {
  using vorara::StaticType;
  if (const auto* g = e.as<vorara::lowered::LoadGlobal>()) {
    if (g->index >= program.global_names.size()) return std::nullopt;
    LibraryDefault late = of_kind(LibraryDefault::Kind::Late);
    late.text = program.global_names[g->index];
    return late;
  }
  // A literal of an object parameter comes boxed, or as LOAD_NONE / LOAD_TRUE / LOAD_FALSE.
  const vorara::LoweredExpr* literal = &e;
  if (const auto* ext = e.as<vorara::lowered::Ext>()) {
    if (ext->operands.empty()) {
      switch (static_cast<vorara::ExtOp>(ext->opcode)) {
        case vorara::ExtOp::LOAD_NONE: return of_kind(LibraryDefault::Kind::None);
        case vorara::ExtOp::LOAD_TRUE: return boolean(true);
        case vorara::ExtOp::LOAD_FALSE: return boolean(false);
        case vorara::ExtOp::LOAD_CONST_OBJ: return constant_default(program, ext->immediate);
        default: return std::nullopt;
      }
    }
    if (ext->operands.size() != 1) return std::nullopt;
    literal = &ext->operands[0];
  }
  const auto* c = literal->as<vorara::lowered::Const>();
  if (!c) return std::nullopt;
  LibraryDefault d;
  switch (literal->type) {
    case StaticType::None: return of_kind(LibraryDefault::Kind::None);
    case StaticType::Bool: return boolean(c->word != 0);
    case StaticType::Int:
      d.kind = LibraryDefault::Kind::Int;
      d.integer = static_cast<int64_t>(c->word);
      return d;
    case StaticType::I32:
      d.kind = LibraryDefault::Kind::Int;
      d.integer = static_cast<int32_t>(c->word);
      return d;
    case StaticType::Float:
      d.kind = LibraryDefault::Kind::Float;
      d.number = std::bit_cast<double>(c->word);
      return d;
    case StaticType::F32:
      d.kind = LibraryDefault::Kind::Float;
      d.number = static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(c->word)));
      return d;
    default: return std::nullopt;
  }
}

// --- byte form -----------------------------------------------------------------------------
// Little-endian fixed-width integers; a text is its u32 length and its bytes.

constexpr char kTag[4] = {'V', 'L', 'I', 'B'};
constexpr uint32_t kVersion = 1;

struct Writer {
  std::vector<uint8_t> out;
  void u8(uint8_t v) { out.push_back(v); }
  void u16(uint16_t v) { fixed(v, 2); }
  void u32(uint32_t v) { fixed(v, 4); }
  void u64(uint64_t v) { fixed(v, 8); }
  void fixed(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void bytes(std::span<const uint8_t> b) {
    u32(static_cast<uint32_t>(b.size()));
    out.insert(out.end(), b.begin(), b.end());
  }
  void text(std::string_view s) {
    bytes({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
  }
};

struct Reader {
  std::span<const uint8_t> in;
  size_t at = 0;
  bool ok = true;

  uint64_t fixed(int bytes) {
    if (!ok || in.size() - at < static_cast<size_t>(bytes)) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(in[at + i]) << (8 * i);
    at += bytes;
    return v;
  }
  uint8_t u8() { return static_cast<uint8_t>(fixed(1)); }
  uint16_t u16() { return static_cast<uint16_t>(fixed(2)); }
  uint32_t u32() { return static_cast<uint32_t>(fixed(4)); }
  uint64_t u64() { return fixed(8); }
  std::span<const uint8_t> bytes() {
    const uint32_t n = u32();
    if (!ok || in.size() - at < n) {
      ok = false;
      return {};
    }
    const std::span<const uint8_t> b = in.subspan(at, n);
    at += n;
    return b;
  }
  std::string text() {
    const std::span<const uint8_t> b = bytes();
    return std::string(b.begin(), b.end());
  }
  // A count of items each at least `least` bytes long: a count the rest cannot hold fails
  // here, before anything is reserved for it.
  uint32_t count(size_t least) {
    const uint32_t n = u32();
    if (ok && n > (in.size() - at) / least) ok = false;
    return ok ? n : 0;
  }
};

}  // namespace

std::vector<LibraryFunction> library_functions(const vorara::CompiledProgram& program) {
  std::vector<LibraryFunction> out;
  const auto& table = program.program.function_table;
  for (size_t i = 0; i < table.size(); ++i) {
    const vorara::FunctionEntry& fe = table[i];
    LibraryFunction md;
    md.name = fe.name;
    md.function = static_cast<uint16_t>(i + 1);
    const size_t positional =
        fe.params.size() - fe.kwonly_count - (fe.has_varargs ? 1 : 0) - (fe.has_kwargs ? 1 : 0);
    for (size_t k = 0; k < fe.params.size(); ++k) {
      const std::string& name = fe.params[k].first;
      if (k == positional && !fe.has_varargs && fe.kwonly_count > 0) md.params.push_back("*");
      if (k == positional && fe.has_varargs)
        md.params.push_back("*" + name);
      else if (k + 1 == fe.params.size() && fe.has_kwargs)
        md.params.push_back("**" + name);
      else
        md.params.push_back(name);
      // One default per name written so far: the bare "*" has none.
      while (md.defaults.size() + 1 < md.params.size()) md.defaults.emplace_back();
      md.defaults.push_back(k < fe.defaults.size() && fe.defaults[k]
                                ? default_value(program, *fe.defaults[k])
                                : std::nullopt);
      if (k + 1 == fe.posonly_count) {
        md.params.push_back("/");
        md.defaults.emplace_back();
      }
    }
    out.push_back(std::move(md));
  }
  return out;
}

std::vector<LibraryFunctionLines> library_lines(const vorara::CompiledProgram& program) {
  std::vector<LibraryFunctionLines> out;
  for (const vorara::FunctionDebugRecord& d : program.program.debug) {
    LibraryFunctionLines& f = out.emplace_back();
    f.name = d.name;
    f.first_line = d.first_line > 0 ? static_cast<uint32_t>(d.first_line) : 0;
    for (const vorara::LineEntry& e : d.lines) f.lines.emplace_back(e.pc, e.line);
    std::stable_sort(f.lines.begin(), f.lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  return out;
}

LibraryImage library_image_of(const vorara::CompiledProgram& program) {
  LibraryImage out;
  out.image = program.image;
  out.global_names = program.global_names;
  out.functions = library_functions(program);
  out.lines = library_lines(program);
  return out;
}

std::vector<uint8_t> write_library_image(const LibraryImage& image) {
  Writer w;
  w.out.insert(w.out.end(), kTag, kTag + 4);
  w.u32(kVersion);
  w.u32(image.source_hash);
  w.bytes(image.image);
  w.u32(static_cast<uint32_t>(image.global_names.size()));
  for (const std::string& g : image.global_names) w.text(g);
  w.u32(static_cast<uint32_t>(image.functions.size()));
  for (const LibraryFunction& f : image.functions) {
    w.text(f.name);
    w.u16(f.function);
    w.u32(static_cast<uint32_t>(f.params.size()));
    for (size_t i = 0; i < f.params.size(); ++i) {
      w.text(f.params[i]);
      const std::optional<LibraryDefault>* d = i < f.defaults.size() ? &f.defaults[i] : nullptr;
      if (!d || !*d) {
        w.u8(0xFF);
        continue;
      }
      const LibraryDefault& v = **d;
      w.u8(static_cast<uint8_t>(v.kind));
      switch (v.kind) {
        case LibraryDefault::Kind::None: break;
        case LibraryDefault::Kind::Bool: w.u8(v.flag ? 1 : 0); break;
        case LibraryDefault::Kind::Int: w.u64(static_cast<uint64_t>(v.integer)); break;
        case LibraryDefault::Kind::Float: w.u64(std::bit_cast<uint64_t>(v.number)); break;
        case LibraryDefault::Kind::Str:
        case LibraryDefault::Kind::Late: w.text(v.text); break;
      }
    }
  }
  w.u32(static_cast<uint32_t>(image.lines.size()));
  for (const LibraryFunctionLines& f : image.lines) {
    w.text(f.name);
    w.u32(f.first_line);
    w.u32(static_cast<uint32_t>(f.lines.size()));
    for (const auto& [pc, line] : f.lines) {
      w.u64(pc);
      w.u32(line);
    }
  }
  return std::move(w.out);
}

std::optional<LibraryImage> read_library_image(std::span<const uint8_t> bytes) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kTag, 4) != 0) return std::nullopt;
  Reader r{bytes, 4};
  if (r.u32() != kVersion) return std::nullopt;
  LibraryImage out;
  out.source_hash = r.u32();
  const std::span<const uint8_t> image = r.bytes();
  out.image.assign(image.begin(), image.end());
  for (uint32_t n = r.count(4); r.ok && n > 0; --n) out.global_names.push_back(r.text());
  for (uint32_t n = r.count(10); r.ok && n > 0; --n) {
    LibraryFunction& f = out.functions.emplace_back();
    f.name = r.text();
    f.function = r.u16();
    for (uint32_t k = r.count(5); r.ok && k > 0; --k) {
      f.params.push_back(r.text());
      const uint8_t kind = r.u8();
      if (kind == 0xFF) {
        f.defaults.emplace_back();
        continue;
      }
      LibraryDefault d;
      d.kind = static_cast<LibraryDefault::Kind>(kind);
      switch (d.kind) {
        case LibraryDefault::Kind::None: break;
        case LibraryDefault::Kind::Bool: d.flag = r.u8() != 0; break;
        case LibraryDefault::Kind::Int: d.integer = static_cast<int64_t>(r.u64()); break;
        case LibraryDefault::Kind::Float: d.number = std::bit_cast<double>(r.u64()); break;
        case LibraryDefault::Kind::Str:
        case LibraryDefault::Kind::Late: d.text = r.text(); break;
        default: return std::nullopt;
      }
      f.defaults.emplace_back(std::move(d));
    }
  }
  for (uint32_t n = r.count(12); r.ok && n > 0; --n) {
    LibraryFunctionLines& f = out.lines.emplace_back();
    f.name = r.text();
    f.first_line = r.u32();
    for (uint32_t k = r.count(12); r.ok && k > 0; --k) {
      const uint64_t pc = r.u64();
      f.lines.emplace_back(pc, r.u32());
    }
  }
  if (!r.ok || r.at != bytes.size()) return std::nullopt;
  return out;
}

}  // namespace vorara_max
