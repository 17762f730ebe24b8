// Float TFLite models: the .task bundle reader, the flatbuffer loader and the interpreter.
//
// A model is read once into a TfliteInterpreter that owns every tensor's shape, its constants
// and one run-time float buffer per tensor; nothing refers to the file's bytes afterwards.
// Every offset, length and index of the file is checked before use: a damaged or hostile model
// is an error text, never a read or write outside a buffer. Texts are English (the vision
// layer's wrappers put them into Chinese sentences for people).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"

namespace rizudurize {

using vesk_pal::Result;
using vesk_pal::Status;

enum class TfliteOpKind : uint8_t {
  Conv2d,
  DepthwiseConv2d,
  FullyConnected,
  Add,
  Mul,
  Softmax,
  Mean,
  Sub,
  Prelu,
  Logistic,
  MaxPool2d,
  AveragePool2d,
  Concatenation,
  Pad,
  ResizeBilinear,
  Reshape,
};

// The operator's TFLite name ("CONV_2D").
const char* tflite_op_name(TfliteOpKind kind);

enum class FusedActivation : uint8_t { None, Relu, Relu6 };

struct TfliteTensor {
  std::vector<uint32_t> shape;  // stored dimensions, those ≤ 0 as 0
  std::optional<std::vector<float>> const_floats;
  std::optional<std::vector<int32_t>> const_ints;
};

struct TfliteOp {
  TfliteOpKind kind = TfliteOpKind::Reshape;
  std::vector<int32_t> inputs, outputs;  // negative: operand absent
  FusedActivation activation = FusedActivation::None;
  bool valid_padding = false;
  uint32_t stride_w = 1, stride_h = 1;
  uint32_t depth_multiplier = 1;  // depthwise convolution; the filter width of a pooling
  uint32_t filter_height = 1;     // pooling
  int32_t axis = 0;               // concatenation
  bool align_corners = false, half_pixel_centers = false;  // bilinear resize
};

// One loaded model (the first subgraph), with one owner; a run rewrites its buffers.
struct TfliteInterpreter {
  std::vector<TfliteTensor> tensors;
  std::vector<int64_t> inputs, outputs;
  std::vector<TfliteOp> ops;  // DEQUANTIZE operators already folded away
  std::vector<std::vector<float>> buffers;

  std::optional<int64_t> first_input() const;
  // The run-time buffer of a tensor; empty for an index out of range.
  std::span<const float> buffer(int64_t tensor) const;
};

// The whole model's run-time buffers together may not pass this many bytes.
inline constexpr uint64_t kMaxTensorBufferBytes = uint64_t{1} << 30;

// The stored payload of the first central-directory entry of a ZIP (.task) file named `entry`
// byte for byte; only stored (uncompressed) entries are read.
Result<std::vector<uint8_t>> read_task_bundle(const std::string& path, std::string_view entry);
// The same over a file already in memory; `path` only appears in the not-found message.
Result<std::vector<uint8_t>> read_task_entry(std::span<const uint8_t> zip, std::string_view entry,
                                             std::string_view path);
// The names of a bundle's central-directory entries in order (valid UTF-8 names only).
Result<std::vector<std::string>> list_task_entries(std::span<const uint8_t> zip);

Result<TfliteInterpreter> load_tflite_model(std::span<const uint8_t> bytes);

// Copies `input` into the first input tensor and runs every operator in order.
Status run_tflite_ops(TfliteInterpreter& model, std::span<const float> input);

// How a large convolution is cut over the worker threads: `chunks` pieces of `per_chunk`
// pixels (pointwise) or output rows (depthwise), the last one possibly shorter; one chunk
// means the calling thread does it all.
struct ChunkPlan {
  uint32_t chunks = 1;
  uint64_t per_chunk = 0;
};
ChunkPlan plan_pointwise(uint64_t pixels, uint64_t c_in, uint64_t c_out);
ChunkPlan plan_depthwise(uint64_t out_h, uint64_t k_h, uint64_t out_w, uint64_t c_out,
                         uint64_t k_w);

}  // namespace rizudurize
