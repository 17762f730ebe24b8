// The helpers the verbs of tolva-ai share.
#include "cli.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "vesk-pal/strict_json.h"
#include "vesk-pal/text.h"
#include "veskai-core/presets.h"

namespace tolva_ai {

using namespace veskai_core;
using vesk_pal::cat;
using vesk_pal::fail;

// Digits only: a sign, a space or "0x" gives none. 18446744073709551615, the largest value, has 20
// digits, and leading zeros count towards that limit.
std::optional<uint64_t> parse_u64(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Twenty digits can still be too many: for 18446744073709551616 the product
    // 18446744073709551610 fits and adding the last 6 overflows.
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, uint64_t(c - '0'), &v))
      return std::nullopt;
  }
  return v;
}

// A JSON number for an f32, written so that it reads back as the same f32: %.9g.
OJson f32_json(float v) {
  // JSON has no NaN or infinity.
  if (!std::isfinite(v)) return nullptr;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  // Parsed back to a double so that the JSON writer prints the short form: 0.1f comes out as
  // 0.100000001, not 0.10000000149011612.
  return std::strtod(buf, nullptr);
}

// Reads in chunks until fread gives nothing, so the length need not be known beforehand.
Result<std::string> read_bytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return fail(cat("read ", path, ": ", std::strerror(errno)));
  std::string text;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

Result<Json> read_json(const std::string& path) {
  std::string text = VESK_TRY(read_bytes(path));
  std::optional<Json> j = vesk_pal::parse_strict_json(text, 128);
  if (!j)
    return fail(cat(path, ": not a JSON document (or a key given twice, or nested too deep)"));
  return *j;
}

// Returns the exit code so that a verb can end with `return refuse(...)`.
int refuse(const std::string& error) {
  std::fprintf(stderr, "%s\n", error.c_str());
  return 1;
}

// The replace handler turns invalid UTF-8, as a string value may hold, into U+FFFD where dump
// would otherwise throw.
void line(const OJson& j) {
  std::printf("%s\n", j.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
}

// Empty text is an empty list, not a failure, while one bad part refuses the whole list.
std::optional<std::vector<uint64_t>> parse_sizes(std::string_view text) {
  std::vector<uint64_t> out;
  if (text.empty()) return out;
  for (std::string_view part : vesk_pal::split(text, ',')) {
    std::optional<uint64_t> v = parse_u64(part);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

// {128, 64} gives "[128, 64]" and an empty list "[]".
std::string list_text(const std::vector<uint64_t>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + std::to_string(values[i]);
  return out + "]";
}

// The preset graph and the summary of its first revision.
Result<std::pair<ModelGraph, std::string>> preset_graph(const std::string& spec) {
  std::vector<std::string_view> parts = vesk_pal::split(spec, ':');
  OpKind activation = op::Relu{};
  // mlp:WIDTHS and cnn:IMAGE:CONVS, each with an optional :relu or :sigmoid.
  size_t fields = !parts.empty() && parts[0] == "cnn" ? 3 : 2;
  // One part more than the kind needs must be the activation. "cnn:1,28,28,10:8,16:sigmoid" has
  // four parts; dropping the last leaves the three that the cnn branch expects.
  if (parts.size() == fields + 1) {
    if (parts.back() == "sigmoid") {
      activation = op::Sigmoid{};
    } else if (parts.back() != "relu") {
      return fail(cat("bad preset '", spec, "'"));
    }
    parts.pop_back();
  }
  if (parts.size() == 2 && parts[0] == "mlp") {
    std::optional<std::vector<uint64_t>> hidden = parse_sizes(parts[1]);
    if (!hidden) return fail(cat("bad preset '", spec, "'"));
    ModelGraph g = VESK_TRY(mlp_preset("model", *hidden, activation));
    return std::pair{std::move(g), cat("Initial MLP 784->", list_text(*hidden), "->9")};
  }
  if (parts.size() == 3 && parts[0] == "cnn") {
    std::optional<std::vector<uint64_t>> image = parse_sizes(parts[1]);
    std::optional<std::vector<uint64_t>> convs = parse_sizes(parts[2]);
    // The four numbers are C,H,W,K; K is passed after the convolution widths.
    if (!image || image->size() != 4 || !convs) return fail(cat("bad preset '", spec, "'"));
    const std::vector<uint64_t>& d = *image;
    ModelGraph g = VESK_TRY(cnn_preset("model", d[0], d[1], d[2], *convs, d[3], activation));
    return std::pair{std::move(g), cat("Initial CNN (", d[0], "x", d[1], "x", d[2], ")->",
                                       list_text(*convs), "->", d[3])};
  }
  return fail(cat("bad preset '", spec, "'"));
}

// The whole text must be used up, so "0.1x" is refused, as are a leading space or "+", which
// from_chars does not skip.
std::optional<float> parse_f32(std::string_view text) {
  float v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
    return std::nullopt;
  return v;
}

// Reading starts at argv[0], so callers pass only what follows the verb's name. An option given
// twice keeps its last value, and a single dash makes a positional argument.
std::optional<Args> parse_args(int argc, char** argv, const std::set<std::string>& valued,
                               const std::set<std::string>& flags) {
  Args args;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      if (flags.contains(a)) {
        args.options[a] = "";
      } else if (valued.contains(a) && i + 1 < argc) {
        // The next argument is taken whatever it looks like, so a value may itself begin with
        // dashes.
        args.options[a] = argv[++i];
      } else {
        return std::nullopt;
      }
    } else {
      args.positional.push_back(std::move(a));
    }
  }
  return args;
}

Result<ModelGraph> graph_of(const Args& args) {
  // Equal answers mean that both or neither were given.
  if (args.has("--preset") == args.has("--graph"))
    return fail("give the model as --preset SPEC or --graph G.json");
  if (args.has("--preset")) {
    auto built = VESK_TRY(preset_graph(args.get("--preset")));
    return std::move(built.first);
  }
  Json j = VESK_TRY(read_json(args.get("--graph")));
  return graph_from_json(j);
}

}  // namespace tolva_ai
