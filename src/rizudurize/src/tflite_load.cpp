// Reading a TFLite flatbuffer into a TfliteInterpreter: the first subgraph's tensors with their
// constants (half floats widened, DEQUANTIZE of constants folded), operators with the options
// the kernels use, and one zero-filled run-time buffer per tensor.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "flatbuffer.h"
#include "rizudurize/tflite.h"

namespace rizudurize {
namespace {

using detail::FlatReader;

constexpr const char* kDamaged = "tflite model is damaged: an offset or length points outside the buffer";

// IEEE 754 binary16 → binary32.
float half_to_float(uint16_t h) {
  // Moves the sign from bit 15 to bit 31, where it is or-ed into every result below, so negative
  // zero and negative infinity keep theirs.
  uint32_t sign = uint32_t{h & 0x8000u} << 16;
  uint32_t exp = (h >> 10) & 0x1F;
  uint32_t mant = h & 0x3FF;
  uint32_t bits;
  if (exp == 31) {
    // Exponent 31 means infinity or NaN. The wider exponent field is filled with ones too, and the
    // mantissa is kept, so a NaN does not turn into an infinity.
    bits = sign | 0x7F800000u | (mant << 13);
  } else if (exp == 0) {
    if (mant == 0) {
      bits = sign;
    } else {
      // A subnormal: shift the mantissa up until its leading one is the implicit bit.
      int e = -1;
      // mant is not zero here, so the loop ends. For h = 0x0200 one shift reaches 0x400 with e =
      // 0, giving exponent 112 and the value 2^-15; for h = 1 ten shifts leave e = 9, exponent
      // 103, and 2^-24.
      do {
        ++e;
        mant <<= 1;
      } while ((mant & 0x400) == 0);
      bits = sign | (static_cast<uint32_t>(112 - e) << 23) | ((mant & 0x3FF) << 13);
    }
  } else {
    // 112 is the difference between the two exponent biases, 127 and 15. For h = 0x3C00 the
    // exponent 15 becomes 127, which is 1.0.
    bits = sign | ((exp + 112) << 23) | (mant << 13);
  }
  return std::bit_cast<float>(bits);
}

// An absent field compares unequal to both numbers and so gives None.
FusedActivation activation_of(std::optional<uint8_t> b) {
  if (b == 1) return FusedActivation::Relu;
  if (b == 3) return FusedActivation::Relu6;
  return FusedActivation::None;
}

// Absent, zero and negative values all become 1. The kernels divide by strides (same_pad) and by
// the depth multiplier (run_depthwise), so a 0 from the file must not get through.
uint32_t at_least_one(std::optional<int32_t> v) { return v && *v >= 1 ? static_cast<uint32_t>(*v) : 1; }

// Maps the file's operator code to a kernel kind. An empty result sends the operator to the
// loader's list of unsupported ones. DEQUANTIZE has no case because the loader handles it before
// asking here.
std::optional<TfliteOpKind> kind_of(int32_t code) {
  switch (code) {
    case 0: return TfliteOpKind::Add;
    case 1: return TfliteOpKind::AveragePool2d;
    case 2: return TfliteOpKind::Concatenation;
    case 3: return TfliteOpKind::Conv2d;
    case 4: return TfliteOpKind::DepthwiseConv2d;
    case 9: return TfliteOpKind::FullyConnected;
    case 14: return TfliteOpKind::Logistic;
    case 17: return TfliteOpKind::MaxPool2d;
    case 18: return TfliteOpKind::Mul;
    case 22: return TfliteOpKind::Reshape;
    case 23: return TfliteOpKind::ResizeBilinear;
    case 25: return TfliteOpKind::Softmax;
    case 34: return TfliteOpKind::Pad;
    case 40: return TfliteOpKind::Mean;
    case 41: return TfliteOpKind::Sub;
    case 54: return TfliteOpKind::Prelu;
    default: return std::nullopt;
  }
}
// Handled inside load_tflite_model by copying constants, so it never becomes an entry of ops.
constexpr int32_t kDequantize = 6;

// Reads the options a kind uses from its options table (absent: every default).
void read_options(FlatReader& r, std::optional<uint64_t> t, TfliteOp& op) {
  auto u8 = [&](uint32_t n) { return t ? r.u8(*t, n) : std::nullopt; };
  auto i32 = [&](uint32_t n) { return t ? r.i32(*t, n) : std::nullopt; };
  // Pooling has no fields of its own in TfliteOp: the window's width is stored in depth_multiplier
  // and its height in filter_height. run_pool reads them back the same way, so the two must change
  // together.
  auto pool = [&] {
    op.valid_padding = u8(0) == 1;
    op.stride_w = at_least_one(i32(1));
    op.stride_h = at_least_one(i32(2));
    op.depth_multiplier = at_least_one(i32(3));
    op.filter_height = at_least_one(i32(4));
  };
  switch (op.kind) {
    case TfliteOpKind::Add:
    case TfliteOpKind::Mul:
    case TfliteOpKind::FullyConnected:
      op.activation = activation_of(u8(0));
      break;
    case TfliteOpKind::AveragePool2d:
    case TfliteOpKind::MaxPool2d:
      pool();
      break;
    case TfliteOpKind::Concatenation:
      // May be negative; run_concat then counts it from the end of the output's shape.
      op.axis = i32(0).value_or(0);
      break;
    case TfliteOpKind::Conv2d:
      op.valid_padding = u8(0) == 1;
      op.stride_w = at_least_one(i32(1));
      op.stride_h = at_least_one(i32(2));
      op.activation = activation_of(u8(3));
      break;
    case TfliteOpKind::DepthwiseConv2d:
      op.valid_padding = u8(0) == 1;
      op.stride_w = at_least_one(i32(1));
      op.stride_h = at_least_one(i32(2));
      op.depth_multiplier = at_least_one(i32(3));
      op.activation = activation_of(u8(4));
      break;
    case TfliteOpKind::ResizeBilinear:
      op.align_corners = u8(2).value_or(0) != 0;
      op.half_pixel_centers = u8(3).value_or(0) != 0;
      break;
    default:
      break;
  }
}

// An absent vector reads as an empty list. The result alone does not tell that from a damaged one,
// so callers ask r.broken() before they rely on it.
std::vector<int32_t> read_i32s(FlatReader& r, uint64_t table, uint32_t n) {
  std::vector<int32_t> out;
  if (auto v = r.vec(table, n, 4)) {
    out.reserve(v->count);
    for (uint32_t i = 0; i < v->count; ++i) out.push_back(r.i32_elem(*v, i));
  }
  return out;
}

}  // namespace

// Returns the index as the file stores it, which may be negative or past the last tensor; run_ops
// tests it before use.
std::optional<int64_t> TfliteInterpreter::first_input() const {
  if (inputs.empty()) return std::nullopt;
  return inputs.front();
}

// An index outside the model gives an empty span. The span views the interpreter's own storage,
// and a run may replace a tensor's vector, so fetch it again after each run.
std::span<const float> TfliteInterpreter::buffer(int64_t tensor) const {
  if (tensor < 0 || static_cast<uint64_t>(tensor) >= buffers.size()) return {};
  return buffers[static_cast<size_t>(tensor)];
}

namespace {

uint64_t element_count(const std::vector<uint32_t>& shape) {
  uint64_t n = 1;
  for (uint32_t d : shape) {
    if (d == 0) return 0;
    // Tests by division before multiplying, so n cannot overflow. For {65536, 65536, 65536} the
    // second step reaches 2^32, and the third finds that above 2^40 / 65536 = 2^24 and returns the
    // cap.
    if (n > (uint64_t{1} << 40) / d) return uint64_t{1} << 40;  // far past any buffer anyway
    n *= d;
  }
  return n;
}

// An operand no operator computes and the caller does not give is a constant of the file: it
// must carry its data, at least as much as its shape holds. (Without, a filter would read as
// a zero-filled buffer of whatever size its shape claims.)
Status check_constants(const TfliteInterpreter& m) {
  // One flag per tensor, set when the caller or an operator fills it. The indices come straight
  // from the file, so each is range-checked before it touches the vector.
  std::vector<bool> given(m.tensors.size(), false);
  for (int64_t i : m.inputs)
    if (i >= 0 && static_cast<uint64_t>(i) < given.size()) given[static_cast<size_t>(i)] = true;
  for (const TfliteOp& op : m.ops)
    for (int32_t o : op.outputs)
      if (o >= 0 && static_cast<size_t>(o) < given.size()) given[static_cast<size_t>(o)] = true;
  // Starts only after the outputs of all operators are marked, so where the producing operator
  // stands in the list does not matter here.
  for (const TfliteOp& op : m.ops) {
    for (int32_t i : op.inputs) {
      // Negative and out-of-range indices are passed over; the kernels test the indices they use
      // with OpRun::valid.
      if (i < 0 || static_cast<size_t>(i) >= m.tensors.size() || given[static_cast<size_t>(i)]) continue;
      const TfliteTensor& t = m.tensors[static_cast<size_t>(i)];
      // An empty shape needs one value, and {8, 3, 3, 16} needs 1152. More data than that is
      // accepted, less is not.
      const uint64_t need = element_count(t.shape);
      const uint64_t have = t.const_floats ? t.const_floats->size() : t.const_ints ? t.const_ints->size() : 0;
      // The loader keeps constants only for element types 0, 1 and 2, so a constant operand of
      // another type also ends here even if its buffer has bytes.
      if (!t.const_floats && !t.const_ints)
        return vesk_pal::fail("tflite constant tensor " + std::to_string(i) + " of " +
                              tflite_op_name(op.kind) + " has no data");
      if (have < need)
        return vesk_pal::fail("tflite constant tensor " + std::to_string(i) + " holds " + std::to_string(have) +
                              " values, its shape " + std::to_string(need));
    }
  }
  return {};
}

// The multiply-adds of the convolutions and fully connected layers, from their stored shapes,
// may not pass what a model of this size can reasonably ask for: a few bytes of file must not
// buy minutes of work.
Status check_work(const TfliteInterpreter& m, size_t model_bytes, const std::vector<uint64_t>& sizes) {
  // The allowance grows with the file: a model of 1 MiB may ask for 2^30 + 2^32 = 5,368,709,120
  // multiply-adds.
  const uint64_t limit = (uint64_t{1} << 30) + uint64_t{4096} * model_bytes;
  uint64_t total = 0;
  auto shape_of = [&](int32_t i) -> const std::vector<uint32_t>* {
    if (i < 0 || static_cast<size_t>(i) >= m.tensors.size()) return nullptr;
    return &m.tensors[static_cast<size_t>(i)].shape;
  };
  for (const TfliteOp& op : m.ops) {
    if (op.kind != TfliteOpKind::Conv2d && op.kind != TfliteOpKind::DepthwiseConv2d &&
        op.kind != TfliteOpKind::FullyConnected)
      continue;
    if (op.inputs.size() < 2 || op.outputs.empty()) continue;  // the run refuses it
    const auto* filter = shape_of(op.inputs[1]);
    const int32_t o = op.outputs[0];
    if (!filter || o < 0 || static_cast<size_t>(o) >= sizes.size()) continue;
    // Per output value: KH × KW × C_in (convolution), KH × KW (depthwise), inputs (dense).
    uint64_t per_value = 1;
    if (op.kind == TfliteOpKind::FullyConnected) {
      // The last dimension of the weights is the number of inputs summed for each unit.
      per_value = filter->size() >= 2 ? filter->back() : 1;
    } else {
      // Dimension 0 of the filter is left out, as it is not part of the work for one output value.
      // A Conv2d filter {32, 3, 3, 16} costs 3 × 3 × 16 = 144 per value, so an output of 112 × 112
      // × 32 adds 57,802,752 to the total.
      const size_t taps = op.kind == TfliteOpKind::Conv2d ? 3 : 2;
      for (size_t k = 1; k <= taps && k < filter->size(); ++k) per_value *= (*filter)[k];
    }
    const uint64_t values = sizes[static_cast<size_t>(o)];
    // Dividing what is left of the limit avoids a product that could overflow. Since total only
    // grows after this test passes, it stays within limit and the subtraction cannot wrap.
    if (per_value != 0 && values > (limit - total) / per_value)
      return vesk_pal::fail("tflite model asks for more work than its size allows (" + std::string(tflite_op_name(op.kind)) +
                            " of tensor " + std::to_string(o) + ")");
    total += values * per_value;
  }
  return {};
}

// The names of the builtin operator codes, by code, for the messages of what a model uses and
// this interpreter does not run.
constexpr std::string_view kBuiltinNames[] = {
    "ADD", "AVERAGE_POOL_2D", "CONCATENATION", "CONV_2D", "DEPTHWISE_CONV_2D", "DEPTH_TO_SPACE", "DEQUANTIZE",
    "EMBEDDING_LOOKUP", "FLOOR", "FULLY_CONNECTED", "HASHTABLE_LOOKUP", "L2_NORMALIZATION", "L2_POOL_2D",
    "LOCAL_RESPONSE_NORMALIZATION", "LOGISTIC", "LSH_PROJECTION", "LSTM", "MAX_POOL_2D", "MUL", "RELU",
    "RELU_N1_TO_1", "RELU6", "RESHAPE", "RESIZE_BILINEAR", "RNN", "SOFTMAX", "SPACE_TO_DEPTH", "SVDF", "TANH",
    "CONCAT_EMBEDDINGS", "SKIP_GRAM", "CALL", "CUSTOM", "EMBEDDING_LOOKUP_SPARSE", "PAD",
    "UNIDIRECTIONAL_SEQUENCE_RNN", "GATHER", "BATCH_TO_SPACE_ND", "SPACE_TO_BATCH_ND", "TRANSPOSE", "MEAN",
    "SUB", "DIV", "SQUEEZE", "UNIDIRECTIONAL_SEQUENCE_LSTM", "STRIDED_SLICE", "BIDIRECTIONAL_SEQUENCE_RNN",
    "EXP", "TOPK_V2", "SPLIT", "LOG_SOFTMAX", "DELEGATE", "BIDIRECTIONAL_SEQUENCE_LSTM", "CAST", "PRELU",
    "MAXIMUM", "ARG_MAX", "MINIMUM", "LESS", "NEG", "PADV2", "GREATER", "GREATER_EQUAL", "LESS_EQUAL",
    "SELECT", "SLICE", "SIN", "TRANSPOSE_CONV", "SPARSE_TO_DENSE", "TILE", "EXPAND_DIMS", "EQUAL", "NOT_EQUAL",
    "LOG", "SUM", "SQRT", "RSQRT", "SHAPE", "POW", "ARG_MIN", "FAKE_QUANT", "REDUCE_PROD", "REDUCE_MAX",
    "PACK", "LOGICAL_OR", "ONE_HOT", "LOGICAL_AND", "LOGICAL_NOT", "UNPACK", "REDUCE_MIN", "FLOOR_DIV",
    "REDUCE_ANY", "SQUARE", "ZEROS_LIKE", "FILL", "FLOOR_MOD", "RANGE", "RESIZE_NEAREST_NEIGHBOR",
    "LEAKY_RELU", "SQUARED_DIFFERENCE", "MIRROR_PAD", "ABS", "SPLIT_V", "UNIQUE", "CEIL", "REVERSE_V2",
    "ADD_N", "GATHER_ND", "COS", "WHERE", "RANK", "ELU", "REVERSE_SEQUENCE", "MATRIX_DIAG", "QUANTIZE",
    "MATRIX_SET_DIAG", "ROUND", "HARD_SWISH", "IF", "WHILE", "NON_MAX_SUPPRESSION_V4",
    "NON_MAX_SUPPRESSION_V5", "SCATTER_ND", "SELECT_V2", "DENSIFY", "SEGMENT_SUM", "BATCH_MATMUL",
    "PLACEHOLDER_FOR_GREATER_OP_CODES", "CUMSUM", "CALL_ONCE", "BROADCAST_TO", "RFFT2D", "CONV_3D", "IMAG",
    "REAL", "COMPLEX_ABS", "HASHTABLE", "HASHTABLE_FIND", "HASHTABLE_IMPORT", "HASHTABLE_SIZE", "REDUCE_ALL",
    "CONV_3D_TRANSPOSE", "VAR_HANDLE", "READ_VARIABLE", "ASSIGN_VARIABLE", "BROADCAST_ARGS",
    "RANDOM_STANDARD_NORMAL", "BUCKETIZE", "RANDOM_UNIFORM", "MULTINOMIAL", "GELU", "DYNAMIC_UPDATE_SLICE",
    "RELU_0_TO_1", "UNSORTED_SEGMENT_PROD", "UNSORTED_SEGMENT_MAX", "UNSORTED_SEGMENT_SUM", "ATAN2",
    "UNSORTED_SEGMENT_MIN", "SIGN",
};
// Equals the position of "CUSTOM" in the table above. These operators are told apart by the name
// stored with them, not by their code.
constexpr int32_t kCustomCode = 32;

// One operator the interpreter does not run, as a message names it.
std::string unsupported_text(int32_t code, std::string_view custom) {
  if (code == kCustomCode) return "custom operator '" + std::string(custom) + "'";
  std::string text = "builtin opcode " + std::to_string(code);
  if (code >= 0 && static_cast<size_t>(code) < std::size(kBuiltinNames))
    text += " (" + std::string(kBuiltinNames[code]) + ")";
  return text;
}

// A custom operator's name as stored: printable ASCII only, and not too long for a message.
std::string custom_name(std::span<const uint8_t> bytes) {
  std::string out;
  // Works byte by byte: a character stored as two UTF-8 bytes shows as two question marks, and the
  // limit of 80 also counts bytes.
  for (uint8_t b : bytes.first(std::min<size_t>(bytes.size(), 80))) out.push_back(b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '?');
  return out;
}

}  // namespace

Result<TfliteInterpreter> load_tflite_model(std::span<const uint8_t> bytes) {
  if (bytes.size() < 16) return vesk_pal::fail("tflite buffer too small");
  FlatReader r(bytes);
  auto damaged = [] { return vesk_pal::fail(kDamaged); };
  auto model = r.root();
  if (!model) return damaged();

  // Operators refer to these entries by position, so every table entry must add exactly one code
  // and one name, even when the name is empty.
  std::vector<int32_t> codes;
  std::vector<std::string> custom_names;  // by operator code index; empty for builtins
  if (auto v = r.vec(*model, 1, 4)) {
    for (uint32_t i = 0; i < v->count; ++i) {
      auto t = r.table_elem(*v, i);
      if (!t) return damaged();
      // The code can be stored in two places. The 32-bit field 3 wins when present, the signed
      // byte in field 0 is used otherwise, and with neither the code is 0, which is ADD.
      if (auto c = r.i32(*t, 3)) codes.push_back(*c);
      else if (auto old = r.u8(*t, 0)) codes.push_back(static_cast<int8_t>(*old));
      else codes.push_back(0);
      std::string custom;
      if (codes.back() == kCustomCode)
        if (auto name = r.vec(*t, 1, 1, /*soft=*/true)) custom = custom_name(bytes.subspan(name->start, name->count));
      custom_names.push_back(std::move(custom));
    }
  }
  // A field that is merely absent is no error and skips the loop. Only the reader knows whether
  // something was out of bounds, so it is asked after each group of reads.
  if (r.broken()) return damaged();

  // Buffer contents as spans of the model bytes (empty when absent or not fitting).
  std::vector<std::span<const uint8_t>> buffers;
  // Read before the tensors, which name their buffer by its index in this list. An entry without
  // data still takes its place, or later indices would shift.
  if (auto v = r.vec(*model, 4, 4)) {
    for (uint32_t i = 0; i < v->count; ++i) {
      auto t = r.table_elem(*v, i);
      if (!t) return damaged();
      auto data = r.vec(*t, 0, 1, /*soft=*/true);
      buffers.push_back(data ? bytes.subspan(data->start, data->count) : std::span<const uint8_t>{});
    }
  }
  if (r.broken()) return damaged();

  auto graphs = r.vec(*model, 2, 4);
  if (r.broken()) return damaged();
  if (!graphs || graphs->count == 0) return vesk_pal::fail("tflite model has no subgraphs");
  auto graph = r.table_elem(*graphs, 0);
  if (!graph) return damaged();

  TfliteInterpreter out;
  if (auto v = r.vec(*graph, 0, 4)) {
    out.tensors.reserve(v->count);
    for (uint32_t i = 0; i < v->count; ++i) {
      auto t = r.table_elem(*v, i);
      if (!t) return damaged();
      TfliteTensor tensor;
      // A dimension of zero or less, such as -1 for an open size, becomes 0, and the tensor then
      // counts as having no elements.
      for (int32_t d : read_i32s(r, *t, 0)) tensor.shape.push_back(d > 0 ? static_cast<uint32_t>(d) : 0);
      uint8_t type = r.u8(*t, 1).value_or(0);
      uint32_t buf = r.u32(*t, 2).value_or(0);
      if (r.broken()) return damaged();
      // A missing, empty or out-of-range buffer is not an error yet: the tensor may be computed at
      // run time. check_constants decides once the operators are known.
      if (buf < buffers.size() && !buffers[buf].empty()) {
        auto data = buffers[buf];
        if (type == 0) {
          // The length comes from the data and not from the shape, and leftover bytes are dropped:
          // 10 bytes give 2 floats. The copy goes through memcpy because the data may lie at an
          // address not aligned for float. It also frees the model from the caller's bytes.
          std::vector<float> f(data.size() / 4);
          if (!f.empty()) std::memcpy(f.data(), data.data(), f.size() * 4);
          tensor.const_floats = std::move(f);
        } else if (type == 1) {
          std::vector<float> f(data.size() / 2);
          for (size_t k = 0; k < f.size(); ++k)
            f[k] = half_to_float(detail::le16(data, 2 * k));
          tensor.const_floats = std::move(f);
        } else if (type == 2) {
          // Kept as integers for the kernels that need them as parameters: run_mean takes its axes
          // and run_pad its paddings from const_ints, not from the run-time buffer.
          std::vector<int32_t> n(data.size() / 4);
          for (size_t k = 0; k < n.size(); ++k) n[k] = static_cast<int32_t>(detail::le32(data, 4 * k));
          tensor.const_ints = std::move(n);
        }
      }
      out.tensors.push_back(std::move(tensor));
    }
  }
  for (int32_t i : read_i32s(r, *graph, 1)) out.inputs.push_back(i);
  for (int32_t o : read_i32s(r, *graph, 2)) out.outputs.push_back(o);
  if (r.broken()) return damaged();

  // Collected over the whole graph, so that one message can list everything that is lacking.
  std::vector<std::string> unsupported;
  bool unfoldable = false;
  if (auto v = r.vec(*graph, 3, 4)) {
    for (uint32_t i = 0; i < v->count; ++i) {
      auto t = r.table_elem(*v, i);
      if (!t) return damaged();
      uint32_t index = r.u32(*t, 0).value_or(0);
      // An index past the code table gives -1, which has no kind and is reported as an unsupported
      // operator.
      int32_t code = index < codes.size() ? codes[index] : -1;
      TfliteOp op;
      op.inputs = read_i32s(r, *t, 1);
      op.outputs = read_i32s(r, *t, 2);
      auto options = r.sub_table(*t, 4);
      if (r.broken()) return damaged();
      // Folded while loading, in stored order: the input's constants must be known when the
      // operator is reached. An earlier DEQUANTIZE may have supplied them, so chains fold too.
      if (code == kDequantize) {
        auto usable = [&](const std::vector<int32_t>& ix) {
          return !ix.empty() && ix[0] >= 0 && static_cast<size_t>(ix[0]) < out.tensors.size();
        };
        if (!usable(op.inputs) || !usable(op.outputs) ||
            !out.tensors[static_cast<size_t>(op.inputs[0])].const_floats) {
          // Said after the operators the model lacks: one of them (DENSIFY) may be what
          // leaves its input without constants.
          unfoldable = true;
          continue;
        }
        // Copied and not moved, since other operators may read the same input. With constants set,
        // the output tensor later passes check_constants although no operator left in ops computes
        // it.
        out.tensors[static_cast<size_t>(op.outputs[0])].const_floats =
            out.tensors[static_cast<size_t>(op.inputs[0])].const_floats;
        continue;
      }
      auto kind = kind_of(code);
      if (!kind) {
        // Every operator the model needs and this interpreter lacks is named, once each.
        std::string text = unsupported_text(code, index < custom_names.size() ? custom_names[index] : "");
        if (std::find(unsupported.begin(), unsupported.end(), text) == unsupported.end())
          unsupported.push_back(std::move(text));
        continue;
      }
      op.kind = *kind;
      read_options(r, options, op);
      if (r.broken()) return damaged();
      out.ops.push_back(std::move(op));
    }
  }
  if (r.broken()) return damaged();
  if (!unsupported.empty()) {
    std::string text = "unsupported TFLite " + unsupported[0];
    for (size_t k = 1; k < unsupported.size(); ++k) text += ", " + unsupported[k];
    return vesk_pal::fail(std::move(text));
  }
  if (unfoldable) return vesk_pal::fail("non-constant DEQUANTIZE not supported");

  // Run-time buffers, counted with overflow checks: a stored shape can ask for anything.
  constexpr uint64_t kMaxFloats = kMaxTensorBufferBytes / sizeof(float);
  uint64_t total = 0;
  std::vector<uint64_t> sizes;
  sizes.reserve(out.tensors.size());
  for (const auto& t : out.tensors) {
    uint64_t n;
    if (t.const_floats) {
      n = t.const_floats->size();
    } else {
      n = 1;
      // Looks for a zero dimension first: it makes the tensor empty however large the others are,
      // and the division in the next loop needs d to be nonzero.
      for (uint32_t d : t.shape) {
        if (d == 0) { n = 0; break; }
      }
      if (n != 0) {
        for (uint32_t d : t.shape) {
          if (n > kMaxFloats / d) return vesk_pal::fail("tflite tensor buffers exceed 1 GiB");
          n *= d;
        }
      }
    }
    // The cap holds for all buffers together. total never exceeds kMaxFloats, so the subtraction
    // cannot wrap.
    if (n > kMaxFloats - total) return vesk_pal::fail("tflite tensor buffers exceed 1 GiB");
    total += n;
    sizes.push_back(n);
  }
  // Both checks come before the run-time buffers are allocated, so a model they refuse costs no
  // memory for them. check_work needs the sizes counted just above.
  VESK_TRY(check_constants(out));
  VESK_TRY(check_work(out, bytes.size(), sizes));
  out.buffers.reserve(out.tensors.size());
  // Keeps buffers[i] belonging to tensors[i], which the kernels rely on. Constants are copied in
  // once here; the run does not restore them between calls.
  for (size_t i = 0; i < out.tensors.size(); ++i) {
    if (out.tensors[i].const_floats) out.buffers.push_back(*out.tensors[i].const_floats);
    else out.buffers.emplace_back(sizes[i], 0.0f);
  }
  return out;
}

}  // namespace rizudurize
