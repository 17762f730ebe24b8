// The JSON actions on one world as a table of payloads and replies, the parameter readers'
// fallbacks, post and material resets, picking and the headless capture; world inspection; the
// registry queries; the capability report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "text_payload.h"
#include "vesk3d/render/capability.h"
#include "vesk3d/world/action.h"
#include "vesk3d/world/inspect.h"
#include "vesk3d/world/registry.h"

namespace {

using nlohmann::json;
using vesk3d::dispatch_action;
using vesk3d::ObjectId;
using vesk3d::World3D;

// Sends one payload down the tree path and reparses the reply's text. dispatch_action's reply
// keeps its keys in the order they were written, while plain json sorts them, so the reparsed
// reply can be compared with parsed literals whatever the key order. A check on key order has to
// call dispatch_action directly. A malformed payload throws in json::parse, so use this for valid
// JSON.
json run(World3D& w, const char* payload) { return json::parse(dispatch_action(w, json::parse(payload)).dump()); }

// The rows form one script, not independent cases: objects, generations and lights made by earlier
// rows are what later rows address, so inserting or moving a row shifts the ids and light indices
// expected after it.
TEST(Actions, PayloadsAndRepliesOnOneWorld) {
  // Shared by the rows where 'action' is a number, is absent, or sits inside an array instead of a
  // top-level object.
  const char* kMissing = R"({"ok":false,"error":"missing required string field 'action'"})";
  const char* kNoHandle = R"({"ok":false,"error":"missing object handle: supply {id} or {index, generation}"})";
  struct Case {
    const char* payload;
    const char* reply;
  };
  // An id packs the generation above the 32-bit index: 4294967296 is 1 · 2^32 + 0, so index 0 in
  // generation 1, and 4294967298 is index 2 in generation 1. The refused "cube" takes no slot,
  // which is why the group made next gets index 1. Point and spot lights are numbered separately,
  // and numbering restarts at 0 after light.clear.
  const Case cases[] = {
      {R"({"action":5})", kMissing},
      {R"({})", kMissing},
      {R"([{"action":"scene.inspect"}])", kMissing},
      {R"({"action":"scene.explode"})", R"({"ok":false,"error":"unknown action 'scene.explode'"})"},
      {R"({"action":"object.create"})", R"({"ok":true,"result":{"id":4294967296,"index":0,"generation":1}})"},
      {R"({"action":"object.create","kind":"cube"})", R"({"ok":false,"error":"unknown object kind 'cube'"})"},
      {R"({"action":"object.transform","index":3})", kNoHandle},
      {R"({"action":"object.transform","index":0,"generation":"1"})", kNoHandle},
      {R"({"action":"object.transform","id":4294967296,"position":[1,2,3]})",
       R"({"ok":true,"result":{"world_position":[1,2,3]}})"},
      // A vector of the wrong length or with a non-number counts as absent.
      {R"({"action":"object.transform","index":0,"generation":1,"position":[5,5],"scale":[1,"x",1]})",
       R"({"ok":true,"result":{"world_position":[1,2,3]}})"},
      {R"({"action":"object.transform","index":0,"generation":7,"visible":false})",
       R"j({"ok":false,"error":"invalid or disposed ObjectId(0:7)"})j"},
      {R"({"action":"object.create","kind":"group","name":"g","position":[0,1,0]})",
       R"({"ok":true,"result":{"id":4294967297,"index":1,"generation":1}})"},
      {R"({"action":"object.create","kind":"torus","id":99})", R"({"ok":true,"result":{"id":4294967298,"index":2,"generation":1}})"},
      {R"({"action":"object.dispose","id":4294967298})", R"({"ok":true,"result":{}})"},
      {R"({"action":"object.remove","id":4294967298})", R"j({"ok":false,"error":"invalid or disposed ObjectId(2:1)"})j"},
      {R"({"action":"object.set_material","index":1,"generation":1})", R"({"ok":true,"result":{}})"},
      {R"({"action":"light.add_point"})", R"({"ok":true,"result":{"light_index":0}})"},
      {R"({"action":"light.add_point","color":"red"})", R"({"ok":true,"result":{"light_index":1}})"},
      {R"({"action":"light.add_spot"})", R"({"ok":true,"result":{"light_index":0}})"},
      {R"({"action":"light.clear"})", R"({"ok":true,"result":{}})"},
      {R"({"action":"light.add_spot"})", R"({"ok":true,"result":{"light_index":0}})"},
      {R"({"action":"camera.look_at","eye":[1,2,10]})", R"({"ok":false,"error":"missing required vector field 'target'"})"},
      {R"({"action":"camera.look_at","eye":[1,2,10],"target":[1,2,3]})",
       R"({"ok":true,"result":{"eye":[1,2,10],"target":[1,2,3]}})"},
      {R"({"action":"registry.describe","query":"World3D.nothing"})", R"({"ok":true,"result":{"entry":null}})"},
      {R"({"action":"registry.search","keyword":"no such thing"})", R"({"ok":true,"result":{"matches":[]}})"},
  };
  // Two worlds, because each payload changes state: running both entry points on one world would
  // create every object twice and move the ids.
  World3D w, text_world;
  for (const Case& c : cases) {
    // Compared as trees, so key order does not count here.
    EXPECT_EQ(run(w, c.payload), json::parse(c.reply)) << c.payload;
    // Compared as text, so key order and number formatting must match the table exactly. An empty
    // result, which the text entry gives for malformed JSON, would fail as well.
    EXPECT_EQ(vesk3d::dispatch_action_text(text_world, c.payload), c.reply) << c.payload;
  }
  // The box was made with the default size and colour, the group became a root.
  const auto* box = w.object({0, 1});
  // Stops the test here on a missing object or mesh, since the lines below dereference both.
  ASSERT_TRUE(box && box->mesh);
  // The set_material row addressed the group at index 1, so the box must still have its creation
  // colour.
  EXPECT_EQ(box->mesh->material.color, (vesk3d::Vec4{0.8f, 0.82f, 0.85f, 1.0f}));
  // The box and the group; the torus was disposed by its row.
  EXPECT_EQ(w.roots().size(), 2u);
  EXPECT_EQ(w.point_lights.size(), 0u);
  // The spot light added after light.clear; the one added before it is gone.
  EXPECT_EQ(w.spot_lights.size(), 1u);
  EXPECT_EQ(w.spot_lights[0].range, 15.0f);
  EXPECT_EQ(w.spot_lights[0].outer_angle_deg, 35.0f);

  // The box straight ahead of the camera is hit on its near face.
  json hit = run(w, R"({"action":"scene.raycast"})");
  // The reply goes into the failure message, because without a hit the fields read below would not
  // be there.
  ASSERT_EQ(hit["result"]["hit"], true) << hit;
  EXPECT_EQ(hit["result"]["id"], 4294967296u);
  EXPECT_EQ(hit["result"]["name"], "box");
  EXPECT_EQ(hit["result"]["normal"], json::parse("[0,0,1]"));
  // The transform row put the box at z = 3 and the camera row looks at it from z = 10 along the z
  // axis. The unit box reaches half a unit towards the camera, so the ray meets it at 3 + 0.5 =
  // 3.5.
  EXPECT_NEAR(hit["result"]["point"][2].get<double>(), 3.5, 1e-4);
  // A ray near the corner of the view passes the box. The comparison is with the whole result
  // object, so a miss must carry no id, name or point.
  EXPECT_EQ(run(w, R"({"action":"scene.raycast","ndc_x":0.99,"ndc_y":0.99})")["result"], json::parse(R"({"hit":false})"));
}

// The text entry reads the common payloads itself and leaves the rest to the tree: every payload
// must get the very reply text the tree path gives, on worlds that stay alike.
TEST(Actions, TextPayloadsAreAnsweredAsTheTreeAnswersThem) {
  // Forty arrays nested in one another and properly closed: valid JSON that is much deeper than an
  // ordinary payload.
  const std::string deep = std::string(40, '[') + std::string(40, ']');
  // The raw string stops before the closing brace, so that the loop can append twenty more fields,
  // giving an object of 21 fields that is still valid.
  std::string many = R"({"action":"object.create")";
  for (int i = 0; i < 20; ++i) many += ",\"f" + std::to_string(i) + "\":" + std::to_string(i);
  many += "}";
  const std::string payloads[] = {
      R"({"action":"object.create"})",
      " \t\r\n{ \"action\" : \"object.create\" , \"size\" : [ 1 , 2 , 3 ] }\r\n",
      "\xEF\xBB\xBF{\"action\":\"object.create\"}",
      R"({"action":"object.create","kind":"cube","kind":"sphere","radius":2})",
      R"({"action":"object.create","kind":"bo\u0078"})",
      R"({"action":"object.create","kind":"盒子"})",
      R"({"action":"object.create","kind":"a\"b"})",
      R"({"action":"object.create","kind":"group","name":"泵站"})",
      R"({"action":"object.create","kind":"group","name":"g","position":[0.1,-2.5e-3,1E2]})",
      R"({"action":"object.create","kind":"icosahedron","detail":2,"radius":-0.0})",
      R"({"action":"object.create","kind":"icosahedron","detail":-1})",
      R"({"action":"object.create","kind":"torus","radius":1e400})",
      R"({"action":"object.create","color":[1,null,"x",[0]],"position":{"x":1},"scale":[1,2,3,4]})",
      R"({"action":"object.create","color":[0.5,0.25,0.125],"rotation_deg":[90,45.5,-30]})",
      R"({"action":"object.create","position":[123456.789,3.4e38,1e39]})",
      R"({"action":"object.create","position":[1,2,3],"position":[4,5,6]})",
      R"({"action":"object.create","nested":{"a":[1,{"b":[true,false,null]}],"c":""}})",
      "{\"action\":\"object.create\",\"x\":" + deep + "}",
      many,
      R"({"action":"object.transform","id":4294967296,"position":[1,2,3],"rotation_deg":[0,90,0],"scale":[2,2,2]})",
      R"({"action":"object.transform","id":4294967297,"position":[0.3,0.7,1.1],"visible":false})",
      R"({"action":"object.transform","index":1,"generation":1,"id":4294967296,"position":[9,9,9]})",
      R"({"action":"object.transform","index":0,"generation":1.0,"position":[1,1,1]})",
      R"({"action":"object.transform","id":4294967296.0})",
      R"({"action":"object.transform","id":-4294967296})",
      R"({"action":"object.transform","id":18446744073709551616})",
      R"({"action":"object.transform","id":18446744073709551615})",
      R"({"action":"object.transform","index":4294967296,"generation":1})",
      R"({"action":"object.transform","id":4294967297,"visible":"no","position":[-0,0,-0.0]})",
      R"({"action":"object.transform","id":4294967297,"scale":[0.1e1,1e22,1e23],"position":[1.5E+3,-25e-1,7e-23]})",
      R"({"action":"object.transform","id":4294967297,"position":[9007199254740993.0,0.12345678901234567890123,1e-1]})",
      R"({"action":"object.transform","id":4294967297,"position":[9223372036854775807,-9223372036854775808,-9223372036854775809]})",
      R"({"action":"object.transform","id":4294967297,"position":[18446744073709551615,18446744073709551616,123456789012345678901]})",
      R"({"action":"object.transform","id":00})",
      R"({"action":"object.transform","id":1e400})",
      R"({"action":"object.transform","id":4294967297,"position":[1e-400,2,3]})",
      R"({"action":"object.transform","id":4294967308,"visible":true})",
      R"({"action":"object.dispose","id":4294967297})",
      R"({"action":"object.transform","id":4294967297,"position":[1,2,3]})",
      R"({"action":"object.create","kind":"group"})",
      R"({"action":"object.transform","index":1,"generation":2,"position":[1e-45,1.17549435e-38,16777217]})",
      R"({"action":"scene.inspect"})",
      R"({"action":"OBJECT.CREATE"})",
      R"({"action":5})",
      R"({"action":"object.create",})",
      R"({"action":"object.create"} x)",
      R"({"action":"object.create","size":[01,2,3]})",
      R"({"action":"object.create","size":[1.,2,3]})",
      "{\"action\":\"object.create\",\"kind\":\"a\x01\"}",
      "{\"action\":\"object.create\",\"kind\":\"\xff\"}",
      R"([{"action":"object.create"}])",
      "",
  };
  // Both worlds take the payloads in the same order, so a difference in one reply can also show up
  // in later ones; the first failing payload is the one to look at.
  World3D tree_world, text_world;
  for (const std::string& p : payloads) {
    // With exceptions off, malformed text gives a discarded value instead of throwing, so broken
    // payloads can stand in the same list as good ones.
    json payload = json::parse(p, nullptr, false);
    // Stays empty for malformed text, and the text entry must then return an empty optional too:
    // two empty optionals compare equal, while an error reply in place of nothing fails.
    std::optional<std::string> expected;
    // The arguments ask for compact output with non-ASCII characters left unescaped, and for
    // invalid UTF-8 to be replaced where dump() would otherwise throw.
    if (!payload.is_discarded())
      expected = dispatch_action(tree_world, payload).dump(-1, ' ', false, json::error_handler_t::replace);
    EXPECT_EQ(vesk3d::dispatch_action_text(text_world, p), expected) << p;
  }
  // Equal replies do not prove equal effects, since a transform's reply says nothing of
  // visibility, for example. Inspecting both worlds compares names, kinds, visibility, positions
  // and the tree itself.
  EXPECT_EQ(vesk3d::world_inspect(text_world).dump(), vesk3d::world_inspect(tree_world).dump());
}

// Each number the text reader takes has the tree's kind and the very same value, bit for bit.
TEST(Actions, TextReaderNumbersAreTheTreeNumbers) {
  // Values at the edges where the kind or the rounding changes. 18446744073709551615 is the
  // largest unsigned 64-bit integer and one more becomes a float; likewise one below
  // -9223372036854775808. 9007199254740993 is 2^53 + 1: exact as an integer, but not representable
  // as a double once it is written with ".0".
  std::vector<std::string> texts = {"0", "-0", "0.0", "-0.0", "1e22", "1e23", "9007199254740993", "9007199254740993.0",
                                    "18446744073709551615", "18446744073709551616", "-9223372036854775808",
                                    "-9223372036854775809", "4.9e-324", "2.2250738585072014e-308", "1.7976931348623157e308",
                                    "0.30000000000000004", "123456789012345678901234567890e-20", "1E+2", "5e-0"};
  // A xorshift generator with a fixed seed. The state must not be zero, because shifts and xors
  // would keep it at zero forever. The comma expression returns the state after the last of the
  // three steps.
  uint64_t state = 88172645463325252u;
  auto next = [&] { return state ^= state << 13, state ^= state >> 7, state ^= state << 17; };
  for (int i = 0; i < 20000; ++i) {
    // GCC 12 at -O3 sees an overlapping copy in this string concatenation (its bug 105329: the
    // string's insert inlined with a length it cannot bound); the strings are separate.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    // Shifting by a random 0 to 63 bits spreads the lengths from one digit to twenty; unshifted
    // values would nearly all be 19 or 20 digits long.
    std::string t = (next() % 4 == 0 ? "-" : "") + std::to_string(next() >> (next() % 64));
    if (next() % 2) t += "." + std::to_string(next() >> (next() % 64));
    // Exponents run from -40 to 39: the remainder is 0 to 79, and the cast to int comes before the
    // subtraction so that it can go below zero.
    if (next() % 3 == 0) t += "e" + std::to_string(static_cast<int>(next() % 80) - 40);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    texts.push_back(t);
  }
  size_t read = 0;
  for (const std::string& t : texts) {
    const std::string text = "{\"x\":" + t + "}";
    vesk3d::action::TextPayload p;
    const json tree = json::parse(text, nullptr, false);
    // Refusing a text is allowed, as the text entry then falls back to the tree. What is accepted
    // must be right; the count after the loop limits how much may be refused.
    if (!p.read(text)) continue;
    ++read;
    // The reader must not accept anything the JSON parser rejects.
    ASSERT_FALSE(tree.is_discarded()) << t;
    const json& x = tree["x"];
    const vesk3d::action::TextValue& v = p.find("x")->value;
    using Type = vesk3d::action::TextValue::Type;
    // Unsigned has to be asked first: is_number_integer() is true for unsigned values as well, so
    // with the branches swapped the unsigned one would never be reached.
    if (x.is_number_unsigned()) {
      ASSERT_EQ(v.type, Type::Unsigned) << t;
      EXPECT_EQ(v.unsigned_integer, x.get<uint64_t>()) << t;
    } else if (x.is_number_integer()) {
      ASSERT_EQ(v.type, Type::Integer) << t;
      EXPECT_EQ(v.integer, x.get<int64_t>()) << t;
    } else {
      ASSERT_EQ(v.type, Type::Float) << t;
      const double d = x.get<double>();
      // Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
      EXPECT_EQ(std::memcmp(&v.floating, &d, sizeof d), 0) << t << " " << v.floating << " " << d;
    }
  }
  // Keeps the test from passing on nothing: a reader that refused every text would skip all the
  // checks above. With 19 fixed and 20000 random texts, more than 18017 must have been read.
  EXPECT_GT(read, texts.size() * 9 / 10);
}

TEST(Actions, ColoursMaterialsAndPostSettingsTakeTheirDefaults) {
  World3D w;
  run(w, R"({"action":"object.create","kind":"sphere","color":[1,"x",0]})");
  // A colour falls back component by component, unlike a position, which is dropped whole: red 1
  // and blue 0 are kept, the non-number green becomes the default 0.82 and the missing alpha
  // becomes 1.
  EXPECT_EQ(w.object({0, 1})->mesh->material.color, (vesk3d::Vec4{1, 0.82f, 0, 1}));
  // Out-of-range values are clamped, not refused: metalness 3 becomes 1, roughness 0 becomes 0.04
  // and emissive -2 becomes 0. The model name "lit" selects Phong.
  run(w, R"({"action":"object.set_material","id":4294967296,"color":[0.2,0.4,0.6,0.5],"model":"lit",
             "metalness":3,"roughness":0,"emissive":-2})");
  const vesk3d::Material& m = w.object({0, 1})->mesh->material;
  EXPECT_EQ(m.color, (vesk3d::Vec4{0.2f, 0.4f, 0.6f, 0.5f}));
  EXPECT_EQ(m.model, vesk3d::ShadingModel::Phong);
  EXPECT_EQ(m.metalness, 1.0f);
  EXPECT_EQ(m.roughness, 0.04f);
  EXPECT_EQ(m.emissive, 0.0f);
  // The payload has no 'transparent' field, yet with an alpha of 0.5 the material must come out
  // transparent.
  EXPECT_TRUE(m.transparent);
  // A second call on the same object shows that unusable fields go back to the defaults and not to
  // the values set before: the colour is an object instead of an array, and "wood" is no known
  // model, so the earlier colour and Phong are both lost.
  run(w, R"({"action":"object.set_material","id":4294967296,"color":{"r":1},"model":"wood","transparent":true})");
  const vesk3d::Material& d = w.object({0, 1})->mesh->material;
  EXPECT_EQ(d.color, (vesk3d::Vec4{0.8f, 0.82f, 0.85f, 1.0f}));
  EXPECT_EQ(d.model, vesk3d::ShadingModel::Standard);
  // The default colour has alpha 1, so here the flag comes from the explicit field.
  EXPECT_TRUE(d.transparent);

  // Exposure, bloom and tone mapping start away from the defaults, so that the post.set without
  // fields below visibly resets them; if it merged into the current settings, 3, 0.2, 0.9 and
  // Reinhard would survive.
  w.post = {3, 0.2f, 0.9f, vesk3d::ToneMapping::Reinhard, false, true};
  EXPECT_EQ(run(w, R"({"action":"post.set"})"), json::parse(R"({"ok":true,"result":{}})"));
  EXPECT_TRUE(w.post.hdr);
  EXPECT_EQ(w.post.tone_mapping, vesk3d::ToneMapping::Aces);
  EXPECT_EQ(w.post.exposure, 1.0f);
  EXPECT_EQ(w.post.bloom_threshold, 1.0f);
  EXPECT_EQ(w.post.bloom_intensity, 0.0f);
  EXPECT_FALSE(w.post.fxaa);
  // Neither the string "no" nor the number 1 is taken as a boolean: hdr falls back to true and
  // fxaa to false. The name "linear" stands for no tone mapping.
  run(w, R"({"action":"post.set","hdr":"no","tone_mapping":"linear","fxaa":1})");
  EXPECT_TRUE(w.post.hdr);
  EXPECT_EQ(w.post.tone_mapping, vesk3d::ToneMapping::None);
  EXPECT_FALSE(w.post.fxaa);
  run(w, R"({"action":"post.set","hdr":false,"tone_mapping":"reinhard"})");
  EXPECT_FALSE(w.post.hdr);
  EXPECT_EQ(w.post.tone_mapping, vesk3d::ToneMapping::Reinhard);
}

TEST(Actions, CaptureSummaryClampsTheSizeAndCountsWhatWasDrawn) {
  World3D w;
  // Both ends of the size range in one call: a width of 4 is raised to 8 and a height of 2000 is
  // lowered to 1024.
  json empty = run(w, R"({"action":"render.capture_summary","width":4,"height":2000})");
  ASSERT_EQ(empty["ok"], true) << empty;
  EXPECT_EQ(empty["result"]["width"], 8);
  EXPECT_EQ(empty["result"]["height"], 1024);
  EXPECT_EQ(empty["result"]["non_background_pixels"], 0);

  run(w, R"({"action":"object.create","kind":"box","color":[1,0,0,1]})");
  // Leaves the height out, so the reply shows its default of 64 while the width is still clamped.
  json c = run(w, R"({"action":"render.capture_summary","width":4})");
  ASSERT_EQ(c["ok"], true) << c;
  const json& r = c["result"];
  EXPECT_EQ(r["width"], 8);
  EXPECT_EQ(r["height"], 64);
  EXPECT_GT(r["non_background_pixels"].get<int>(), 0);
  EXPECT_GE(r["stats"]["draw_calls"].get<int>(), 1);
  // A box has six faces of two triangles each. The check is a lower bound, so further passes may
  // add to the count.
  EXPECT_GE(r["stats"]["triangles"].get<int>(), 12);
  // The red box pulls the red channel above the others.
  EXPECT_GT(r["mean_rgb"][0].get<double>(), r["mean_rgb"][1].get<double>());
  std::vector<std::string> keys;
  // Calls dispatch_action directly because run() would sort the keys whose order is checked here.
  // The reply is held in a variable so that it outlives the items() loop, which refers to it.
  const auto summary = dispatch_action(w, json::parse(R"({"action":"render.capture_summary"})"));
  for (auto& [k, v] : summary["result"].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"width", "height", "non_background_pixels", "mean_rgb", "stats"}));
}

TEST(Inspect, TreeCountsVisibilityAndFreshPositions) {
  World3D w;
  EXPECT_EQ(vesk3d::world_inspect(w).dump(), R"({"alive_objects":0,"roots":[]})");

  ObjectId root = w.create_group("台架");
  ASSERT_TRUE(w.add_root(root));
  ObjectId child = w.draw_box({1, 1, 1}, {1, 0, 0, 1});
  ASSERT_TRUE(w.add_child(root, child));
  ASSERT_TRUE(w.set_position(child, {0, 1, 0}));
  ASSERT_TRUE(w.set_visible(child, false));
  ObjectId removed = w.draw_sphere(1, {1, 1, 1, 1});
  // remove takes the sphere out of the tree but leaves it alive, whereas dispose below ends the
  // object. That gives three alive objects with two listed: the group, its box and this sphere.
  ASSERT_TRUE(w.remove(removed));
  ObjectId disposed = w.draw_sphere(1, {1, 1, 1, 1});
  ASSERT_TRUE(w.dispose(disposed));
  // Brings the stored transforms up to date first, so that the move after it leaves them stale. An
  // inspection that read them without updating would give the child [0,1,0] instead of [2,1,0].
  w.update_transforms();
  // The parent moves just before the call: the child's position follows.
  ASSERT_TRUE(w.set_position(root, {2, 0, 0}));
  EXPECT_EQ(vesk3d::world_inspect(w).dump(),
            R"({"alive_objects":3,"roots":[{"id":4294967296,"name":"台架","kind":"Group","visible":true,)"
            R"("world_position":[2,0,0],"children":[{"id":4294967297,"name":"box","kind":"Mesh","visible":false,)"
            R"("world_position":[2,1,0],"children":[]}]}]})");
  EXPECT_EQ(run(w, R"({"action":"scene.inspect"})")["result"]["scene"]["alive_objects"], 3);
}

// The text writer's numbers are the tree's: whole numbers as integers, the rest as dump() writes
// the double read back from the float's shortest decimal, null when not finite.
TEST(Inspect, FloatTextIsTheTreeText) {
  // Covers both zeros, the smallest subnormal, large whole numbers and the two kinds of value that
  // JSON cannot write, infinity and NaN.
  std::vector<float> values = {0.0f, -0.0f, 0.1f, -2.5f, 1e-45f, 16777216.0f, 1e15f, 9.1e15f, 3.4e38f,
                               1.0f / 3, std::numeric_limits<float>::infinity(), std::nanf("")};
  uint32_t bits = 0x12345678;
  // Random bit patterns instead of random values, so that all magnitudes, subnormals and NaNs can
  // turn up. The unsigned arithmetic wraps by definition, and memcpy reinterprets the bits without
  // breaking the aliasing rules.
  for (int i = 0; i < 200000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
  }
  for (float v : values) {
    // Made anew for each value because append_json_float adds to the string it is given.
    std::string text;
    vesk3d::append_json_float(text, v);
    ASSERT_EQ(text, vesk3d::json_float(v).dump()) << v;
  }
}

TEST(Registry, DescribeAndSearch) {
  using vesk3d::registry_describe;
  ASSERT_EQ(vesk3d::registry_entries().size(), 37u);
  // Ids run from 1 without gaps in table order. Zero is therefore free to mean "no entry" in the
  // cases below.
  for (size_t i = 0; i < 37; ++i) EXPECT_EQ(vesk3d::registry_entries()[i].id, i + 1);

  json cls = json::parse(registry_describe("World3D").dump());
  EXPECT_EQ(cls["class"], "World3D");
  // A bare class name such as this one is answered with the class and its members, while a method
  // name is answered with a single entry.
  EXPECT_EQ(cls["members"].size(), 24u);
  EXPECT_EQ(cls["members"][0]["example"], "world = World3D()\nbox = world.draw_box([1, 1, 1], [1, 0, 0, 1])");
  struct Case {
    const char* query;
    int id;  // 0: null
  };
  // Aliases lead to the same entry as each other (addRoot and add both give 6) but only under
  // their own class: lookAt is found for CameraDesc and not for World3D. Unqualified names such as
  // "update" work too. Case matters, so "world3d" finds nothing.
  for (Case c : {Case{"World3D.addRoot", 6}, Case{"World3D.add", 6}, Case{"World3D.nothing", 0},
                 Case{"CameraDesc.lookAt", 11}, Case{"World3D.lookAt", 0}, Case{"Scene", 1}, Case{"update", 26},
                 Case{"world3d", 0}, Case{"pick", 24}, Case{"", 0}}) {
    json got = json::parse(registry_describe(c.query).dump());
    if (c.id == 0) {
      EXPECT_TRUE(got.is_null()) << c.query;
    } else {
      EXPECT_EQ(got["id"], c.id) << c.query;
    }
  }
  std::vector<std::string> keys;
  const auto row = registry_describe("World3D.addRoot");
  for (auto& [k, v] : row.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "class", "canonical", "aliases", "kind", "params", "returns",
                                            "readonly", "threejs_compat", "since", "summary", "example"}));

  auto ids = [](const char* keyword) {
    std::vector<uint32_t> out;
    for (const auto* e : vesk3d::registry_search(keyword)) out.push_back(e->id);
    return out;
  };
  // Unlike describe, search ignores case, and it returns the matches in id order.
  EXPECT_EQ(ids("BATCH"), (std::vector<uint32_t>{15, 16, 17, 18, 19}));
  EXPECT_EQ(ids("getworld"), (std::vector<uint32_t>{10}));
  // An empty keyword matches the whole registry, whereas an empty describe query gives null.
  EXPECT_EQ(ids("").size(), 37u);
  World3D w;
  EXPECT_EQ(run(w, R"({"action":"registry.search","keyword":"fog"})")["result"]["matches"][0]["canonical"], "set_fog");
}

TEST(Capabilities, FixedValuesInTheirOrder) {
  World3D w;
  // Compared as text, so the order of the fields is fixed along with their values; a new
  // capability has to be added here in its place.
  EXPECT_EQ(dispatch_action(w, json::parse(R"({"action":"capabilities.get"})")).dump(),
            R"({"ok":true,"result":{"capabilities":{"build_profile":"standard","backend":"vulkan",)"
            R"("instancing":true,"pbr":true,"shadows":true,"hdr":true,"custom_shader":true,"post_processing":true,)"
            R"("gpu_skinning":false,"gpu_compute":false,"mrt":false,"headless_capture":true,"max_samples":4,)"
            R"("max_textures":4090,"max_texture_size":4096}}})");
  // A default-constructed value with just the profile changed, to show how the absence of a
  // backend is written.
  vesk3d::Capabilities none;
  none.build_profile = vesk3d::BuildProfile::Tiny;
  EXPECT_EQ(vesk3d::capabilities_to_json(none)["backend"], "none");
  EXPECT_EQ(vesk3d::capabilities_to_json(none)["build_profile"], "tiny");
}

}  // namespace
