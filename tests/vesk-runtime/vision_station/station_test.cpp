// The station methods in a body: pictures, teaching and recipes, matching from the template
// file in a fresh body, calibration, measurement and codes through the views' regions, AI
// models, folder replay, the encoder, the back end, the status and the assistant's tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "model_maker.h"
#include "services_fixture.h"
#include "vesk-fm/document.h"
#include "vesk-runtime/ai_tools.h"
#include "vesk-runtime/form_services.h"
#include "vesk-runtime/vision_station.h"
#include "vesk-ui/form.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/media.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {
namespace {

using body_services_test::Rig;
namespace fs = std::filesystem;

// The views cover the three ways of binding: v1 has an empty station and v3 names "st", and both
// show the pictures of st, while v2 names a station that is not on the form. The recipe names
// matter too: "part_gear" makes a trigger match templates, and "qr_labels" makes it read codes.
const char* kForm = R"fm(Form insp:
    VisionStation st:
        recipe_path = "part_gear"
        calibration_path = "cal.json"
    VisionView v1:
        station = ""
    VisionView v2:
        station = "other"
    VisionView v3:
        station = "st"
    VisionStation st2:
        recipe_path = "qr_labels"
)fm";

std::string gear_png() { return std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/vision/gear.png"; }

// A body with one open form, built from the text and kept at index 0, which is why the helpers
// pass 0 as the form. Passing the directory of an earlier Station gives a new body on the same
// files, with none of the earlier state in memory.
struct Station : Rig {
  fs::path dir;
  explicit Station(const fs::path& project = {}, const char* text = kForm) {
    // The counter gives each Station made without a project its own directory within the process.
    // It advances only in that case, because the other arm of the conditional below does not
    // evaluate it.
    static int made = 0;
    const fs::path tmp = std::getenv("TEST_TMPDIR") ? std::getenv("TEST_TMPDIR") : "/tmp";
    dir = project.empty() ? tmp / ("project" + std::to_string(++made)) : project;
    // An existing directory is no error here, which the tests need when they open a second body on
    // the same project.
    fs::create_directories(dir);
    body->project_dir = dir;
    auto doc = vesk_fm::fm_parse_document(text);
    EXPECT_TRUE(doc) << doc.error();
    auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "insp", *doc);
    EXPECT_TRUE(form) << form.error();
    body->forms.push_back(OpenForm{std::make_shared<vesk_ui::FormState>(std::move(*form)), std::nullopt, true});
  }
  // Returns the raw result. ok() and error() wrap it, so that a test states in one word whether it
  // expects the call to succeed.
  vesk_pal::Result<Json> call(const std::string& method, Json args = Json::array(), const std::string& station = "st") {
    return vision_station_call(*body, 0, station, method, args);
  }
  // A failed call is reported with its method and error text, and a null Json comes back so that
  // the test runs on to its next checks.
  Json ok(const std::string& method, Json args = Json::array(), const std::string& station = "st") {
    auto r = call(method, std::move(args), station);
    EXPECT_TRUE(r) << method << ": " << r.error();
    return r ? *r : Json();
  }
  // The reverse of ok(): an unexpected success is reported with its answer, and the empty string
  // returned then also fails the comparison with the expected text.
  std::string error(const std::string& method, Json args = Json::array(), const std::string& station = "st") {
    auto r = call(method, std::move(args), station);
    EXPECT_FALSE(r) << method << " answered " << (r ? r->dump() : "");
    return r ? std::string() : r.error();
  }
  // Strings come back bare and other values as JSON text, so a numeric 0 reads as "0". A property
  // that cannot be read gives "", the same as an empty one.
  std::string prop(const std::string& object, const std::string& name) {
    auto v = vesk_ui::form_get_object_prop(*body->forms[0].state, *body->catalogue, object, name);
    return v ? (v->is_string() ? v->get<std::string>() : v->dump()) : "";
  }
  void set(const std::string& object, const std::string& name, Json value) {
    vesk_ui::form_set_object_prop(*body->forms[0].state, *body->catalogue, object, name, std::move(value));
  }
  // Null means that nothing has been shown in that view yet, so a test can tell from it whether a
  // picture reached the view. The pointer leads into the form's own map, so it is looked up again
  // for each check.
  const vesk_ui::VideoViewState* view(const std::string& name) {
    const auto& views = body->forms[0].state->video_views;
    auto it = views.find(name);
    return it == views.end() ? nullptr : &it->second;
  }
  // The key is the form index with the station name. The pointer leads to the live state in the
  // body, not to a copy.
  VisionStationState* state(const std::string& station = "st") { return vision_station_state_get(*body, {0, station}); }
  // Counts the on_result events recorded so far. The count is never reset, so tests take it before
  // a trigger and compare it afterwards.
  size_t results() const {
    size_t n = 0;
    for (const Json& m : scripts) n += m.value("event", "") == "on_result";
    return n;
  }
};

TEST(Station, TeachFindRollbackAndReloadInAFreshBody) {
  // Declared outside the block so that the path outlives the first body. That body is destroyed at
  // the end of the block, and the later one can then know the recipe from the files alone.
  fs::path project;
  {
    Station s;
    project = s.dir;
    EXPECT_EQ(s.error("teach"), "尚未加载图像或打开摄像头，无法示教零件");
    // Comparing the dumped text checks the order of the keys as well as the values. This order is
    // not alphabetical, so Json has to keep the order of insertion.
    EXPECT_EQ(s.ok("load_image", {gear_png()}).dump(), R"({"ok":true,"width":320,"height":240})");
    EXPECT_EQ(s.prop("st", "source"), "file:" + gear_png());
    ASSERT_TRUE(s.view("v1") && s.view("v3"));
    EXPECT_EQ(s.view("v1")->frame_width, 320u);
    EXPECT_EQ(s.view("v2"), nullptr);  // bound to another station
    // The region text is x,y,width,height. The centre of this one is 60 + 120/2 = 120 and 50 +
    // 120/2 = 110, which is where the trigger below must find the part.
    Json taught = s.ok("teach", {"60,50,120,120", "gear"});
    EXPECT_EQ(taught["name"], "gear");
    EXPECT_EQ(taught["total_templates"], 1);
    EXPECT_EQ(taught["width"], 120);
    EXPECT_GE(taught["features"].get<int>(), 8);
    // Teaching writes the region it used back to the view, so later calls without a region can
    // start from it.
    EXPECT_EQ(s.prop("v1", "roi_text"), "60,50,120,120");
    EXPECT_EQ(s.prop("st", "last_status"), "Taught");
    ASSERT_TRUE(fs::exists(project / "part_template.json"));
    const size_t before = s.results();
    Json found = s.ok("trigger");
    EXPECT_EQ(found.dump(), R"({"ok":true,"match_count":1})");
    EXPECT_EQ(s.results(), before + 1);
    Json matches = Json::parse(s.prop("st", "last_matches"));
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_NEAR(matches[0]["x"].get<double>(), 120, 2);
    EXPECT_NEAR(matches[0]["y"].get<double>(), 110, 2);
    // Without a calibration the millimetre keys are left out altogether, not set to zero or null.
    EXPECT_FALSE(matches[0].contains("x_mm"));
    EXPECT_EQ(s.view("v3")->matches.size(), 1u);
    EXPECT_EQ(s.prop("st", "last_status"), "Pass");
    // A flat area: refused, nothing changes.
    EXPECT_EQ(s.error("teach", {"250,50,60,60", "flat"}), "框选区域边缘特征太少，请把零件完整框入后再示教");
    EXPECT_EQ(s.state()->templates.size(), 1u);
    EXPECT_EQ(s.prop("v1", "roi_text"), "60,50,120,120");
    // The same name again replaces; one rollback undoes it, a second answers false.
    s.ok("teach", {"58,48,124,124", "gear"});
    EXPECT_EQ(s.state()->templates.size(), 1u);
    EXPECT_EQ(s.state()->templates[0].shape.width, 124u);
    EXPECT_EQ(s.ok("rollback_recipe"), true);
    EXPECT_EQ(s.state()->templates[0].shape.width, 120u);
    // The backup is one level deep and is used up by the first rollback. Having nothing to restore
    // is answered with false, not with an error.
    EXPECT_EQ(s.ok("rollback_recipe"), false);
    EXPECT_EQ(s.ok("publish_recipe"), true);
    // Calibration: before, the argument check, the fit, the file, millimetres on matches.
    EXPECT_EQ(s.error("pixel_to_mm", {1, 2}), "尚未标定，请先调用 calibrate(...)");
    // The station is still uncalibrated, yet the answer is about the arguments, so they are
    // checked first. A boolean does not pass as a number.
    EXPECT_EQ(s.error("pixel_to_mm", {1, true}), "pixel_to_mm 需要参数 (x, y)");
    EXPECT_EQ(s.error("calibrate"), "calibrate 需要传入点对数组 [[px,py,mm_x,mm_y], ...]");
    // The three points lie on one line, which leaves the mapping across that line undetermined.
    // The list may come as JSON text in a string, as here.
    EXPECT_EQ(s.error("calibrate", {"[[0,0,0,0],[1,1,1,1],[2,2,2,2]]"}), "标定失败: degenerate/collinear calibration points");
    EXPECT_FALSE(s.state()->calibration);
    // 100 pixels map to 10 mm on both axes, so the scale is 0.1 mm per pixel. Three points
    // determine the mapping exactly, hence the residual of 0.0.
    EXPECT_EQ(s.ok("calibrate", {"[[0,0,0,0],[100,0,10,0],[0,100,0,10]]"}).dump(), R"({"ok":true,"points":3,"rms_mm":0.0})");
    // 100 × 0.1 = 10.0 and 200.5 × 0.1 = 20.05, so fractions of a pixel are kept.
    EXPECT_EQ(s.ok("pixel_to_mm", {100, 200.5}).dump(), R"({"x_mm":10.0,"y_mm":20.05})");
    ASSERT_TRUE(fs::exists(project / "cal.json"));
    // The entry "x" is not a point and is dropped without an error, so three of the four entries
    // count.
    EXPECT_EQ(s.ok("set_glue_path", {"[[0,0],[10,0],\"x\",[0,10]]"}).dump(), R"({"ok":true,"points":3})");
    // Matches get their millimetres when they are found, so a new trigger is needed after the
    // calibration.
    s.ok("trigger");
    matches = Json::parse(s.prop("st", "last_matches"));
    // The centre at 120 pixels is 12 mm. The tolerance of 0.3 mm is a little wider than the 2
    // pixels, or 0.2 mm, allowed above.
    EXPECT_NEAR(matches[0]["x_mm"].get<double>(), 12, 0.3);
    // One match with a glue path set gives one overlay, numbered from 1.
    ASSERT_EQ(s.view("v1")->vision_overlays.size(), 1u);
    EXPECT_EQ(s.view("v1")->vision_overlays[0].label, "Glue #1");
    Json status = s.ok("ai_summary");
    std::vector<std::string> keys;
    for (auto it = status.begin(); it != status.end(); ++it) keys.push_back(it.key());
    // The vector compares the order of the keys too, so a key that is added, dropped or moved in
    // the status fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"station", "recipe", "source", "status", "backend", "calibrated_mm",
                                              "trained_templates", "ai_model", "match_count", "matches", "measurements",
                                              "codes", "detections"}));
    EXPECT_EQ(status["trained_templates"], Json::array({"gear"}));
    EXPECT_EQ(status["calibrated_mm"], true);
    EXPECT_EQ(status["match_count"], 1);
    EXPECT_TRUE(status["measurements"].is_null());  // "" until a measurement
    // The property holds JSON as text, and the summary hands it on parsed, so "{}" becomes an
    // object and not a string.
    s.set("st", "last_measurements", "{}");
    EXPECT_EQ(s.ok("ai_summary")["measurements"], Json::object());
  }
  // A fresh body on the same project: the library and the calibration come from the files.
  Station fresh(project);
  EXPECT_FALSE(fresh.ok("ai_summary")["calibrated_mm"]);  // the status reads no file
  fresh.ok("load_image", {gear_png()});
  // Nothing was taught in this body, so a match here proves that the library was read from
  // part_template.json.
  EXPECT_EQ(fresh.ok("trigger")["match_count"], 1);
  EXPECT_EQ(fresh.state()->templates[0].name, "gear");
  // Loading the library from the file makes no backup, so a fresh body has nothing to roll back
  // to.
  EXPECT_FALSE(fresh.state()->backup_templates);
  // The calibration was unknown to the summary above. It has come from the file during the two
  // calls in between.
  EXPECT_TRUE(fresh.ok("ai_summary")["calibrated_mm"]);
  // A damaged library loads nothing, silently.
  Station damaged(fs::path(project.string() + "_damaged"));
  // Without overwrite_existing the copy would fail if the target were already there from an
  // earlier run in the same directory.
  fs::copy_file(project / "part_template.json", damaged.dir / "part_template.json", fs::copy_options::overwrite_existing);
  // A comma after the complete document makes the text invalid JSON as a whole, although the
  // library in front of it is intact.
  std::ofstream(damaged.dir / "part_template.json", std::ios::app) << ",";
  damaged.ok("load_image", {gear_png()});
  // The caller sees the same answer as for a station that was never taught, with no mention of the
  // file.
  EXPECT_EQ(damaged.error("trigger"), "尚未训练零件模板，请先框选零件并点击示教");
}

// A matching replaces what the views showed even when it finds nothing, and a bare template
// file (one pyramid, no library) is the one template "part".
TEST(Station, MatchingReplacesTheViewsAndReadsABareTemplate) {
  Station s;
  s.ok("load_image", {gear_png()});
  s.ok("teach", {"60,50,120,120", "gear"});
  // The measurement below names no region, so it falls back to the one in the views.
  s.set("v3", "roi_text", "60,50,120,120");
  s.ok("measure", {"circle"});
  ASSERT_EQ(s.view("v1")->vision_overlays.size(), 1u);
  // No glue path: the measurement's overlay goes, the match's marker comes.
  EXPECT_EQ(s.ok("trigger")["match_count"], 1);
  EXPECT_TRUE(s.view("v1")->vision_overlays.empty());
  ASSERT_EQ(s.view("v1")->matches.size(), 1u);
  // The marker carries an empty name although the template is called "gear".
  EXPECT_EQ(s.view("v1")->matches[0].name, "");
  // Nothing found: the counts and texts say so, the views are emptied, the event still comes.
  s.ok("set_glue_path", {"[[0,0],[10,0]]"});
  s.ok("load_image", {std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/vision/uniform.png"});
  const size_t before = s.results();
  // Finding nothing is a successful call with a count of 0. The failure shows in last_status, not
  // as an error.
  EXPECT_EQ(s.ok("trigger")["match_count"], 0);
  EXPECT_EQ(s.prop("st", "match_count"), "0");
  EXPECT_EQ(s.prop("st", "last_matches"), "[]");
  EXPECT_EQ(s.prop("st", "last_status"), "Fail");
  EXPECT_TRUE(s.view("v1")->matches.empty());
  EXPECT_TRUE(s.view("v1")->vision_overlays.empty());
  EXPECT_EQ(s.results(), before + 1);

  std::ifstream in(s.dir / "part_template.json");
  const Json library = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  Station bare(fs::path(s.dir.string() + "_bare"));
  // The inner "template" value is written as the whole file, without the list and the names around
  // it. The Station has to be made first, since its constructor creates the directory.
  std::ofstream(bare.dir / "part_template.json") << library["templates"][0]["template"].dump();
  bare.ok("load_image", {gear_png()});
  EXPECT_EQ(bare.ok("trigger")["match_count"], 1);
  ASSERT_EQ(bare.state()->templates.size(), 1u);
  EXPECT_EQ(bare.state()->templates[0].name, "part");
  EXPECT_EQ(Json::parse(bare.prop("st", "last_matches"))[0]["label"], "part");
  EXPECT_EQ(bare.view("v1")->matches.at(0).name, "");
}

TEST(Station, PicturesRegionsAndBadInput) {
  Station s;
  EXPECT_EQ(s.error("load_image"), "load_image 需要传入图片路径");
  std::ofstream(s.dir / "note.png") << "not a picture";
  // The blanks around the name are trimmed and the relative path is resolved against the project
  // directory, as the path in the message shows.
  EXPECT_EQ(s.error("load_image", {" note.png "}), "无法解码图片 " + (s.dir / "note.png").string());
  // rfind with position 0 tests for a prefix. The rest of the message is the reason for the failed
  // read, whose wording is not pinned.
  EXPECT_EQ(s.error("load_image", {"missing.png"}).rfind("读取图片失败 " + (s.dir / "missing.png").string() + ": ", 0), 0u);
  EXPECT_EQ(s.prop("st", "source"), "");
  EXPECT_EQ(s.error("read_codes"), "尚未加载图像或打开摄像头");
  EXPECT_EQ(s.error("measure", {"color"}), "尚未加载图像或打开摄像头");
  // This gives the station a state that holds no frame. The same call answered "no picture loaded
  // or camera open" just before and now reports that the station has no frame.
  vision_station_state_entry(*s.body, {0, "st"});
  EXPECT_EQ(s.error("measure", {"color"}), "当前工位没有可用图像帧");
  s.ok("load_image", {gear_png()});
  // Measurement takes the views' region when the call names none.
  s.set("v3", "roi_text", "60,50,120,120");
  Json c = s.ok("measure", {"circle"});
  EXPECT_EQ(c["mode"], "circle");
  EXPECT_EQ(Json::parse(s.prop("st", "last_measurements")), c);
  EXPECT_EQ(s.view("v1")->vision_overlays.size(), 1u);
  // A region in the call takes precedence over the one in the views. The patch is an even grey of
  // 200, which is also why the circle fit on it below finds too few edge points.
  EXPECT_EQ(s.ok("measure", {"color", "250,10,20,20"}).dump(), R"({"mode":"color","r":200.0,"g":200.0,"b":200.0})");
  EXPECT_EQ(s.error("measure", {"circle", "250,10,20,20"}), "ROI 内边缘点不足，无法拟合圆");
  EXPECT_EQ(Json::parse(s.prop("st", "last_measurements"))["mode"], "color");  // unchanged by the failure
  // Teaching without a region uses the views' region, else the centred third.
  EXPECT_EQ(s.ok("teach")["name"], "part");
  // An empty region and a blank name count as not given. The width of 120 comes from the region
  // set on the view.
  EXPECT_EQ(s.ok("teach", {"", "  "})["width"], 120);
  // Codes on the gear: nothing, "Fail", overlays cleared.
  EXPECT_EQ(s.ok("read_codes"), Json::array());
  EXPECT_EQ(s.prop("st", "last_codes"), "[]");
  EXPECT_EQ(s.prop("st", "last_status"), "Fail");
  EXPECT_TRUE(s.view("v1")->vision_overlays.empty());
  // Replay of an empty folder, of a missing one, and of a folder with the picture.
  fs::create_directories(s.dir / "empty");
  // An empty folder is a valid run. Yield and average time are 0.0 there, where a plain division
  // by the total would be 0/0.
  EXPECT_EQ(s.ok("replay_folder", {"empty"}).dump(), R"({"total":0,"pass":0,"fail":0,"yield_pct":0.0,"avg_ms":0.0,"files":[]})");
  EXPECT_EQ(s.error("replay_folder", {"nowhere"}).rfind("打开目录失败 " + (s.dir / "nowhere").string() + ": ", 0), 0u);
  EXPECT_EQ(s.error("replay_folder", {1}), "replay_folder 需要传入图片目录路径");
  fs::create_directories(s.dir / "shots");
  fs::copy_file(gear_png(), s.dir / "shots" / "b.PNG", fs::copy_options::overwrite_existing);
  std::ofstream(s.dir / "shots" / "a.png") << "broken";
  std::ofstream(s.dir / "shots" / "c.txt") << "skipped";
  Json replay = s.ok("replay_folder", {"shots"});
  // One of the three files counts: the upper-case extension is accepted, the text file is skipped,
  // and the picture that cannot be decoded is left out of the total and not counted as a fail. The
  // pass relies on the template taught earlier in this test.
  EXPECT_EQ(replay["total"], 1);
  EXPECT_EQ(replay["pass"], 1);
  EXPECT_EQ(replay["yield_pct"], 100.0);
  EXPECT_EQ(replay["files"][0]["file"], "b.PNG");
  // The encoder.
  EXPECT_EQ(s.ok("update_encoder", {100}).dump(), R"({"ok":true,"ticks":100,"active_parts":0})");
  // The argument is the encoder's position, not a step: after 100 the answer is 50, not 150, and
  // going backwards is allowed.
  EXPECT_EQ(s.ok("update_encoder", {50}).dump(), R"({"ok":true,"ticks":50,"active_parts":0})");
  // Neither a fraction nor a number in a string is converted; both are refused.
  EXPECT_EQ(s.error("update_encoder", {1.5}), "update_encoder 需要整数编码器脉冲值");
  EXPECT_EQ(s.error("update_encoder", {"7"}), "update_encoder 需要整数编码器脉冲值");
  EXPECT_EQ(s.error("set_glue_path", {"{}"}), "set_glue_path 需要点列表 [[dx, dy], ...]");
  EXPECT_EQ(s.error("frobnicate"), "VisionStation 没有方法 frobnicate");
}

TEST(Station, BackendTriggersAndTools) {
  Station s;
  // The setting is written in capitals here and still resolves to CudaService. The summary must
  // name the requested backend when another one is active.
  s.set("st", "backend", "CUDA");
  Json b = s.ok("backend_info");
  EXPECT_EQ(b["requested"], "CudaService");
  EXPECT_EQ(b["active"], "Cpu");
  EXPECT_TRUE(b["gpu"].is_null());
  const std::string summary = b["summary"];
  EXPECT_NE(summary.find(" (Fallback from CudaService)"), std::string::npos) << summary;
  EXPECT_EQ(s.ok("ai_summary")["backend"], summary);  // index 3
  s.set("st", "backend", "auto");
  EXPECT_NE(s.ok("ai_summary")["backend"].get<std::string>().find(" (No D3D12 HW GPU)"), std::string::npos);
  // A gesture passes at once; a recipe without "part" and no templates passes too.
  EXPECT_EQ(s.ok("trigger", {"OK"}), true);
  EXPECT_EQ(s.prop("st", "last_gesture"), "OK");
  s.set("st", "recipe_path", "gear");
  s.set("st", "template_path", "");
  EXPECT_EQ(s.ok("trigger"), true);
  // "part" in the recipe name selects template matching, which needs a picture, so the call that
  // just passed now fails.
  s.set("st", "recipe_path", "part");
  EXPECT_EQ(s.error("trigger"), "尚未加载图像或打开摄像头");
  // The tools: the first station answers without a name; vision_trigger runs the recipe's
  // inspection (codes for "qr"), whose result is dropped.
  Json st = Json::parse(vision_tool_job(*s.body, 0, "vision_inspect", Json::object()));
  EXPECT_EQ(st["station"], "st");
  EXPECT_EQ(Json::parse(vision_tool_job(*s.body, 0, "vision_inspect", {{"station", ""}}))["station"], "st");
  // An unknown station is no error for vision_inspect: it answers a status with an empty recipe.
  EXPECT_EQ(Json::parse(vision_tool_job(*s.body, 0, "vision_inspect", {{"station", "ghost"}}))["recipe"], "");
  s.ok("load_image", {gear_png()}, "st2");
  // The tool answers with the station's status after the inspection. The gear picture holds no
  // codes, so the status is "Fail" and the list is empty.
  Json t = Json::parse(vision_tool_job(*s.body, 0, "vision_trigger", {{"station", "st2"}}));
  EXPECT_EQ(t["status"], "Fail");
  EXPECT_EQ(t["codes"], Json::array());
  // The same tool reached through the body's registered handler. The first 15 characters run
  // exactly to the end of the station's name.
  EXPECT_EQ(ai_tool_state(*s.body).vision(*s.body, 0, "vision_inspect", Json::object()).substr(0, 15), R"({"station":"st")");
  Station bare({}, "Form insp:\n    VisionView v:\n        station = \"\"\n");
  // The answer is plain text here, not JSON, so it is compared without parsing.
  EXPECT_EQ(vision_tool_job(*bare.body, 0, "vision_trigger", Json::object()), "当前窗体上没有 VisionStation 视觉工位");
}

TEST(Station, AiModels) {
  using rizu_test::floats;
  using rizu_test::op;
  using rizu_test::tensor;
  Station s;
  // A classifier of 1000 classes: the scores are the bias of one fully connected layer.
  std::vector<float> bias(1000, 0.1f);
  // Classes 500 to 514 rise from 0.70 to 0.84, and the others stay at 0.1. The weights are zero,
  // so the scores do not depend on the picture.
  for (int i = 0; i < 15; ++i) bias[size_t(500 + i)] = 0.7f + 0.01f * float(i);
  rizu_test::json cls{{"tensors", {tensor({1, 2, 2, 1}), floats({1000, 1}, std::vector<float>(1000, 0)), floats({1000}, bias), tensor({1, 1000})}},
                      {"inputs", {0}}, {"outputs", {3}}, {"operators", {op("FULLY_CONNECTED", {0, 1, 2}, {3})}}};
  // A detector: boxes, classes, scores and a count of 3 from four such layers.
  auto layer = [](std::vector<float> values) {
    // Each layer adds three tensors in the order weights, bias, output. The operator below relies
    // on it when it uses base, base + 1 and base + 2.
    const int n = int(values.size());
    return std::vector<rizu_test::json>{floats({n, 1}, std::vector<float>(size_t(n), 0)), floats({n}, values), tensor({1, n})};
  };
  rizu_test::json det{{"tensors", {tensor({1, 4, 4, 3})}}, {"inputs", {0}}, {"outputs", rizu_test::json::array()}, {"operators", rizu_test::json::array()}};
  std::vector<float> boxes;
  for (int i = 0; i < 10; ++i) boxes.insert(boxes.end(), {0.1f, 0.1f, 0.5f, 0.5f});
  for (auto values : {boxes, std::vector<float>(10, 1), std::vector<float>(10, 0.9f), std::vector<float>{3}}) {
    // Tensor 0 is the input, so base takes the values 1, 4, 7 and 10, and the four outputs are
    // tensors 3, 6, 9 and 12.
    const int base = int(det["tensors"].size());
    for (auto& t : layer(values)) det["tensors"].push_back(t);
    det["operators"].push_back(op("FULLY_CONNECTED", {0, base, base + 1}, {base + 2}));
    det["outputs"].push_back(base + 2);
  }
  auto models = rizu_test::make_models({{"cls", cls}, {"det", det}});
  for (const auto& [name, bytes] : models) std::ofstream(s.dir / (name + ".tflite"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::ofstream(s.dir / "labels.txt") << "bolt\nnut\n";
  EXPECT_EQ(s.error("load_model"), "load_model 需要传入 .tflite 模型路径");
  EXPECT_EQ(s.error("load_model", {"none.tflite"}).rfind("加载 AI 模型失败: failed to read " + (s.dir / "none.tflite").string() + ": ", 0), 0u);
  // The reported input is the tensor's shape without the leading batch dimension.
  EXPECT_EQ(s.ok("load_model", {"cls.tflite"}).dump(), R"({"ok":true,"input":[2,2,1]})");
  std::ofstream(s.dir / "junk.tflite") << "junk";
  EXPECT_EQ(s.error("load_model", {"junk.tflite"}).rfind("加载 AI 模型失败: ", 0), 0u);
  EXPECT_EQ(s.state()->ai_model->model_path, "cls.tflite");  // the old model stays
  // This name also contains "part", yet the trigger below answers with detections, so the model
  // takes precedence over template matching.
  s.set("st", "recipe_path", "ai_parts");
  EXPECT_EQ(s.error("trigger"), "当前工位没有可用图像帧");
  // A 20 × 20 picture as the frame.
  vision_station_state_entry(*s.body, {0, "st"}).frame = CameraFrame{std::vector<uint8_t>(20 * 20 * 4, 90), 20, 20};
  Json d = s.ok("trigger");
  // Fifteen classes stand out, but ten come back, the best first: class 514 with 0.84. A
  // classifier yields no boxes, so all ten carry the same one.
  ASSERT_EQ(d.size(), 10u);
  for (const Json& one : d) EXPECT_EQ(std::vector<double>({one["x"], one["y"], one["width"], one["height"]}), std::vector<double>({8, 8, 8, 8}));
  EXPECT_EQ(d[0]["class_id"], 514);
  EXPECT_EQ(s.prop("st", "last_status"), "Pass");
  EXPECT_EQ(s.view("v1")->vision_overlays.size(), 10u);
  EXPECT_EQ(s.ok("ai_summary")["ai_model"], "cls.tflite");
  EXPECT_EQ(s.ok("load_model", {"det.tflite", "labels.txt"}).dump(), R"({"ok":true,"input":[4,4,3]})");
  s.set("st", "min_score", 0.5);
  Json r = s.ok("trigger");
  // The model gives ten boxes, each scored 0.9 and so above the minimum, but its count output says
  // 3, and that limits the result.
  ASSERT_EQ(r.size(), 3u);
  // Labels are numbered from 0 by line, so class 1 is the second line of the file.
  EXPECT_EQ(r[0]["label"], "nut");
  // Box values are fractions of the frame: 0.1 × 20 pixels = 2.
  EXPECT_FLOAT_EQ(r[0]["x"].get<float>(), 2.0f);
}

}  // namespace
}  // namespace vesk_runtime
