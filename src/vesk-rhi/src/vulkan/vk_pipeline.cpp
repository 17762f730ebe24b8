// Graphics pipelines on Vulkan: the description checked against what the shaders declare (vertex
// semantics, resources inside the binding layout), built with dynamic rendering, and kept by the
// device under the description so later views reuse them.
#include <algorithm>
#include <cstring>

#include "layout.h"
#include "spirv.h"
#include "vesk-pal/text.h"
#include "vk_internal.h"

namespace vesk_rhi::gpu::vk {

namespace {

using vesk_pal::cat;
using vesk_pal::fail;

// Works on its own copy, so the caller's string stays as it was. The cast to unsigned char is
// needed because toupper is undefined for negative char values. Both the key and the vertex input
// match go through here, so "texcoord" and "TEXCOORD" count as the same semantic.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The description as bytes: the map key of the device's pipelines.
std::string key_of(const PipelineDesc& d) {
  // Appends the raw bytes of one field after another. Any field of PipelineDesc that
  // build_pipeline reads must be added here too, or two different descriptions would share one
  // pipeline.
  std::string k;
  auto put = [&](const void* p, size_t n) { k.append(static_cast<const char*>(p), n); };
  auto put_value = [&](const auto& v) { put(&v, sizeof v); };
  // Shaders enter the key by address, not by content: two blobs with equal code get separate
  // entries, and a missing pixel shader adds a null pointer. This is sound only while a cached
  // blob's address cannot be reused, which create_pipeline ensures by holding the blobs.
  const ShaderBlob* vs = d.vertex.get();
  const ShaderBlob* ps = d.pixel.get();
  put_value(vs);
  put_value(ps);
  for (const VertexElement& e : d.elements) {
    k += upper(e.semantic);
    // The semantic is the one field of varying length in an element, so a zero byte marks where it
    // ends and the index begins.
    k += '\0';
    put_value(e.semantic_index);
    put_value(e.format);
    put_value(e.slot);
    put_value(e.offset);
  }
  k += '|';
  for (const VertexSlot& s : d.slots) {
    put_value(s.stride);
    put_value(s.per_instance);
  }
  k += '|';
  put_value(d.blend);
  put_value(d.depth_test);
  put_value(d.depth_write);
  put_value(d.depth_func);
  put_value(d.cull);
  put_value(d.front_clockwise);
  put_value(d.depth_clip);
  put_value(d.depth_bias);
  put_value(d.slope_bias);
  put_value(d.bias_clamp);
  put_value(d.wireframe);
  put_value(d.topology);
  put_value(d.color_format);
  put_value(d.depth_format);
  put_value(d.sample_count);
  k += '|';
  for (uint32_t v : d.pixel_constants) put_value(v);
  return k;
}

const char* stage_name(ShaderStage s) { return s == ShaderStage::Vertex ? "顶点" : "像素"; }

// Every descriptor resource a shader uses must be one of the binding layout's, of its kind,
// and visible to its stage.
Status check_resources(const spirv::ModuleInfo& info, ShaderStage stage) {
  // Push constants are not listed among the resources, so they need their own test ahead of the
  // loop.
  if (info.push_constants)
    return fail(cat(stage_name(stage), "着色器用了 push_constant，绑定布局里没有（常量请放在 b0 或 b1）"));
  for (const spirv::Resource& r : info.resources) {
    // Starts as refused: a set and binding that match no branch below fail just like a resource of
    // the wrong kind.
    bool ok = false;
    // The two constant blocks are open to both stages, while samplers and textures below are
    // accepted for the pixel stage alone.
    if (r.set == 0 && (r.binding == layout::kDrawBinding || r.binding == layout::kFrameBinding)) {
      ok = r.kind == spirv::ResourceKind::UniformBlock;
    } else if (r.set == 0 &&
               (r.binding == layout::kSampler0Binding || r.binding == layout::kSampler1Binding ||
                r.binding == layout::kSampler2Binding)) {
      // Each texture table is a descriptor set of its own with a single image at binding 0, so the
      // table is chosen by the set number and any other binding is refused.
      ok = r.kind == spirv::ResourceKind::Sampler && stage == ShaderStage::Pixel;
    } else if (r.set >= layout::kFirstTextureSet &&
               r.set < layout::kFirstTextureSet + layout::kTextureTables && r.binding == 0) {
      ok = r.kind == spirv::ResourceKind::Image && stage == ShaderStage::Pixel;
    }
    if (!ok) {
      return fail(cat(stage_name(stage), "着色器用到的 ", r.name.empty() ? "资源" : r.name,
                      " 不在绑定布局里（常量 b0、b1，像素着色器的贴图 t0–t4 与采样器 s0–s2）"));
    }
  }
  return {};
}

VkCompareOp compare_op(CompareOp op) {
  switch (op) {
    case CompareOp::Never: return VK_COMPARE_OP_NEVER;
    case CompareOp::Less: return VK_COMPARE_OP_LESS;
    case CompareOp::LessEqual: return VK_COMPARE_OP_LESS_OR_EQUAL;
    case CompareOp::Always: return VK_COMPARE_OP_ALWAYS;
  }
  // Reached only by a value outside the enumeration; it then behaves as Always.
  return VK_COMPARE_OP_ALWAYS;
}

// Owns one shader module for the length of a build, so each early return in build_pipeline
// releases what was made before it. make_module fills it by reference, which keeps a single owner
// per handle.
struct Module {
  VkDevice device = VK_NULL_HANDLE;
  VkShaderModule module = VK_NULL_HANDLE;
  ~Module() {
    if (module) vkDestroyShaderModule(device, module, nullptr);
  }
};

Status make_module(VkDevice device, const ShaderBlob& blob, Module& out) {
  std::vector<uint32_t> code = spirv::strip_hlsl_decorations(blob.code);
  if (code.empty()) return fail("着色器编译没有结果");
  VkShaderModuleCreateInfo ci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  // Vulkan wants the size in bytes while the vector counts 32-bit words: 300 words give 1200.
  ci.codeSize = code.size() * 4;
  ci.pCode = code.data();
  out.device = device;
  if (VkResult r = vkCreateShaderModule(device, &ci, nullptr, &out.module); r != VK_SUCCESS)
    return fail(error_text("vkCreateShaderModule", r));
  return {};
}

}  // namespace

// The body runs before the members are destroyed, so ctx_ still holds the device here. Vulkan
// requires that no submitted work still uses the pipeline at this point.
VulkanPipeline::~VulkanPipeline() {
  if (pipeline) vkDestroyPipeline(ctx_->device, pipeline, nullptr);
}

// Returns the cached pipeline for an equal description or builds and stores a new one. The lock is
// held during the build as well, so two threads asking for the same description build it once, and
// other callers wait meanwhile.
Result<SharedPipeline> VulkanDevice::create_pipeline(const PipelineDesc& desc) {
  if (!desc.vertex || desc.vertex->stage != ShaderStage::Vertex ||
      (desc.pixel && desc.pixel->stage != ShaderStage::Pixel))
    return fail("a pipeline needs a vertex shader and at most one pixel shader");
  std::string key = key_of(desc);
  std::lock_guard lock(pipelines_mutex_);
  if (auto it = pipelines_.find(key); it != pipelines_.end()) return SharedPipeline(it->second);
  // A failed build returns here with nothing stored, so the next request for the same description
  // tries again.
  VkPipeline p = VESK_TRY(build_pipeline(desc));
  auto pipeline = std::make_shared<VulkanPipeline>(ctx_, p);
  pipelines_.emplace(std::move(key), pipeline);
  // Keeps each blob alive once, skipping an absent pixel shader and blobs already held. If one
  // were freed, a new blob could land at its address and be given the old pipeline by the map.
  for (const SharedShaderBlob& b : {desc.vertex, desc.pixel})
    if (b && std::find(blobs_.begin(), blobs_.end(), b) == blobs_.end()) blobs_.push_back(b);
  return SharedPipeline(std::move(pipeline));
}

// Checks both shaders before creating any Vulkan object, then fills the state structures and
// creates the pipeline. Those structures point at locals of this function, so the locals must stay
// in scope and their vectors unchanged until vkCreateGraphicsPipelines returns. The caller takes
// ownership of the raw handle.
Result<VkPipeline> VulkanDevice::build_pipeline(const PipelineDesc& d) {
  spirv::ModuleInfo vs_info = spirv::inspect(d.vertex->code);
  if (!vs_info.valid) return fail("着色器编译没有结果");
  VESK_TRY(check_resources(vs_info, ShaderStage::Vertex));
  if (d.pixel) {
    spirv::ModuleInfo ps_info = spirv::inspect(d.pixel->code);
    if (!ps_info.valid) return fail("着色器编译没有结果");
    VESK_TRY(check_resources(ps_info, ShaderStage::Pixel));
  }

  // Vertex inputs by semantic, as the input layout of Direct3D matches them.
  std::vector<VkVertexInputAttributeDescription> attributes;
  std::vector<bool> slot_used(d.slots.size(), false);
  // Driven by what the shader reads: layout elements it does not use are dropped, while an input
  // without an element is an error. For example, input TEXCOORD 1 at location 2, with an element
  // in slot 0 at offset 12, becomes location 2, binding 0, offset 12.
  for (const spirv::Input& in : vs_info.inputs) {
    auto e = std::find_if(d.elements.begin(), d.elements.end(), [&](const VertexElement& e) {
      return upper(e.semantic) == in.semantic && e.semantic_index == in.index;
    });
    // The slot is tested here because it indexes slot_used below; with two slots, slot 2 is
    // refused.
    if (e == d.elements.end() || e->slot >= d.slots.size()) {
      return fail(cat("顶点着色器的输入 ", in.semantic, in.index ? std::to_string(in.index) : "",
                      " 不在顶点布局里"));
    }
    attributes.push_back({in.location, e->slot, vk_format(e->format), e->offset});
    slot_used[e->slot] = true;
  }
  std::vector<VkVertexInputBindingDescription> bindings;
  for (uint32_t i = 0; i < d.slots.size(); ++i) {
    // Unused slots get no binding, but the others keep their numbers: with slots 0 and 2 in use,
    // the bindings are 0 and 2, as the attributes expect.
    if (!slot_used[i]) continue;
    bindings.push_back({i, d.slots[i].stride,
                        d.slots[i].per_instance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
  }

  // Both modules are destroyed on return, on success too; Vulkan allows this once the pipeline has
  // been created.
  Module vs, ps;
  VESK_TRY(make_module(ctx_->device, *d.vertex, vs));
  VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                               {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = vs.module;
  stages[0].pName = d.vertex->entry.c_str();
  uint32_t stage_count = 1;
  if (d.pixel) {
    VESK_TRY(make_module(ctx_->device, *d.pixel, ps));
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = ps.module;
    stages[1].pName = d.pixel->entry.c_str();
    stage_count = 2;
  }
  std::vector<VkSpecializationMapEntry> constants;
  // The position in the list is the specialization constant's id. Three values give ids 0, 1 and 2
  // at offsets 0, 4 and 8, with 12 bytes of data.
  for (uint32_t i = 0; i < d.pixel_constants.size(); ++i)
    constants.push_back({i, static_cast<uint32_t>(i * sizeof(uint32_t)), sizeof(uint32_t)});
  VkSpecializationInfo specialization{};
  if (d.pixel && !constants.empty()) {
    specialization.mapEntryCount = static_cast<uint32_t>(constants.size());
    specialization.pMapEntries = constants.data();
    specialization.dataSize = d.pixel_constants.size() * sizeof(uint32_t);
    specialization.pData = d.pixel_constants.data();
    stages[1].pSpecializationInfo = &specialization;
  }

  VkPipelineVertexInputStateCreateInfo vi{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  vi.vertexBindingDescriptionCount = static_cast<uint32_t>(bindings.size());
  vi.pVertexBindingDescriptions = bindings.data();
  vi.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
  vi.pVertexAttributeDescriptions = attributes.data();
  VkPipelineInputAssemblyStateCreateInfo ia{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  ia.topology = d.topology == Topology::Lines ? VK_PRIMITIVE_TOPOLOGY_LINE_LIST
                                              : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  VkPipelineViewportStateCreateInfo vp{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  // Only the counts are fixed here. The viewport and scissor themselves are dynamic state and must
  // be set in the command buffer before a draw.
  vp.viewportCount = 1;
  vp.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo rs{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  // Clamping may be enabled only where the device feature is on; without it, depth clipping stays
  // in force even if the description turns it off.
  rs.depthClampEnable = !d.depth_clip && ctx_->depth_clamp;
  rs.polygonMode = d.wireframe ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
  rs.cullMode = d.cull == Cull::Back ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE;
  // With the viewport flipped, the winding seen on screen is Direct3D's.
  rs.frontFace = d.front_clockwise ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
  // A clamp value alone does not turn the bias on; one of the two factors must be nonzero.
  rs.depthBiasEnable = d.depth_bias != 0 || d.slope_bias != 0;
  rs.depthBiasConstantFactor = static_cast<float>(d.depth_bias);
  rs.depthBiasSlopeFactor = d.slope_bias;
  rs.depthBiasClamp = d.bias_clamp;
  rs.lineWidth = 1.0f;
  VkPipelineMultisampleStateCreateInfo ms{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  // Vulkan's sample flags have the value of their count, so 4 casts straight to the four-sample
  // bit. A count of 0 is taken as 1.
  ms.rasterizationSamples = static_cast<VkSampleCountFlagBits>(std::max<uint32_t>(d.sample_count, 1));
  VkPipelineDepthStencilStateCreateInfo ds{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
  ds.depthTestEnable = d.depth_test;
  ds.depthWriteEnable = d.depth_write;
  ds.depthCompareOp = compare_op(d.depth_func);
  VkPipelineColorBlendAttachmentState blend{};
  // Needed even without blending, since a zero mask would write no channel.
  blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                         VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
  // Source colour is not premultiplied. Colour 1.0 with alpha 0.25 over 0.4 gives 0.25 + 0.3 =
  // 0.55; the alpha, over 0.5, gives 0.25 + 0.375 = 0.625.
  if (d.blend == Blend::Alpha) {
    blend.blendEnable = VK_TRUE;
    blend.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.colorBlendOp = VK_BLEND_OP_ADD;
    blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blend.alphaBlendOp = VK_BLEND_OP_ADD;
  }
  VkPipelineColorBlendStateCreateInfo cb{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  VkFormat color_format = vk_format(d.color_format);
  // Without a colour format the pipeline has no colour attachment. The count here and the one in
  // the rendering info below have to agree.
  if (d.color_format != Format::Unknown) {
    cb.attachmentCount = 1;
    cb.pAttachments = &blend;
  }
  VkDynamicState dynamic[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo dy{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  dy.dynamicStateCount = 2;
  dy.pDynamicStates = dynamic;
  // Stands in for a render pass: these formats must match the attachments of the pass the pipeline
  // is used in.
  VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
  if (d.color_format != Format::Unknown) {
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachmentFormats = &color_format;
  }
  rendering.depthAttachmentFormat = vk_format(d.depth_format);

  VkGraphicsPipelineCreateInfo gp{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  gp.pNext = &rendering;
  gp.stageCount = stage_count;
  gp.pStages = stages;
  gp.pVertexInputState = &vi;
  gp.pInputAssemblyState = &ia;
  gp.pViewportState = &vp;
  gp.pRasterizationState = &rs;
  gp.pMultisampleState = &ms;
  gp.pDepthStencilState = &ds;
  gp.pColorBlendState = &cb;
  gp.pDynamicState = &dy;
  // All pipelines share the Context's one layout, which is why check_resources refuses shaders
  // that reach outside it.
  gp.layout = ctx_->pipeline_layout;
  VkPipeline pipeline = VK_NULL_HANDLE;
  if (VkResult r = vkCreateGraphicsPipelines(ctx_->device, ctx_->pipeline_cache, 1, &gp, nullptr, &pipeline);
      r != VK_SUCCESS)
    return fail(error_text("vkCreateGraphicsPipelines", r));
  return pipeline;
}

}  // namespace vesk_rhi::gpu::vk
