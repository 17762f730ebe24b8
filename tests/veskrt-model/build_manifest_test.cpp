// The build descriptor: stored form, the scan past false markers, the JSON rules and the module
// names; and the descriptor TolvaRuntime itself carries.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "veskrt-model/build_manifest.h"

using namespace veskrt_model;

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the build descriptor from both sides: as JSON text, and as bytes buried in a larger
// buffer. The helpers here assemble the stored form by hand, so that a single header field can be
// falsified while the rest stays right. sample() supplies the valid descriptor that the scan and
// JSON tests start from. The last test runs the same scan over a real executable and compares the
// result with the descriptor linked into the test.
Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

void put_u32(Bytes& out, uint32_t v) {
  // Least significant byte first, whatever the host order: 262145, which is 0x00040001, is stored
  // as 01 00 04 00.
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A stored descriptor with its header fields open to tampering.
Bytes stored(std::string_view json, uint32_t version = 1, std::optional<uint32_t> len = {},
             std::optional<uint32_t> checksum = {}) {
  Bytes body = bytes_of(json);
  Bytes out = bytes_of(kBuildManifestMarker);
  put_u32(out, version);
  // A given length or checksum replaces only the header field; the body is still appended whole.
  // The default checksum covers the JSON bytes alone, not the marker or the other fields.
  put_u32(out, len.value_or(uint32_t(body.size())));
  put_u32(out, checksum.value_or(fnv1a32(body)));
  append(out, body);
  return out;
}

EmbeddedBuildManifest sample() {
  // Starting from the runtime's own descriptor keeps the remaining fields realistic. The build id
  // tells a found sample from other descriptors, and JsonRules searches for the graphics mode and
  // the module mask by their exact text, so changing them here means changing the cases there.
  EmbeddedBuildManifest m = runtime_build_manifest();
  m.build_id = "sample";
  m.graphics_mode = GraphicsMode::D3d12;  // a descriptor as a Windows build stores it
  m.available_modules = kAllModulesMask;
  return m;
}

}  // namespace

TEST(BuildManifest, RuntimeDescriptorMatchesItsMaskAndVersion) {
  auto m = runtime_build_manifest();
  EXPECT_EQ(m.available_modules, kRuntimeModuleMask);
  EXPECT_EQ(m.build_id, "windows-x64-vesk2d-d3d12-m373f");
  EXPECT_EQ(m.runtime_version, "0.1.0");
  // Published programs are checked against the target id, which stays; the graphics named is
  // what composes the windows of this build: the CPU renderer.
  EXPECT_EQ(m.target_id, "windows-x64-vesk2d-d3d12");
  EXPECT_EQ(graphics_mode_text(m.graphics_mode), "cpu-software");
  // 57 is the length of the expected prefix, so both must change together. The comparison also
  // fixes the key order and the absence of spaces.
  EXPECT_EQ(build_manifest_json(m).substr(0, 57),
            R"({"schema_version":1,"build_id":"windows-x64-vesk2d-d3d12-)");
  EXPECT_EQ(parse_build_manifest_json(build_manifest_json(m)), m);
}

TEST(BuildManifest, ScanSkipsBrokenCandidatesAndFindsTheFirstValid) {
  const std::string json = build_manifest_json(sample());
  const Bytes good = stored(json);
  // Each of the first four entries has one falsified header field around the same valid JSON. The
  // length 262145 is 256 * 1024 + 1. The last entry has only two bytes after the marker, too few
  // for a header.
  const std::vector<std::pair<const char*, Bytes>> broken = {
      {"version 2", stored(json, 2)},
      {"length 0", stored(json, 1, 0)},
      {"length 262145", stored(json, 1, 262145)},
      {"wrong checksum", stored(json, 1, {}, 12345)},
      {"bare marker in code", bytes_of("xxVESKRTBMxx")},
  };
  for (const auto& [what, bad] : broken) {
    // The leading text puts the marker at offset 4, so the scan has to search for it.
    Bytes buffer = bytes_of("code");
    append(buffer, bad);
    EXPECT_FALSE(find_build_manifest(buffer)) << what;
    // The same buffer is scanned twice. Alone, the broken candidate must give nothing; with a
    // valid descriptor behind it, the scan must go on past the rejected marker and reach that one.
    append(buffer, good);
    auto found = find_build_manifest(buffer);
    ASSERT_TRUE(found) << what;
    EXPECT_EQ(found->build_id, "sample") << what;
  }
  // A length that runs past the end of the buffer.
  EXPECT_FALSE(find_build_manifest(stored(json, 1, uint32_t(json.size() + 1))));

  EmbeddedBuildManifest second = sample();
  second.build_id = "second";
  // Both descriptors are valid here, so the result depends on position alone.
  Bytes two = good;
  append(two, encode_build_manifest(second));
  EXPECT_EQ(find_build_manifest(two)->build_id, "sample");
}

TEST(BuildManifest, ShortBuffersAndLateMarkersGiveNothing) {
  // The header takes 20 bytes, an 8-byte marker and three 4-byte fields, so 19 bytes cannot hold
  // one. The filler is the marker's first letter.
  EXPECT_FALSE(find_build_manifest(Bytes(19, 'V')));
  Bytes late(40, 0);
  append(late, bytes_of("VESKRTBM\x01\0\0\0\x05"));  // marker less than 20 bytes before the end
  EXPECT_FALSE(find_build_manifest(late));
  EXPECT_FALSE(find_build_manifest({}));
}

TEST(BuildManifest, JsonRules) {
  const std::string valid = build_manifest_json(sample());
  // Replaces the first occurrence in a copy, so valid stays unchanged for the other cases. The
  // searched text must occur exactly as written: if it does not, EXPECT_NE reports it and replace
  // then throws on the npos position.
  auto with = [&](std::string_view from, std::string_view to) {
    std::string s = valid;
    auto at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
  };
  // The array form carries the thirteen values by position, without keys. The second array leaves
  // off the last value and must be refused.
  const std::string as_array =
      R"([1,"sample","0.1.0","t","vesk2d","d3d12","vesk-py-max","source-sealed","vbc-v1",16383,["a"],true,"r"])";
  const std::string twelve =
      R"([1,"sample","0.1.0","t","vesk2d","d3d12","vesk-py-max","source-sealed","vbc-v1",16383,["a"],true])";
  struct Case {
    std::string json;
    bool ok;
  };
  // Unknown keys are accepted, but a repeated known key is not. The module mask takes whole
  // numbers up to 18446744073709551615, which is 2^64 - 1; one more is refused, and so are 1.0 and
  // 1e3 although their values are whole. A mode may also be written as an object whose single
  // value is null. Under an unknown key, 100 nested arrays pass and 200 do not.
  const std::vector<Case> cases = {
      {valid, true},
      {"  \n" + valid + "\t ", true},
      {as_array, true},
      {twelve, false},
      {with(R"("build_id")", R"("extra":{"deep":[1,null]},"build_id")"), true},
      {with(R"("build_id":"sample",)", R"("build_id":"sample","build_id":"x",)"), false},
      {with(R"("render_engine":"vesk2d")", R"("render_engine":"Vesk2D")"), false},
      {with(R"("graphics_mode":"d3d12")", R"("graphics_mode":{"d3d12":null})"), true},
      {with(R"("graphics_mode":"d3d12")", R"("graphics_mode":{"d3d12":1})"), false},
      {with(R"("available_modules":16383)", R"("available_modules":-1)"), false},
      {with(R"("available_modules":16383)", R"("available_modules":1.0)"), false},
      {with(R"("available_modules":16383)", R"("available_modules":1e3)"), false},
      {with(R"("available_modules":16383)", R"("available_modules":18446744073709551615)"), true},
      {with(R"("available_modules":16383)", R"("available_modules":18446744073709551616)"), false},
      {with(R"("schema_version":1)", R"("schema_version":4294967296)"), false},
      {with(R"("source_revision":"workspace")", R"("source_revision":null)"), false},
      {with(R"("includes_dev_tools":true)", R"("includes_dev_tools":1)"), false},
      {with(R"("available_features":[)", R"("available_features":[1,)"), false},
      {with(R"(,"source_revision":"workspace")", ""), false},
      {valid + "x", false},
      {with(R"("build_id")", R"("deep":)" + std::string(100, '[') + std::string(100, ']') +
                                 R"(,"build_id")"),
       true},
      {with(R"("build_id")", R"("deep":)" + std::string(200, '[') + std::string(200, ']') +
                                 R"(,"build_id")"),
       false},
  };
  // Only acceptance is compared, not the parsed values.
  for (const auto& c : cases)
    EXPECT_EQ(parse_build_manifest_json(c.json).has_value(), c.ok) << c.json;
}

TEST(BuildManifest, ModuleMaskNames) {
  // 16383 is 2^14 - 1, so the fourteen lowest bits are set and each gives one name, starting from
  // bit 0.
  auto all = module_mask_names(16383);
  ASSERT_EQ(all.size(), 14u);
  EXPECT_EQ(all.front(), "VeskRT");
  EXPECT_EQ(all.back(), "VeskLLM");
  // 0x373F sets bits 0 to 5, 8 to 10, 12 and 13, which makes 6 + 3 + 2 = 11 names. Bits 6, 7 and
  // 11 are clear and their names are left out without a gap.
  EXPECT_EQ(module_mask_names(0x373F),
            (std::vector<std::string>{"VeskRT", "VoraRa", "VeskUI", "Vesk2D", "VeskRHI", "Vesk3D",
                                      "VeskAI", "VeskBus", "VeskWeb", "VeskStore", "VeskLLM"}));
  // Bit 20 lies above the named bits and is passed over without an error.
  EXPECT_TRUE(module_mask_names(uint64_t(1) << 20).empty());
  EXPECT_TRUE(module_mask_names(0).empty());
}

// The marker text also lies in the scanner's own code and data; the scan must pass over those
// and find the generated descriptor.
TEST(BuildManifest, TolvaRuntimeExecutableCarriesItsDescriptor) {
  std::ifstream in(std::string(TOLVA_BIN_DIR) + "/TolvaRuntime", std::ios::binary);
  ASSERT_TRUE(in);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration. Stream buffer iterators read raw bytes and skip no whitespace.
  Bytes exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto found = find_build_manifest(exe);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, runtime_build_manifest());
}
