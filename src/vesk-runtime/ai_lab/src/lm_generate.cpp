// The language model's generation, its weights and vocabulary on disk, and the method table of
// a language-model control.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lm.h"
#include "vesk-pal/text.h"
#include "veskai-core/safetensors.h"
#include "veskai-core/weights.h"
#include "veskai-core/workspace.h"

namespace vesk_runtime::ai_lab::detail {

using namespace veskai_core;
using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// Turns text into positions in the vocabulary. Characters it does not hold are dropped, so with
// the vocabulary "bac" the text "abx" gives 1, 0, and the result can be empty for text that is
// not.
std::vector<uint64_t> encode_text(const std::vector<char32_t>& vocab, std::string_view text) {
  std::vector<uint64_t> ids;
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = vesk_pal::utf8_next(text, pos);
    // A loaded vocabulary is in file order, not necessarily sorted.
    auto it = std::find(vocab.begin(), vocab.end(), c);
    if (it != vocab.end()) ids.push_back(static_cast<uint64_t>(it - vocab.begin()));
  }
  return ids;
}

// Skips ids past the end of the vocabulary. These can occur, because load_book_corpus sets the
// model's vocab_size to at least 2 even when the book has a single distinct character.
std::string decode_ids(const std::vector<char32_t>& vocab, std::span<const uint64_t> ids) {
  std::string out;
  for (uint64_t id : ids)
    if (id < vocab.size()) vesk_pal::utf8_append(out, vocab[id]);
  return out;
}

// The same key order as the loss's argmax: IEEE total order.
int32_t order_key(float v) {
  int32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // For a negative float the shift gives a mask of 0x7FFFFFFF, which flips all bits but the sign,
  // so a larger magnitude becomes a smaller integer: -1.0 maps to 0xC07FFFFF and -2.0 to
  // 0xBFFFFFFF, which is lower as a signed value. Positive floats keep their bits and already sort
  // correctly.
  return bits ^ static_cast<int32_t>(static_cast<uint32_t>(bits >> 31) >> 1);
}

uint64_t sample_next(std::span<const float> logits, float temperature, uint64_t vocab_size,
                     SplitMix64& rng) {
  // Near zero the choice is greedy, which also keeps 1 / temperature from growing without bound.
  // The >= means that of equal logits the highest id wins.
  if (temperature <= 1e-4f) {
    uint64_t best = 0;
    for (uint64_t i = 1; i < logits.size(); ++i)
      if (order_key(logits[i]) >= order_key(logits[best])) best = i;
    return best;
  }
  std::vector<uint64_t> order(logits.size());
  for (uint64_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts ids from highest to lowest logit; stability keeps tied ids in ascending order, so the
  // choice of the top candidates is repeatable.
  std::stable_sort(order.begin(), order.end(), [&](uint64_t a, uint64_t b) {
    return order_key(logits[a]) > order_key(logits[b]);
  });
  // At most the eight best candidates take part, fewer when there are fewer logits.
  const uint64_t k = std::min<uint64_t>({vocab_size, 8, order.size()});
  const float m = logits[order[0]];
  const float inv_t = 1.0f / temperature;
  std::vector<float> w(k);
  float total = 0;
  for (uint64_t j = 0; j < k; ++j) {
    // Subtracting the top logit makes the exponent at most 0 for finite logits, so exp cannot
    // overflow; the best candidate weighs exactly 1.
    w[j] = std::exp((logits[order[j]] - m) * inv_t);
    total += w[j];
  }
  // Walks the weights until the drawn share is used up. Logits 2 and 1 at temperature 1 weigh 1
  // and 0.368; a draw of 0.9 gives r = 1.231, which leaves 0.231 after the first and falls below 0
  // at the second, so the second is taken.
  float r = uniform(rng) * total;
  for (uint64_t j = 0; j < k; ++j) {
    r -= w[j];
    if (r <= 0) return order[j];
  }
  // Rounding can leave r slightly above 0 after the last weight; the best candidate then stands
  // in.
  return order[0];
}

// lm_load reads these six numbers back by position, so the order here and there must change
// together. rms_norm is not written; loading sets it to true.
std::string config_text(const TransformerConfig& c) {
  return cat(c.vocab_size, ",", c.max_seq_len, ",", c.d_model, ",", c.n_heads, ",", c.n_layers,
             ",", c.d_ff);
}

}  // namespace

Result<Json> lm_predict(AiModelState& state, const AiModelCall& call) {
  auto it = state.lm_states.find(call.control);
  if (it == state.lm_states.end()) return fail("请先加载电子书并初始化 Transformer 模型");
  LmState& lm = it->second;
  // Brings in the weights of the latest finished epoch, so text can be generated while training
  // still runs.
  sync_lm_state(lm);
  const auto started = std::chrono::steady_clock::now();
  const std::string prompt = std::string(vesk_pal::trim_unicode(arg_text_or(call, 0, "")));
  std::vector<uint64_t> ids;
  if (!prompt.empty()) {
    ids = encode_text(lm.vocab, prompt);
    // A prompt made up wholly of unknown characters starts from id 0 instead of failing.
    if (ids.empty() && !lm.vocab.empty()) ids.push_back(0);
  } else {
    // Without a prompt, the first six training tokens, or fewer, start the text.
    ids.assign(lm.tokens.begin(),
               lm.tokens.begin() + static_cast<ptrdiff_t>(std::min<size_t>(6, lm.tokens.size())));
  }
  ++lm.predict_count;
  if (ids.empty()) return fail("prompt must contain at least 1 token");
  const size_t prompt_len = ids.size();
  const uint64_t n = std::clamp<uint64_t>(arg_u64(call, 1).value_or(140), 16, 360);
  float temperature = arg_f32(call, 2).value_or(0.65f);
  // std::clamp lets NaN through, and NaN would also miss the greedy test in sample_next, so it is
  // turned into 0 here.
  temperature = std::isnan(temperature) ? 0.0f : std::clamp(temperature, 0.0f, 1.5f);
  // The call count is part of the seed, so repeating a prompt with the same call.seed starts a
  // different random stream.
  SplitMix64 rng{lm.predict_count * 131 + call.seed};
  // Each step needs the next-token logits only; the parameters are looked up once.
  const TransformerWeights weights = VESK_TRY(transformer_weights(lm.params, lm.config));
  std::vector<AttentionTrace> traces;
  for (uint64_t i = 0; i < n; ++i) {
    const size_t context = std::min<size_t>(ids.size(), lm.config.max_seq_len);
    // The model sees at most the last max_seq_len ids: with a limit of 36 and 40 ids, the window
    // starts at index 4. It is rebuilt on each step because push_back may move the storage under
    // it.
    std::span<const uint64_t> window(ids.data() + ids.size() - context, context);
    // Traces are requested on the last step alone, as they are the ones kept for display.
    TransformerNext next = VESK_TRY(transformer_next(weights, lm.config, window, i + 1 == n));
    ids.push_back(sample_next(next.logits, temperature, lm.config.vocab_size, rng));
    if (i + 1 == n) traces = std::move(next.traces);
  }
  if (!traces.empty()) lm.traces = std::move(traces);
  std::span<const uint64_t> all(ids);
  const double elapsed =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  Json reply;
  reply["text"] = decode_ids(lm.vocab, all);
  reply["prompt"] = decode_ids(lm.vocab, all.first(prompt_len));
  reply["generated"] = decode_ids(lm.vocab, all.subspan(prompt_len));
  reply["tokens"] = n;
  reply["book_name"] = lm.book_name;
  reply["elapsed_ms"] = elapsed;
  return reply;
}

// Takes the newest trained weights, then writes weights and vocabulary as a pair, since the ids in
// one have meaning through the order of the other. The state's digest changes after both writes
// have succeeded.
Result<Json> lm_save(AiModelState& state, const AiModelCall& call) {
  const std::string dir = model_dir(state.project_root, call.control);
  auto it = state.lm_states.find(call.control);
  if (it == state.lm_states.end()) return fail("请先初始化或训练模型");
  LmState& lm = it->second;
  sync_lm_state(lm);
  std::error_code ec;
  std::filesystem::create_directories(dir + "/weights", ec);
  if (ec) return fail("create dir: " + ec.message());
  WeightsSnapshot snapshot = VESK_TRY(weights_snapshot_new(lm.params));
  SafetensorsMetadata meta{{"book_name", lm.book_name}, {"cfg", config_text(lm.config)}};
  std::string digest = VESK_TRY(
      save_weights_file(dir + "/weights/transformer.safetensors", *snapshot.weights, meta));
  {
    std::ofstream out(dir + "/vocab.txt", std::ios::binary | std::ios::trunc);
    const std::string text = decode_ids(lm.vocab, [&] {
      std::vector<uint64_t> all(lm.vocab.size());
      for (uint64_t i = 0; i < all.size(); ++i) all[i] = i;
      return all;
    }());
    if (out) out << text;
    // Flushing before the test brings out write errors, such as a full disk, that buffering would
    // hide until the stream closes. A failed open is caught by the same test.
    out.flush();
    if (!out) return fail(cat("write vocab.txt: ", std::strerror(errno)));
  }
  lm.weights_sha256 = digest;
  return Json{{"saved", true}, {"path", dir}, {"baseline_sha256", digest}};
}

// Needs a state to load into, so a control without one is first given a state from the
// automatically found book. Files are read and checked before the first assignment to that state,
// so a failed load leaves its vocabulary, configuration and weights as they were.
Result<Json> lm_load(AiModelState& state, const AiModelCall& call) {
  LmState* lm = VESK_TRY(ensure_lm_state(state, call));
  const std::string dir = model_dir(state.project_root, call.control);
  Result<std::string> vocab_text = read_text(dir + "/vocab.txt");
  if (!vocab_text) return fail("读取 vocab.txt 失败（请先训练并保存模型）: " + vocab_text.error());
  // The file is read as UTF-8 text: a damaged one is refused, never turned into replacement
  // characters that would silently renumber the vocabulary.
  if (!vesk_pal::is_valid_utf8(*vocab_text))
    return fail("读取 vocab.txt 失败（请先训练并保存模型）: 文件不是有效的 UTF-8 文本");
  LoadedSafetensors loaded = VESK_TRY(safetensors_load(dir + "/weights/transformer.safetensors"));
  std::vector<char32_t> vocab;
  for (size_t pos = 0; pos < vocab_text->size();)
    vocab.push_back(vesk_pal::utf8_next(*vocab_text, pos));
  TransformerConfig config = lm->config;
  if (auto cfg = loaded.metadata.find("cfg"); cfg != loaded.metadata.end()) {
    std::vector<uint64_t> n;
    for (std::string_view piece : vesk_pal::split(cfg->second, ',')) {
      uint64_t v = 0;
      auto r = std::from_chars(piece.data(), piece.data() + piece.size(), v);
      // A piece that is not wholly a number is left out, so the count misses 6 and the present
      // configuration stays. Six good numbers that validate_config rejects make the load fail.
      if (!piece.empty() && r.ec == std::errc() && r.ptr == piece.data() + piece.size())
        n.push_back(v);
    }
    if (n.size() == 6) config = VESK_TRY(validate_config({n[0], n[1], n[2], n[3], n[4], n[5], true}));
  }
  lm->vocab = std::move(vocab);
  lm->config = config;
  lm->params = std::move(loaded.tensors);
  lm->weights_sha256 = loaded.sha256;
  if (auto book = loaded.metadata.find("book_name"); book != loaded.metadata.end())
    lm->book_name = book->second;
  return Json{{"loaded", true}, {"book_name", lm->book_name}, {"vocab_size", lm->vocab.size()},
              {"baseline_sha256", lm->weights_sha256}};
}

Result<Json> transformer_action(AiModelState& state, const AiModelCall& call) {
  using LmAction = Result<Json> (*)(AiModelState&, const AiModelCall&);
  // A new control method needs an entry here; names are matched exactly, including case.
  static constexpr std::pair<std::string_view, LmAction> kLmActions[] = {
      {"bootstrap", lm_bootstrap}, {"train", lm_train}, {"stop", lm_stop},
      {"poll", lm_poll},           {"predict", lm_predict}, {"save", lm_save},
      {"load", lm_load},
  };
  for (const auto& [name, run] : kLmActions)
    if (name == call.action) return run(state, call);
  return fail("Transformer 模型暂不支持方法 " + call.action);
}

}  // namespace vesk_runtime::ai_lab::detail
