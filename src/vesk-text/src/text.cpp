// Text buffers on Pango (with HarfBuzz and fontconfig): one layout per source line, wrapped at
// words and inside over-long words, lines round(1.45 × size) high; the shaped glyphs are kept as
// runs and drawn through vesk-render's glyph runs with the faces' own font bytes.
#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "vesk-text/text.h"

namespace vesk_text {

using vesk_render::Canvas;

// ---- the engine ------------------------------------------------------------------------------

struct TextEngine::Impl {
  PangoFontMap* font_map = nullptr;
  PangoContext* context = nullptr;
  std::string locale;
  bool has_fonts = false;

  // One face of one font file, or a font without a known file. The record holds a reference on
  // `font`, released by the destructor of Impl.
  struct FaceRecord {
    PangoFont* font = nullptr;  // one font of the face, to reach its data
    std::string file;
    uint32_t index = 0;
  };
  // Records are appended and not removed, so a face id stays valid as long as the engine. Id 1 is
  // element 0, which leaves 0 free to mean no face.
  std::vector<FaceRecord> faces;  // face id − 1
  std::map<std::pair<std::string, uint32_t>, uint32_t> face_ids;
  // Each key holds a reference. Without it a freed font's address could be reused by another font,
  // which would then get the wrong face id.
  std::map<PangoFont*, uint32_t> font_faces;  // fonts seen, by their face id
  // Font bytes by file path, so that the faces of one collection file share a single entry.
  std::map<std::string, vesk_render::SharedFontBytes> files;

  // The cached layouts go first and the font map last, so that objects are released before those
  // they were made from. Buffers still held by callers keep their layouts through their own shared
  // pointers.
  ~Impl() {
    recent_layouts.clear();
    older_layouts.clear();
    for (auto& f : faces)
      if (f.font) g_object_unref(f.font);
    for (auto& [font, id] : font_faces) g_object_unref(font);
    if (context) g_object_unref(context);
    if (font_map) g_object_unref(font_map);
  }

  uint32_t face_id(PangoFont* font);

  // Buffers laid out lately, by everything that decides their layout: a window redraws the same
  // captions and labels frame after frame. Two generations: a buffer found in the older one moves
  // to the newer, and the older is dropped when the newer fills up.
  std::unordered_map<std::string, TextBuffer> recent_layouts, older_layouts;
  // The size of one generation; the two together hold at most 256 buffers.
  static constexpr size_t kLayoutGeneration = 128;

  // The pointer refers into a cache map and may dangle after the next remember_layout, so the
  // caller copies the buffer at once.
  const TextBuffer* cached_layout(const std::string& key) {
    if (auto it = recent_layouts.find(key); it != recent_layouts.end()) return &it->second;
    auto it = older_layouts.find(key);
    if (it == older_layouts.end()) return nullptr;
    // The buffer is moved out before remember_layout runs, since that call may replace the whole
    // older generation.
    TextBuffer b = std::move(it->second);
    older_layouts.erase(it);
    return &remember_layout(key, std::move(b));
  }
  const TextBuffer& remember_layout(const std::string& key, TextBuffer buffer) {
    if (recent_layouts.size() >= kLayoutGeneration) {
      // Once 128 buffers are recent they become the older generation, and the former older one is
      // dropped. A caption drawn regularly is moved back on its next use and so survives.
      older_layouts = std::move(recent_layouts);
      recent_layouts.clear();
    }
    return recent_layouts.insert_or_assign(key, std::move(buffer)).first->second;
  }
};

namespace {

// Everything a buffer's layout follows from, as one text.
std::string layout_key(std::string_view text, float font_size, const TextAttrs& attrs,
                       std::optional<float> width, std::optional<TextAlign> align) {
  // The key is raw bytes, not printable text. The length before the text and the NUL after the
  // family keep neighbouring fields apart: text "ab" with family "c" differs from text "a" with
  // family "bc".
  std::string key;
  key.reserve(text.size() + attrs.family.size() + 24);
  auto put = [&](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
  const uint32_t n = static_cast<uint32_t>(text.size());
  put(&n, sizeof n);
  key.append(text);
  key.append(attrs.family);
  key.push_back('\0');
  put(&attrs.weight, sizeof attrs.weight);
  key.push_back(attrs.italic ? 'i' : 'n');
  put(&font_size, sizeof font_size);
  // The mark tells no width from a width of 0, since both store 0.0 in the bytes that follow.
  key.push_back(width ? 'w' : '-');
  const float w = width.value_or(0.0f);
  put(&w, sizeof w);
  key.push_back(align ? static_cast<char>('0' + static_cast<int>(*align)) : '-');
  return key;
}

}  // namespace

namespace {

std::string locale_from_environment() {
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string s = v;
    // LANGUAGE may hold a list, of which the first entry counts: "zh_CN:en" becomes "zh-CN". The
    // encoding and the modifier are cut off next, so "C.UTF-8" ends as "C" and is skipped.
    s = s.substr(0, s.find(':'));
    s = s.substr(0, s.find('.'));
    s = s.substr(0, s.find('@'));
    if (s.empty() || s == "C" || s == "POSIX") continue;
    std::replace(s.begin(), s.end(), '_', '-');
    return s;
  }
  return "en-US";
}

// Fontconfig looks a relative FONTCONFIG_FILE up among its own configuration folders; the
// engine reads it from the working folder instead, as a developer naming it expects.
void load_relative_fontconfig_file() {
  const char* file = std::getenv("FONTCONFIG_FILE");
  // Absolute paths and those starting with "~" are left for fontconfig to resolve.
  if (!file || !*file || file[0] == '/' || file[0] == '~') return;
  char* absolute = realpath(file, nullptr);
  // realpath fails when the file does not exist, and fontconfig then goes by its own rules.
  if (!absolute) return;
  FcConfig* config = FcConfigCreate();
  // The new configuration becomes current only when it was both parsed and built; otherwise the
  // current one stays.
  if (FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(absolute), FcTrue) &&
      FcConfigBuildFonts(config))
    FcConfigSetCurrent(config);
  // FcConfigSetCurrent takes its own reference, so this gives up just the one held here.
  FcConfigDestroy(config);
  std::free(absolute);
}

}  // namespace

// Finds the id by the font object first, then by file and index, so that one face used at several
// sizes keeps a single id. A null font gives 0, which is laid out but not drawn.
uint32_t TextEngine::Impl::face_id(PangoFont* font) {
  if (!font) return 0;
  if (auto it = font_faces.find(font); it != font_faces.end()) return it->second;
  std::string file;
  uint32_t index = 0;
  if (PANGO_IS_FC_FONT(font)) {
    FcPattern* p = pango_fc_font_get_pattern(PANGO_FC_FONT(font));
    FcChar8* f = nullptr;
    int i = 0;
    if (p && FcPatternGetString(p, FC_FILE, 0, &f) == FcResultMatch && f) file = reinterpret_cast<const char*>(f);
    // The low 16 bits are the face's place in the file; fontconfig keeps the instance number of a
    // variable font in the bits above.
    if (p && FcPatternGetInteger(p, FC_INDEX, 0, &i) == FcResultMatch) index = static_cast<uint32_t>(i) & 0xFFFF;
  }
  uint32_t id;
  auto key = std::make_pair(file, index);
  // Fonts without a file name are not matched to each other, because their equal empty keys would
  // merge different faces; each such font gets a record of its own.
  if (auto it = face_ids.find(key); it != face_ids.end() && !file.empty()) {
    id = it->second;
  } else {
    faces.push_back({PANGO_FONT(g_object_ref(font)), file, index});
    id = static_cast<uint32_t>(faces.size());
    if (!file.empty()) face_ids[key] = id;
  }
  // This reference is separate from the one in `faces`, and the destructor releases both.
  font_faces[PANGO_FONT(g_object_ref(font))] = id;
  return id;
}

TextEngine::TextEngine() : TextEngine(locale_from_environment()) {}

// Sets up the font map and the one context that the layouts of this engine are made from.
TextEngine::TextEngine(std::string locale) : impl_(std::make_unique<Impl>()) {
  Impl& e = *impl_;
  e.locale = std::move(locale);
  // A static initializer runs once per process. It comes before the font map is made, so the map
  // starts from the chosen fontconfig configuration.
  static const bool relative_config = (load_relative_fontconfig_file(), true);
  (void)relative_config;
  e.font_map = pango_cairo_font_map_new();
  e.context = pango_font_map_create_context(e.font_map);
  pango_context_set_language(e.context, pango_language_from_string(e.locale.c_str()));
  // Unhinted outlines at fractional positions: the glyph runs place glyphs in quarter pixels.
  pango_context_set_round_glyph_positions(e.context, FALSE);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(e.context, options);
  // The context keeps its own copy of the options, so these can be released.
  cairo_font_options_destroy(options);
  PangoFontFamily** families = nullptr;
  int n = 0;
  pango_font_map_list_families(e.font_map, &families, &n);
  // Just the array is freed; the families belong to the font map. The number found is all that is
  // kept.
  g_free(families);
  e.has_fonts = n > 0;
}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
TextEngine::~TextEngine() = default;

const std::string& TextEngine::locale() const { return impl_->locale; }
bool TextEngine::has_fonts() const { return impl_->has_fonts; }

std::optional<TextEngine::Face> TextEngine::load_face(uint32_t face_id) {
  Impl& e = *impl_;
  if (face_id == 0 || face_id > e.faces.size()) return std::nullopt;
  const Impl::FaceRecord& rec = e.faces[face_id - 1];
  if (!rec.file.empty()) {
    // Another face of the same file may have loaded the bytes already; they are shared and only
    // the index differs.
    if (auto it = e.files.find(rec.file); it != e.files.end()) return Face{it->second, rec.index};
  }
  // The HarfBuzz font belongs to the Pango font and is not released here. The blob below is a new
  // reference and must be.
  hb_font_t* hb_font = pango_font_get_hb_font(rec.font);
  if (!hb_font) return std::nullopt;
  hb_face_t* face = hb_font_get_face(hb_font);
  hb_blob_t* blob = hb_face_reference_blob(face);
  unsigned int length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  if (!data || length == 0) {
    hb_blob_destroy(blob);
    return std::nullopt;
  }
  auto bytes = std::make_shared<vesk_render::FontBytes>();
  bytes->data = reinterpret_cast<const uint8_t*>(data);
  bytes->size = length;
  // `data` points into the blob, so the blob is released with the last user of the bytes. They may
  // therefore outlive this engine.
  bytes->owner = std::shared_ptr<const void>(blob, [](const void* b) {
    hb_blob_destroy(static_cast<hb_blob_t*>(const_cast<void*>(b)));
  });
  if (!rec.file.empty()) e.files[rec.file] = bytes;
  // A font without a file has no recorded index, so HarfBuzz is asked for it.
  return Face{bytes, rec.file.empty() ? hb_face_get_index(face) : rec.index};
}

// ---- buffers ----------------------------------------------------------------------------------

struct TextLayouts {
  // One entry per source line, in order, so its position in `lines` is the source line index.
  // `top` is measured from the top of the buffer.
  struct Line {
    PangoLayout* layout = nullptr;
    float top = 0, height = 0;
  };
  std::vector<Line> lines;
  // Runs when the last copy of a buffer goes, because copies and the engine's cache share one
  // TextLayouts.
  ~TextLayouts() {
    for (auto& l : lines)
      if (l.layout) g_object_unref(l.layout);
  }
};

// Size 14 gives 20.3 and so 20; size 10 gives 14.5 and so 15.
float text_line_height(float font_size) { return std::round(font_size * 1.45f); }

// The views point into `text`, which must outlive them. An empty text gives one empty line, and a
// final line break adds an empty line after it: "a\r\nb\n" gives "a", "b" and "".
std::vector<std::string_view> split_source_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0, i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(text.substr(start, i - start));
      char other = c == '\n' ? '\r' : '\n';
      i += (i + 1 < text.size() && text[i + 1] == other) ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::optional<std::string> visible_text_part(std::string_view text, float font_size, float width,
                                             float height, bool wrapped) {
  // Written as a negation so that a NaN size also ends here. Without usable measures nothing is
  // cut.
  if (!(font_size > 0) || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
  const double line = std::max<double>(text_line_height(font_size), 1.0);
  // Two lines more than fit, and a margin of characters past the width: the breaks of the
  // lines that show never depend on what is cut away.
  const double lines = std::ceil(std::max<double>(height, 0.0) / line) + 2;
  const double per_line = std::ceil(std::max<double>(width, 0.0) / (double{font_size} / 7.0)) + 16;
  const double budget = wrapped ? lines * per_line : per_line;
  // Every character takes at least one byte: a text this short, on few lines, shows whole.
  if (double(text.size()) <= per_line &&
      double(std::count_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; })) < lines - 1)
    return std::nullopt;
  std::string out;
  size_t line_count = 0;
  double used = 0;  // characters of the current budget
  bool cut = false;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r') {
      // With 7 lines allowed, the seventh line break ends the text, so the result holds seven
      // source lines and no break after the last.
      if (++line_count >= lines) {
        cut = true;
        break;
      }
      out += text[i++];
      // The second half of a two-character line break is taken along and counts once, matching
      // split_source_lines.
      if (i < text.size() && (text[i] == '\n' || text[i] == '\r') && text[i] != text[i - 1]) out += text[i++];
      // Unwrapped lines each have a budget of their own, since a long one does not push the next
      // one down.
      if (!wrapped) used = 0;
      continue;
    }
    // The length follows from the lead byte and is limited to what is left, so a sequence cut off
    // at the end cannot run past the text.
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    n = std::min(n, text.size() - i);
    if (used < budget) {
      out.append(text.substr(i, n));
      ++used;
    } else {
      cut = true;
      // Unwrapped text is still scanned after the budget is spent: the rest of this line is
      // dropped, but later lines may show.
      if (wrapped) break;
    }
    i += n;
  }
  // With nothing dropped the caller can go on using the original text.
  if (!cut) return std::nullopt;
  return out;
}

namespace {

// Pango measures in units of 1/1024 pixel; dividing by this gives pixels.
constexpr float kPango = static_cast<float>(PANGO_SCALE);

// Justified text maps to left here, because Pango stretches lines through a separate setting that
// make_text_buffer turns on.
PangoAlignment pango_alignment(TextAlign a) {
  switch (a) {
    case TextAlign::Right:
    case TextAlign::End: return PANGO_ALIGN_RIGHT;
    case TextAlign::Center: return PANGO_ALIGN_CENTER;
    default: return PANGO_ALIGN_LEFT;
  }
}

// The end byte of each glyph's cluster: the next cluster start above its own, else the item's end.
void collect_glyphs(TextEngine::Impl& engine, const PangoGlyphItem* run, float x_start, float font_size,
                    std::vector<PlacedGlyph>& out, float& pen) {
  const PangoItem* item = run->item;
  const PangoGlyphString* gs = run->glyphs;
  // In right-to-left runs the clusters come in falling order, and several glyphs may share one. A
  // sorted list without repeats finds the next start in both directions.
  std::vector<int> starts(gs->log_clusters, gs->log_clusters + gs->num_glyphs);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  uint32_t face = engine.face_id(item->analysis.font);
  for (int i = 0; i < gs->num_glyphs; ++i) {
    const PangoGlyphInfo& g = gs->glyphs[i];
    const int cl = gs->log_clusters[i];
    auto next = std::upper_bound(starts.begin(), starts.end(), cl);
    PlacedGlyph p;
    // Clusters count from the start of their item, and the item's offset makes them positions in
    // the source line. An item at 4 of length 6 with clusters 0 and 3 gives [4, 7) and [7, 10).
    p.start = static_cast<uint64_t>(item->offset + cl);
    p.end = static_cast<uint64_t>(item->offset + (next == starts.end() ? item->length : *next));
    const bool drawable = g.glyph != PANGO_GLYPH_EMPTY && !(g.glyph & PANGO_GLYPH_UNKNOWN_FLAG) &&
                          g.glyph <= 0xFFFF;
    // A glyph that cannot be drawn gets face 0 but keeps its advance, so its neighbours and the
    // caret stay in place.
    p.face_id = drawable ? face : 0;
    p.glyph_id = drawable ? static_cast<uint16_t>(g.glyph) : 0;
    p.font_size = font_size;
    // `pen` is kept in Pango units and carried from item to item along a visual line; positions
    // are turned into pixels only here.
    p.x = x_start + (pen + static_cast<float>(g.geometry.x_offset)) / kPango;
    p.y = static_cast<float>(g.geometry.y_offset) / kPango;
    p.w = static_cast<float>(g.geometry.width) / kPango;
    pen += static_cast<float>(g.geometry.width);
    out.push_back(p);
  }
}

}  // namespace

TextBuffer make_text_buffer(TextEngine& engine, std::string_view text, float font_size,
                            const TextAttrs& attrs, std::optional<float> width,
                            std::optional<TextAlign> align) {
  TextBuffer buf;
  buf.font_size = font_size;
  buf.line_height = text_line_height(font_size);
  if (width) buf.width = std::max(*width, 0.0f);
  // Without fonts the buffer has its measures but no runs and no layouts; the measuring and
  // hit-test functions accept that.
  if (!engine.has_fonts()) return buf;
  TextEngine::Impl& e = engine.impl();
  std::string key = layout_key(text, font_size, attrs, width, align);
  // Returns a copy that shares the Pango layouts with the cached buffer.
  if (const TextBuffer* known = e.cached_layout(key)) return *known;

  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, attrs.family.c_str());
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(attrs.weight));
  pango_font_description_set_style(desc, attrs.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_stretch(desc, PANGO_STRETCH_NORMAL);
  // Clamped before the conversion to Pango's integer sizes: at least one unit, and small enough to
  // fit an int.
  const double size_units = std::clamp(double{font_size} * PANGO_SCALE, 1.0, 1e9);
  pango_font_description_set_absolute_size(desc, size_units);
  const int line_units = static_cast<int>(std::clamp(double{buf.line_height} * PANGO_SCALE, 1.0, 1e9));

  auto layouts = std::make_shared<TextLayouts>();
  float top = 0;
  uint64_t line_index = 0;
  for (std::string_view source : split_source_lines(text)) {
    // A layout per source line makes the byte positions of its glyphs count from the start of that
    // line.
    PangoLayout* layout = pango_layout_new(e.context);
    pango_layout_set_font_description(layout, desc);
    PangoAttrList* list = pango_attr_list_new();
    // An absolute line height keeps lines equally high even when a fallback font with other
    // metrics supplies some of the glyphs.
    pango_attr_list_insert(list, pango_attr_line_height_new_absolute(line_units));
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);
    // Tab stops stay the engine's default, every 8 spaces.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    // A width of -1 turns wrapping off. A width of 0 is a real width and wraps wherever a break is
    // allowed.
    pango_layout_set_width(layout, buf.width ? static_cast<int>(std::min(double{*buf.width} * PANGO_SCALE, 1e9)) : -1);
    if (align) {
      pango_layout_set_alignment(layout, pango_alignment(*align));
      pango_layout_set_justify(layout, *align == TextAlign::Justified);
    }
    pango_layout_set_text(layout, source.data(), static_cast<int>(source.size()));

    PangoLayoutIter* it = pango_layout_get_iter(layout);
    // A layout has at least one line even for an empty text, so an empty source line still yields
    // a run, with a height and no glyphs.
    do {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(it, nullptr, &logical);
      TextRun run;
      run.line_index = line_index;
      // Each visual line carries the whole source line, not its own part, so glyph byte ranges
      // index straight into `text` after wrapping too.
      run.text = std::string(source);
      // Pango measures from the top of this layout; adding `top` moves the value into the buffer's
      // coordinates.
      run.baseline = top + static_cast<float>(pango_layout_iter_get_baseline(it)) / kPango;
      run.line_top = top + static_cast<float>(logical.y) / kPango;
      run.line_height = static_cast<float>(logical.height) / kPango;
      run.line_width = static_cast<float>(logical.width) / kPango;
      const float x_start = static_cast<float>(logical.x) / kPango;
      // The pen starts again for each visual line, and the alignment is already contained in
      // `x_start`.
      float pen = 0;
      for (GSList* r = line->runs; r; r = r->next)
        collect_glyphs(e, static_cast<PangoGlyphItem*>(r->data), x_start, font_size, run.glyphs, pen);
      buf.runs.push_back(std::move(run));
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);

    PangoRectangle extents;
    pango_layout_get_extents(layout, nullptr, &extents);
    float height = static_cast<float>(extents.height) / kPango;
    // The layout's reference passes to TextLayouts, which releases it.
    layouts->lines.push_back({layout, top, height});
    top += height;
    ++line_index;
  }
  pango_font_description_free(desc);
  buf.layouts = std::move(layouts);
  // The cache keeps its own copy, so a caller may change the returned buffer without touching the
  // cached one.
  e.remember_layout(key, buf);
  return buf;
}

TextBuffer make_weighted_text_buffer(TextEngine& engine, std::string_view text,
                                     std::string_view family, float font_size, uint16_t weight,
                                     std::optional<float> width, std::optional<TextAlign> align) {
  return make_text_buffer(engine, text, font_size, TextAttrs{std::string(family), weight, false},
                          width, align);
}

TextBuffer make_family_text_buffer(TextEngine& engine, std::string_view text,
                                   std::string_view family, float font_size,
                                   std::optional<float> width, std::optional<TextAlign> align) {
  return make_weighted_text_buffer(engine, text, family, font_size, 400, width, align);
}

TextBuffer make_ui_text_buffer(TextEngine& engine, std::string_view text, float font_size,
                               std::optional<float> width, std::optional<TextAlign> align) {
  return make_weighted_text_buffer(engine, text, kUiFontFamily, font_size, 400, width, align);
}

TextBuffer make_ui_semibold_text_buffer(TextEngine& engine, std::string_view text,
                                        float font_size, std::optional<float> width) {
  return make_weighted_text_buffer(engine, text, kUiFontFamily, font_size, 600, width,
                                   std::nullopt);
}

// ---- measuring and carets -----------------------------------------------------------------------

float text_buffer_width(const TextBuffer& b) {
  // The widest visual line, or 0 when there are no runs.
  float w = 0;
  for (const TextRun& r : b.runs)
    if (!std::isnan(r.line_width)) w = std::max(w, r.line_width);
  return w;
}

float text_buffer_height(const TextBuffer& b) {
  float h = 0;
  for (const TextRun& r : b.runs) {
    // The lowest bottom edge among the lines, measured from the buffer's top.
    float v = r.line_top + r.line_height;
    if (!std::isnan(v)) h = std::max(h, v);
  }
  return h;
}

// Looks at the first visual line alone, so it suits text of one line. With glyphs starting at
// bytes 0, 3 and 6, byte 4 gives the x of the glyph at 6, and byte 9 gives the right edge of the
// last glyph.
float text_caret_x(const TextBuffer& b, uint64_t byte_index) {
  if (b.runs.empty() || b.runs[0].glyphs.empty()) return 0;
  for (const PlacedGlyph& g : b.runs[0].glyphs)
    if (g.start >= byte_index) return g.x;
  const PlacedGlyph& last = b.runs[0].glyphs.back();
  return last.x + last.w;
}

std::pair<float, float> text_caret_position(const TextBuffer& b, uint64_t line_index,
                                            uint64_t byte_index) {
  std::optional<std::pair<float, float>> remembered;
  for (const TextRun& r : b.runs) {
    if (r.line_index < line_index) continue;
    // Runs are stored in source line order, so the search can stop here.
    if (r.line_index > line_index) break;
    if (r.glyphs.empty()) return {0, r.line_top};
    bool found = false;
    for (const PlacedGlyph& g : r.glyphs)
      if (g.start >= byte_index) return {g.x, r.line_top};
    // Not found in this visual line, so the byte may lie in the next one of the same source line.
    // If none has it, the end of the last visual line is the answer.
    if (!found) remembered = {r.line_width, r.line_top};
  }
  return remembered.value_or(std::pair<float, float>{0, 0});
}

// Finds the source line by height and lets its Pango layout find the character. Points above the
// text go to the first line and points below it to the last.
std::optional<std::pair<uint64_t, uint64_t>> text_hit_test(const TextBuffer& b, float x, float y) {
  if (!b.layouts || b.layouts->lines.empty() || std::isnan(x) || std::isnan(y)) return std::nullopt;
  const auto& lines = b.layouts->lines;
  size_t li = 0;
  while (li + 1 < lines.size() && y >= lines[li].top + lines[li].height) ++li;
  const TextLayouts::Line& line = lines[li];
  auto units = [](float v) {
    return static_cast<int>(std::clamp(double{v} * PANGO_SCALE, -1e9, 1e9));
  };
  int index = 0, trailing = 0;
  // Pango gives the character that was hit and, in `trailing`, how many characters to step on when
  // the point is nearer to its far edge. The layout counts y from its own top.
  pango_layout_xy_to_index(line.layout, units(x), units(y - line.top), &index, &trailing);
  const char* text = pango_layout_get_text(line.layout);
  const char* p = text + index;
  // The steps are whole UTF-8 characters, so the result lies on a character boundary, and they
  // stop at the end of the text.
  for (int i = 0; i < trailing && *p; ++i) p = g_utf8_next_char(p);
  return std::make_pair(uint64_t{li}, static_cast<uint64_t>(p - text));
}

uint64_t text_index_at_x(const TextBuffer& b, float x) {
  // A height of 1 aims at the first line.
  auto hit = text_hit_test(b, x, 1);
  return hit ? hit->second : 0;
}

// ---- drawing ---------------------------------------------------------------------------------

namespace {

// Glyphs that can go out in one run because they share face, size and colour. `ids` and
// `positions` are filled in step and stay equally long.
struct GlyphGroup {
  uint32_t face = 0;
  float size = 0;
  ArgbColor color = 0;
  std::vector<uint16_t> ids;
  std::vector<vesk_render::GlyphPosition> positions;
};

// `keep` (pen x, baseline y, advance, size) tells which glyphs are drawn.
template <class Keep, class Visit>
void for_each_group(const TextBuffer& b, float x, float y, ArgbColor color, Keep keep, Visit visit) {
  // Groups keep the order in which their first glyph appears and are visited after all runs are
  // read, so a face used on many lines still makes one group. A plain search is enough for so few
  // groups.
  std::vector<GlyphGroup> groups;
  for (const TextRun& r : b.runs)
    for (const PlacedGlyph& g : r.glyphs) {
      if (g.face_id == 0) continue;
      if (!keep(x + g.x, y + r.baseline + g.y, g.w, g.font_size)) continue;
      // A glyph's own colour wins over the colour of the call.
      ArgbColor c = g.color.value_or(color);
      auto it = std::find_if(groups.begin(), groups.end(), [&](const GlyphGroup& gr) {
        return gr.face == g.face_id && gr.size == g.font_size && gr.color == c;
      });
      if (it == groups.end()) {
        groups.push_back({g.face_id, g.font_size, c, {}, {}});
        it = groups.end() - 1;
      }
      it->ids.push_back(g.glyph_id);
      it->positions.push_back({x + g.x, y + r.baseline + g.y});
    }
  for (const GlyphGroup& g : groups) visit(g);
}

}  // namespace

size_t text_buffer_face_count(const TextBuffer& buffer) {
  size_t n = 0;
  // Counts without loading fonts. Buffers from make_text_buffer have one size and no glyph
  // colours, so their groups are their faces.
  for_each_group(buffer, 0, 0, 0, [](float, float, float, float) { return true; }, [&](const GlyphGroup&) { ++n; });
  return n;
}

void draw_text_buffer(Canvas& canvas, TextEngine& engine, GlyphFontCache& fonts,
                      const TextBuffer& buffer, float x, float y, ArgbColor color) {
  // Glyphs whose em box (with room for marks above and below) lies wholly outside the clip
  // would draw nothing: they are left out of the runs, which a long text would fill otherwise.
  const vesk_render::Transform to_device = vesk_render::canvas_layer_transform(canvas);
  const std::optional<vesk_render::IRect> clip = canvas.clip.device_rect;
  auto keep = [&](float gx, float gy, float advance, float size) {
    if (!clip) return false;
    // The margin is twice the size on every side. A glyph of size 10 at (100, 50) with advance 8
    // is tested as the box from (80, 30) to (128, 70).
    const float m = 2 * std::max(size, 0.0f);
    const auto box = vesk_render::transform_rect_bounds(
        vesk_render::Rect{gx - m, gy - m, gx + std::max(advance, 0.0f) + m, gy + m}, to_device);
    // Without bounds nothing shows that the glyph is outside, so it is kept.
    if (!box) return true;
    return box->right >= float(clip->x) && box->left <= float(clip->right()) && box->bottom >= float(clip->y) &&
           box->top <= float(clip->bottom());
  };
  for_each_group(buffer, x, y, color, keep, [&](const GlyphGroup& g) {
    auto it = fonts.find(g.face);
    // The result is stored even when loading failed, so later draws find the empty entry and skip
    // the group without another attempt.
    if (it == fonts.end()) it = fonts.emplace(g.face, engine.load_face(g.face)).first;
    if (!it->second) return;
    if (!canvas.clip.device_rect || !(g.size > 0) || !std::isfinite(g.size)) return;
    const vesk_render::Transform t = vesk_render::canvas_layer_transform(canvas);
    // The longer of the two transformed unit axes. A quarter turn has sx and sy 0 and ky and kx
    // ±1, which still gives 1.
    const float scale = std::max(std::hypot(t.sx, t.ky), std::hypot(t.sy, t.kx));
    if (!(scale > 0) || !std::isfinite(scale)) return;
    vesk_render::GlyphRun run;
    // Uniform means one positive scale on both axes with no rotation or skew. Other runs also ask
    // for a clip mask, beside the clip rectangle that both kinds carry.
    run.uniform = t.sx > 0 && t.sx == t.sy && t.kx == 0 && t.ky == 0;
    if (!run.uniform) {
      vesk_render::ClipDecision d = vesk_render::canvas_clip_mask(canvas, std::nullopt);
      if (d.skip) return;
      run.clip_mask = std::move(d.mask);
    }
    // Shares the font bytes with the cache instead of copying them.
    run.font = it->second->bytes;
    run.face_index = it->second->index;
    run.glyph_ids = g.ids;
    run.positions = g.positions;
    run.transform = t;
    run.scale = scale;
    run.font_size = g.size;
    run.color = g.color;
    // Swaps red and blue and leaves alpha and green in place: 0xFF112233 becomes 0xFF332211.
    run.pixel_color = (g.color & 0xFF00FF00u) | ((g.color >> 16) & 0xFFu) | ((g.color & 0xFFu) << 16);
    run.device_clip = canvas.clip.device_rect;
    vesk_render::draw_glyph_run(canvas, run);
  });
}

}  // namespace vesk_text
