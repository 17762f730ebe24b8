// A walk over SPIR-V instructions: names, decorations, types and variables, enough to tell the
// vertex inputs and the descriptor resources of an entry point.
#include "spirv.h"

#include <cctype>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace vesk_rhi::gpu::spirv {

namespace {

// Compared as a host word, so a module stored in the other byte order is rejected as well.
constexpr uint32_t kMagic = 0x07230203;
constexpr size_t kHeaderWords = 5;

enum Op : uint32_t {
  OpName = 5,
  OpExtension = 10,
  OpEntryPoint = 15,
  OpTypeImage = 25,
  OpTypeSampler = 26,
  OpTypeSampledImage = 27,
  OpTypeArray = 28,
  OpTypeRuntimeArray = 29,
  OpTypeStruct = 30,
  OpTypePointer = 32,
  OpVariable = 59,
  OpDecorate = 71,
  OpDecorateString = 5632,
  OpMemberDecorateString = 5633,
};

enum Decoration : uint32_t {
  Block = 2,
  BufferBlock = 3,
  BuiltIn = 11,
  Location = 30,
  Binding = 33,
  DescriptorSet = 34,
  UserSemantic = 5635,
  UserTypeGoogle = 5636,
};

enum StorageClass : uint32_t {
  UniformConstant = 0,
  InputClass = 1,
  Uniform = 2,
  PushConstant = 9,
  StorageBuffer = 12,
};

// A literal string starting at word `at` of an instruction of `count` words.
std::string literal(std::span<const uint32_t> ins, size_t at) {
  std::string s;
  for (size_t w = at; w < ins.size(); ++w) {
    for (int b = 0; b < 4; ++b) {
      // Characters are packed lowest byte first: the word 0x00534F50 yields 'P', 'O', 'S' and then
      // the terminator. Without a terminator the loop stops at the end of the instruction and
      // returns what it has read.
      char c = static_cast<char>((ins[w] >> (8 * b)) & 0xFF);
      if (c == '\0') return s;
      s += c;
    }
  }
  return s;
}

// Calls f(opcode, instruction words) for each instruction; false when the stream is damaged.
template <class F>
bool each_instruction(std::span<const uint32_t> code, F&& f) {
  if (code.size() < kHeaderWords || code[0] != kMagic) return false;
  size_t i = kHeaderWords;
  while (i < code.size()) {
    // The high half of the first word is the instruction's length including that word, the low
    // half its opcode: 0x0004003B is four words of opcode 59, OpVariable.
    uint32_t count = code[i] >> 16;
    // A zero count would never advance the loop, and one past the end would make subspan read
    // outside the module. f has already seen the earlier instructions by then, so callers must
    // discard what they gathered when this returns false.
    if (count == 0 || i + count > code.size()) return false;
    f(code[i] & 0xFFFF, code.subspan(i, count));
    i += count;
  }
  return true;
}

struct Decorations {
  // Optional because 0 is a valid location, set and binding, and must be told apart from an absent
  // decoration.
  std::optional<uint32_t> location, set, binding;
  bool builtin = false, block = false, buffer_block = false;
  std::string semantic;
};

}  // namespace

// Works in two passes: the walk only records facts by id, then the loop over the variables joins
// them. Names and decorations come before the types and variables they refer to, so nothing can be
// resolved during the walk.
ModuleInfo inspect(std::span<const uint32_t> code) {
  ModuleInfo info;
  std::unordered_map<uint32_t, Decorations> decorations;
  std::unordered_map<uint32_t, std::string> names;
  std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> pointers;  // id → (class, type)
  std::unordered_map<uint32_t, uint32_t> type_ops;  // id → opcode
  std::unordered_map<uint32_t, uint32_t> element_types;  // arrays → element
  std::unordered_map<uint32_t, uint32_t> image_sampled;  // image type → its Sampled operand
  std::unordered_map<uint32_t, uint32_t> variables;  // id → (pointer type)
  std::unordered_set<uint32_t> interface;
  bool ok = each_instruction(code, [&](uint32_t op, std::span<const uint32_t> ins) {
    switch (op) {
      case OpName:
        if (ins.size() >= 3) names[ins[1]] = literal(ins, 2);
        break;
      case OpEntryPoint: {
        // mode, id, name, then the interface ids
        if (ins.size() < 4) break;
        size_t w = 3;
        while (w < ins.size()) {  // the name's words, the last one holding its terminator
          uint32_t word = ins[w++];
          // A word with a zero byte ends the name. "main" fills one word completely, so its
          // terminator sits in a second word, and the interface ids start after that one.
          if (!(word & 0xFF000000u) || !(word & 0xFF0000u) || !(word & 0xFF00u) || !(word & 0xFFu))
            break;
        }
        // With several entry points, the ids of all of them land in this one set.
        for (; w < ins.size(); ++w) interface.insert(ins[w]);
        break;
      }
      case OpTypeImage:
        if (ins.size() >= 8) {
          type_ops[ins[1]] = op;
          image_sampled[ins[1]] = ins[7];
        }
        break;
      case OpTypeSampler:
      case OpTypeSampledImage:
      case OpTypeStruct:
        if (ins.size() >= 2) type_ops[ins[1]] = op;
        break;
      case OpTypeArray:
      case OpTypeRuntimeArray:
        if (ins.size() >= 3) {
          type_ops[ins[1]] = op;
          element_types[ins[1]] = ins[2];
        }
        break;
      case OpTypePointer:
        if (ins.size() >= 4) pointers[ins[1]] = {ins[2], ins[3]};
        break;
      case OpVariable:
        // Word 1 is the pointer type and word 2 the variable's own id. The storage class is taken
        // later from the pointer type.
        if (ins.size() >= 4) variables[ins[2]] = ins[1];
        break;
      case OpDecorate:
        if (ins.size() >= 3) {
          Decorations& d = decorations[ins[1]];
          // Decorations without an operand, such as Block, are only three words long.
          uint32_t value = ins.size() >= 4 ? ins[3] : 0;
          switch (ins[2]) {
            case Location: d.location = value; break;
            case DescriptorSet: d.set = value; break;
            case Binding: d.binding = value; break;
            case BuiltIn: d.builtin = true; break;
            case Block: d.block = true; break;
            case BufferBlock: d.buffer_block = true; break;
            default: break;
          }
        }
        break;
      case OpDecorateString:
        if (ins.size() >= 4 && ins[2] == UserSemantic) decorations[ins[1]].semantic = literal(ins, 3);
        break;
      default:
        break;
    }
  });
  if (!ok) return info;
  info.valid = true;
  // The map is unordered, so inputs and resources come out in no fixed order; identify them by
  // location or by set and binding, not by position.
  for (const auto& [id, pointer_type] : variables) {
    auto p = pointers.find(pointer_type);
    if (p == pointers.end()) continue;
    auto [storage, type] = p->second;
    // Adds an empty entry for an undecorated variable. The reference stays good when
    // decorations[type] below inserts another, since unordered_map keeps references valid across a
    // rehash.
    const Decorations& d = decorations[id];
    if (storage == InputClass) {
      // Built-in inputs such as the vertex index are not fed from a vertex buffer and carry no
      // location.
      if (d.builtin || !d.location) continue;
      Input in;
      in.location = *d.location;
      std::string s = d.semantic;
      size_t end = s.size();
      while (end > 0 && std::isdigit(static_cast<unsigned char>(s[end - 1]))) --end;
      // Splits the semantic into name and index: "TEXCOORD12" gives TEXCOORD and 12, plain
      // "POSITION" gives index 0 without calling stoul, which throws on an empty string. At most
      // nine digits are read, so the value fits 32 bits.
      in.index = end < s.size() ? static_cast<uint32_t>(std::stoul(s.substr(end, 9))) : 0;
      s.resize(end);
      for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      in.semantic = s;
      info.inputs.push_back(in);
      continue;
    }
    // Drops variables that no entry point lists. An empty set means there is nothing to filter by,
    // and then every variable passes.
    if (!interface.empty() && !interface.count(id)) continue;
    if (storage == PushConstant) {
      info.push_constants = true;
      continue;
    }
    if (storage != UniformConstant && storage != Uniform && storage != StorageBuffer) continue;
    Resource r;
    r.set = d.set.value_or(0);
    r.binding = d.binding.value_or(0);
    auto name = names.find(id);
    // The variable's own name wins; if it is missing or empty, the name of the type it points to
    // is used, and if that is missing too the name stays empty.
    r.name = name != names.end() && !name->second.empty() ? name->second : "";
    if (r.name.empty()) {
      auto type_name = names.find(type);
      if (type_name != names.end()) r.name = type_name->second;
    }
    uint32_t type_op = type_ops.count(type) ? type_ops[type] : 0;
    // Only a Block struct, an image whose Sampled operand is 1 (read through a sampler) and a
    // plain sampler get a kind here. Everything else, including storage buffers, storage images
    // and arrays of resources, is still reported, with the kind Resource starts out with.
    if (storage == Uniform && type_op == OpTypeStruct && decorations[type].block) {
      r.kind = ResourceKind::UniformBlock;
    } else if (storage == UniformConstant && type_op == OpTypeImage && image_sampled[type] == 1) {
      r.kind = ResourceKind::Image;
    } else if (storage == UniformConstant && type_op == OpTypeSampler) {
      r.kind = ResourceKind::Sampler;
    }
    info.resources.push_back(std::move(r));
  }
  return info;
}

// Copies the module without the HLSL semantic and type decorations and the extensions that declare
// them. Input that is too short or damaged gives an empty vector. Semantics are gone from the
// result, so inspect must run on the code before stripping to see them.
std::vector<uint32_t> strip_hlsl_decorations(std::span<const uint32_t> code) {
  std::vector<uint32_t> out;
  if (code.size() < kHeaderWords) return out;
  out.reserve(code.size());
  out.insert(out.end(), code.begin(), code.begin() + kHeaderWords);
  bool ok = each_instruction(code, [&](uint32_t op, std::span<const uint32_t> ins) {
    if (op == OpExtension) {
      std::string name = literal(ins, 1);
      if (name == "SPV_GOOGLE_hlsl_functionality1" || name == "SPV_GOOGLE_user_type" ||
          name == "SPV_GOOGLE_decorate_string")
        return;
    }
    if (op == OpDecorateString && ins.size() >= 3 &&
        (ins[2] == UserSemantic || ins[2] == UserTypeGoogle))
      return;
    // The decoration sits one word later than in OpDecorateString, because the member index comes
    // between the type id and it.
    if (op == OpMemberDecorateString && ins.size() >= 4 &&
        (ins[3] == UserSemantic || ins[3] == UserTypeGoogle))
      return;
    out.insert(out.end(), ins.begin(), ins.end());
  });
  // Throws away the partial copy, so a cut-off module is never returned.
  if (!ok) return {};
  return out;
}

}  // namespace vesk_rhi::gpu::spirv
