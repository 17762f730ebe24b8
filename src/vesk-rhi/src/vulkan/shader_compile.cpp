// HLSL to SPIR-V through shaderc, with the registers of the binding layout mapped onto Vulkan
// sets and bindings, and a process-wide cache of the results.
#include <shaderc/shaderc.h>

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "layout.h"
#include "vesk-pal/text.h"
#include "vesk-rhi/gpu.h"

namespace vesk_rhi::gpu {

namespace {

// Returns string literals, so the pointer outlives the shaderc result whose status it names; a
// value outside the listed cases falls past the switch to the last return.
const char* status_text(shaderc_compilation_status status) {
  switch (status) {
    case shaderc_compilation_status_success: return "success";
    case shaderc_compilation_status_invalid_stage: return "invalid stage";
    case shaderc_compilation_status_compilation_error: return "compilation error";
    case shaderc_compilation_status_internal_error: return "internal error";
    case shaderc_compilation_status_null_result_object: return "null result object";
    case shaderc_compilation_status_invalid_assembly: return "invalid assembly";
    case shaderc_compilation_status_validation_error: return "validation error";
    case shaderc_compilation_status_transformation_error: return "transformation error";
    case shaderc_compilation_status_configuration_error: return "configuration error";
  }
  return "unknown error";
}

// Stage and entry are compared before the source, so two keys that differ in either one are
// ordered without walking the long source text. The whole source is part of the key, so any edit
// to it gives a new entry.
struct CacheKey {
  std::string source, entry;
  ShaderStage stage;
  bool operator<(const CacheKey& o) const {
    return std::tie(stage, entry, source) < std::tie(o.stage, o.entry, o.source);
  }
};

struct Compiler {
  std::mutex mutex;  // guards the cache; compiling runs outside it
  std::map<CacheKey, SharedShaderBlob> cache;
  // May come back null; compile_shader checks for that before it compiles.
  shaderc_compiler_t compiler = shaderc_compiler_initialize();
  ~Compiler() { shaderc_compiler_release(compiler); }
};

Compiler& compiler() {
  static Compiler c;
  return c;
}

// Built anew for each compile that misses the cache and released when that call returns, so no
// options object is shared between threads.
struct Options {
  shaderc_compile_options_t options = shaderc_compile_options_initialize();
  Options() {
    shaderc_compile_options_set_source_language(options, shaderc_source_language_hlsl);
    shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan,
                                           shaderc_env_version_vulkan_1_3);
    // The semantics of vertex inputs ride along as decorations; the device reads and drops them.
    shaderc_compile_options_set_hlsl_functionality1(options, true);
    // shaderc takes set and binding as text: t1, for example, is passed as set "2", binding "0". A
    // register absent from kRegisters gets no mapping here.
    for (const layout::Register& r : layout::kRegisters) {
      std::string set = std::to_string(r.set), binding = std::to_string(r.binding);
      shaderc_compile_options_set_hlsl_register_set_and_binding(options, r.name, set.c_str(),
                                                                binding.c_str());
    }
  }
  ~Options() { shaderc_compile_options_release(options); }
};

}  // namespace

Result<SharedShaderBlob> compile_shader(std::string_view source, std::string_view entry,
                                        ShaderStage stage) {
  Compiler& c = compiler();
  // The key owns copies of both strings, which also gives shaderc the null-terminated entry name
  // that a string_view does not promise.
  CacheKey key{std::string(source), std::string(entry), stage};
  {
    std::lock_guard lock(c.mutex);
    if (auto it = c.cache.find(key); it != c.cache.end()) return it->second;
  }
  if (!c.compiler) return vesk_pal::fail(vesk_pal::cat("着色器编译失败：", "internal error", " "));
  Options options;
  shaderc_compilation_result_t result = shaderc_compile_into_spv(
      c.compiler, key.source.data(), key.source.size(),
      stage == ShaderStage::Vertex ? shaderc_vertex_shader : shaderc_fragment_shader,
      "vesk3d.hlsl", key.entry.c_str(), options.options);
  // Frees the result on every return below, after the return value has been built, so the error
  // message and the bytes can still be read until then.
  struct Release {
    shaderc_compilation_result_t r;
    ~Release() { shaderc_result_release(r); }
  } release{result};
  shaderc_compilation_status status = shaderc_result_get_compilation_status(result);
  // Failures return before the cache is touched, so the same broken source is compiled again on
  // the next request.
  if (status != shaderc_compilation_status_success) {
    const char* message = shaderc_result_get_error_message(result);
    return vesk_pal::fail(
        vesk_pal::cat("着色器编译失败：", status_text(status), " ", message ? message : ""));
  }
  size_t length = shaderc_result_get_length(result);
  // A SPIR-V header alone takes five 32-bit words, so fewer than 20 bytes, or a length that is not
  // whole words, cannot be a module.
  if (length < 4 * 5 || length % 4 != 0) return vesk_pal::fail("着色器编译没有结果");
  auto blob = std::make_shared<ShaderBlob>();
  blob->stage = stage;
  blob->entry = key.entry;
  blob->code.resize(length / 4);
  std::memcpy(blob->code.data(), shaderc_result_get_bytes(result), length);
  std::lock_guard lock(c.mutex);
  // Two threads can miss on the same key and both compile it. emplace keeps the entry that got in
  // first, and returning it->second hands both callers that one blob.
  auto [it, inserted] = c.cache.emplace(std::move(key), std::move(blob));
  return it->second;
}

}  // namespace vesk_rhi::gpu
