// Building forms from definitions: literals and values blocks, control nodes, the Form.layers
// checks, look-ups by name and path, Region effect states, titles and layer visibility, and
// image sources.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "form_fixture.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/resources.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

// Each literal is written as the property `v` of a label and read back after a full parse and
// load, so the cases cover the whole way from text to stored value. Words that are neither
// numbers, booleans nor null stay text, as do bracketed lists, hexadecimal and `$` colours.
TEST(Form, LiteralsBecomeJsonValues) {
  struct Case {
    const char* literal;
    Json expected;
  } cases[] = {
      {"0x10", "0x10"},
      {"-12", -12},
      {"+7", 7},
      {"99999999999999999999", "99999999999999999999"},  // overflows 64 bits: stays text
      {"$FF2F5BEA", "$FF2F5BEA"},
      {"1.5", 1.5},
      {"-2e3", -2000.0},
      {"TRUE", true},
      {"False", false},
      {"null", nullptr},
      {"\"引号 文本\"", "引号 文本"},
      {"[a, b]", "[a, b]"},
      {"{k: 1}", "{k: 1}"},
      {"word", "word"},
      {"Pump1 at 10, 20", "Pump1 at 10, 20"},
  };
  for (const Case& c : cases) {
    FormState form = load(std::string("Form Main:\n    Label l:\n        v = ") + c.literal + "\n");
    const Json* v = prop_own(node(form, "l"), "v");
    ASSERT_NE(v, nullptr) << c.literal;
    EXPECT_EQ(*v, c.expected) << c.literal;
    // The kind is compared as well as the value: -2e3 has to be stored as a floating-point number
    // and -12 as an integer, which a comparison of numeric values alone need not tell apart.
    EXPECT_EQ(v->type(), c.expected.type()) << c.literal;
  }
}

// An entry without a nested block becomes a plain string, and one with a block becomes an object.
// Inside the block, `key = value` lines become typed fields, and bare entries such as "打开" are
// gathered under "children".
TEST(Form, ValuesBlocksBecomeArrays) {
  FormState form = load(
      "Form Main:\n"
      "    MenuBar menu:\n"
      "        items:\n"
      "            \"文件\":\n"
      "                command = file\n"
      "                enabled = false\n"
      "                \"打开\"\n"
      "            \"帮助\"\n"
      "    Label l:\n"
      "        points:\n"
      "            10, 20\n"
      "            \"a\":\n"
      "                n = 3\n");
  // The menu model names its entries by "text"; an unknown property by "name".
  EXPECT_EQ(prop_own(node(form, "menu"), "items")->dump(),
            R"([{"text":"文件","command":"file","enabled":false,"children":["打开"]},"帮助"])");
  // Comparing the dumped text fixes the order of the keys too. The unquoted `10, 20` stays one
  // string and is not split at its comma, while n = 3 becomes a number.
  EXPECT_EQ(prop_own(node(form, "l"), "points")->dump(), R"(["10, 20",{"name":"a","n":3}])");
}

TEST(Form, ControlNodes) {
  FormState form = load(
      "Form Main:\n"
      "    title = \"主窗体\"\n"
      "    Property counter:\n"
      "        type = Integer\n"
      "    Edit name:\n"
      "        Text = \"abécd\"\n"
      "        TextColor = red\n"
      "        unknown_thing = 5\n"
      "    Label plain:\n"
      "    Timer tick:\n");
  EXPECT_EQ(form.declared_name, "Main");
  EXPECT_EQ(form.root.name, "Main");
  EXPECT_EQ(form.root.type_name, "Form");
  // The three are the Edit, the Label and the Timer.
  ASSERT_EQ(form.root.children.size(), 3u);  // the Property declaration is not a control
  const ControlNode& edit = node(form, "name");
  EXPECT_EQ(edit.type_name, "TextBox");  // alias resolved
  EXPECT_EQ(edit.line, 5u);
  EXPECT_EQ(prop_text(edit, "text"), "abécd");  // canonical names
  EXPECT_EQ(prop_text(edit, "text_color"), "red");
  EXPECT_EQ(prop_text(edit, "unknown_thing"), "5");  // kept as written
  // The caret and its anchor both start at the end of the text, so nothing is selected: a, b, c
  // and d take one byte each and é two, 6 in all.
  EXPECT_EQ(edit.caret, 6u);  // bytes: é is two
  EXPECT_EQ(edit.anchor, 6u);
  // No width or height is written for these controls or for the form, so the sizes are the
  // defaults of their types.
  EXPECT_EQ(node(form, "plain").size, (Size{120, 24}));
  EXPECT_EQ(node(form, "tick").size, (Size{64, 56}));  // a non-visual component
  EXPECT_EQ(form.root.size, (Size{640, 480}));
  EXPECT_FALSE(form.layers.has_value());
}

TEST(Form, ExpanderRecordsItsOwnHeight) {
  FormState form = load(
      "Form Main:\n"
      "    layout = column\n"
      "    Expander ex:\n"
      "        expanded = true\n"
      "        height = 300\n"
      "        weight = 1\n"
      "    Label l:\n");
  // A column gives the weighted expander the room left, 480 − 24; a 100-high form gives it less
  // than its own 300, which it keeps.
  FormState small = load(
      "Form Main:\n"
      "    height = 100\n"
      "    layout = column\n"
      "    Expander ex:\n"
      "        expanded = true\n"
      "        height = 300\n"
      "        weight = 1\n");
  // The sizes are read straight after load, with no layout call in the test, so loading itself
  // must record the height. The result is the larger of the share and the own height: 100 against
  // 300 gives 300, 456 against 300 gives 456.
  EXPECT_EQ(node(small, "ex").size.height, 300);
  EXPECT_EQ(node(form, "ex").size.height, 456);
}

// Each body is put under `Form Main:`. The messages are compared in full, so a case fixes the
// wording and the values quoted in it: `Yes` is reported as `yes`, and the default layer counts
// towards the limit, which makes it plus a to h nine.
TEST(Form, LayersAreCheckedBeforeTheFormIsBuilt) {
  struct Case {
    const char* body;
    const char* error;  // empty: accepted
  } cases[] = {
      {"    Label l:\n        layer_name = 背景\n", "控件 layer_name 需要 Form.layers 图层列表"},
      {"    layers:\n        \"默认层\"\n    layers:\n        \"B\"\n", "Form.layers 只能定义一次"},
      {"    layers:\n        \"默认层\"\n    Panel p:\n        Label l:\n            layers = x\n",
       "layers 只能定义在 Form 上"},
      {"    layers = 默认层\n", "Form.layers 必须是图层列表值块"},
      {"    layers:\n        \"默认层\":\n            hidden = true\n", "图层 默认层 不支持字段 hidden"},
      {"    layers:\n        \"默认层\"\n        \"背景\":\n            visible = 1\n",
       "图层 背景 的 visible 必须是 True/False，收到 1"},
      {"    layers:\n        \"默认层\"\n        \"背景\":\n            locked = Yes\n",
       "图层 背景 的 locked 必须是 True/False，收到 yes"},
      {"    layers:\n        \"默认层\"\n        \"a\"\n        \"b\"\n        \"c\"\n        \"d\"\n"
       "        \"e\"\n        \"f\"\n        \"g\"\n        \"h\"\n",
       "Form 命名图层必须为 1 到 8 层，收到 9 层"},
      {"    layers:\n        \"背景\"\n", "缺少不可删除的默认层“默认层”"},
      {"    layers:\n        \"默认层\"\n        \" \"\n", "图层名称不能为空"},
      {"    layers:\n        \"默认层\"\n        \" 背景\"\n", "图层名称不能包含首尾空白： 背景"},
      {"    layers:\n        \"默认层\"\n        \"背景\"\n        \"背景\"\n", "图层名称重复：背景"},
      {"    layers:\n        \"默认层\"\n    Panel p:\n        Label l:\n            layer_name = 背景\n",
       "l 引用了未知图层：背景"},
      {"    layers:\n        \"默认层\"\n    Label l:\n        layer_name:\n            \"默认层\"\n",
       "l.layer_name 必须是字符串"},
      {"    layers:\n        \"默认层\"\n        \"背景\":\n            visible = TRUE\n            locked = false\n"
       "    Label l:\n        layer_name = 背景\n",
       ""},
  };
  for (const Case& c : cases) {
    auto form = try_load(std::string("Form Main:\n") + c.body);
    if (!*c.error) {
      // The streamed message is evaluated only when the assertion fails, so error() is not called
      // on a form that was built.
      ASSERT_TRUE(form.has_value()) << c.body << form.error();
      ASSERT_TRUE(form->layers.has_value());
      // These expectations fit the one accepted case: two layers, the second with visible = TRUE
      // and locked = false, which also shows that booleans are read in any letter case. Another
      // accepted body with different layers would need expectations of its own.
      ASSERT_EQ(form->layers->layers.size(), 2u);
      EXPECT_TRUE(form->layers->layers[1].visible);
      EXPECT_FALSE(form->layers->layers[1].locked);
      // The text names no current layer, so the default one is chosen.
      EXPECT_EQ(form->layers->current_layer, "默认层");
      continue;
    }
    ASSERT_FALSE(form.has_value()) << c.body;
    EXPECT_EQ(form.error(), c.error) << c.body;
  }
}

TEST(Form, LookupsByNameAndPath) {
  FormState form = load(
      "Form Main:\n"
      "    Panel p:\n"
      "        Label Main:\n"
      "        Label twin:\n"
      "            visible = false\n"
      "    Label twin:\n"
      "    Scene3D scene:\n"
      "        Group g:\n"
      "            Part a:\n"
      "                Part inner:\n"
      "            Device3D b:\n"
      "        Light sun:\n");
  // A path is the list of child indices from the form down, so the empty path is the form itself.
  // The label also called Main, at {0, 0}, is not reached by this name.
  EXPECT_EQ(find_control_path(form, "Main"), ControlPath{});  // the form's own name wins
  EXPECT_EQ(find_control_path(form, "twin"), (ControlPath{0, 1}));  // first in pre-order
  EXPECT_EQ(find_control_path(form, "nobody"), std::nullopt);
  // The list is in pre-order and leaves out the form itself. Within the scene it passes through
  // the Group to a and b but names neither the Group, the Light nor `inner`, the Part nested in
  // another Part. Duplicate names stay as separate entries.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"p", "Panel"}, {"Main", "Label"}, {"twin", "Label"}, {"twin", "Label"},
      {"scene", "Scene3D"}, {"a", "Part"}, {"b", "Device3D"}};
  EXPECT_EQ(form_list_controls(form), expected);
  EXPECT_TRUE(control_path_visible(form, catalog(), {0, 0}));
  EXPECT_FALSE(control_path_visible(form, catalog(), {0, 1}));

  // With two controls called twin, the answer comes from the first in pre-order, the hidden one;
  // the second has no visible line of its own.
  EXPECT_EQ(form_get_object_prop(form, catalog(), "twin", "visible"), Json(false));
  EXPECT_EQ(form_get_object_prop(form, catalog(), "p", "layout"), Json("none"));  // default
  // An unknown property and an unknown control give the same empty result, so a caller cannot tell
  // them apart by it.
  EXPECT_EQ(form_get_object_prop(form, catalog(), "p", "no_such"), std::nullopt);
  EXPECT_EQ(form_get_object_prop(form, catalog(), "ghost", "text"), std::nullopt);
  // State is not written on b in the form text. The value comes from the built scene, which is
  // keyed first by the scene control's name and then by the node's name.
  form.built_scenes["scene"].node_props["b"]["state"] = "running";
  EXPECT_EQ(form_get_object_prop(form, catalog(), "b", "state"), Json("running"));

  // Unlike the list above, the copy keeps the whole tree: g and sun are the two children, a is
  // under g, and `inner` is under a.
  const ControlDefinition copy = control_subtree_copy(node(form, "scene"));
  ASSERT_EQ(copy.children.size(), 2u);
  EXPECT_EQ(copy.children[0].children[0].name, "a");
  EXPECT_EQ(copy.children[0].children[0].children[0].type_name, "Part");
}

// Each of the three causes is tried alone. The one before it is reset first, since otherwise a
// true answer could come from the earlier cause and hide a failure of the new one.
TEST(Form, PointerWantedByCaptureMenuAndOpenPopup) {
  FormState form = load("Form Main:\n    Panel p:\n        Popup pop:\n            open = false\n");
  EXPECT_FALSE(form_wants_pointer(form, catalog()));
  form.capture_path = ControlPath{0};
  EXPECT_TRUE(form_wants_pointer(form, catalog()));
  form.capture_path.reset();
  form.open_menu = OpenMenu{};
  EXPECT_TRUE(form_wants_pointer(form, catalog()));
  form.open_menu.reset();
  set_control_property(form, catalog(), "pop", "open", true);
  EXPECT_TRUE(form_wants_pointer(form, catalog()));
  // The popup is found inside the panel, and its path is given from the form: child 0 of child 0.
  EXPECT_EQ(open_popup_paths(form, catalog()), std::vector<ControlPath>{(ControlPath{0, 0})});
}

TEST(Form, RegionEffectStates) {
  FormState form = load(
      "Form Main:\n"
      "    Region none:\n"
      "    Region odd:\n"
      "        effect = Blink\n"
      "    Region fast:\n"
      "        effect = blink\n"
      "        period = 0\n"
      "        intensity = 0.5\n"
      "    Panel p:\n"
      "        Region slow:\n"
      "            effect = pulse\n"
      "            period = 100\n");
  EXPECT_EQ(form.region_effects.size(), 2u);  // no effect, and a capitalised word, give none
  EXPECT_EQ(form.region_effects["fast"].effect, RegionEffect::Blink);
  // The period is held between 0.1 and 60: the written 0 becomes 0.1 here, and the 100 of `slow`
  // becomes 60. That region sits inside a panel, so nested regions are collected too, under their
  // own names.
  EXPECT_FLOAT_EQ(form.region_effects["fast"].period, 0.1f);
  EXPECT_FLOAT_EQ(form.region_effects["fast"].intensity, 0.5f);
  EXPECT_FLOAT_EQ(form.region_effects["slow"].period, 60);
}

TEST(Form, TitleLayerVisibilityAndJsonText) {
  FormState titled = load("Form  Plant :\n    title = \"泵站\"\n", "other");
  // The second argument of load is the runtime name, here `other`. A title that is not empty wins
  // over both names; an empty one falls back to the name declared in the text, without the spaces
  // around it.
  EXPECT_EQ(form_window_title(titled), "泵站");
  FormState untitled = load("Form  Plant :\n    title = \"\"\n", "other");
  EXPECT_EQ(form_window_title(untitled), "Plant");  // the declared name, not the runtime's

  FormLayers layers{{{"默认层"}, {"背景"}}};
  EXPECT_TRUE(form_layer_set_visible(layers, "背景", false).has_value());
  EXPECT_FALSE(layers.layers[1].visible);
  FormLayers latin{{{"默认层"}, {"Pipes"}}};
  // Layer names are matched with their letter case, unlike property names and boolean literals. A
  // refused change must leave the layers as they were.
  auto refused = form_layer_set_visible(latin, "pipes", false);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "未知图层：pipes");
  EXPECT_TRUE(latin.layers[1].visible);

  const Json three = 3, abc = "abc", null = nullptr;
  EXPECT_EQ(json_text_or_empty(&three), "3");
  EXPECT_EQ(json_text_or_empty(&abc), "abc");
  // A stored null reads as the word `null`, whereas a missing value, passed as a null pointer,
  // reads as empty text. Strings come back without quotes.
  EXPECT_EQ(json_text_or_empty(&null), "null");
  EXPECT_EQ(json_text_or_empty(nullptr), "");
}

namespace {

// A 2 × 1 PNG (red, then half-transparent blue), as bytes.
const char kPngBase64[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAAEUlEQVR4nGP4z8Dwn4HhfwMAD3oDfgvLLrEAAAAASUVORK5CYII=";

// The process id in the name keeps test processes that run at the same time out of each other's
// folders. A folder that already exists is used as it is.
std::string scratch_dir(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / ("vesk_ui_" + std::to_string(getpid()) + "_" + name);
  std::filesystem::create_directories(dir);
  return dir.string();
}

}  // namespace

TEST(Form, Base64IsDecodedLeniently) {
  // Spaces and line breaks are skipped, and the padding may be absent or too long; a tab makes the
  // whole text invalid. Empty input is a success with no bytes, not a failure, so callers have to
  // check for it separately.
  EXPECT_EQ(base64_decode_lenient("aGVsbG8="), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(base64_decode_lenient("aGVs\r\nbG8"), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(base64_decode_lenient("aG Vs bG8=="), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(base64_decode_lenient("aGVs\tbG8"), std::nullopt);
  EXPECT_EQ(base64_decode_lenient(""), std::vector<uint8_t>{});
}

TEST(Form, ImageSourcesInlineFilesAndResolver) {
  const std::string dir = scratch_dir("images");
  auto png = base64_decode_lenient(kPngBase64);
  ASSERT_TRUE(png);
  {
    // The inner block ends the life of both streams, so their contents are flushed and the files
    // closed before anything reads them.
    std::ofstream f(dir + "/logo.png", std::ios::binary);
    f.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    std::ofstream junk(dir + "/junk.png");
    junk << "not a picture";
  }
  const std::string fifo = dir + "/pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  FormState form;
  // Inline: recognised by the PNG start; a long text without "/" is base64 too.
  EXPECT_EQ(image_source_resolve(form, kPngBase64), png);
  // No folder or resolver is set yet, so only inline data can succeed. Four base64 characters
  // carry three bytes: 300 / 4 * 3 = 225. A slash is itself a base64 character, but in a text
  // without the PNG start it marks a path.
  const std::string long_text(300, 'A');
  EXPECT_EQ(image_source_resolve(form, long_text)->size(), 225u);
  EXPECT_EQ(image_source_resolve(form, long_text + "/x"), std::nullopt);  // a path, unreadable

  form.base_dir = dir;
  EXPECT_EQ(image_source_resolve(form, "logo.png"), png);
  EXPECT_EQ(image_source_resolve(form, dir + "/logo.png"), png);
  // A FIFO is not read (it would block), a folder neither.
  EXPECT_EQ(image_source_resolve(form, "pipe.png"), std::nullopt);
  EXPECT_EQ(image_source_resolve(form, "."), std::nullopt);

  int asked = 0;
  // The resolver is asked before the folder and only for relative paths. packed.png exists nowhere
  // on disk, so its bytes can only come from here.
  form.asset_resolver = [&](std::string_view path) -> std::optional<std::vector<uint8_t>> {
    ++asked;
    if (path == "packed.png") return png;
    return std::nullopt;
  };
  EXPECT_EQ(image_source_resolve(form, "packed.png"), png);
  EXPECT_EQ(image_source_resolve(form, "logo.png"), png);       // the resolver has none: the folder
  EXPECT_EQ(image_source_resolve(form, dir + "/logo.png"), png);  // absolute: never asked
  // One call for packed.png and one for logo.png. The count is checked before the form_image_get
  // calls below, which may ask the resolver again.
  EXPECT_EQ(asked, 2);

  SharedFormImage image = form_image_get(form, "logo.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->height, 1);
  ASSERT_EQ(image->frames.size(), 1u);
  // Premultiplied: the half-transparent blue pixel.
  EXPECT_EQ(image->frames[0]->pixels[3], 255);
  // Each pixel takes four bytes with alpha last, so indices 3 and 7 are the alphas of the first
  // and second pixel.
  EXPECT_EQ(image->frames[0]->pixels[7], 128);
  // This compares pointers: the second call must return the same shared image, not an equal one
  // decoded again.
  EXPECT_EQ(form_image_get(form, "logo.png"), image);  // cached
  // The bytes of junk.png can be read but not decoded. The null result is stored under its name,
  // while an empty source returns null without leaving an entry.
  EXPECT_EQ(form_image_get(form, "junk.png"), nullptr);
  EXPECT_EQ(form_image_get(form, ""), nullptr);
  EXPECT_TRUE(form.image_cache.contains("junk.png"));  // failures are remembered
  EXPECT_FALSE(form.image_cache.contains(""));
  std::filesystem::remove_all(dir);
}

// A form's relative resources: beside its .fm file first, then in the project folder; the
// project folder is known only for a form laid out in <project>/forms/<F>/ beside a .tv file.
TEST(Form, ResourcesBesideTheFormThenInTheProject) {
  namespace fs = std::filesystem;
  const fs::path project = scratch_dir("resources");
  const fs::path form_folder = project / "forms" / "Main";
  fs::create_directories(form_folder);
  // The temporary stream is destroyed at the end of the statement, so each file is complete on
  // disk when put returns.
  auto put = [](const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; };
  put(form_folder / "Main.fm", "Form Main:\n");
  // a.png is in both folders with different contents, so the text read back tells which folder was
  // used; b.png is only in the project, which tests the fallback.
  put(form_folder / "a.png", "beside");
  put(project / "a.png", "project");
  put(project / "b.png", "project only");

  // This has to run before p.tv is written: the folder layout alone is not enough to make a
  // project.
  EXPECT_EQ(project_folder_of_form(form_folder / "Main.fm"), std::nullopt);  // no .tv yet
  put(project / "p.tv", "Project:\n");
  EXPECT_EQ(project_folder_of_form(form_folder / "Main.fm"), project);
  // Here the .tv file is present, but the form would lie directly in the project folder and not
  // under forms/<F>/.
  EXPECT_EQ(project_folder_of_form(project / "Loose.fm"), std::nullopt);

  const auto folders = form_resource_folders(form_folder, project);
  EXPECT_EQ(folders, (std::vector<fs::path>{form_folder, project}));
  // When both folders are the same it is listed once, so a missing file is not looked up twice in
  // one place.
  EXPECT_EQ(form_resource_folders(project, project).size(), 1u);
  EXPECT_EQ(form_resource_folders(form_folder, std::nullopt).size(), 1u);

  // The resolver tries the folders in the order of the list, so the order built above decides that
  // the form's own a.png wins.
  AssetResolver read = folder_asset_resolver(folders);
  auto text = [&](std::string_view path) {
    auto bytes = read(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("none");
  };
  EXPECT_EQ(text("a.png"), "beside");
  EXPECT_EQ(text("b.png"), "project only");
  EXPECT_EQ(text("c.png"), "none");
  EXPECT_EQ(text("."), "none");  // a folder is no file
}
