// The character-level language model: the book and its vocabulary, the configuration from the
// size text, the validation windows, and the background training run with its polling.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lm.h"
#include "vesk-pal/text.h"
#include "veskai-core/adam.h"
#include "veskai-core/loss.h"
#include "veskai-core/weights.h"

namespace vesk_runtime::ai_lab {

// The workers already held must end first: assigning over or destroying a joinable std::thread
// ends the program.
LmWorkers& LmWorkers::operator=(LmWorkers&& other) noexcept {
  if (this != &other) {
    cancel_and_join();
    workers_ = std::move(other.workers_);
    other.workers_.clear();
  }
  return *this;
}

LmWorkers::~LmWorkers() { cancel_and_join(); }

// Pairs each thread with the flag that stops it. Threads that have finished stay listed until
// cancel_and_join, as they still have to be joined.
void LmWorkers::add(std::shared_ptr<std::atomic<bool>> cancel, std::thread thread) {
  workers_.emplace_back(std::move(cancel), std::move(thread));
}

void LmWorkers::cancel_and_join() {
  // All flags are set before the first join, so the threads wind down together and the wait is
  // about that of the slowest, not the sum.
  for (auto& [cancel, thread] : workers_) cancel->store(true);
  for (auto& [cancel, thread] : workers_)
    if (thread.joinable()) thread.join();
  workers_.clear();
}

}  // namespace vesk_runtime::ai_lab

namespace vesk_runtime::ai_lab::detail {

using namespace veskai_core;
using vesk_pal::cat;
using vesk_pal::fail;
namespace fs = std::filesystem;

namespace {

// Counted in code points, not bytes, so a Chinese and an English book are cut to the same number
// of characters.
constexpr size_t kCorpusChars = 5000;
// Also keeps the subtraction all.size() - 2 in load_book_corpus from wrapping.
constexpr size_t kMinCorpusChars = 32;
constexpr uint64_t kMaxWindows = 16;
constexpr uint64_t kTrainSeed = 42;
const char* const kNoBook =
    "未找到电子书语料（请将 UTF-8 .txt 电子书放入工程的 ai/datasets/books/ 目录）";

std::string books_folder(const std::string& base) { return base + "/ai/datasets/books"; }

// A book is named by its file name inside a books folder only: a name that could reach
// another folder counts as a name no base holds.
bool plain_file_name(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find("..") == std::string::npos;
}

// Tries the bases in the given order and takes the first match. When none matches,
// load_book_corpus goes on to automatic_book, so a misspelt name can yield another book; the
// summary's book_name tells which one was used.
std::optional<std::string> named_book(const std::vector<std::string>& bases,
                                      const std::string& name) {
  if (!plain_file_name(name)) return std::nullopt;
  for (const std::string& base : bases) {
    std::string candidate = books_folder(base) + "/" + name;
    if (is_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// The first base that has a .txt entry decides; later bases are looked at when earlier ones have
// none. Within it, the first path in sorted order containing "zh" is preferred, then the first of
// all.
std::optional<std::string> automatic_book(const std::vector<std::string>& bases) {
  for (const std::string& base : bases) {
    std::error_code ec;
    const fs::path folder = books_folder(base);
    if (!fs::is_directory(folder, ec)) continue;
    std::vector<fs::path> books;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      if (vesk_pal::ascii_iequals(p.extension().string(), ".txt")) books.push_back(p);
    }
    if (books.empty()) continue;
    // Directory iteration has no fixed order; sorting makes the same folder give the same book
    // each time.
    std::sort(books.begin(), books.end());
    for (const fs::path& p : books)
      if (vesk_pal::utf8_lossy(p.string()).find("zh") != std::string::npos) return p.string();
    return books.front().string();
  }
  return std::nullopt;
}

Result<std::string> read_book(const std::string& path) {
  Result<std::string> bytes = read_text(path);
  if (!bytes) return fail(cat("读取电子书 ", path, " 失败: ", bytes.error()));
  if (!vesk_pal::is_valid_utf8(*bytes))
    return fail(cat("读取电子书 ", path, " 失败: 文件不是有效的 UTF-8 文本"));
  return bytes;
}

uint64_t clamp_or(const std::vector<uint64_t>& n, size_t i, uint64_t lo, uint64_t hi,
                  uint64_t fallback) {
  return i < n.size() ? std::clamp(n[i], lo, hi) : fallback;
}

uint64_t total_params(const TransformerConfig& c) {
  const uint64_t V = c.vocab_size, D = c.d_model;
  // The formula does not read d_ff, so it depends on load_book_corpus keeping d_ff at twice
  // d_model. With V = 100, D = 48, 36 positions and 2 layers it gives 100 + 48 * (36 + 200 + 2 *
  // 389 + 1) = 48820.
  return V + D * (c.max_seq_len + 2 * V + c.n_layers * (8 * D + 5) + 1);
}

using Window = std::pair<std::vector<uint64_t>, std::vector<uint64_t>>;

// Splits the ids into a training part, returned through train, and a few input/target windows
// whose targets are the inputs moved on by one token. For 5000 ids and a length of 36, training
// gets 4500, the other 500 supply 16 half-overlapping windows, and the last one is kept.
std::vector<Window> validation_windows(const std::vector<uint64_t>& all, uint64_t max_seq_len,
                                       std::vector<uint64_t>& train) {
  const uint64_t n = all.size();
  // The test for n < 2 keeps the unsigned subtraction from wrapping to a huge length.
  uint64_t w = std::min(n < 2 ? 0 : n - 2, max_seq_len);
  if (w < 9) w = 8;
  const uint64_t split = std::min(n, std::max(9 * n / 10, w + 2));
  train.assign(all.begin(), all.begin() + static_cast<ptrdiff_t>(split));
  std::vector<uint64_t> source =
      w + 2 + split < n ? std::vector<uint64_t>(all.begin() + static_cast<ptrdiff_t>(split), all.end())
                        : train;
  std::vector<Window> windows;
  const uint64_t stride = std::max<uint64_t>(w / 2, 1);
  for (uint64_t start = 0; start + w + 1 <= source.size() && windows.size() < kMaxWindows;
       start += stride) {
    auto at = source.begin() + static_cast<ptrdiff_t>(start);
    windows.push_back({{at, at + static_cast<ptrdiff_t>(w)}, {at + 1, at + static_cast<ptrdiff_t>(w) + 1}});
  }
  // When not even one full window fits, a single shorter one is made from what there is.
  if (windows.empty() && source.size() >= 2) {
    const uint64_t z = std::min<uint64_t>(w + 1, source.size()) - 1;
    windows.push_back({{source.begin(), source.begin() + static_cast<ptrdiff_t>(z)},
                       {source.begin() + 1, source.begin() + static_cast<ptrdiff_t>(z) + 1}});
  }
  const uint64_t x = windows.size();
  // Keeps about a tenth, at least one but never all of them. A single window gives keep = 0, so
  // callers must be ready for an empty result.
  const uint64_t keep = x <= 1 ? 0 : std::min(x - 1, std::max<uint64_t>(1, x / 10));
  return {windows.end() - static_cast<ptrdiff_t>(keep), windows.end()};
}

// The run's body, on its own thread with its own copies of everything it reads.
struct LmJob {
  std::vector<uint64_t> tokens;
  std::vector<Window> val_chunks;
  TransformerConfig config;
  TensorMap params;
  // The same flag is held by the status and by LmWorkers, so lm_stop, a newer lm_train and the
  // state's destruction can each end the run.
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<LmTrainStatus> status;
  uint64_t epochs = 1;
  float learning_rate = 0.004f;
};

Status train_epoch(LmJob& job, AdamState& adam, SplitMix64& rng, uint64_t d, uint64_t e,
                   double& loss_sum, bool& cancelled) {
  for (uint64_t step = 0; step < kLmStepsPerEpoch; ++step) {
    if (job.cancel->load()) {
      cancelled = true;
      return {};
    }
    // Start lies in 0 to e - 1, which keeps the targets, ending at start + d, inside the tokens.
    // With 4500 tokens and d = 36, e is 4463 and the last index read is at most 4498.
    const uint64_t start = next_u64(rng) % e;
    std::span<const uint64_t> inputs(job.tokens.data() + start, d);
    std::span<const uint64_t> targets(job.tokens.data() + start + 1, d);
    TransformerForward fw = VESK_TRY(transformer_forward(job.params, job.config, inputs, false));
    BatchLoss loss = VESK_TRY(batch_loss(fw.logits, targets));
    TensorMap grads = VESK_TRY(transformer_backward(job.params, job.config, fw, loss.grad));
    for (auto& [name, g] : grads)
      for (float& v : g.data()) v = std::clamp(v, -1.0f, 1.0f);
    VESK_TRY(adam_step(adam, job.params, grads));
    loss_sum += loss.loss;
  }
  return {};
}

// Mean loss and accuracy over the validation windows; none when an operation fails.
std::optional<std::pair<float, float>> validate(const LmJob& job) {
  double loss = 0, acc = 0;
  for (const Window& w : job.val_chunks) {
    auto fw = transformer_forward(job.params, job.config, w.first, false);
    if (!fw) return std::nullopt;
    auto l = batch_loss(fw->logits, w.second);
    auto a = batch_accuracy(fw->logits, w.second);
    if (!l || !a) return std::nullopt;
    loss += l->loss;
    acc += *a;
  }
  // With no validation windows the divisor is 1, and the result is 0 for both values instead of a
  // division by zero.
  const double count = static_cast<double>(std::max<size_t>(job.val_chunks.size(), 1));
  return std::pair{static_cast<float>(loss / count), static_cast<float>(acc / count)};
}

// Sets the closing state under the lock, so a poll sees state and error together. Without an error
// argument the stored one is left alone.
void finish(LmTrainStatus& status, const char* state, std::optional<std::string> error = {}) {
  std::lock_guard lock(status.mutex);
  status.state = state;
  if (error) status.error = std::move(error);
}

// Trains epoch by epoch and publishes weights, traces and history after each one. An epoch that
// fails or is cancelled partway publishes nothing, so the status keeps the results of the last
// whole epoch.
void transformer_train_loop(LmJob job) {
  const uint64_t n = job.tokens.size();
  // Window length: the model's limit, shortened for small corpora but at least 2. Three tokens
  // give d = 2 and a single start position, the smallest case that passes the length check below.
  uint64_t d = std::min(n < 2 ? 0 : n - 2, job.config.max_seq_len);
  if (d < 3) d = 2;
  uint64_t e = n > d + 1 ? n - d - 1 : 0;
  if (e == 0) e = 1;
  if (n < d + 1) return finish(*job.status, "failed", "训练语料过短");
  // The fixed seed makes the sequence of start positions the same for each run over the same
  // corpus.
  SplitMix64 rng{kTrainSeed};
  AdamState adam(job.learning_rate);
  for (uint64_t epoch = 1; epoch <= job.epochs; ++epoch) {
    if (job.cancel->load()) return finish(*job.status, "cancelled");
    double loss_sum = 0;
    bool cancelled = false;
    Status step = train_epoch(job, adam, rng, d, e, loss_sum, cancelled);
    if (!step) return finish(*job.status, "failed", step.error());
    if (cancelled) return finish(*job.status, "cancelled");
    const float train_loss = static_cast<float>(loss_sum / kLmStepsPerEpoch);
    std::optional<std::pair<float, float>> val = validate(job);
    // When validation fails the training loss takes the place of the validation loss and accuracy
    // shows 0; the run itself goes on.
    LossCurvePoint point{epoch, train_loss, val ? val->first : train_loss, val ? val->second : 0};
    std::span<const uint64_t> trace_ids =
        job.val_chunks.empty()
            ? std::span<const uint64_t>(job.tokens.data(), std::min(d, n))
            : std::span<const uint64_t>(job.val_chunks.front().first);
    // The extra forward pass and the digest are done before the lock is taken, so a poll does not
    // have to wait for them.
    auto traced = transformer_forward(job.params, job.config, trace_ids, true);
    Result<std::string> digest = weights_digest(job.params);
    std::lock_guard lock(job.status->mutex);
    job.status->epoch = epoch;
    job.status->history.push_back(point);
    job.status->weights = job.params;
    job.status->traces = traced ? std::move(traced->traces) : std::vector<AttentionTrace>{};
    if (digest) job.status->weights_sha256 = *digest;
    // Set under the same lock as the last weights, so whoever sees "completed" can also take the
    // final result.
    if (epoch == job.epochs) job.status->state = "completed";
  }
}

Json idle_reply() { return {{"state", "idle"}, {"epoch", 0}, {"total_epochs", 0}}; }

}  // namespace

// Builds a full state without touching AiModelState: book, vocabulary, ids, configuration, data
// split, fresh parameters and first traces. Callers store it on success, so a failure leaves the
// control's earlier state in place.
Result<LmBootstrap> load_book_corpus(const std::string& search_root,
                                     const std::string& project_root, const std::string& control,
                                     const std::string& book_name, const std::string& size_text,
                                     uint64_t seed) {
  const std::vector<std::string> bases{search_root, project_root};
  std::optional<std::string> path;
  if (!book_name.empty()) path = named_book(bases, book_name);
  if (!path) path = automatic_book(bases);
  if (!path) return fail(kNoBook);
  const std::string file_name = fs::path(*path).filename().string();
  LmBootstrap out;
  LmState& lm = out.state;
  lm.book_name = vesk_pal::is_valid_utf8(file_name) ? file_name : "book.txt";
  std::string text = VESK_TRY(read_book(*path));
  std::string_view trimmed = vesk_pal::trim_unicode(text);
  std::vector<char32_t> chars;
  for (size_t pos = 0; pos < trimmed.size() && chars.size() < kCorpusChars;)
    chars.push_back(vesk_pal::utf8_next(trimmed, pos));
  if (chars.size() < kMinCorpusChars) return fail("电子书文本过短（至少需要 32 个字符）");
  lm.vocab = chars;
  std::sort(lm.vocab.begin(), lm.vocab.end());
  // Sorted and without duplicates, the vocabulary makes an id the character's rank: "abca" gives
  // the vocabulary "abc" and the ids 0, 1, 2, 0. The binary search below depends on this order.
  lm.vocab.erase(std::unique(lm.vocab.begin(), lm.vocab.end()), lm.vocab.end());
  std::vector<uint64_t> all;
  all.reserve(chars.size());
  for (char32_t c : chars)
    all.push_back(static_cast<uint64_t>(
        std::lower_bound(lm.vocab.begin(), lm.vocab.end(), c) - lm.vocab.begin()));

  // The size text is read by position as width, heads, layers and length. "64,4,3,48" gives
  // d_model 64, 4 heads, 3 layers and length 48, with d_ff following as 128; missing entries take
  // the defaults.
  const std::vector<uint64_t> n = parse_size_list(size_text);
  TransformerConfig& c = lm.config;
  c.d_model = clamp_or(n, 0, 16, 128, 48);
  // Lowered until the heads divide the width evenly: 50 with 4 heads ends at 2. The lower limit of
  // 1 rules out a remainder by zero and makes the loop end.
  c.n_heads = n.size() < 2 ? 4 : std::clamp<uint64_t>(n[1], 1, 8);
  while (c.d_model % c.n_heads != 0) --c.n_heads;
  c.n_layers = clamp_or(n, 2, 1, 4, 2);
  c.max_seq_len = clamp_or(n, 3, 12, 96, 36);
  c.d_ff = 2 * c.d_model;
  c.vocab_size = std::max<uint64_t>(lm.vocab.size(), 2);
  c.rms_norm = true;
  VESK_TRY(validate_config(c));

  lm.val_chunks = validation_windows(all, c.max_seq_len, lm.tokens);
  SplitMix64 rng{seed};
  TensorMap params = VESK_TRY(init_transformer_params(c, rng));
  WeightsSnapshot snapshot = VESK_TRY(weights_snapshot_new(std::move(params)));
  lm.weights_sha256 = snapshot.sha256;
  // The state works on its own copy of the snapshot's weights, with the digest taken from the same
  // snapshot.
  lm.params = *snapshot.weights;
  uint64_t w = std::min<uint64_t>(all.size() - 2, c.max_seq_len);
  if (w < 9) w = 8;
  std::span<const uint64_t> first(lm.tokens.data(), std::min<uint64_t>(w, lm.tokens.size()));
  // Traces are for display, so a failed forward pass leaves them empty and does not fail the
  // bootstrap.
  if (auto fw = transformer_forward(lm.params, c, first, true)) lm.traces = std::move(fw->traces);

  Json& s = out.summary;
  s["model_id"] = control;
  s["model_type"] = "transformer";
  s["book_name"] = lm.book_name;
  s["chars"] = chars.size();
  s["vocab_size"] = lm.vocab.size();
  s["d_model"] = c.d_model;
  s["n_heads"] = c.n_heads;
  s["n_layers"] = c.n_layers;
  s["max_seq_len"] = c.max_seq_len;
  s["total_params"] = total_params(c);
  // Reports the training steps in an epoch, not a number of stored pieces, since training
  // stretches are drawn at random.
  s["train_chunks"] = kLmStepsPerEpoch;
  s["val_chunks"] = lm.val_chunks.size();
  s["baseline_sha256"] = lm.weights_sha256;
  return out;
}

// The pointer refers to the entry inside state.lm_states and is good as long as that entry is not
// erased.
Result<LmState*> ensure_lm_state(AiModelState& state, const AiModelCall& call) {
  auto it = state.lm_states.find(call.control);
  if (it != state.lm_states.end()) return &it->second;
  LmBootstrap made = VESK_TRY(load_book_corpus(state.search_root, state.project_root,
                                               call.control, "", call.hidden_layers, call.seed));
  return &state.lm_states.emplace(call.control, std::move(made.state)).first->second;
}

void sync_lm_state(LmState& lm) {
  if (!lm.training) return;
  std::lock_guard lock(lm.training->mutex);
  if (lm.training->weights) {
    // Weights are moved out and the slot emptied, so each published set is taken once and later
    // calls do not copy it again. Traces and digest are small enough to be copied on each call.
    lm.params = std::move(*lm.training->weights);
    lm.training->weights.reset();
  }
  if (!lm.training->traces.empty()) lm.traces = lm.training->traces;
  if (!lm.training->weights_sha256.empty()) lm.weights_sha256 = lm.training->weights_sha256;
}

Result<Json> lm_bootstrap(AiModelState& state, const AiModelCall& call) {
  const std::string book = arg_text_or(call, 0, "");
  // The size falls back to the control's hidden_layers text when the script gives none.
  const std::string size = arg_text_or(call, 1, call.hidden_layers);
  LmBootstrap made = VESK_TRY(load_book_corpus(state.search_root, state.project_root,
                                               call.control, book, size, call.seed));
  // Replacing the state cancels and joins the workers of the one it replaces.
  state.lm_states.insert_or_assign(call.control, std::move(made.state));
  // The old curve belongs to the replaced model; lm_poll fills it again from the next run.
  state.loss_curves.erase(call.control);
  return std::move(made.summary);
}

Result<Json> lm_train(AiModelState& state, const AiModelCall& call) {
  LmState* lm = VESK_TRY(ensure_lm_state(state, call));
  uint64_t epochs = arg_u64(call, 0).value_or(call.epochs);
  epochs = std::clamp<uint64_t>(epochs, 1, 200);
  // The old run is told to stop but not waited for. Syncing next takes its last published weights,
  // so the new run continues from them, though with a fresh optimiser state.
  if (lm->training) lm->training->cancel->store(true);
  sync_lm_state(*lm);
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto status = std::make_shared<LmTrainStatus>();
  // Lets a poll made before the first epoch ends show the digest of the starting weights.
  status->weights_sha256 = lm->weights_sha256;
  status->cancel = cancel;
  status->total_epochs = epochs;
  LmJob job{lm->tokens, lm->val_chunks, lm->config, lm->params, cancel, status, epochs,
            call.learning_rate > 0 ? call.learning_rate : 0.004f};
  std::thread worker;
  try {
    worker = std::thread(transformer_train_loop, std::move(job));
  } catch (const std::system_error&) {
    return fail("无法启动训练线程");
  }
  // From here the state follows the new status; an older thread that is still winding down writes
  // to its own status object and cannot mix into this run.
  lm->training = status;
  lm->workers.add(cancel, std::move(worker));
  return Json{{"state", "running"}, {"total_epochs", epochs}};
}

// Raises the flag and returns at once; the thread notices it before its next step. The reply is
// also true for a run that has already ended, as the run's state is not looked at.
Result<Json> lm_stop(AiModelState& state, const AiModelCall& call) {
  auto it = state.lm_states.find(call.control);
  if (it == state.lm_states.end() || !it->second.training) return Json{{"cancelled", false}};
  it->second.training->cancel->store(true);
  return Json{{"cancelled", true}};
}

Result<Json> lm_poll(AiModelState& state, const AiModelCall& call) {
  auto it = state.lm_states.find(call.control);
  if (it == state.lm_states.end()) return idle_reply();
  LmState& lm = it->second;
  // Has to come before the lock below, because sync_lm_state takes the same mutex itself.
  sync_lm_state(lm);
  if (!lm.training) return idle_reply();
  std::lock_guard lock(lm.training->mutex);
  const LmTrainStatus& s = *lm.training;
  std::optional<LossCurvePoint> last;
  if (!s.history.empty()) last = s.history.back();
  Json reply;
  reply["state"] = s.state;
  reply["epoch"] = s.epoch;
  reply["total_epochs"] = s.total_epochs;
  // Before the first epoch ends there is no point in the history, and the three measures are sent
  // as null.
  reply["train_loss"] = last ? f32_json(last->train_loss) : Json(nullptr);
  reply["val_loss"] = last ? f32_json(last->val_loss) : Json(nullptr);
  reply["val_acc"] = last ? f32_json(last->val_acc) : Json(nullptr);
  reply["weights_sha256"] = s.weights_sha256;
  reply["error"] = s.error ? Json(*s.error) : Json(nullptr);
  state.loss_curves[call.control] = s.history;
  return reply;
}

}  // namespace vesk_runtime::ai_lab::detail
