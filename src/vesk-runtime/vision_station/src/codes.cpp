// Code 128 and Code 39 along five scan rows, and the QR Code located by its finder patterns.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "vesk-runtime-vision/inspect.h"

namespace vesk_runtime {

namespace {

// Bar and space widths of the Code 128 symbols 0 ..= 105, bar first.
constexpr const char* kCode128[106] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232"};

// Wide (1) and narrow (0) elements of the Code 39 characters, bar first.
struct Code39Char {
  const char* pattern;
  char c;
};
constexpr Code39Char kCode39[40] = {
    {"000110100", '0'}, {"100100001", '1'}, {"001100001", '2'}, {"101100000", '3'}, {"000110001", '4'},
    {"100110000", '5'}, {"001110000", '6'}, {"000100101", '7'}, {"100100100", '8'}, {"001100100", '9'},
    {"100001001", 'A'}, {"001001001", 'B'}, {"101001000", 'C'}, {"000011001", 'D'}, {"100011000", 'E'},
    {"001011000", 'F'}, {"000001101", 'G'}, {"100001100", 'H'}, {"001001100", 'I'}, {"000011100", 'J'},
    {"100000011", 'K'}, {"001000011", 'L'}, {"101000010", 'M'}, {"000010011", 'N'}, {"100010010", 'O'},
    {"001010010", 'P'}, {"000000111", 'Q'}, {"100000110", 'R'}, {"001000110", 'S'}, {"000010110", 'T'},
    {"110000001", 'U'}, {"011000001", 'V'}, {"111000000", 'W'}, {"010010001", 'X'}, {"110010000", 'Y'},
    {"011010000", 'Z'}, {"010000101", '-'}, {"110000100", '.'}, {"011000100", ' '}, {"010010100", '*'}};

constexpr uint32_t kCodeColour = 0xFF22D3EE;

// The runs from the first dark run to the last one.
std::optional<std::vector<uint32_t>> inner_runs(std::span<const uint8_t> row) {
  auto runs = binarize_row(row);
  if (!runs) return std::nullopt;
  std::vector<uint32_t> len = std::move(runs->length);
  size_t first = runs->first_dark ? 0 : 1;
  if (first >= len.size()) return std::nullopt;
  size_t last = len.size() - 1;
  // Runs alternate; the last dark one has the parity of the first dark one.
  if ((last - first) % 2 != 0) --last;
  return std::vector<uint32_t>(len.begin() + ptrdiff_t(first), len.begin() + ptrdiff_t(last) + 1);
}

}  // namespace

const char* symbology_name(Symbology s) {
  switch (s) {
    case Symbology::Code39: return "Code39";
    case Symbology::Code128: return "Code128";
    case Symbology::Qr: return "Qr";
    case Symbology::DataMatrix: return "DataMatrix";
  }
  return "Code128";
}

std::optional<Runs> binarize_row(std::span<const uint8_t> row) {
  if (row.empty()) return std::nullopt;
  const auto [lo, hi] = std::minmax_element(row.begin(), row.end());
  if (int(*hi) - int(*lo) < 40) return std::nullopt;
  const int threshold = (int(*lo) + int(*hi)) / 2;
  Runs r;
  r.threshold = threshold;
  r.first_dark = row[0] < threshold;
  bool dark = r.first_dark;
  uint32_t start = 0;
  for (uint32_t i = 1; i <= row.size(); ++i) {
    if (i == row.size() || (row[i] < threshold) != dark) {
      r.length.push_back(i - start);
      r.start.push_back(start);
      start = i;
      dark = !dark;
    }
  }
  return r;
}

namespace {

// The data symbols as ISO/IEC 15417 reads them. Set A: 0-63 are ASCII 32-95 and 64-95 the
// control characters 0-31; set B: 0-95 are ASCII 32-127; set C: 0-99 are digit pairs. In A
// and B, 98 (SHIFT) reads the next symbol only in the other of the two sets, 99 latches C, and
// 100/101 latch the other set or are FNC4; in C, 100 latches B and 101 A. FNC4 once adds 128
// to the next character, twice in a row switches that on until it comes twice again (a single
// one then reads one character without it). FNC1 in the first place marks GS1 data and adds
// nothing; elsewhere it is the group separator. FNC2 and FNC3 add nothing. Characters above
// 127 are ISO 8859-1, given in UTF-8.
std::string code128_text(std::span<const int> data, int start) {
  char set = char('A' + (start - 103));
  std::string text;
  bool shift = false, fnc4_once = false, fnc4_latched = false;
  auto put = [&](int c) {
    if (fnc4_once != fnc4_latched) c += 128;
    fnc4_once = false;
    if (c < 128) {
      text += char(c);
    } else {
      text += char(0xC0 | (c >> 6));
      text += char(0x80 | (c & 0x3F));
    }
  };
  for (size_t i = 0; i < data.size(); ++i) {
    const int v = data[i];
    const char active = shift ? (set == 'A' ? 'B' : 'A') : set;
    shift = false;
    if (v == 102) {
      if (i > 0) put(0x1D);
      continue;
    }
    if (active == 'C') {
      if (v < 100) {
        text += char('0' + v / 10);
        text += char('0' + v % 10);
      } else if (v == 100) {
        set = 'B';
      } else if (v == 101) {
        set = 'A';
      }
      continue;
    }
    if (v < 96) {
      put(active == 'B' || v < 64 ? v + 32 : v - 64);
    } else if (v == 98) {
      shift = true;
    } else if (v == 99) {
      set = 'C';
    } else if ((v == 100 && active == 'A') || (v == 101 && active == 'B')) {
      set = active == 'A' ? 'B' : 'A';
    } else if (v == 100 || v == 101) {
      // FNC4 of this set: twice in a row toggles the latch, once marks the next character.
      if (fnc4_once) {
        fnc4_latched = !fnc4_latched;
        fnc4_once = false;
      } else {
        fnc4_once = true;
      }
    }
  }
  return text;
}

}  // namespace

std::optional<std::string> decode_code128_row(std::span<const uint8_t> row) {
  auto runs = inner_runs(row);
  if (!runs) return std::nullopt;
  const size_t L = runs->size();
  if (L < 19 || (L - 7) % 6 != 0) return std::nullopt;
  const size_t count = (L - 7) / 6;
  std::vector<int> values;
  for (size_t s = 0; s < count; ++s) {
    const uint32_t* w = runs->data() + s * 6;
    uint32_t total = 0;
    for (int i = 0; i < 6; ++i) total += w[i];
    if (total < 6) return std::nullopt;
    const double module = double(total) / 11;
    char digits[7] = {};
    for (int i = 0; i < 6; ++i) digits[i] = char('0' + std::clamp<long>(std::lround(w[i] / module), 1, 4));
    int value = -1;
    for (int v = 0; v < 106; ++v)
      if (std::string_view(kCode128[v]) == digits) {
        value = v;
        break;
      }
    if (value < 0) return std::nullopt;
    values.push_back(value);
  }
  if (values.size() < 3 || values[0] < 103) return std::nullopt;
  long sum = values[0];
  for (size_t i = 1; i + 1 < values.size(); ++i) sum += long(i) * values[i];
  if (sum % 103 != values.back()) return std::nullopt;
  std::string text = code128_text(std::span(values).subspan(1, values.size() - 2), values[0]);
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> decode_code39_row(std::span<const uint8_t> row) {
  auto runs = inner_runs(row);
  if (!runs) return std::nullopt;
  const size_t L = runs->size();
  if (L < 29 || (L + 1) % 10 != 0) return std::nullopt;
  const size_t count = (L + 1) / 10;
  std::string text;
  for (size_t k = 0; k < count; ++k) {
    const uint32_t* w = runs->data() + k * 10;
    uint32_t sorted[9];
    std::copy(w, w + 9, sorted);
    std::sort(sorted, sorted + 9);
    const double threshold = (double(sorted[5]) + sorted[6]) / 2;
    char pattern[10] = {};
    for (int i = 0; i < 9; ++i) pattern[i] = w[i] > threshold ? '1' : '0';
    char found = 0;
    for (const Code39Char& c : kCode39)
      if (std::string_view(c.pattern) == pattern) {
        found = c.c;
        break;
      }
    if (!found) return std::nullopt;
    text += found;
  }
  if (text.size() < 2 || text.front() != '*' || text.back() != '*') return std::nullopt;
  return text.substr(1, text.size() - 2);
}

namespace {

struct Candidate {
  double x, y, size;
};

// The column through a row's finder cross-section must read dark, light, dark (3), light, dark
// too, in about the same proportions and size: the bars of a linear code cross a row in the
// same proportions but are dark all the way down, and would otherwise be taken for a QR Code.
bool vertical_finder(std::span<const uint8_t> gray, uint32_t w, uint32_t h, uint32_t cx, uint32_t cy, int threshold,
                     double size) {
  auto dark = [&](int64_t y) { return gray[size_t(y) * w + cx] < threshold; };
  const int64_t limit = int64_t(size);  // no run of a finder is longer than its whole width
  double c[5] = {0, 0, 0, 0, 0};
  int64_t y = cy;
  if (!dark(y)) return false;
  auto walk = [&](int64_t& at, int64_t step, bool want, double& count) {
    while (at >= 0 && at < int64_t(h) && dark(at) == want && count <= limit) {
      count += 1;
      at += step;
    }
  };
  walk(y, -1, true, c[2]);
  walk(y, -1, false, c[1]);
  walk(y, -1, true, c[0]);
  y = int64_t(cy) + 1;
  walk(y, 1, true, c[2]);
  walk(y, 1, false, c[3]);
  walk(y, 1, true, c[4]);
  const double t = c[0] + c[1] + c[2] + c[3] + c[4];
  if (t < 14 || std::fabs(t - size) > 0.5 * size) return false;
  const double m = t / 7, tol = 0.55 * m;
  bool ok = std::fabs(c[2] - 3 * m) < 2.2 * tol;
  for (int j : {0, 1, 3, 4}) ok = ok && std::fabs(c[j] - m) < tol;
  return ok;
}

std::optional<CodeRecord> locate_qr(std::span<const uint8_t> gray, uint32_t w, uint32_t h) {
  uint32_t step = h / 120;
  if (step < 3) step = 2;
  const uint64_t rows = (uint64_t{h} - 8 + step - 1) / step;
  std::vector<Candidate> found;
  for (uint64_t i = 0; i < rows; ++i) {
    const uint64_t y = 4 + i * step;
    if (y >= h) break;
    auto runs = binarize_row(gray.subspan(size_t(y) * w, w));
    if (!runs) continue;
    const auto& len = runs->length;
    for (size_t k = 0; k + 5 <= len.size(); ++k) {
      const bool dark = runs->first_dark == (k % 2 == 0);
      if (!dark) continue;
      double t = 0;
      for (size_t j = 0; j < 5; ++j) t += len[k + j];
      if (t < 14) continue;
      const double m = t / 7, tol = 0.55 * m;
      bool ok = std::fabs(len[k + 2] - 3 * m) < 2.2 * tol;
      for (size_t j : {0, 1, 3, 4}) ok = ok && std::fabs(len[k + j] - m) < tol;
      if (!ok) continue;
      const Candidate c{runs->start[k + 2] + len[k + 2] / 2.0, double(y), t};
      if (!vertical_finder(gray, w, h, uint32_t(c.x), uint32_t(y), runs->threshold, t)) continue;
      bool near = false;
      for (const Candidate& o : found) near = near || std::hypot(o.x - c.x, o.y - c.y) < 0.8 * t;
      if (!near) found.push_back(c);
    }
  }
  if (found.size() <= 2) return std::nullopt;
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const Candidate& c : found) {
    x0 = std::min(x0, std::max(0.0, c.x - 0.6 * c.size));
    y0 = std::min(y0, std::max(0.0, c.y - 0.6 * c.size));
    x1 = std::max(x1, std::min(double(w), c.x + 0.6 * c.size));
    y1 = std::max(y1, std::min(double(h), c.y + 0.6 * c.size));
  }
  const double bw = x1 - x0, bh = y1 - y0;
  if (bw < 20 || bh < 20) return std::nullopt;
  char text[96];
  std::snprintf(text, sizeof text, "QR_LOCATED (%.0fx%.0f)", bw, bh);
  return CodeRecord{text, float(x0), float(y0), float(bw), float(bh), Symbology::Qr};
}

}  // namespace

std::vector<CodeRecord> read_codes_gray(std::span<const uint8_t> gray, uint32_t w, uint32_t h) {
  std::vector<CodeRecord> out;
  if (h <= 11 || w <= 23 || gray.size() < size_t{w} * h) return out;
  std::set<std::string> seen;
  auto linear = [&](Symbology s, const std::string& text, uint32_t row) {
    const std::string key = (s == Symbology::Code128 ? "C128:" : "C39:") + text;
    if (!seen.insert(key).second) return;
    const float y = std::max(4.0f, float(row) - 24);
    out.push_back({text, 0.08f * float(w), y, 0.84f * float(w), 48, s});
  };
  for (uint32_t row : {h / 2, h / 3, 2 * h / 3, h / 4, 3 * h / 4}) {
    const auto line = gray.subspan(size_t{row} * w, w);
    if (w >= 40)
      if (auto t = decode_code128_row(line)) linear(Symbology::Code128, *t, row);
    if (w >= 30)
      if (auto t = decode_code39_row(line)) linear(Symbology::Code39, *t, row);
  }
  if (w > 20 && h > 20)
    if (auto qr = locate_qr(gray, w, h)) out.push_back(std::move(*qr));
  return out;
}

Inspection codes_inspection(const std::vector<CodeRecord>& codes) {
  Inspection out;
  out.value = Json::array();
  for (const CodeRecord& c : codes) {
    out.value.push_back(Json{{"symbology", symbology_name(c.symbology)},
                             {"text", c.text},
                             {"x", double(c.x)},
                             {"y", double(c.y)},
                             {"width", double(c.width)},
                             {"height", double(c.height)}});
    out.overlays.push_back({InspectOverlay::Rect, c.x, c.y, c.width, c.height, {}, kCodeColour,
                            std::string(symbology_name(c.symbology)) + ": " + c.text});
  }
  return out;
}

}  // namespace vesk_runtime
