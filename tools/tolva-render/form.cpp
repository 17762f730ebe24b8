// The form verb: parse → load_form_layers (named after the file, images against its folder) →
// the property writes in order → the window frame path (size override, scale, draw_form, the
// soft compositor) → PNG; --open-dropdown and --open-menu open a ComboBox's list or a MenuBar's
// menu before drawing; --input plays scripted input steps first and prints the events they raise;
// --frame feeds raw pixels to a Video or VisionView (printing whether it was accepted), --overlay
// hands one overlay message, --ticks N --dt S run N frame ticks of S seconds after the input
// steps (the dump then holds the last tick's "needs_frame"), --snapshot prints the
// pipes' and devices' inspector snapshots after drawing; --dump-state prints the view and every
// control's rectangle, own
// properties and the geometry its face used (or what a view face shows) as one JSON line.
// FORM.states.json, when present, holds the states of the form's game, robot and AI views.
#include "form.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <nlohmann/json.hpp>

#include "dump_state.h"
#include "frame.h"
#include "input.h"
#include "png.h"
#include "vesk-fm/document.h"
#include "vesk-rhi/device.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/regions.h"
#include "vesk-ui/resources.h"
#include "vesk-ui/view_render.h"
#include "vesk-ui/tick.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"
#include "vesk-ui/snapshots.h"
#include "vesk-ui/standard2.h"
#include "vesk2d/batch.h"

namespace tolva_render {

namespace {

using vesk_ui::Json;

struct Write {
  std::string object, property;
  Json value;
};

struct FrameFeed {
  std::string control, file, format;
  uint32_t width = 0, height = 0, stride = 0;
};

bool parse_u32(const std::string& s, uint32_t& out) {
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size() && !s.empty();
}

}  // namespace

int run_form(const std::vector<std::string>& args) {
  if (args.size() < 2) return fail("form", "expected FORM.fm OUT.png");
  const std::string& form_file = args[0];
  const std::string& out_file = args[1];
  std::optional<vesk_ui::Size> size;
  float scale = 1;
  bool design = false, dump = false, snapshot = false, no_3d = false;
  // The 3D views' level: 2 unless asked, so pictures do not depend on the machine's speed.
  uint8_t quality = 2;
  std::vector<FrameFeed> frames;
  std::vector<std::pair<std::string, std::string>> overlays;
  uint32_t ticks = 0;
  float tick_seconds = 1.0f / 60;
  std::vector<Write> writes;
  std::optional<std::string> dropdown;
  std::optional<std::pair<std::string, std::vector<uint64_t>>> menu;
  std::optional<std::string> input_file;
  std::vector<std::pair<std::string, vesk_ui::PropMap>> applies;
  std::vector<std::string> print_props;
  std::optional<double> now, tz_offset;
  std::vector<std::pair<std::string, std::string>> trend_samples;
  std::optional<std::pair<float, float>> pointer;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--size" && i + 1 < args.size()) {
      float w, h;
      if (!parse_size(args[++i], w, h)) return fail("--size", "expected WxH, got \"" + args[i] + "\"");
      size = vesk_ui::Size{w, h};
    } else if (a == "--scale" && i + 1 < args.size()) {
      if (!parse_float(args[++i], scale) || !(scale > 0))
        return fail("--scale", "expected a positive number, got \"" + args[i] + "\"");
    } else if (a == "--design") {
      design = true;
    } else if (a == "--no-3d") {
      no_3d = true;
    } else if (a == "--quality" && i + 1 < args.size()) {
      const std::string& q = args[++i];
      if (q == "0" || q == "1" || q == "2") quality = static_cast<uint8_t>(q[0] - '0');
      else if (q == "auto") quality = vesk3d::kNoQualityOverride;
      else return fail("--quality", "expected 0, 1, 2 or auto, got \"" + q + "\"");
    } else if (a == "--dump-state") {
      dump = true;
    } else if (a == "--input" && i + 1 < args.size()) {
      input_file = args[++i];
    } else if (a == "--snapshot") {
      snapshot = true;
    } else if (a == "--frame" && i + 6 < args.size()) {
      FrameFeed f{args[i + 1], args[i + 2], args[i + 6]};
      if (!parse_u32(args[i + 3], f.width) || !parse_u32(args[i + 4], f.height) || !parse_u32(args[i + 5], f.stride))
        return fail("--frame", "expected NAME FILE W H STRIDE FORMAT with whole numbers");
      frames.push_back(std::move(f));
      i += 6;
    } else if (a == "--overlay" && i + 2 < args.size()) {
      overlays.emplace_back(args[i + 1], args[i + 2]);
      i += 2;
    } else if (a == "--ticks" && i + 1 < args.size()) {
      if (!parse_u32(args[++i], ticks)) return fail("--ticks", "expected a whole number, got \"" + args[i] + "\"");
    } else if (a == "--dt" && i + 1 < args.size()) {
      if (!parse_float(args[++i], tick_seconds) || !std::isfinite(tick_seconds) || tick_seconds < 0)
        return fail("--dt", "expected seconds, got \"" + args[i] + "\"");
    } else if (a == "--open-dropdown" && i + 1 < args.size()) {
      dropdown = args[++i];
    } else if (a == "--open-menu" && i + 1 < args.size()) {
      const std::string& s = args[++i];
      const size_t colon = s.rfind(':');
      std::vector<uint64_t> open_path;
      bool ok = colon != std::string::npos && colon > 0 && colon + 1 < s.size();
      for (size_t p = colon + 1; ok && p <= s.size();) {
        size_t end = s.find(',', p);
        if (end == std::string::npos) end = s.size();
        uint64_t index = 0;
        auto [ptr, ec] = std::from_chars(s.data() + p, s.data() + end, index);
        ok = ec == std::errc() && ptr == s.data() + end && end > p;
        open_path.push_back(index);
        p = end + 1;
      }
      if (!ok) return fail("--open-menu", "expected BAR:I[,J...], got \"" + s + "\"");
      menu = std::make_pair(s.substr(0, colon), std::move(open_path));
    } else if (a == "--set" && i + 1 < args.size()) {
      const std::string& s = args[++i];
      const size_t dot = s.find('.'), eq = s.find('=');
      if (dot == std::string::npos || eq == std::string::npos || eq < dot)
        return fail("--set", "expected NAME.PROP=JSON, got \"" + s + "\"");
      Json value = Json::parse(s.begin() + static_cast<std::ptrdiff_t>(eq) + 1, s.end(), nullptr, false);
      if (value.is_discarded()) return fail("--set", "not valid JSON: \"" + s.substr(eq + 1) + "\"");
      writes.push_back({s.substr(0, dot), s.substr(dot + 1, eq - dot - 1), std::move(value)});
    } else if (a == "--apply" && i + 2 < args.size()) {
      const std::string& name = args[++i];
      const std::string& text = args[++i];
      Json value = Json::parse(text, nullptr, false);
      if (value.is_discarded() || !value.is_object()) return fail("--apply", "expected a JSON object, got \"" + text + "\"");
      vesk_ui::PropMap props;
      for (auto& [k, v] : value.items()) props.insert_or_assign(k, v);
      applies.emplace_back(name, std::move(props));
    } else if (a == "--now" && i + 1 < args.size()) {
      now = std::strtod(args[++i].c_str(), nullptr);
    } else if (a == "--tz-offset" && i + 1 < args.size()) {
      tz_offset = std::strtod(args[++i].c_str(), nullptr);
    } else if (a == "--trend-samples" && i + 2 < args.size()) {
      trend_samples.emplace_back(args[i + 1], args[i + 2]);
      i += 2;
    } else if (a == "--pointer" && i + 2 < args.size()) {
      pointer = std::pair{std::strtof(args[i + 1].c_str(), nullptr), std::strtof(args[i + 2].c_str(), nullptr)};
      i += 2;
    } else if (a == "--print-props" && i + 1 < args.size()) {
      print_props.push_back(args[++i]);
    } else {
      return fail(a, "unknown option");
    }
  }

  Json steps;
  if (input_file) {
    auto text = read_file(*input_file);
    if (!text) return fail(*input_file, "cannot be read");
    steps = Json::parse(text->begin(), text->end(), nullptr, false);
    if (steps.is_discarded()) return fail(*input_file, "not valid JSON");
    if (std::string why = check_input_steps(steps); !why.empty()) return fail(*input_file, why);
  }

  auto bytes = read_file(form_file);
  if (!bytes) {
    std::cerr << form_file << ": cannot be read\n";
    return 1;
  }
  auto document = vesk_fm::fm_parse_document(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!document) {
    std::cerr << form_file << ": " << document.error() << "\n";
    return 1;
  }
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  const std::filesystem::path path(form_file);
  auto loaded = vesk_ui::load_form_layers(catalog, path.stem().string(), *document);
  if (!loaded) {
    std::cerr << loaded.error() << "\n";
    return 1;
  }
  vesk_ui::FormState& form = *loaded;
  form.base_dir = path.parent_path().empty() ? std::string(".") : path.parent_path().string();
  form.asset_resolver = vesk_ui::folder_asset_resolver(
      vesk_ui::form_resource_folders(path.parent_path(), vesk_ui::project_folder_of_form(path)));
  // Callout placements must come out the same on every machine: the placement budget's clock
  // never advances here.
  form.scene3d.clock = [] { return uint64_t{0}; };
  form.design_mode = design;
  // The states of the view controls, standing in for the game, robot and model services.
  std::filesystem::path states_file = path;
  states_file.replace_extension(".states.json");
  if (std::filesystem::exists(states_file)) {
    auto text = read_file(states_file.string());
    const Json states = text ? Json::parse(text->begin(), text->end(), nullptr, false) : Json();
    if (states.is_discarded() || !text) return fail(states_file.string(), "not valid JSON");
    if (auto read = vesk_ui::view_states_from_json(form, states); !read)
      return fail(states_file.string(), read.error());
  }
  for (Write& w : writes) vesk_ui::set_control_property(form, catalog, w.object, w.property, std::move(w.value));
  // The form answers to its declared name as well as to the file's.
  auto form_name = [&](const std::string& name) { return name == form.declared_name ? form.name : name; };
  for (const auto& [name, props] : applies) {
    auto applied = vesk_ui::control_apply_props(form, catalog, form_name(name), props);
    std::cout << (applied ? std::string("ok") : applied.error()) << std::endl;
  }
  form.trend_now = now;
  form.trend_tz_offset = tz_offset;
  for (const auto& [name, file] : trend_samples) {
    auto text = read_file(file);
    const Json samples = text ? Json::parse(text->begin(), text->end(), nullptr, false) : Json();
    if (!text || !samples.is_object()) return fail(file, "expected {\"SERIES\": [[t, v|null], ...]}");
    vesk_ui::TrendState* state = vesk_ui::trend_state_get_or_create(form, name);
    if (!state) return fail("--trend-samples", "no Trend named \"" + name + "\"");
    for (const auto& [series, list] : samples.items())
      for (const Json& p : list) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number()) return fail(file, "expected [t, v|null] pairs");
        const std::optional<double> value = p[1].is_number() ? std::optional<double>(p[1].get<double>()) : std::nullopt;
        if (!vesk_ui::trend_add_sample(*state, series, p[0].get<double>(), value)) break;  // not a series of it
      }
  }
  if (pointer)
    for (auto& [name, state] : form.trend_states) state.pointer = {true, pointer->first, pointer->second};
  for (const std::string& name : print_props) {
    auto p = vesk_ui::find_control_path(form, form_name(name));
    if (!p) return fail("--print-props", "no control named \"" + name + "\"");
    Json own = Json::object();
    for (const auto& [k, v] : vesk_ui::control_at_path(form, *p).props) own[k] = v;
    tidy_numbers(own);
    std::cout << own.dump() << std::endl;
  }
  if (dropdown) {
    auto p = vesk_ui::find_control_path(form, *dropdown);
    if (!p || p->empty() || vesk_ui::control_at_path(form, *p).type_name != "ComboBox")
      return fail("--open-dropdown", "no ComboBox named \"" + *dropdown + "\"");
    form.capture_path = *p;
  }
  if (menu) {
    auto p = vesk_ui::find_control_path(form, menu->first);
    if (!p || p->empty() || vesk_ui::control_at_path(form, *p).type_name != "MenuBar")
      return fail("--open-menu", "no MenuBar named \"" + menu->first + "\"");
    form.open_menu = vesk_ui::OpenMenu{std::nullopt, *p, menu->second};
  }
  for (const FrameFeed& f : frames) {
    auto pixels = read_file(f.file);
    if (!pixels) return fail(f.file, "cannot be read");
    const bool accepted =
        vesk_ui::video_show_frame(form, catalog, f.control, f.width, f.height, f.stride, f.format, *pixels);
    std::cout << (accepted ? "true" : "false") << std::endl;
  }
  for (const auto& [control, message] : overlays) vesk_ui::video_overlay_apply(form, control, message);
  // As a window sets it: the client size, the designed size until the window is resized.
  form.size_override = size.value_or(form.root.designed_size);
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  std::optional<bool> needs_frame;
  if (input_file) {
    play_input_steps(form, catalog, {engine, fonts}, steps, std::cout, needs_frame);
    // The final state is drawn at the instant of the last step, with a focused caret shown,
    // however long the steps took to run.
    vesk_ui::caret_blink_reset();
  }
  for (uint32_t t = 0; t < ticks; ++t) needs_frame = vesk_ui::tick_form(form, catalog, tick_seconds);

  const double pw = std::round(double{form.size_override->width} * scale);
  const double ph = std::round(double{form.size_override->height} * scale);
  if (pw < 1 || ph < 1 || pw > 16384 || ph > 16384)
    return fail("--size", "the target must be 1 to 16384 pixels a side");
  auto target = vesk_render::PixelBuffer::make(static_cast<uint32_t>(pw), static_cast<uint32_t>(ph));
  if (!target) return fail("--size", "cannot allocate the target");
  auto device = vesk_rhi::create_d3d12_device(env_trimmed("TOLVA_WARP") == "1");
  if (!device) return fail("compose", device.error());
  // The window's 3D pass on the software adapter, at the level asked for: "auto" draws at the
  // level a window's views start at on this device. A view that cannot be drawn keeps its
  // software picture.
  std::vector<vesk_rhi::TextureRef> textures;
  if (!no_3d) {
    vesk_ui::install_view_texture_decoder();
    vesk_ui::ViewRenderers renderers;
    renderers.quality = quality;
    const vesk_ui::ViewPassForm forms[] = {{0, &form}};
    textures = vesk_ui::render_form_views(forms, catalog, scale, renderers, **device).textures;
  }
  const bool batched = env_trimmed("TOLVA_VESK2D_BATCH") != "0";
  vesk_render::BatchCache cache = vesk2d::batch_cache_new();
  vesk_render::Canvas canvas =
      batched ? vesk_render::canvas_new_batched(*target, cache) : vesk_render::canvas_new_segmented(*target);
  vesk_render::canvas_scale(canvas, scale, scale);
  vesk_ui::draw_form(form, canvas, {engine, fonts}, catalog);
  const int rc = compose(canvas, *target, batched, cache, **device, textures, false, out_file);
  if (rc == 0 && dump) std::cout << dump_state(form, catalog, needs_frame).dump() << "\n";
  if (rc == 0 && snapshot) {
    Json pipes = Json::object(), devices = Json::object();
    for (auto& [name, value] : vesk_ui::snapshot_pipes(form, catalog)) pipes[name] = std::move(value);
    for (auto& [name, value] : vesk_ui::snapshot_devices(form, catalog)) devices[name] = std::move(value);
    Json trends = Json::object();
    for (auto& [name, value] : vesk_ui::snapshot_trends(form, catalog)) trends[name] = std::move(value);
    Json out = {{"pipes", std::move(pipes)}, {"devices", std::move(devices)}, {"trends", std::move(trends)}};
    tidy_numbers(out);
    std::cout << out.dump() << "\n";
  }
  return rc;
}

}  // namespace tolva_render
