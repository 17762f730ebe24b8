// The Vulkan device: instance and adapter choice, the binding layout, memory, buffers, textures,
// the shader heap, queue submissions with texture initialisation, and timeline-semaphore fences.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "layout.h"
#include "vesk-pal/text.h"
#include "vk_internal.h"

namespace vesk_rhi::gpu::vk {

namespace {

using vesk_pal::cat;
using vesk_pal::fail;

// Codes not listed fall back to a plain word, and error_text() adds the number, so nothing is lost
// for them.
const char* result_name(VkResult r) {
  switch (r) {
    case VK_SUCCESS: return "VK_SUCCESS";
    case VK_NOT_READY: return "VK_NOT_READY";
    case VK_TIMEOUT: return "VK_TIMEOUT";
    case VK_INCOMPLETE: return "VK_INCOMPLETE";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
    case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
    case VK_ERROR_MEMORY_MAP_FAILED: return "VK_ERROR_MEMORY_MAP_FAILED";
    case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case VK_ERROR_TOO_MANY_OBJECTS: return "VK_ERROR_TOO_MANY_OBJECTS";
    case VK_ERROR_FORMAT_NOT_SUPPORTED: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    case VK_ERROR_FRAGMENTED_POOL: return "VK_ERROR_FRAGMENTED_POOL";
    case VK_ERROR_OUT_OF_POOL_MEMORY: return "VK_ERROR_OUT_OF_POOL_MEMORY";
    default: return "VkResult";
  }
}

// Prints each message and counts the errors in the context passed as user data. The answer is
// VK_FALSE because VK_TRUE would make the Vulkan call that caused the message abort.
VkBool32 VKAPI_PTR on_debug_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                    VkDebugUtilsMessageTypeFlagsEXT,
                                    const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
  auto* ctx = static_cast<Context*>(user);
  if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) ctx->validation_errors++;
  // The layer prints its own messages only when nobody listens; we listen, so we print.
  std::fprintf(stderr, "%s\n", data && data->pMessage ? data->pMessage : "");
  return VK_FALSE;
}

bool has_extension(const std::vector<VkExtensionProperties>& list, const char* name) {
  for (const auto& e : list)
    if (std::strcmp(e.extensionName, name) == 0) return true;
  return false;
}

// Higher is preferred; the CPU device last unless asked for.
int preference(VkPhysicalDeviceType type, bool software) {
  // A negative score never beats the starting value in make_context(), so a software request
  // accepts nothing but a CPU device.
  if (software) return type == VK_PHYSICAL_DEVICE_TYPE_CPU ? 1 : -1;
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 5;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 4;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_OTHER: return 2;
    default: return 1;
  }
}

// Stage and access of a texture while it rests in a state.
struct Usage {
  VkPipelineStageFlags2 stage;
  VkAccessFlags2 access;
};

// Gives the stages and accesses that image_barrier() waits for on one side and blocks on the
// other. Attachment states include reads because loading, blending and depth testing read the
// target. ShaderResource names the fragment stage alone, matching the texture set layout; sampling
// in another stage would need both changed.
Usage usage_of(ResourceState s) {
  switch (s) {
    case ResourceState::RenderTarget:
      return {VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
              VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT};
    case ResourceState::DepthWrite:
      return {VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
              VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT};
    case ResourceState::ShaderResource:
      return {VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT};
    case ResourceState::CopySource:
    case ResourceState::ResolveSource:
      return {VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT};
    case ResourceState::CopyDest:
    case ResourceState::ResolveDest:
      return {VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT};
  }
  // Reached only by a value outside the cases above, where waiting for all commands is the widest
  // choice.
  return {VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_READ_BIT};
}

// Builds everything the device shares, in order of dependence: instance, adapter, queue family,
// logical device, samplers, layouts, then the serial semaphore and the init pool. An early return
// drops the context, and its destructor tests each handle, so a half-built context releases just
// what it had created.
Result<SharedContext> make_context(bool software) {
  auto ctx = std::make_shared<Context>();
  uint32_t count = 0;
  vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
  std::vector<VkExtensionProperties> instance_extensions(count);
  vkEnumerateInstanceExtensionProperties(nullptr, &count, instance_extensions.data());
  std::vector<const char*> extensions;
  // Debug output is optional: without the extension the instance is still created, only with no
  // messenger.
  bool debug_utils = has_extension(instance_extensions, VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
  if (debug_utils) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);

  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "TolvaRuntime";
  app.pEngineName = "vesk3d";
  app.apiVersion = VK_API_VERSION_1_3;
  VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  ici.pApplicationInfo = &app;
  ici.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
  ici.ppEnabledExtensionNames = extensions.data();
  if (VkResult r = vkCreateInstance(&ici, nullptr, &ctx->instance); r != VK_SUCCESS)
    return fail(error_text("vkCreateInstance", r));
  if (debug_utils) {
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(ctx->instance, "vkCreateDebugUtilsMessengerEXT"));
    VkDebugUtilsMessengerCreateInfoEXT mci{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    mci.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                          VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    mci.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    mci.pfnUserCallback = on_debug_message;
    // The messenger keeps a raw pointer to the context, which is why the destructor removes it
    // before the instance goes.
    mci.pUserData = ctx.get();
    if (create) create(ctx->instance, &mci, nullptr, &ctx->messenger);
  }

  vkEnumeratePhysicalDevices(ctx->instance, &count, nullptr);
  std::vector<VkPhysicalDevice> physicals(count);
  vkEnumeratePhysicalDevices(ctx->instance, &count, physicals.data());
  // Starts below every accepted score. The comparison is strict, so of two adapters with the same
  // score the one listed first wins.
  int best = -1;
  for (VkPhysicalDevice p : physicals) {
    VkPhysicalDeviceProperties props;
    vkGetPhysicalDeviceProperties(p, &props);
    // Dynamic rendering and synchronization2 are core from Vulkan 1.3 on, so older devices are
    // passed over and no device extensions have to be enabled.
    if (props.apiVersion < VK_API_VERSION_1_3) continue;
    int score = preference(props.deviceType, software);
    if (score > best) {
      best = score;
      ctx->physical = p;
      ctx->properties = props;
    }
  }
  if (!ctx->physical) {
    return fail(software ? "no Vulkan 1.3 device of type CPU was found (Mesa lavapipe, mesa-vulkan-drivers)"
                         : "no Vulkan 1.3 device was found");
  }
  vkGetPhysicalDeviceMemoryProperties(ctx->physical, &ctx->memory);

  vkGetPhysicalDeviceQueueFamilyProperties(ctx->physical, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(ctx->physical, &count, families.data());
  bool found = false;
  // Takes the first family with graphics. Vulkan lets graphics queues do transfers too, so this
  // one queue serves draws, copies and texture initialisation.
  for (uint32_t i = 0; i < count && !found; ++i) {
    if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
      ctx->queue_family = i;
      found = true;
    }
  }
  if (!found) return fail("the Vulkan device has no graphics queue");

  // One query fills all three structures through the pNext chain: the core features, then those of
  // 1.2, then those of 1.3.
  VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  VkPhysicalDeviceVulkan12Features f12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
  f12.pNext = &f13;
  VkPhysicalDeviceFeatures2 f2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  f2.pNext = &f12;
  vkGetPhysicalDeviceFeatures2(ctx->physical, &f2);
  if (!f13.dynamicRendering || !f13.synchronization2 || !f12.timelineSemaphore)
    return fail("the Vulkan device lacks dynamic rendering, synchronization2 or timeline semaphores");

  // A second chain lists only what the code asks for. Passing the queried chain back would switch
  // on every feature the device has.
  VkPhysicalDeviceVulkan13Features e13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  e13.dynamicRendering = VK_TRUE;
  e13.synchronization2 = VK_TRUE;
  VkPhysicalDeviceVulkan12Features e12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
  e12.timelineSemaphore = VK_TRUE;
  e12.pNext = &e13;
  VkPhysicalDeviceFeatures2 e2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
  e2.pNext = &e12;
  // Robust buffer access keeps a custom shader that reads past its constant block from reading
  // past the buffer.
  e2.features.robustBufferAccess = f2.features.robustBufferAccess;
  // Optional features are copied from the query, so one the device lacks stays off instead of
  // making vkCreateDevice fail.
  e2.features.fillModeNonSolid = f2.features.fillModeNonSolid;
  e2.features.samplerAnisotropy = f2.features.samplerAnisotropy;
  e2.features.depthClamp = f2.features.depthClamp;
  e2.features.depthBiasClamp = f2.features.depthBiasClamp;
  // Kept in the context so that later code can tell whether the feature was enabled. The samplers
  // below already depend on the anisotropy flag.
  ctx->depth_clamp = f2.features.depthClamp;
  ctx->anisotropy = f2.features.samplerAnisotropy;

  float priority = 1.0f;
  VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  qci.queueFamilyIndex = ctx->queue_family;
  qci.queueCount = 1;
  qci.pQueuePriorities = &priority;
  VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  // The features travel in the chain, so pEnabledFeatures stays null, as Vulkan demands when
  // VkPhysicalDeviceFeatures2 is used.
  dci.pNext = &e2;
  dci.queueCreateInfoCount = 1;
  dci.pQueueCreateInfos = &qci;
  if (VkResult r = vkCreateDevice(ctx->physical, &dci, nullptr, &ctx->device); r != VK_SUCCESS)
    return fail(error_text("vkCreateDevice", r));
  vkGetDeviceQueue(ctx->device, ctx->queue_family, 0, &ctx->queue);

  // s0: anisotropic, wrap; s1: comparison less-or-equal against an opaque white border; s2: s0
  // without anisotropy (layout.h).
  VkSamplerCreateInfo s0{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  s0.magFilter = s0.minFilter = VK_FILTER_LINEAR;
  s0.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
  s0.addressModeU = s0.addressModeV = s0.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
  s0.anisotropyEnable = ctx->anisotropy;
  // Limited by the device: a maximum of 8 gives 8, and a maximum of 16 or more gives 16.
  s0.maxAnisotropy = std::min(16.0f, ctx->properties.limits.maxSamplerAnisotropy);
  s0.maxLod = VK_LOD_CLAMP_NONE;
  s0.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
  VkSamplerCreateInfo s1{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  s1.magFilter = s1.minFilter = VK_FILTER_LINEAR;
  s1.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  s1.addressModeU = s1.addressModeV = s1.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
  s1.compareEnable = VK_TRUE;
  s1.compareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
  s1.maxLod = VK_LOD_CLAMP_NONE;
  // A lookup outside the image compares with 1.0, so under less-or-equal every reference up to 1
  // passes there.
  s1.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
  // Copied after s0 is complete, so a later change to s0 also reaches s2 unless it is made below
  // this line.
  VkSamplerCreateInfo s2 = s0;
  s2.anisotropyEnable = VK_FALSE;
  s2.maxAnisotropy = 1;
  const VkSamplerCreateInfo* sampler_infos[3] = {&s0, &s1, &s2};
  for (int i = 0; i < 3; ++i) {
    if (VkResult r = vkCreateSampler(ctx->device, sampler_infos[i], nullptr, &ctx->samplers[i]);
        r != VK_SUCCESS)
      return fail(error_text("vkCreateSampler", r));
  }

  const VkShaderStageFlags all = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  // Layout of set 0. The three samplers are immutable, that is, built into the layout, so
  // flush_constants() writes only the two buffers. Both buffers are dynamic, which lets one set
  // serve many offsets. The samplers have to live as long as the layout does.
  VkDescriptorSetLayoutBinding constants[5] = {
      {layout::kDrawBinding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, all, nullptr},
      {layout::kFrameBinding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, all, nullptr},
      {layout::kSampler0Binding, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
       &ctx->samplers[0]},
      {layout::kSampler1Binding, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
       &ctx->samplers[1]},
      {layout::kSampler2Binding, VK_DESCRIPTOR_TYPE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
       &ctx->samplers[2]},
  };
  VkDescriptorSetLayoutCreateInfo lci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  lci.bindingCount = 5;
  lci.pBindings = constants;
  if (VkResult r = vkCreateDescriptorSetLayout(ctx->device, &lci, nullptr, &ctx->constants_layout);
      r != VK_SUCCESS)
    return fail(error_text("vkCreateDescriptorSetLayout", r));
  // A texture set holds a single image, so each heap slot is one whole set and changing a texture
  // means binding one set.
  VkDescriptorSetLayoutBinding image{0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1,
                                     VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
  lci.bindingCount = 1;
  lci.pBindings = &image;
  if (VkResult r = vkCreateDescriptorSetLayout(ctx->device, &lci, nullptr, &ctx->texture_layout);
      r != VK_SUCCESS)
    return fail(error_text("vkCreateDescriptorSetLayout", r));
  // Set 0 holds the constants and the texture tables follow from set 1. This order has to agree
  // with kFirstTextureSet, which the command list adds to the table number.
  VkDescriptorSetLayout sets[1 + layout::kTextureTables] = {ctx->constants_layout};
  for (uint32_t i = 0; i < layout::kTextureTables; ++i) sets[1 + i] = ctx->texture_layout;
  VkPipelineLayoutCreateInfo plci{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  plci.setLayoutCount = 1 + layout::kTextureTables;
  plci.pSetLayouts = sets;
  if (VkResult r = vkCreatePipelineLayout(ctx->device, &plci, nullptr, &ctx->pipeline_layout);
      r != VK_SUCCESS)
    return fail(error_text("vkCreatePipelineLayout", r));
  // The cache starts empty, so it saves work only between pipelines made on this device in this
  // process.
  VkPipelineCacheCreateInfo pcci{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
  if (VkResult r = vkCreatePipelineCache(ctx->device, &pcci, nullptr, &ctx->pipeline_cache);
      r != VK_SUCCESS)
    return fail(error_text("vkCreatePipelineCache", r));

  // This timeline starts at 0, and each successful execute() raises it by signalling the next
  // serial. record_inits() reads it to learn which of its command buffers have finished.
  VkSemaphoreTypeCreateInfo stci{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
  stci.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
  VkSemaphoreCreateInfo sci{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  sci.pNext = &stci;
  if (VkResult r = vkCreateSemaphore(ctx->device, &sci, nullptr, &ctx->serial_semaphore);
      r != VK_SUCCESS)
    return fail(error_text("vkCreateSemaphore", r));
  // Serves the command buffers of record_inits() alone. Pools are not thread-safe, so it is used
  // under the queue mutex.
  VkCommandPoolCreateInfo cpci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  cpci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  cpci.queueFamilyIndex = ctx->queue_family;
  if (VkResult r = vkCreateCommandPool(ctx->device, &cpci, nullptr, &ctx->init_pool); r != VK_SUCCESS)
    return fail(error_text("vkCreateCommandPool", r));
  return ctx;
}

}  // namespace

// Joins the call, the name and the number, for example "vkCreateDevice: VK_ERROR_DEVICE_LOST
// (-4)".
std::string error_text(const char* call, VkResult r) {
  return cat(call, ": ", result_name(r), " (", static_cast<int>(r), ")");
}

// Covers texture and vertex data formats alike. VulkanTexture::init() narrows the choice for
// images, and Unknown becomes VK_FORMAT_UNDEFINED, which it rejects.
VkFormat vk_format(Format f) {
  switch (f) {
    case Format::RGBA8Unorm: return VK_FORMAT_R8G8B8A8_UNORM;
    case Format::RGBA16Float: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case Format::D32Float: return VK_FORMAT_D32_SFLOAT;
    case Format::RG32Float: return VK_FORMAT_R32G32_SFLOAT;
    case Format::RGB32Float: return VK_FORMAT_R32G32B32_SFLOAT;
    case Format::RGBA32Float: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case Format::Unknown: break;
  }
  return VK_FORMAT_UNDEFINED;
}

// The attachment and read-only layouts used here suit colour and depth alike. Passes, copies,
// resolves and the shader heap name these layouts directly, so a change here has to be made there
// too.
VkImageLayout layout_of(ResourceState s) {
  switch (s) {
    case ResourceState::RenderTarget:
    case ResourceState::DepthWrite: return VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
    case ResourceState::ShaderResource: return VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL;
    case ResourceState::CopySource:
    case ResourceState::ResolveSource: return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    case ResourceState::CopyDest:
    case ResourceState::ResolveDest: return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
  }
  return VK_IMAGE_LAYOUT_GENERAL;
}

// Records one barrier over the first levels of a single-layer image. Going from CopyDest to
// ShaderResource, for example, makes fragment sampling wait for transfer writes and changes the
// layout from transfer destination to read-only. Equal states are allowed and give a pure ordering
// barrier. With from_undefined nothing is waited for and the old contents are discarded, so it is
// only for images whose contents don't matter yet.
void image_barrier(VkCommandBuffer cb, VkImage image, VkImageAspectFlags aspect, uint32_t mips,
                   ResourceState from, ResourceState to, bool from_undefined) {
  Usage a = usage_of(from), b = usage_of(to);
  VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
  barrier.srcStageMask = from_undefined ? VK_PIPELINE_STAGE_2_NONE : a.stage;
  barrier.srcAccessMask = from_undefined ? VK_ACCESS_2_NONE : a.access;
  barrier.dstStageMask = b.stage;
  barrier.dstAccessMask = b.access;
  barrier.oldLayout = from_undefined ? VK_IMAGE_LAYOUT_UNDEFINED : layout_of(from);
  barrier.newLayout = layout_of(to);
  barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  barrier.subresourceRange = {aspect, 0, mips, 0, 1};
  VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dep.imageMemoryBarrierCount = 1;
  dep.pImageMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(cb, &dep);
}

// Objects go in reverse order of dependence: everything made on the device, then the device, then
// the messenger and the instance. Each handle is tested because make_context() may have stopped at
// any step.
Context::~Context() {
  if (abandoned) return;  // the GPU may still be running what was left behind
  if (device) {
    // Vulkan forbids destroying objects that submitted work still uses, so the queue must be empty
    // first.
    vkDeviceWaitIdle(device);
    // Destroying the pool frees the init buffers still listed.
    if (init_pool) vkDestroyCommandPool(device, init_pool, nullptr);
    if (serial_semaphore) vkDestroySemaphore(device, serial_semaphore, nullptr);
    if (pipeline_cache) vkDestroyPipelineCache(device, pipeline_cache, nullptr);
    if (pipeline_layout) vkDestroyPipelineLayout(device, pipeline_layout, nullptr);
    if (texture_layout) vkDestroyDescriptorSetLayout(device, texture_layout, nullptr);
    if (constants_layout) vkDestroyDescriptorSetLayout(device, constants_layout, nullptr);
    // The samplers go after the set layout that has them built in.
    for (VkSampler s : samplers)
      if (s) vkDestroySampler(device, s, nullptr);
    vkDestroyDevice(device, nullptr);
  }
  if (messenger) {
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroy) destroy(instance, messenger, nullptr);
  }
  if (instance) vkDestroyInstance(instance, nullptr);
}

// Picks a memory type for an object. The first type with all preferred flags is returned at once,
// otherwise the first one with the wanted flags, or nothing if none fits. Suppose readback finds
// type 1 visible and coherent and type 2 also cached: type 1 is remembered as the fallback, then
// type 2 is returned.
std::optional<uint32_t> Context::memory_type(uint32_t allowed, VkMemoryPropertyFlags wanted,
                                             VkMemoryPropertyFlags preferred) const {
  std::optional<uint32_t> fallback;
  for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
    // Bit i of the mask says whether the object may live in memory type i.
    if (!(allowed & (1u << i))) continue;
    VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
    if ((flags & wanted) != wanted) continue;
    if ((flags & preferred) == preferred) return i;
    if (!fallback) fallback = i;
  }
  return fallback;
}

// ---- buffers --------------------------------------------------------------------------------

namespace {

// Memory of the chosen type for an object's requirements; out of memory when no type fits.
Status allocate_memory(const Context& ctx, const VkMemoryRequirements& req, std::optional<uint32_t> type,
                       VkDeviceMemory& memory) {
  // A missing type is reported like a failed allocation, so callers have one kind of error to
  // handle.
  if (!type) return fail(error_text("vkAllocateMemory", VK_ERROR_OUT_OF_DEVICE_MEMORY));
  VkMemoryAllocateInfo mai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  mai.allocationSize = req.size;
  mai.memoryTypeIndex = *type;
  if (VkResult r = vkAllocateMemory(ctx.device, &mai, nullptr, &memory); r != VK_SUCCESS)
    return fail(error_text("vkAllocateMemory", r));
  return {};
}

}  // namespace

// Creates the buffer, gives it memory of its own, and maps it unless it is device memory. After a
// failure the members set so far stay in place for the destructor to release. The size must not be
// 0, which Vulkan forbids; create_buffer() raises it to at least 4.
Status VulkanBuffer::init(MemoryKind kind, uint64_t size) {
  size_ = size;
  VkBufferCreateInfo bci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  bci.size = size;
  switch (kind) {
    case MemoryKind::Upload:
      bci.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                  VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
      break;
    case MemoryKind::Readback: bci.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT; break;
    case MemoryKind::Device:
      bci.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                  VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                  VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
      break;
  }
  bci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  if (VkResult r = vkCreateBuffer(ctx_->device, &bci, nullptr, &buffer); r != VK_SUCCESS)
    return fail(error_text("vkCreateBuffer", r));
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(ctx_->device, buffer, &req);
  VkMemoryPropertyFlags wanted = 0, preferred = 0;
  if (kind == MemoryKind::Device) {
    wanted = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  } else {
    // Coherent memory needs no flush or invalidate calls, so the command list can write constants
    // with a plain memcpy.
    wanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // The CPU reads uncached memory slowly, so cached memory is preferred for readback but not
    // required.
    if (kind == MemoryKind::Readback) preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
  }
  VESK_TRY(allocate_memory(*ctx_, req, ctx_->memory_type(req.memoryTypeBits, wanted, preferred | wanted),
                           memory_));
  if (VkResult r = vkBindBufferMemory(ctx_->device, buffer, memory_, 0); r != VK_SUCCESS)
    return fail(error_text("vkBindBufferMemory", r));
  // The mapping lasts as long as the buffer. Device memory is not mapped, so its contents have to
  // come through a copy.
  if (kind != MemoryKind::Device) {
    void* p = nullptr;
    if (VkResult r = vkMapMemory(ctx_->device, memory_, 0, VK_WHOLE_SIZE, 0, &p); r != VK_SUCCESS)
      return fail(error_text("vkMapMemory", r));
    mapped_ = static_cast<uint8_t*>(p);
  }
  return {};
}

// Freeing the memory also ends the mapping. Nothing waits for the GPU here, so the last reference
// may be dropped only when no submitted work uses the buffer.
VulkanBuffer::~VulkanBuffer() {
  if (buffer) vkDestroyBuffer(ctx_->device, buffer, nullptr);
  if (memory_) vkFreeMemory(ctx_->device, memory_, nullptr);
}

// ---- textures -------------------------------------------------------------------------------

Status VulkanTexture::init(const TextureDesc& d) {
  desc_ = d;
  const VkPhysicalDeviceLimits& limits = ctx_->properties.limits;
  // Checked here because creating an image with an extent of 0 or above the limit is invalid use
  // in Vulkan, not an error it must return.
  if (d.width == 0 || d.height == 0 || d.width > limits.maxImageDimension2D ||
      d.height > limits.maxImageDimension2D)
    return fail(cat("texture size ", d.width, " × ", d.height, " is outside 1…",
                    limits.maxImageDimension2D));
  format = vk_format(d.format);
  bool depth = d.format == Format::D32Float;
  // Only RGBA8Unorm, RGBA16Float and D32Float pass. The other formats map to a valid VkFormat but
  // are refused as textures.
  if (format == VK_FORMAT_UNDEFINED || (d.format != Format::RGBA8Unorm &&
                                        d.format != Format::RGBA16Float && !depth))
    return fail("texture format is not a texture format");
  aspect = depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
  VkImageCreateInfo ici{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  ici.imageType = VK_IMAGE_TYPE_2D;
  ici.format = format;
  ici.extent = {d.width, d.height, 1};
  ici.mipLevels = std::max<uint32_t>(d.mip_levels, 1);
  ici.arrayLayers = 1;
  // The Vulkan flag for a sample count has the same value as the count, 4 for four samples, so the
  // cast holds for powers of two such as 1, 2 and 4.
  ici.samples = static_cast<VkSampleCountFlagBits>(d.sample_count);
  ici.tiling = VK_IMAGE_TILING_OPTIMAL;
  // Every texture can be a copy destination, which record_inits() also needs in order to clear it,
  // and a copy source for readback and resolves.
  ici.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  // Multisampled textures are not sampled directly; their contents reach a shader through
  // resolve() into a texture with one sample.
  if (d.sample_count == 1) ici.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
  if (d.render_target)
    ici.usage |= depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  ici.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (VkResult r = vkCreateImage(ctx_->device, &ici, nullptr, &image); r != VK_SUCCESS)
    return fail(error_text("vkCreateImage", r));
  VkMemoryRequirements req;
  vkGetImageMemoryRequirements(ctx_->device, image, &req);
  auto type = ctx_->memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
                                VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  // If no device-local type fits, any type the image allows will do, because the CPU never maps
  // it.
  if (!type) type = ctx_->memory_type(req.memoryTypeBits, 0, 0);
  VESK_TRY(allocate_memory(*ctx_, req, type, memory_));
  if (VkResult r = vkBindImageMemory(ctx_->device, image, memory_, 0); r != VK_SUCCESS)
    return fail(error_text("vkBindImageMemory", r));
  VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  vci.image = image;
  vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
  vci.format = format;
  vci.subresourceRange = {aspect, 0, ici.mipLevels, 0, 1};
  if (VkResult r = vkCreateImageView(ctx_->device, &vci, nullptr, &view); r != VK_SUCCESS)
    return fail(error_text("vkCreateImageView", r));

  // The state is recorded at once, although the image itself gets there only when the next
  // execute() runs the pending initialisation. Lists can therefore be recorded against the new
  // texture right away.
  state = d.initial_state;
  {
    // Registered only after every step has succeeded, so that reset() can find the texture by id.
    // The inner scope releases this mutex before the queue mutex is taken, so the two are not held
    // together.
    std::lock_guard lock(ctx_->textures_mutex);
    ctx_->textures[id] = this;
  }
  PendingInit init;
  init.texture_id = id;
  init.image = image;
  init.aspect = aspect;
  init.mips = ici.mipLevels;
  // Render targets start cleared. Other textures only get their layout, and their contents are
  // undefined until something is copied in.
  init.clear = d.render_target;
  // Used for colour targets only. A depth target is cleared to 1.0 in record_inits() whatever this
  // holds.
  std::memcpy(init.color.float32, d.clear_color.data(), sizeof init.color.float32);
  init.state = d.initial_state;
  std::lock_guard lock(ctx_->queue_mutex);
  ctx_->pending.push_back(init);
  return {};
}

VulkanTexture::~VulkanTexture() {
  {
    // Once the id is gone, a command list that is reset later skips this texture instead of
    // writing to freed memory.
    std::lock_guard lock(ctx_->textures_mutex);
    ctx_->textures.erase(id);
  }
  {
    std::lock_guard lock(ctx_->queue_mutex);
    // If the texture dies before any submission, its pending entry must go as well, or the next
    // execute() would record commands on a destroyed image. Both removals also work when init()
    // failed and nothing was registered.
    std::erase_if(ctx_->pending, [&](const PendingInit& p) { return p.texture_id == id; });
  }
  if (view) vkDestroyImageView(ctx_->device, view, nullptr);
  if (image) vkDestroyImage(ctx_->device, image, nullptr);
  if (memory_) vkFreeMemory(ctx_->device, memory_, nullptr);
}

// ---- the shader heap ------------------------------------------------------------------------

Status VulkanShaderHeap::init(uint32_t slots) {
  // One set with one image per slot. The pool is sized for all slots, and sets are never freed
  // singly, only together with the pool.
  VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, slots};
  VkDescriptorPoolCreateInfo dpci{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  dpci.maxSets = slots;
  dpci.poolSizeCount = 1;
  dpci.pPoolSizes = &size;
  if (VkResult r = vkCreateDescriptorPool(ctx_->device, &dpci, nullptr, &pool_); r != VK_SUCCESS)
    return fail(error_text("vkCreateDescriptorPool", r));
  sets.assign(slots, VK_NULL_HANDLE);
  textures.resize(slots);
  return {};
}

VulkanShaderHeap::~VulkanShaderHeap() {
  if (pool_) vkDestroyDescriptorPool(ctx_->device, pool_, nullptr);
}

// Points a slot at a texture. The set is allocated on first use and rewritten afterwards, so its
// handle stays the same over the heap's life. Vulkan forbids rewriting a set that submitted work
// still uses, so the slot must be idle on the GPU.
Status VulkanShaderHeap::set_texture(uint32_t slot, const SharedTexture& texture) {
  if (slot >= sets.size() || !texture) return fail("shader heap slot out of range");
  if (!sets[slot]) {
    VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    ai.descriptorPool = pool_;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &ctx_->texture_layout;
    if (VkResult r = vkAllocateDescriptorSets(ctx_->device, &ai, &sets[slot]); r != VK_SUCCESS)
      return fail(error_text("vkAllocateDescriptorSets", r));
  }
  auto* t = static_cast<VulkanTexture*>(texture.get());
  // The layout is fixed as the one for ShaderResource, so the texture has to be in that state
  // whenever a draw samples it. The sampler stays null because samplers are built into set 0.
  VkDescriptorImageInfo info{VK_NULL_HANDLE, t->view, VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL};
  VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  write.dstSet = sets[slot];
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  write.pImageInfo = &info;
  vkUpdateDescriptorSets(ctx_->device, 1, &write, 0, nullptr);
  // The heap shares ownership, so the texture lives at least until the slot is cleared or
  // replaced. Assigning it here drops the slot's previous texture.
  textures[slot] = texture;
  return {};
}

// Drops the heap's reference but keeps the set for the next texture. Until then the command list
// refuses the slot, as it checks for the missing texture. A slot out of range is ignored.
void VulkanShaderHeap::clear(uint32_t slot) {
  if (slot < textures.size()) textures[slot].reset();
}

// ---- the device -----------------------------------------------------------------------------

VulkanDevice::VulkanDevice(SharedContext ctx) : ctx_(std::move(ctx)) {
  adapter_.name = ctx_->properties.deviceName;
  // Taken from the adapter really chosen, not from the request: a hardware request can end on a
  // CPU device, and create_device() relies on this flag to notice.
  adapter_.software = ctx_->properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
  adapter_.unified_memory = ctx_->properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
}

VulkanDevice::~VulkanDevice() {
  if (ctx_->abandoned) {
    // Pipelines the unfinished work may still run stay alive until the process ends.
    static auto* kept = new std::vector<std::shared_ptr<VulkanPipeline>>;
    // The vector is allocated once and never deleted, so no static destructor can free the
    // pipelines at exit. The context skips its own teardown for the same reason.
    for (auto& [key, p] : pipelines_) kept->push_back(std::move(p));
    return;
  }
  // The pipelines are released after this body, so the device must be idle by then.
  vkDeviceWaitIdle(ctx_->device);
}

// Lists 4 before 2, and only counts that colour and depth targets both support. The limits are bit
// masks with each bit equal to its count, so a mask of 5 (1 and 4) for both gives just 4. The list
// is empty if only single sampling is possible.
std::vector<uint32_t> VulkanDevice::sample_counts() const {
  const VkPhysicalDeviceLimits& limits = ctx_->properties.limits;
  std::vector<uint32_t> out;
  for (uint32_t n : {4u, 2u}) {
    if ((limits.framebufferColorSampleCounts & n) && (limits.framebufferDepthSampleCounts & n))
      out.push_back(n);
  }
  return out;
}

Result<SharedBuffer> VulkanDevice::create_buffer(MemoryKind memory, uint64_t size) {
  auto b = std::make_shared<VulkanBuffer>(ctx_);
  // Vulkan does not allow empty buffers, so a size of 0 to 3 becomes 4. If init() fails, the
  // object is destroyed on return and frees what it had created.
  VESK_TRY(b->init(memory, std::max<uint64_t>(size, 4)));
  return SharedBuffer(std::move(b));
}

Result<SharedTexture> VulkanDevice::create_texture(const TextureDesc& desc) {
  auto t = std::make_shared<VulkanTexture>(ctx_);
  VESK_TRY(t->init(desc));
  return SharedTexture(std::move(t));
}

Result<std::unique_ptr<ShaderHeap>> VulkanDevice::create_shader_heap(uint32_t slots) {
  auto h = std::make_unique<VulkanShaderHeap>(ctx_);
  VESK_TRY(h->init(slots));
  return std::unique_ptr<ShaderHeap>(std::move(h));
}

Result<std::unique_ptr<CommandList>> VulkanDevice::create_command_list() {
  auto l = std::make_unique<VulkanCommandList>(ctx_);
  VESK_TRY(l->init());
  return std::unique_ptr<CommandList>(std::move(l));
}

// Lays the mip levels one after another in a buffer, at 4 bytes per texel, and sets total to the
// bytes needed. With both alignments at 256 and a 100 × 50 texture of two levels, level 0 has a
// pitch of 512 at offset 0 and takes 25600 bytes. Level 1 is 50 × 25 with a pitch of 256 at offset
// 25600, and the total is 32000.
std::vector<Footprint> VulkanDevice::footprints(const TextureDesc& desc, uint32_t levels,
                                                uint64_t& total) const {
  const VkPhysicalDeviceLimits& limits = ctx_->properties.limits;
  auto align = [](uint64_t v, uint64_t a) { return a > 1 ? (v + a - 1) / a * a : v; };
  // At least 4, so that a pitch is always whole texels and the command list can divide it by 4
  // without a remainder.
  uint64_t row_align = std::max<uint64_t>(limits.optimalBufferCopyRowPitchAlignment, 4);
  uint64_t offset_align = std::max<uint64_t>(limits.optimalBufferCopyOffsetAlignment, 4);
  std::vector<Footprint> out;
  uint64_t offset = 0;
  uint32_t w = desc.width, h = desc.height;
  for (uint32_t level = 0; level < levels; ++level) {
    Footprint f;
    offset = align(offset, offset_align);
    f.offset = offset;
    f.width = w;
    f.height = h;
    f.row_pitch = static_cast<uint32_t>(align(uint64_t{w} * 4, row_align));
    offset += uint64_t{f.row_pitch} * h;
    out.push_back(f);
    // Halves and rounds down but never reaches 0, as Vulkan sizes its mip levels: 5 becomes 2,
    // then 1, and stays 1.
    w = std::max(w / 2, 1u);
    h = std::max(h / 2, 1u);
  }
  total = offset;
  return out;
}

// Frees the init buffers the GPU has finished with, then records the initialisation of every
// texture created since the last submission. With nothing pending it returns success and leaves
// out null, and execute() then submits the list alone.
Status VulkanDevice::record_inits(VkCommandBuffer& out) {
  // Called with the queue mutex held.
  out = VK_NULL_HANDLE;
  uint64_t done = 0;
  vkGetSemaphoreCounterValue(ctx_->device, ctx_->serial_semaphore, &done);
  std::erase_if(ctx_->init_buffers, [&](auto& entry) {
    // The second member is the serial the buffer was submitted with. If the semaphore has reached
    // 7, a buffer of serial 7 is freed and one of serial 8 is kept, because freeing a buffer that
    // is still running is invalid.
    if (entry.second > done) return false;
    vkFreeCommandBuffers(ctx_->device, ctx_->init_pool, 1, &entry.first);
    return true;
  });
  if (ctx_->pending.empty()) return {};
  VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  ai.commandPool = ctx_->init_pool;
  ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  ai.commandBufferCount = 1;
  if (VkResult r = vkAllocateCommandBuffers(ctx_->device, &ai, &out); r != VK_SUCCESS)
    return fail(error_text("vkAllocateCommandBuffers", r));
  VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(out, &bi);
  for (const PendingInit& p : ctx_->pending) {
    if (p.clear) {
      // A clear outside a pass needs the transfer destination layout, so the image goes from
      // undefined to CopyDest, is cleared, and then moves to its initial state.
      image_barrier(out, p.image, p.aspect, p.mips, ResourceState::CopyDest, ResourceState::CopyDest, true);
      VkImageSubresourceRange range{p.aspect, 0, p.mips, 0, 1};
      if (p.aspect == VK_IMAGE_ASPECT_DEPTH_BIT) {
        VkClearDepthStencilValue depth{1.0f, 0};
        vkCmdClearDepthStencilImage(out, p.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &depth, 1, &range);
      } else {
        vkCmdClearColorImage(out, p.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &p.color, 1, &range);
      }
      if (p.state != ResourceState::CopyDest)
        image_barrier(out, p.image, p.aspect, p.mips, ResourceState::CopyDest, p.state, false);
    } else {
      // There is nothing to keep, so one barrier from undefined straight to the initial state is
      // enough.
      image_barrier(out, p.image, p.aspect, p.mips, p.state, p.state, true);
    }
  }
  ctx_->pending.clear();
  if (VkResult r = vkEndCommandBuffer(out); r != VK_SUCCESS) return fail(error_text("vkEndCommandBuffer", r));
  return {};
}

// Submits a closed list, with any texture initialisation in front of it. On success the serial
// advances and the list's state changes become final. If the submission fails they stay noted, and
// the list's next reset() puts the textures back.
Status VulkanDevice::execute(CommandList& list) {
  auto& l = static_cast<VulkanCommandList&>(list);
  if (!l.closed) return fail("the command list is still open");
  // Held through the submission: Vulkan queues need outside locking, and the pending list, the
  // init buffers and the serial have to change together with it.
  std::lock_guard lock(ctx_->queue_mutex);
  VkCommandBuffer init;
  VESK_TRY(record_inits(init));
  VkCommandBufferSubmitInfo buffers[2] = {{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO},
                                          {VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO}};
  uint32_t n = 0;
  // Placed first in the same submission, so new textures are in the state the list was recorded
  // against before its commands run.
  if (init) buffers[n++].commandBuffer = init;
  buffers[n++].commandBuffer = l.command_buffer;
  VkSemaphoreSubmitInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
  signal.semaphore = ctx_->serial_semaphore;
  // Timeline values must rise, so each submission signals the next number. The stored serial is
  // raised only after success, which lets a failed attempt use the same number again.
  signal.value = ctx_->serial + 1;
  signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  VkSubmitInfo2 si{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
  si.commandBufferInfoCount = n;
  si.pCommandBufferInfos = buffers;
  si.signalSemaphoreInfoCount = 1;
  si.pSignalSemaphoreInfos = &signal;
  VkResult r = vkQueueSubmit2(ctx_->queue, 1, &si, VK_NULL_HANDLE);
  if (r != VK_SUCCESS) {
    // This buffer was never queued, so it can be freed at once instead of waiting for a serial.
    if (init) vkFreeCommandBuffers(ctx_->device, ctx_->init_pool, 1, &init);
    return fail(r == VK_ERROR_DEVICE_LOST ? std::string(kDeviceRemoved) : error_text("vkQueueSubmit2", r));
  }
  ctx_->serial += 1;
  // Kept with its serial so that a later record_inits() can free it once the GPU has passed that
  // point.
  if (init) ctx_->init_buffers.push_back({init, ctx_->serial});
  // The GPU will now carry out these transitions, so reset() must not roll them back.
  l.changes.clear();
  return {};
}

// A fence is a timeline semaphore that starts at 0 and is handed out as a plain number. The caller
// owns it and gives it back through fence_destroy(). The cast between handle and integer expects
// Vulkan handles to be pointers, as on 64-bit platforms.
Result<uint64_t> VulkanDevice::fence_create() {
  VkSemaphoreTypeCreateInfo stci{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
  stci.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
  VkSemaphoreCreateInfo sci{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  sci.pNext = &stci;
  VkSemaphore s;
  if (VkResult r = vkCreateSemaphore(ctx_->device, &sci, nullptr, &s); r != VK_SUCCESS)
    return fail(error_text("vkCreateSemaphore", r));
  return reinterpret_cast<uint64_t>(s);
}

// A handle of 0 is ignored. No submitted work may still be going to signal the semaphore.
void VulkanDevice::fence_destroy(uint64_t handle) {
  if (handle) vkDestroySemaphore(ctx_->device, reinterpret_cast<VkSemaphore>(handle), nullptr);
}

// Submits no commands, only a signal. It covers all commands submitted to the queue before it, so
// once the value is reached the earlier lists are done. Each value must be greater than the one
// before it.
Status VulkanDevice::fence_signal(uint64_t handle, uint64_t value) {
  VkSemaphoreSubmitInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
  signal.semaphore = reinterpret_cast<VkSemaphore>(handle);
  signal.value = value;
  signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
  VkSubmitInfo2 si{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
  si.signalSemaphoreInfoCount = 1;
  si.pSignalSemaphoreInfos = &signal;
  std::lock_guard lock(ctx_->queue_mutex);
  VkResult r = vkQueueSubmit2(ctx_->queue, 1, &si, VK_NULL_HANDLE);
  if (r == VK_ERROR_DEVICE_LOST) return fail(kDeviceRemoved);
  if (r != VK_SUCCESS) return fail(error_text("vkQueueSubmit2", r));
  return {};
}

// Waits until the fence reaches the value or the time runs out. A timeout is not an error: the
// current counter is returned in both cases, and the caller compares it with the value it wanted.
Result<uint64_t> VulkanDevice::fence_wait(uint64_t handle, uint64_t value, uint32_t timeout_ms) {
  VkSemaphore s = reinterpret_cast<VkSemaphore>(handle);
  VkSemaphoreWaitInfo wi{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
  wi.semaphoreCount = 1;
  wi.pSemaphores = &s;
  wi.pValues = &value;
  // Vulkan takes nanoseconds, so 16 ms becomes 16000000. The product is formed in 64 bits, where
  // even the largest 32-bit timeout fits, and 0 only polls.
  VkResult r = vkWaitSemaphores(ctx_->device, &wi, uint64_t{timeout_ms} * 1000000);
  if (r == VK_ERROR_DEVICE_LOST) return fail(kDeviceRemoved);
  if (r != VK_SUCCESS && r != VK_TIMEOUT) return fail(error_text("vkWaitSemaphores", r));
  return fence_completed(handle);
}

// Reads the counter without waiting. A lost device gives the same fixed text as execute() and the
// other fence calls, so callers can tell it from other failures.
Result<uint64_t> VulkanDevice::fence_completed(uint64_t handle) {
  uint64_t v = 0;
  VkResult r = vkGetSemaphoreCounterValue(ctx_->device, reinterpret_cast<VkSemaphore>(handle), &v);
  if (r == VK_ERROR_DEVICE_LOST) return fail(kDeviceRemoved);
  if (r != VK_SUCCESS) return fail(error_text("vkGetSemaphoreCounterValue", r));
  return v;
}

}  // namespace vesk_rhi::gpu::vk

namespace vesk_rhi::gpu {

// Returns the shared device for hardware or software rendering, creating it on the first request.
// A failed attempt leaves its slot empty, so a later call tries again.
Result<SharedDevice> create_device(bool software) {
  // The variable can only force software rendering, and only with the exact value 1; any other
  // value leaves the caller's choice as it is.
  const char* warp = std::getenv("TOLVA_WARP");
  if (warp && std::string_view(warp) == "1") software = true;
  // One device per adapter kind for the life of the process: pipelines made on it serve every
  // later view. It is never torn down: at exit the driver's own teardown would race the
  // process's end (and the system frees everything anyway).
  static std::mutex mutex;
  static SharedDevice* devices = new SharedDevice[2];
  // Held while the device is being created, so two threads asking at once get the same one.
  std::lock_guard lock(mutex);
  // Slot 0 answers hardware requests and slot 1 software requests. Both may hold the same device.
  SharedDevice& slot = devices[software ? 1 : 0];
  if (slot) return slot;
  if (software && devices[0] && devices[0]->adapter().software) return slot = devices[0];
  vk::SharedContext ctx = VESK_TRY(vk::make_context(software));
  slot = std::make_shared<vk::VulkanDevice>(std::move(ctx));
  // A machine without a GPU answers a hardware request with its CPU device.
  if (slot->adapter().software && !devices[1]) devices[1] = slot;
  return slot;
}

}  // namespace vesk_rhi::gpu
