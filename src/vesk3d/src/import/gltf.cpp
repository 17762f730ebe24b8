// The glTF 2.0 reader: .gltf text and .glb containers, their buffers, materials, meshes, node
// tree, animations and skins.
//
// Every size taken from the file is checked in 64-bit (128-bit for products) arithmetic before
// anything is read or allocated, and the values materialised from accessors are bounded by a
// budget proportional to the input, so that a small file naming one large accessor many times
// cannot ask for unbounded memory.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "reader.h"
#include "vesk-pal/text.h"
#include "vesk3d/import/uri.h"

namespace vesk3d::import_detail {

namespace {

using Json = nlohmann::json;
using vesk_pal::cat;
using vesk_pal::fail;
using vesk_pal::Result;

// Turns glTF bytes into a Model. The entry point separates a .glb into JSON and binary data, or
// takes the input as JSON text, then parses it and runs a reader object once. The reader's steps
// share state and depend on their order: buffers set the budget, materials precede the meshes that
// refer to them, meshes precede the nodes that copy their primitives, and nodes build the index
// map that animations and skins need. Missing or mistyped JSON fields read as null and mostly take
// defaults, while broken buffers, geometry or node trees fail the whole read.
constexpr uint32_t kChunkJson = 0x4E4F534A;
constexpr uint32_t kChunkBin = 0x004E4942;
// Nesting deeper than this is no glTF document, and parsing it would only cost stack.
constexpr size_t kMaxJsonDepth = 512;
// An accessor without data gives zeros; more than this many is no real model.
constexpr uint64_t kMaxZeroValues = uint64_t{1} << 26;
// Values any file may make from its accessors, beyond the share of its size.
constexpr uint64_t kBudgetFloor = uint64_t{1} << 22;
constexpr const char* kOverBudget = "glTF 的数据展开后太大了（同一份数据被引用了太多次），读不了";

// A single static null lets member and element return a reference even when nothing is found.
const Json& null_json() {
  static const Json null;
  return null;
}

// Lookups can be chained without checks: if "asset" is missing, asking the result for "version"
// gives null again. A found value is a reference into the document, so the document must outlive
// it.
const Json& member(const Json& v, const char* key) {
  if (!v.is_object()) return null_json();
  auto it = v.find(key);
  return it == v.end() ? null_json() : *it;
}

// The index is compared in 64 bits before it is narrowed to size_t, so a huge index from the file
// gives null instead of wrapping to a valid one.
const Json& element(const Json& v, uint64_t i) {
  if (!v.is_array() || i >= v.size()) return null_json();
  return v[static_cast<size_t>(i)];
}

bool has_key(const Json& v, const char* key) { return v.is_object() && v.contains(key); }

size_t array_size(const Json& v) { return v.is_array() ? v.size() : 0; }

// Integer fields must be non-negative integers; anything else counts as absent.
std::optional<uint64_t> uint_of(const Json& v) {
  // The parser stores 3 as an unsigned integer, but 3.0 as a float, so 3.0 counts as absent just
  // as -1 does.
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  return std::nullopt;
}

float number_of(const Json& v, float fallback) {
  return v.is_number() ? v.get<float>() : fallback;
}

// Returns a pointer so that callers can tell an absent string from an empty one; it points into
// the document.
const std::string* string_of(const Json& v) {
  return v.is_string() ? v.get_ptr<const std::string*>() : nullptr;
}

// The caller must make sure that four bytes exist from `at` on. Assembling byte by byte needs no
// alignment and does not depend on the host's byte order.
uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}

// Deepest nesting of arrays and objects outside strings.
size_t json_depth(std::string_view text) {
  size_t depth = 0, deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // Skips the escaped character, so that \" does not end the string and let brackets in the
      // text count as nesting.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth > 0 test above keeps a stray closing bracket from wrapping the unsigned counter;
      // the parser reports such text later.
      --depth;
    }
  }
  return deepest;
}

struct ComponentType {
  uint32_t code;
  uint32_t size;
  float divisor;  // when normalized
};

std::optional<ComponentType> component_type(uint64_t code) {
  // Codes 5125 and 5126 have a divisor of 1, so the normalized flag changes nothing for them. A
  // missing code arrives here as 0 and is refused like any unknown one.
  switch (code) {
    case 5120: return ComponentType{5120, 1, 127.0f};
    case 5121: return ComponentType{5121, 1, 255.0f};
    case 5122: return ComponentType{5122, 2, 32767.0f};
    case 5123: return ComponentType{5123, 2, 65535.0f};
    case 5125: return ComponentType{5125, 4, 1.0f};
    case 5126: return ComponentType{5126, 4, 1.0f};
    default: return std::nullopt;
  }
}

// Where an accessor's values lie, all checked against its buffer.
struct AccessorView {
  std::span<const uint8_t> buffer;  // empty with `zeros` set
  bool zeros = false;
  // `start` and `stride` are in bytes, `count` in elements. The range check covers only the first
  // k components of each element, so the view must be read with the same k that was given to
  // view_of.
  uint64_t count = 0, start = 0, stride = 0;
  ComponentType type{};
  bool normalized = false;
};

template <class T>
T load(const uint8_t* p) {
  // File offsets need not be aligned for T, so the bytes are copied instead of dereferenced
  // through a cast pointer.
  T v;
  std::memcpy(&v, p, sizeof v);  // little-endian hosts only (as the STL reader)
  return v;
}

// Writes the values tightly packed, k per element, whatever the stride in the file. It checks no
// bounds itself: view_of has checked the bytes to be read, and the caller sizes the output.
template <class T, class Out, class Convert>
void gather(const AccessorView& a, uint32_t k, Out* out, Convert convert) {
  const uint8_t* base = a.buffer.data() + a.start;
  for (uint64_t e = 0; e < a.count; ++e) {
    const uint8_t* p = base + e * a.stride;
    for (uint32_t c = 0; c < k; ++c) *out++ = convert(load<T>(p + c * sizeof(T)));
  }
}

template <class Out>
void gather_as(const AccessorView& a, uint32_t k, Out* out) {
  float div = a.normalized ? a.type.divisor : 1.0f;
  // The value passes through float, which holds 8-bit and 16-bit integers exactly. A normalized
  // unsigned byte of 51 becomes 51 / 255 = 0.2; without the flag it stays 51.
  auto scaled = [div](auto v) { return static_cast<Out>(static_cast<float>(v) / div); };
  switch (a.type.code) {
    case 5120: gather<int8_t>(a, k, out, scaled); break;
    case 5121: gather<uint8_t>(a, k, out, scaled); break;
    case 5122: gather<int16_t>(a, k, out, scaled); break;
    case 5123: gather<uint16_t>(a, k, out, scaled); break;
    // 32-bit integers skip the float step, because a float is exact only up to 2^24: 16777217
    // would come out as 16777216 and an index would name the wrong vertex.
    case 5125: gather<uint32_t>(a, k, out, [](uint32_t v) { return static_cast<Out>(v); }); break;
    default: gather<float>(a, k, out, [](float v) { return static_cast<Out>(v); }); break;
  }
}

// Casting a float outside the target's range is undefined, so NaN and negatives become 0, and
// anything above 4294967040, the largest float below 2^32, becomes the largest index. Fractions
// are cut: 2.9 gives 2.
uint32_t float_to_index(float v) {
  if (std::isnan(v) || v < 0.0f) return 0;
  if (v > 4294967040.0f) return 4294967295u;
  return static_cast<uint32_t>(v);
}

// Good for one read: the lists only grow and the finished model is moved out at the end. The
// document and companions are held by reference and must outlive the reader.
class GltfReader {
 public:
  GltfReader(const Json& doc, Companions& companions, uint64_t input_bytes)
      : doc_(doc), companions_(companions), input_bytes_(input_bytes) {}

  Result<Model> read(std::optional<std::span<const uint8_t>> bin);

 private:
  vesk_pal::Status load_buffers(std::optional<std::span<const uint8_t>> bin);
  Result<AccessorView> view_of(uint64_t a, uint32_t k);
  vesk_pal::Status spend(uint64_t values);
  Result<std::vector<float>> read_accessor(uint64_t a, uint32_t k);
  Result<std::vector<uint32_t>> read_indices(uint64_t a);
  std::optional<ModelTexture> resolve_texture(const Json& ref, const char* kind);
  Result<SharedBytes> image_bytes(uint64_t source, const Json& image);
  void read_materials();
  vesk_pal::Status read_meshes();
  vesk_pal::Status read_nodes();
  vesk_pal::Status read_animations();
  vesk_pal::Status read_skins();

  const Json& doc_;
  Companions& companions_;
  uint64_t input_bytes_;
  // Values that accessors may still produce. It is zero until load_buffers has run, so no accessor
  // can be read before that.
  uint64_t budget_ = 0;
  // Lets animations and skins, which tolerate an unreadable accessor, tell that case from an
  // exhausted budget, which must end the read.
  bool over_budget_ = false;
  // One span per glTF buffer, in file order, so buffer indices apply directly. The bytes belong to
  // `owned_` or, for the binary chunk of a .glb, to the caller.
  std::vector<std::span<const uint8_t>> buffers_;
  std::vector<SharedBytes> owned_;  // decoded and loaded buffers
  // Keyed by image index. Failures are kept too, so textures sharing an image load it only once.
  std::map<uint64_t, Result<SharedBytes>> images_;
  // One entry per glTF mesh, even if all its primitives were left out, so that mesh indices in
  // nodes stay right.
  std::vector<std::vector<ModelPrimitive>> meshes_;
  // Maps a glTF node index to its place in `model_.nodes`; nodes that the chosen tree does not
  // reach stay empty.
  std::vector<std::optional<size_t>> node_map_;
  // The first warning of geometry left out (a primitive mode, vertices that are not finite): a
  // file left with no triangles says why.
  std::optional<std::string> first_left_out_;
  Model model_;
};

vesk_pal::Status GltfReader::load_buffers(std::optional<std::span<const uint8_t>> bin) {
  const Json& buffers = member(doc_, "buffers");
  for (size_t i = 0; i < array_size(buffers); ++i) {
    const std::string* uri = string_of(member(buffers[i], "uri"));
    if (uri && uri->starts_with("data:")) {
      // Whatever media type precedes the marker is ignored; the payload starts 7 characters on,
      // after "base64,".
      size_t marker = uri->find("base64,");
      if (marker == std::string::npos) return fail("buffer 的 data URI 不是 base64");
      std::optional<Bytes> data = base64_decode(std::string_view(*uri).substr(marker + 7));
      if (!data) return fail("buffer 的 base64 读不懂");
      owned_.push_back(std::make_shared<const Bytes>(std::move(*data)));
      buffers_.push_back(*owned_.back());
    } else if (uri) {
      // URIs are percent-encoded while file names are not: "my%20mesh.bin" has to be asked for as
      // "my mesh.bin".
      auto got = companions_.fetch(percent_decode(*uri));
      if (!got) return fail(cat("buffer ", i, " 读不到：", got.error()));
      owned_.push_back(*got);
      // The span points at the shared bytes themselves and not into the vector of pointers, so it
      // stays valid when `owned_` grows.
      buffers_.push_back(**got);
    } else if (i == 0 && bin) {
      // Only the first buffer may go without a uri, and then it stands for the binary chunk of a
      // .glb.
      buffers_.push_back(*bin);
    } else if (i == 0) {
      return fail("buffer 0 没有 uri，也不是 .glb");
    } else {
      return fail(cat("buffer ", i, " 没有 uri"));
    }
    input_bytes_ += buffers_.back().size();
  }
  // Values made from accessors may outgrow their bytes (an index of one byte becomes a u32, an
  // unindexed corner three floats), but not without bound.
  budget_ = kBudgetFloor + 32 * input_bytes_;
  return {};
}

// Call this before allocating, so that an oversized request fails before memory is taken.
// Comparing first keeps the unsigned budget from wrapping below zero, and a refused request leaves
// it unchanged.
vesk_pal::Status GltfReader::spend(uint64_t values) {
  if (values > budget_) {
    over_budget_ = true;
    return fail(kOverBudget);
  }
  budget_ -= values;
  return {};
}

// `k` is how many components per element the caller will read. An accessor may have more, as when
// three are taken from a VEC4, but not fewer. The result borrows buffer memory and copies nothing.
Result<AccessorView> GltfReader::view_of(uint64_t a, uint32_t k) {
  const Json& acc = element(member(doc_, "accessors"), a);
  if (a >= array_size(member(doc_, "accessors"))) return fail(cat("没有 accessor ", a));
  if (has_key(acc, "sparse")) return fail("稀疏 accessor（sparse）读不了；导出时不要用");
  AccessorView view;
  view.count = uint_of(member(acc, "count")).value_or(0);
  const std::string* type_text = string_of(member(acc, "type"));
  std::string type = type_text ? *type_text : std::string();
  uint32_t components = type == "SCALAR" ? 1
                        : type == "VEC2" ? 2
                        : type == "VEC3" ? 3
                        : type == "VEC4" ? 4
                        : type == "MAT4" ? 16
                                         : 0;
  if (components == 0) return fail(cat("accessor 的类型 ", type, " 读不了"));
  if (components < k) return fail(cat("accessor ", a, " 每个只有 ", components, " 个数，要 ", k, " 个"));
  std::optional<uint64_t> code = uint_of(member(acc, "componentType"));
  std::optional<ComponentType> ctype = component_type(code.value_or(0));
  if (!ctype) return fail(cat("accessor 的数类型 ", code.value_or(0), " 读不了"));
  view.type = *ctype;
  view.normalized = member(acc, "normalized").is_boolean() && member(acc, "normalized").get<bool>();
  std::optional<uint64_t> view_index = uint_of(member(acc, "bufferView"));
  if (!view_index) {
    // No data: zeros, within reason.
    if (static_cast<unsigned __int128>(view.count) * components > kMaxZeroValues)
      return fail("accessor 超出了 buffer");
    view.zeros = true;
    return view;
  }
  const Json& bv = element(member(doc_, "bufferViews"), *view_index);
  if (*view_index >= array_size(member(doc_, "bufferViews"))) return fail("bufferView 不存在");
  uint64_t buffer = uint_of(member(bv, "buffer")).value_or(0);
  if (buffer >= buffers_.size()) return fail("buffer 不存在");
  view.buffer = buffers_[buffer];
  unsigned __int128 start = static_cast<unsigned __int128>(uint_of(member(bv, "byteOffset")).value_or(0)) +
                            uint_of(member(acc, "byteOffset")).value_or(0);
  std::optional<uint64_t> stride = uint_of(member(bv, "byteStride"));
  // Without a stride, elements are packed by their full width and not by k: a float VEC4 steps 16
  // bytes even when only 12 of them are read.
  view.stride = stride ? *stride : uint64_t{components} * ctype->size;
  if (view.count > 0) {
    // The last value read ends furthest: start + (count − 1) × stride + (k − 1) × size + size.
    unsigned __int128 end = start + static_cast<unsigned __int128>(view.count - 1) * view.stride +
                            uint64_t{k} * ctype->size;
    // Three float VEC3s at start 12 with stride 12 end at 12 + 2 × 12 + 12 = 48, so a buffer of 48
    // bytes passes and one of 47 fails.
    if (end > view.buffer.size()) return fail("accessor 超出了 buffer");
  }
  // An empty accessor skips the range check and may name any offset. Clamping keeps the pointer
  // that gather computes within the buffer.
  view.start = static_cast<uint64_t>(start > view.buffer.size() ? view.buffer.size() : start);
  return view;
}

Result<std::vector<float>> GltfReader::read_accessor(uint64_t a, uint32_t k) {
  AccessorView view = VESK_TRY(view_of(a, k));
  uint64_t values = view.count * k;
  VESK_TRY(spend(values));
  std::vector<float> out(static_cast<size_t>(values), 0.0f);
  // A view without data needs no reading, since the vector is already filled with zeros.
  if (!view.zeros) gather_as<float>(view, k, out.data());
  return out;
}

// Indices of unsigned integer types are exact; other types go through f32 as every accessor does.
Result<std::vector<uint32_t>> GltfReader::read_indices(uint64_t a) {
  AccessorView view = VESK_TRY(view_of(a, 1));
  VESK_TRY(spend(view.count));
  std::vector<uint32_t> out(static_cast<size_t>(view.count), 0u);
  if (view.zeros) return out;
  uint32_t code = view.type.code;
  if (code == 5121 || code == 5123 || code == 5125) {
    // An index is a whole number even if the file marks it normalized; otherwise 5 in a byte
    // accessor would become 5 / 255 and be cut to 0.
    view.normalized = false;
    gather_as<uint32_t>(view, 1, out.data());
  } else {
    std::vector<float> values(out.size());
    gather_as<float>(view, 1, values.data());
    for (size_t i = 0; i < values.size(); ++i) out[i] = float_to_index(values[i]);
  }
  return out;
}

Result<SharedBytes> GltfReader::image_bytes(uint64_t source, const Json& image) {
  auto cached = images_.find(source);
  if (cached != images_.end()) return cached->second;
  // The lambda is called at once so that each of its returns, success or failure, passes through
  // the cache below.
  Result<SharedBytes> result = [&]() -> Result<SharedBytes> {
    const std::string* uri = string_of(member(image, "uri"));
    if (uri && uri->starts_with("data:")) {
      size_t marker = uri->find("base64,");
      std::optional<Bytes> data;
      if (marker != std::string::npos) data = base64_decode(std::string_view(*uri).substr(marker + 7));
      if (!data) return fail("data URI 读不懂");
      return std::make_shared<const Bytes>(std::move(*data));
    }
    if (uri) return companions_.fetch(percent_decode(*uri));
    std::optional<uint64_t> view_index = uint_of(member(image, "bufferView"));
    if (!view_index) return fail("既没有 uri 也没有 bufferView");
    const Json& bv = element(member(doc_, "bufferViews"), *view_index);
    uint64_t buffer = uint_of(member(bv, "buffer")).value_or(0);
    if (*view_index >= array_size(member(doc_, "bufferViews")) || buffer >= buffers_.size())
      return fail("bufferView 超出了 buffer");
    // The sum is taken in 128 bits, so a huge offset plus length cannot wrap round to a small end
    // and pass the check.
    unsigned __int128 offset = uint_of(member(bv, "byteOffset")).value_or(0);
    unsigned __int128 end = offset + uint_of(member(bv, "byteLength")).value_or(0);
    if (end > buffers_[buffer].size()) return fail("bufferView 超出了 buffer");
    auto bytes = buffers_[buffer].subspan(static_cast<size_t>(offset), static_cast<size_t>(end - offset));
    // Copies the image out of the buffer, so the texture does not depend on spans that are valid
    // only while the file is being read.
    return std::make_shared<const Bytes>(bytes.begin(), bytes.end());
  }();
  images_.emplace(source, result);
  return result;
}

// Gives nothing if the material names no usable texture. If the image itself cannot be read, the
// texture comes back with its name but no bytes, and a warning is added; the caller decides
// whether to keep it.
std::optional<ModelTexture> GltfReader::resolve_texture(const Json& ref, const char* kind) {
  std::optional<uint64_t> index = uint_of(member(ref, "index"));
  if (!index) return std::nullopt;
  std::optional<uint64_t> source = uint_of(member(element(member(doc_, "textures"), *index), "source"));
  if (!source) return std::nullopt;
  const Json& image = element(member(doc_, "images"), *source);
  ModelTexture texture;
  const std::string* uri = string_of(member(image, "uri"));
  const std::string* name = string_of(member(image, "name"));
  // A data URI is no use as a name, since it holds the whole payload; the image's own name or its
  // index, as in "image 3", is taken instead.
  if (uri && !uri->starts_with("data:")) {
    texture.name = *uri;
  } else if (name) {
    texture.name = *name;
  } else {
    texture.name = cat("image ", *source);
  }
  Result<SharedBytes> bytes = image_bytes(*source, image);
  if (bytes) {
    texture.bytes = *bytes;
  } else {
    // Must match the word read_materials passes for the base colour texture, because it selects
    // which fallback the warning mentions.
    bool colour = std::string_view(kind) == "贴图";
    model_.warnings.push_back(cat(kind, " ", texture.name, " 读不到，", colour ? "用基础色" : "不用它",
                                  "（", bytes.error(), "）"));
  }
  return texture;
}

// Adds exactly one material per entry, in file order, so read_meshes can use the glTF material
// index as it is.
void GltfReader::read_materials() {
  const Json& materials = member(doc_, "materials");
  for (size_t i = 0; i < array_size(materials); ++i) {
    const Json& mat = materials[i];
    const Json& pbr = member(mat, "pbrMetallicRoughness");
    ModelMaterial m;
    if (const std::string* name = string_of(member(mat, "name"))) m.name = *name;
    const Json& factor = member(pbr, "baseColorFactor");
    // Channels missing from a short array keep the material's default, while an entry that is not
    // a number becomes 1.
    for (size_t c = 0; c < 4 && c < array_size(factor); ++c) m.color[c] = number_of(factor[c], 1.0f);
    m.base_color_texture = resolve_texture(member(pbr, "baseColorTexture"), "贴图");
    // Only the base colour texture is kept without bytes, so its name survives. The others are
    // dropped, which also means that an unreadable metallic-roughness texture does not count in
    // the test below.
    auto kept = [](std::optional<ModelTexture> t) {
      return t && t->bytes ? t : std::nullopt;
    };
    m.normal_texture = kept(resolve_texture(member(mat, "normalTexture"), "法线贴图"));
    m.metallic_roughness_texture =
        kept(resolve_texture(member(pbr, "metallicRoughnessTexture"), "金属度粗糙度贴图"));
    m.occlusion_texture = kept(resolve_texture(member(mat, "occlusionTexture"), "遮蔽贴图"));
    if (has_key(mat, "emissiveTexture")) {
      model_.warnings.push_back(cat("材质 ", m.name, " 的自发光贴图没有导入（要发光用 emissive）"));
    }
    // The pair is set only when the file says something about it. A missing factor then counts as
    // 1: a roughnessFactor of 0.4 alone gives (1, 0.4).
    if (has_key(pbr, "metallicFactor") || has_key(pbr, "roughnessFactor") ||
        m.metallic_roughness_texture) {
      m.metallic_roughness = std::pair{std::clamp(number_of(member(pbr, "metallicFactor"), 1.0f), 0.0f, 1.0f),
                                       std::clamp(number_of(member(pbr, "roughnessFactor"), 1.0f), 0.0f, 1.0f)};
    }
    const std::string* mode = string_of(member(mat, "alphaMode"));
    m.blend = mode && *mode == "BLEND";
    model_.materials.push_back(std::move(m));
  }
}

// Regroups flat values into arrays of N. An incomplete group at the end is dropped, so 7 floats
// with N = 3 give 2 arrays. The copy relies on std::array<float, N> being laid out as N plain
// floats.
template <size_t N>
std::vector<std::array<float, N>> grouped(const std::vector<float>& flat) {
  std::vector<std::array<float, N>> out(flat.size() / N);
  if (!out.empty()) std::memcpy(out.data(), flat.data(), out.size() * sizeof(out[0]));
  return out;
}

// Builds the primitives of each mesh. Unsupported modes and triangles with non-finite vertices are
// left out with a warning, but a missing POSITION, an unreadable accessor or an index out of range
// fails the whole file.
vesk_pal::Status GltfReader::read_meshes() {
  const Json& meshes = member(doc_, "meshes");
  for (size_t m = 0; m < array_size(meshes); ++m) {
    std::vector<ModelPrimitive> primitives;
    const Json& list = member(meshes[m], "primitives");
    for (size_t p = 0; p < array_size(list); ++p) {
      const Json& prim = list[p];
      // glTF takes a primitive without a mode as a triangle list, which is mode 4.
      uint64_t mode = uint_of(member(prim, "mode")).value_or(4);
      if (mode != 4) {
        // Only triangle lists are imported; the warning names what the primitive holds.
        const char* what = mode <= 3 ? "点或线" : mode == 5 ? "三角形带" : mode == 6 ? "三角形扇" : "不认识的图元";
        model_.warnings.push_back(cat("网格 ", m, " 里有", what, "（mode ", mode, "），没有导入"));
        if (!first_left_out_) first_left_out_ = model_.warnings.back();
        continue;
      }
      if (has_key(prim, "targets")) {
        model_.warnings.push_back(cat("网格 ", m, " 的形变目标（morph targets）没有导入"));
      }
      const Json& attributes = member(prim, "attributes");
      std::optional<uint64_t> position = uint_of(member(attributes, "POSITION"));
      if (!position) return fail(cat("网格 ", m, " 没有 POSITION"));
      std::vector<Vec3> positions = grouped<3>(VESK_TRY(read_accessor(*position, 3)));
      std::vector<uint32_t> indices;
      if (std::optional<uint64_t> acc = uint_of(member(prim, "indices"))) {
        indices = VESK_TRY(read_indices(*acc));
      } else {
        // The generated indices 0, 1, 2 and so on come from no accessor, so they are charged
        // separately.
        VESK_TRY(spend(positions.size()));
        indices.resize(positions.size());
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint32_t>(i);
      }
      // Must run before the finite test and the unrolling below, as both use the indices to look
      // up positions without a check.
      for (uint32_t i : indices)
        if (i >= positions.size()) return fail(cat("网格 ", m, " 的索引超出了顶点数"));
      // A vertex at infinity (or NaN) has no place in the scene and no bounds: the triangles
      // that use one are left out, and said.
      auto finite = [&](uint32_t i) {
        return std::isfinite(positions[i][0]) && std::isfinite(positions[i][1]) && std::isfinite(positions[i][2]);
      };
      if (!std::all_of(positions.begin(), positions.end(),
                       [](const Vec3& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); })) {
        std::vector<uint32_t> kept;
        uint64_t dropped = 0;
        // Moves in whole triangles: of 7 indices, the first 6 form two triangles and the last is
        // dropped.
        for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
          if (finite(indices[t]) && finite(indices[t + 1]) && finite(indices[t + 2])) {
            kept.insert(kept.end(), indices.begin() + static_cast<std::ptrdiff_t>(t),
                        indices.begin() + static_cast<std::ptrdiff_t>(t + 3));
          } else {
            ++dropped;
          }
        }
        indices = std::move(kept);
        if (dropped > 0) {
          model_.warnings.push_back(cat("网格 ", m, " 有 ", dropped, " 个三角形的顶点不是有限数（inf 或 NaN），没有导入"));
          if (!first_left_out_) first_left_out_ = model_.warnings.back();
        }
      }
      std::optional<size_t> material;
      // A material index out of range leaves the primitive without a material and does not fail
      // the file.
      if (std::optional<uint64_t> mat = uint_of(member(prim, "material"));
          mat && *mat < model_.materials.size()) {
        material = static_cast<size_t>(*mat);
      }
      std::vector<Vec2> uvs;
      if (std::optional<uint64_t> acc = uint_of(member(attributes, "TEXCOORD_0"))) {
        uvs = grouped<2>(VESK_TRY(read_accessor(*acc, 2)));
      }
      Mesh mesh;
      if (std::optional<uint64_t> acc = uint_of(member(attributes, "NORMAL"))) {
        std::vector<Vec3> normals = grouped<3>(VESK_TRY(read_accessor(*acc, 3)));
        // Positions and indices are moved away here, so the `finite` lambda, which refers to
        // positions, must not be called from this point on.
        mesh.positions = std::move(positions);
        mesh.indices = std::move(indices);
        // Cut to the vertex count, so that no UV lies past the last position.
        if (uvs.size() > mesh.positions.size()) uvs.resize(mesh.positions.size());
        mesh.uvs = std::move(uvs);
        if (normals.size() == mesh.positions.size()) {
          mesh.normals = std::move(normals);
        } else {
          // One normal per position is what every consumer relies on.
          mesh_recompute_normals(mesh);
          model_.warnings.push_back(cat("网格 ", m, " 的法线个数和顶点数对不上，法线重新算了"));
        }
      } else {
        // Without normals each index gets a vertex of its own, which can multiply the data, so
        // eight values per index are charged before anything is allocated: 300 indices cost 2400.
        VESK_TRY(spend(uint64_t{8} * indices.size()));
        std::vector<Vec3> soup(indices.size());
        for (size_t i = 0; i < indices.size(); ++i) soup[i] = positions[indices[i]];
        mesh = mesh_from_triangles(std::move(soup));
        if (!uvs.empty()) {
          // Relies on mesh_from_triangles keeping the corners in order, so that vertex i is still
          // corner i of the index list. A corner whose index has no UV keeps (0, 0).
          mesh.uvs.resize(indices.size(), Vec2{0, 0});
          for (size_t i = 0; i < indices.size(); ++i)
            if (indices[i] < uvs.size()) mesh.uvs[i] = uvs[indices[i]];
        }
      }
      primitives.push_back({SharedMesh(std::move(mesh)), material});
    }
    // Pushed even when empty, because nodes refer to meshes by position in this list.
    meshes_.push_back(std::move(primitives));
  }
  return {};
}

Mat4 node_matrix(const Json& node) {
  const Json& matrix = member(node, "matrix");
  // A full matrix of 16 numbers wins over the separate parts; one of another length is ignored and
  // the parts are used.
  if (matrix.is_array() && matrix.size() == 16) {
    Mat4 m{};
    for (size_t i = 0; i < 16; ++i) m[i] = number_of(matrix[i], 0.0f);
    return m;
  }
  // Arrays shorter than needed keep the defaults for their missing numbers.
  auto read = [](const Json& array, auto value) {
    // An entry that is present but not a number becomes 0, not the default.
    for (size_t i = 0; i < value.size() && i < array_size(array); ++i) value[i] = number_of(array[i], 0.0f);
    return value;
  };
  Vec3 t = read(member(node, "translation"), Vec3{0, 0, 0});
  Quat q = read(member(node, "rotation"), Quat{0, 0, 0, 1});
  Vec3 s = read(member(node, "scale"), Vec3{1, 1, 1});
  // The floor keeps a rotation of all zeros from dividing by zero, which would fill the matrix
  // with NaN.
  float len = std::max(std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]), 1e-12f);
  Mat4 r = quat_matrix({q[0] / len, q[1] / len, q[2] / len, q[3] / len});
  // The order is translation × rotation × scale, as glTF defines it, so a point is scaled first
  // and moved last. Another order would let the scale distort the translation.
  return mat4_mul(mat4_mul(mat4_translation(t), r), mat4_scale(s));
}

// Walks the tree depth first with an explicit stack, so a deep tree costs no call stack. A node is
// stored before its children are visited, which means that a parent's index is smaller than its
// children's.
vesk_pal::Status GltfReader::read_nodes() {
  const Json& nodes = member(doc_, "nodes");
  size_t count = array_size(nodes);
  node_map_.assign(count, std::nullopt);
  std::vector<uint64_t> roots;
  // Takes the scene the file names, or scene 0. If that scene has no node list, the roots are the
  // nodes that no other node names as a child.
  const Json& scene_nodes =
      member(element(member(doc_, "scenes"), uint_of(member(doc_, "scene")).value_or(0)), "nodes");
  if (scene_nodes.is_array()) {
    for (const Json& n : scene_nodes)
      if (auto i = uint_of(n)) roots.push_back(*i);
  } else {
    std::vector<bool> is_child(count, false);
    for (size_t n = 0; n < count; ++n) {
      const Json& children = member(nodes[n], "children");
      for (size_t c = 0; c < array_size(children); ++c)
        if (auto i = uint_of(children[c]); i && *i < count) is_child[static_cast<size_t>(*i)] = true;
    }
    for (size_t n = 0; n < count; ++n)
      if (!is_child[n]) roots.push_back(n);
  }
  std::vector<std::pair<uint64_t, std::optional<size_t>>> stack;
  // Pushed in reverse so that they pop in file order: roots 2 and 5 are pushed as 5, 2 and visited
  // as 2, 5.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, std::nullopt});
  while (!stack.empty()) {
    auto [n, parent] = stack.back();
    stack.pop_back();
    if (n >= count) return fail(cat("没有节点 ", n));
    // Refuses both a cycle and a node shared by two parents, and so guarantees that the loop ends.
    if (node_map_[n]) return fail(cat("节点 ", n, " 出现了两次（glTF 的节点树不能有环）"));
    const Json& node = nodes[static_cast<size_t>(n)];
    ModelNode out;
    out.parent = parent;
    if (const std::string* name = string_of(member(node, "name"))) out.name = *name;
    out.local = node_matrix(node);
    if (auto mesh = uint_of(member(node, "mesh")); mesh && *mesh < meshes_.size()) {
      // Copied and not moved, since several nodes may use the same mesh.
      out.primitives = meshes_[static_cast<size_t>(*mesh)];
    }
    size_t index = model_.nodes.size();
    node_map_[n] = index;
    model_.nodes.push_back(std::move(out));
    const Json& children = member(node, "children");
    // Counts down so that the first child is popped first; the test before the decrement keeps the
    // unsigned counter from running below zero.
    for (size_t c = array_size(children); c-- > 0;)
      if (auto i = uint_of(children[c])) stack.push_back({*i, index});
  }
  return {};
}

// Must follow read_nodes, because channels are stored with model node indices. A channel that
// cannot be used is skipped, and only an exhausted budget fails the read.
vesk_pal::Status GltfReader::read_animations() {
  const Json& animations = member(doc_, "animations");
  for (size_t a = 0; a < array_size(animations); ++a) {
    const Json& anim = animations[a];
    ModelAnimation out;
    const std::string* name = string_of(member(anim, "name"));
    out.name = name ? *name : cat("anim_", a);
    const Json& samplers = member(anim, "samplers");
    const Json& channels = member(anim, "channels");
    for (size_t c = 0; c < array_size(channels); ++c) {
      const Json& channel = channels[c];
      std::optional<uint64_t> sampler_index = uint_of(member(channel, "sampler"));
      if (!sampler_index || *sampler_index >= array_size(samplers)) continue;
      const Json& target = member(channel, "target");
      std::optional<uint64_t> node = uint_of(member(target, "node"));
      // A node outside the imported tree has no model index, so there is nothing for the channel
      // to move.
      if (!node || *node >= node_map_.size() || !node_map_[*node]) continue;
      const std::string* path = string_of(member(target, "path"));
      ModelChannel ch;
      if (path && *path == "translation") ch.path = ChannelPath::Translation;
      else if (path && *path == "rotation") ch.path = ChannelPath::Rotation;
      else if (path && *path == "scale") ch.path = ChannelPath::Scale;
      else continue;
      const Json& sampler = samplers[static_cast<size_t>(*sampler_index)];
      std::optional<uint64_t> input = uint_of(member(sampler, "input"));
      std::optional<uint64_t> output = uint_of(member(sampler, "output"));
      if (!input || !output) continue;
      ch.node = *node_map_[*node];
      auto times = read_accessor(*input, 1);
      // Checked before the ordinary failure, or running out of budget would look like one bad
      // channel and be skipped in silence.
      if (over_budget_) return fail(kOverBudget);
      if (!times) continue;
      ch.times = std::move(*times);
      const std::string* interpolation = string_of(member(sampler, "interpolation"));
      ch.step = interpolation && *interpolation == "STEP";
      auto keys = read_accessor(*output, ch.path == ChannelPath::Rotation ? 4 : 3);
      if (over_budget_) return fail(kOverBudget);
      if (!keys) continue;
      size_t key_count;
      if (ch.path == ChannelPath::Rotation) {
        ch.rotations = grouped<4>(*keys);
        for (Quat& q : ch.rotations) q = quat_normalize(q);
        key_count = ch.rotations.size();
      } else {
        ch.vectors = grouped<3>(*keys);
        key_count = ch.vectors.size();
      }
      // Each time needs exactly one key. This also drops CUBICSPLINE channels, whose output holds
      // two tangents besides each value: 5 times come with 15 entries.
      if (key_count == 0 || key_count != ch.times.size()) continue;
      out.channels.push_back(std::move(ch));
    }
    if (out.channels.empty()) {
      model_.warnings.push_back(cat("动画 ", out.name, " 没有导入（无有效通道）"));
    } else {
      model_.animations.push_back(std::move(out));
    }
  }
  return {};
}

vesk_pal::Status GltfReader::read_skins() {
  const Json& skins = member(doc_, "skins");
  for (size_t s = 0; s < array_size(skins); ++s) {
    const Json& skin = skins[s];
    ModelSkin out;
    const std::string* name = string_of(member(skin, "name"));
    out.name = name ? *name : cat("skin_", s);
    const Json& joints = member(skin, "joints");
    for (size_t j = 0; j < array_size(joints); ++j) {
      // Joints are stored as model node indices, so this needs the map that read_nodes filled.
      if (auto n = uint_of(joints[j]); n && *n < node_map_.size() && node_map_[*n]) {
        out.joints.push_back(*node_map_[*n]);
      }
    }
    if (out.joints.empty()) continue;
    std::optional<Result<std::vector<float>>> matrices;
    if (auto acc = uint_of(member(skin, "inverseBindMatrices"))) matrices = read_accessor(*acc, 16);
    if (over_budget_) return fail(kOverBudget);
    // Absent and unreadable matrices are treated alike: each joint gets the identity.
    if (matrices && *matrices) {
      out.inverse_bind = grouped<16>(**matrices);
    } else {
      out.inverse_bind.assign(out.joints.size(), kIdentity);
    }
    model_.skins.push_back(std::move(out));
  }
  return {};
}

Result<Model> GltfReader::read(std::optional<std::span<const uint8_t>> bin) {
  const Json& required = member(doc_, "extensionsRequired");
  // Any required extension refuses the file, because the data cannot be read correctly without it.
  // Only the first one listed chooses the message.
  if (required.is_array() && !required.empty()) {
    const std::string* ext = string_of(required[0]);
    std::string name = ext ? *ext : std::string();
    if (name == "KHR_draco_mesh_compression")
      return fail("网格用 Draco 压缩了，读不了；导出时关掉 Draco 压缩（Blender：Compression 不勾）");
    if (name == "EXT_meshopt_compression") return fail("网格用 meshopt 压缩了，读不了；导出时关掉压缩");
    if (name == "KHR_texture_basisu") return fail("贴图是 KTX2/Basis，读不了；导出时选 PNG 或 JPEG 贴图");
    return fail(cat("这个 glTF 要用扩展 ", name, "，读不了；导出时不要用它"));
  }
  VESK_TRY(load_buffers(bin));
  read_materials();
  VESK_TRY(read_meshes());
  VESK_TRY(read_nodes());
  VESK_TRY(read_animations());
  VESK_TRY(read_skins());
  // Counts through the nodes, so a mesh that no imported node uses does not make the file count as
  // having geometry.
  uint64_t triangles = 0;
  for (const ModelNode& node : model_.nodes)
    for (const ModelPrimitive& p : node.primitives) triangles += p.mesh->indices.size() / 3;
  if (triangles == 0) {
    if (first_left_out_) return fail(cat("glTF 里没有三角形网格：", *first_left_out_));
    return fail("glTF 里没有三角形网格");
  }
  // A member is not moved implicitly on return, so without std::move the whole model would be
  // copied.
  return std::move(model_);
}

}  // namespace

Result<Model> read_gltf(std::span<const uint8_t> bytes, Companions& companions) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::optional<std::span<const uint8_t>> bin;
  if (text.starts_with("glTF")) {
    if (bytes.size() < 8 || le32(bytes, 4) != 2) return fail("只读得了 glTF 2.0 的 .glb");
    std::optional<std::string_view> json;
    // Chunks begin after the 12-byte header, each with its own 8 bytes of length and type. A JSON
    // chunk of 100 bytes at 12 puts the next one at 12 + 8 + 100 = 120.
    uint64_t at = 12;
    while (at + 8 <= bytes.size()) {
      uint64_t length = le32(bytes, static_cast<size_t>(at));
      uint32_t type = le32(bytes, static_cast<size_t>(at + 4));
      // The sum is made in 64 bits, so a chunk length near the 32-bit limit cannot wrap and pass.
      if (at + 8 + length > bytes.size()) return fail(".glb 被截断了");
      std::span<const uint8_t> data = bytes.subspan(static_cast<size_t>(at + 8), static_cast<size_t>(length));
      if (type == kChunkJson) json = std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
      // Chunks of other types are stepped over, and a later chunk of the same type replaces an
      // earlier one.
      if (type == kChunkBin) bin = data;
      at += 8 + length;
    }
    if (!json) return fail(".glb 里没有 JSON");
    text = *json;
  }
  if (json_depth(text) > kMaxJsonDepth) return fail("glTF 的 JSON 读不懂：nesting too deep");
  Json doc;
  try {
    // Parser exceptions stop here and become a failed result, like every other error of the
    // reader.
    doc = Json::parse(text);
  } catch (const Json::exception& e) {
    return fail(cat("glTF 的 JSON 读不懂：", e.what()));
  }
  // A glTF 1.0 document (its meshes and accessors are objects keyed by id) would read as one
  // without meshes; it is refused for its version, as a 1.0 .glb is.
  const Json& version = member(member(doc, "asset"), "version");
  const std::string* version_text = string_of(version);
  // A document without a version string is refused only when its meshes form an object, the layout
  // of 1.0; otherwise it is read as 2.0.
  if ((version_text && !version_text->empty() && (*version_text)[0] >= '0' && (*version_text)[0] <= '1') ||
      (!version_text && member(doc, "meshes").is_object()))
    return fail(cat("只读得了 glTF 2.0，这个文件是 glTF ", version_text ? *version_text : std::string("1.0")));
  GltfReader reader(doc, companions, bytes.size());
  return reader.read(bin);
}

}  // namespace vesk3d::import_detail
