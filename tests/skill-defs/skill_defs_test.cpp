// Skill definitions: the skill.fm and skill.json readers, the folder scan with its precedence
// rules, and tolva-skill over the fixture folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "run_program.h"
#include "skill-defs/skill_defs.h"

namespace {

namespace fs = std::filesystem;
using namespace skill_defs;

// Checks the skill readers on texts held in the tests, then the folder scan on files written to
// temporary directories, then the tolva-skill program on a fixture folder. The two readers differ
// in strictness: for an unknown phase the .fm one falls back to a default, while the JSON one
// refuses the skill. Both yield a SkillDef, and the scan merges these by id into a SkillCatalogue,
// where a later skill takes the place of an earlier one. The parsing helpers record a failure and
// hand back an empty value, so the calling test goes on.
SkillDef fm(const std::string& text) {
  auto skill = parse_skill_fm(text);
  // ASSERT_TRUE returns without a value, so it does not compile in a function that returns a
  // SkillDef; hence EXPECT_TRUE and the guarded return.
  EXPECT_TRUE(skill.has_value()) << (skill ? "" : skill.error());
  return skill ? std::move(*skill) : SkillDef{};
}

// The body goes under a `Skill x:` line, so its own lines need an indent of four spaces, and block
// lines eight.
std::vector<vesk_fm::FmProperty> props_of(const std::string& body) {
  auto doc = vesk_fm::fm_parse_document("Skill x:\n" + body);
  EXPECT_TRUE(doc.has_value());
  return doc ? doc->body.properties : std::vector<vesk_fm::FmProperty>{};
}

SkillDef named(std::string id, std::string name = "") {
  SkillDef s;
  s.id = std::move(id);
  s.name = std::move(name);
  return s;
}

// A directory of its own under TEST_TMPDIR, which must be set. The files written here outlive the
// object.
class Folder {
 public:
  Folder() {
    // Shared by the Folder objects of one process, so that each gets another directory: skills0,
    // skills1 and so on.
    static int serial = 0;
    path_ = fs::path(std::getenv("TEST_TMPDIR")) / ("skills" + std::to_string(serial++));
    fs::create_directories(path_);
  }
  void write(const std::string& name, const std::string& text) const {
    // A name such as `a_fm/skill.fm` needs its subfolder first, because opening an ofstream does
    // not create one.
    fs::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << text;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(SkillText, Unescape) {
  // An unknown escape keeps its backslash, and so does a backslash at the very end. Output is not
  // scanned again: two backslashes and an n become one backslash and an n, not a newline.
  const std::pair<std::string, std::string> cases[] = {
      {R"(a\"b)", "a\"b"}, {R"(a\\b)", "a\\b"}, {R"(a\nb)", "a\nb"}, {R"(a\tb)", "a\tb"},
      {R"(a\xb)", R"(a\xb)"}, {"end\\", "end\\"}, {R"(\\n)", "\\n"}, {"中文", "中文"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(skill_text_unescape(in), out) << in;
}

TEST(SkillFm, ListsFromCommasJsonAndBlocks) {
  // C++ and .fm each take off a layer of escapes: four backslashes here are two in the .fm text
  // and one in the value.
  auto props = props_of(
      "    a = \"x, y ,, z\"\n"
      "    b = [\"x\", 1, \"y\", \"\"]\n"
      "    c = \"  \"\n"
      "    d:\n"
      "        \"one\"\n"
      "        \"\"\n"
      "        \"t\\\\wo\"\n");
  // Comma pieces are trimmed and empty ones dropped. The JSON array on the next line keeps its
  // empty string but leaves out the number 1.
  EXPECT_EQ(skill_fm_list(props, "a"), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(skill_fm_list(props, "b"), (std::vector<std::string>{"x", "y", ""}));
  EXPECT_TRUE(skill_fm_list(props, "c").empty());
  EXPECT_EQ(skill_fm_list(props, "d"), (std::vector<std::string>{"one", "t\\wo"}));
  EXPECT_TRUE(skill_fm_list(props, "missing").empty());
  // Read as text, the block keeps its empty line, which the list form drops.
  EXPECT_EQ(skill_fm_text(props, "d"), std::optional<std::string>("one\n\nt\\wo"));
}

TEST(SkillFm, DefaultValues) {
  // The text stands as written after `default =`, so its spelling decides the type. The
  // hexadecimal forms give null, neither a number nor a word, and `[a, b]`, which is not valid
  // JSON, stays a plain string.
  const std::pair<std::string, Json> cases[] = {
      {"60", Json(60u)},
      {"-7", Json(-7)},
      {"+5", Json(5u)},
      {"0x1F", Json(nullptr)},
      {"$FF", Json(nullptr)},
      {"2.5", Json(2.5)},
      {"TRUE", Json(true)},
      {"false", Json(false)},
      {"null", Json(nullptr)},
      {"[1, \"a\"]", Json::parse("[1, \"a\"]")},
      {"[a, b]", Json("[a, b]")},
      {"\"t\\\\x\"", Json("t\\x")},
      {"word", Json("word")},
  };
  for (const auto& [text, want] : cases) {
    auto props = props_of("    default = " + text + "\n");
    EXPECT_EQ(skill_fm_default_value(props), want) << text;
  }
  // A missing default also reads as null, so the result does not tell it from a written `null`.
  EXPECT_EQ(skill_fm_default_value(props_of("")), Json(nullptr));
  EXPECT_EQ(skill_fm_default_value(props_of("    default:\n        \"a\"\n        \"b\"\n")),
            Json::parse(R"(["a","b"])"));
}

TEST(SkillFm, WholeSkill) {
  SkillDef s = fm(
      "Skill    plant.x  :\n"
      "    summary = \"s\"\n"
      "    phase = Both\n"
      "    rules = \"a, b\"\n"
      "    Prop speed:\n"
      "        default = 3\n"
      "    Property other:\n"
      "        name = \"renamed\"\n"
      "        type = \"Enum\"\n"
      "        options = \"x,y\"\n"
      "    Event onStepDone:\n"
      "        params = [\"step_id\"]\n"
      "    Step one:\n"
      "        gate = \"SCREENSHOT_AUDIT\"\n"
      "        confirm_point = \"1\"\n"
      "    Step two:\n"
      "        id = \"second\"\n"
      "        gate = \"   \"\n"
      "        confirm_point = \"no\"\n"
      "    Step three:\n"
      "        gate = \" Ask the Operator \"\n"
      "    step ignored:\n"
      "        title = \"lower-case kind\"\n");
  EXPECT_EQ(s.id, "plant.x");
  EXPECT_EQ(s.name, "plant.x");
  EXPECT_EQ(s.version, "1.0.0");
  EXPECT_EQ(s.phase, SkillMode::Both);
  EXPECT_EQ(s.rules, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.source.kind, SkillSource::Kind::Builtin);
  // ASSERT ends the test on a wrong count, as the lines below index into the vector.
  ASSERT_EQ(s.props.size(), 2u);
  EXPECT_EQ(s.props[0].name, "speed");
  EXPECT_EQ(s.props[0].zh, "speed");
  EXPECT_EQ(s.props[0].type, "string");
  EXPECT_EQ(s.props[0].default_value, Json(3u));
  EXPECT_EQ(s.props[1].name, "renamed");
  // The label falls back to the final name, so it is `renamed` and not the `other` of the header.
  EXPECT_EQ(s.props[1].zh, "renamed");
  EXPECT_EQ(s.props[1].options, (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(s.events.size(), 1u);
  // The name turns from camel case to snake case, while the label keeps the header's spelling.
  EXPECT_EQ(s.events[0].name, "on_step_done");
  EXPECT_EQ(s.events[0].zh, "onStepDone");
  // Three, not four: kinds are case-sensitive, so `step ignored` adds nothing.
  ASSERT_EQ(s.steps.size(), 3u);
  // A known gate name becomes a kind of its own. Other text, as in step three, becomes Custom,
  // trimmed but with its case kept, and the blank gate of step two counts as none.
  EXPECT_EQ(s.steps[0].gate, (SkillGate{SkillGate::Kind::ScreenshotAudit, {}}));
  EXPECT_TRUE(s.steps[0].confirm_point);
  EXPECT_EQ(s.steps[0].title, "one");
  EXPECT_EQ(s.steps[1].id, "second");
  EXPECT_EQ(s.steps[1].title, "second");
  EXPECT_FALSE(s.steps[1].gate.has_value());
  EXPECT_FALSE(s.steps[1].confirm_point);
  EXPECT_EQ(s.steps[2].gate, (SkillGate{SkillGate::Kind::Custom, "Ask the Operator"}));

  // An id key overrides the header, and the name follows the new id. `Runtimes` is no known phase
  // and falls back to Design instead of failing.
  SkillDef renamed = fm("Skill a:\n    id = \"b\"\n    phase = \"Runtimes\"\n");
  EXPECT_EQ(renamed.id, "b");
  EXPECT_EQ(renamed.name, "b");
  EXPECT_EQ(renamed.phase, SkillMode::Design);
}

TEST(SkillFm, BadRoots) {
  // In turn: a wrong kind, no id, neither id nor colon, a lower-case kind, and an id of spaces
  // alone.
  for (const char* text : {"Form a:\n", "Skill :\n", "Skill\n", "skill a:\n", "Skill    :\n"}) {
    auto skill = parse_skill_fm(text);
    EXPECT_FALSE(skill.has_value()) << text;
  }
  auto skill = parse_skill_fm("Form a:\n");
  ASSERT_FALSE(skill.has_value());
  EXPECT_EQ(skill.error(), "skill .fm root must be `Skill <id>:`, got `Form a`");
}

TEST(SkillJson, ObjectAndPositionalFormsAgree) {
  // The forms mix: the event and the last two steps are positional arrays inside an object. `both`
  // with null is the object spelling of a phase, and `extra` is no field and is passed over.
  auto object = parse_skill_json(R"({
    "id": "a", "name": "A", "summary": "s", "phase": {"both": null}, "extra": [1, {"x": 2}],
    "props": [{"name": "p", "zh": "参数", "type": "int", "default": {"k": [1]}}],
    "events": [["onStep", "步骤"]],
    "steps": [{"id": "1", "title": "t", "instructions": "i", "gate": {"custom": "Looks"}},
              ["2", "t2", "i2", "compare", true], ["3", "t3", "i3", null]],
    "source": {"project": "/x/skill.json"}})");
  ASSERT_TRUE(object.has_value()) << object.error();
  EXPECT_EQ(object->phase, SkillMode::Both);
  EXPECT_EQ(object->version, "1.0.0");
  EXPECT_EQ(object->props.at(0).default_value, Json::parse(R"({"k":[1]})"));
  EXPECT_EQ(object->events.at(0).name, "onStep");  // taken as written
  EXPECT_EQ(object->steps.at(0).gate, (SkillGate{SkillGate::Kind::Custom, "Looks"}));
  EXPECT_EQ(object->steps.at(1).gate, (SkillGate{SkillGate::Kind::Compare, {}}));
  EXPECT_TRUE(object->steps.at(1).confirm_point);
  EXPECT_FALSE(object->steps.at(2).gate.has_value());
  EXPECT_EQ(object->source, (SkillSource{SkillSource::Kind::Project, "/x/skill.json"}));

  // The printed object form reads back as the same skill; so does its positional form.
  const Json printed = skill_def_to_json(*object);
  auto again = parse_skill_json(printed.dump());
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(skill_def_to_json(*again), printed);
  Json positional = Json::array();
  // This holds only while skill_def_to_json prints the fields in the order the positional form
  // expects, so a field added or moved there has to match the reader.
  for (const auto& [key, value] : printed.items()) positional.push_back(value);
  auto from_array = parse_skill_json(positional.dump());
  ASSERT_TRUE(from_array.has_value()) << from_array.error();
  EXPECT_EQ(skill_def_to_json(*from_array), printed);
}

// A property's default and the value of a key that is no field are free JSON: a key repeated
// inside them, or a key that is no field written twice, is not a field given twice (the later
// one stands, as JSON readers keep it).
TEST(SkillJson, FreeValuesMayRepeatKeys) {
  auto skill = parse_skill_json(R"({"id": "a", "name": "A", "summary": "s", "notes": {"x": 1, "x": [{"y": 1, "y": 2}]}, "notes": 0,
    "props": [{"name": "p", "zh": "z", "type": "map", "default": {"k": 1, "b": {"d": 0, "d": 3}, "k": 2}},
              ["q", "z", "t", [{"k": 1, "k": 2}]]]})");
  ASSERT_TRUE(skill.has_value()) << skill.error();
  // Comparing the dumped text checks the order too: the later k wins with 2 but stands where the
  // first k was, ahead of b.
  EXPECT_EQ(skill->props.at(0).default_value.dump(), R"({"k":2,"b":{"d":3}})");
  EXPECT_EQ(skill->props.at(1).default_value.dump(), R"([{"k":2}])");
}

TEST(SkillJson, Refusals) {
  // Names of phases and gates with a capital are refused. `project` and `custom` fail as bare
  // strings because they need a value with them. The long array has thirteen items where a skill
  // has twelve fields.
  const char* bad[] = {
      R"({"id": "a", "name": "A"})",                               // summary missing
      R"({"id": "a", "name": "A", "summary": "s", "id": "b"})",    // field twice
      R"({"id": "a", "name": "A", "summary": 3})",                 // wrong type
      R"({"id": "a", "name": "A", "summary": "s", "phase": "Design"})",
      R"({"id": "a", "name": "A", "summary": "s", "source": "project"})",
      R"({"id": "a", "name": "A", "summary": "s", "steps": [["1", "t", "i", "custom"]]})",
      R"({"id": "a", "name": "A", "summary": "s", "steps": [["1", "t", "i", "Compare"]]})",
      R"({"id": "a", "name": "A", "summary": "s", "steps": [["1", "t", "i", null, "yes"]]})",
      R"({"id": "a", "name": "A", "summary": "s", "props": [["p", "z", "t"]]})",  // no default
      R"(["a", "A", "1", "s", "design", [], [], [], [], [], [], "builtin", "extra"])",
      R"({"id": "a", "name": "A", "summary": "s"} x)",
      R"({"id": "a", "name": "A", "summary": "s", "phase": {"design": null, "both": null}})",
      // A field twice in a nested record, or in an enumeration object, is still refused.
      R"({"id": "a", "name": "A", "summary": "s", "props": [{"name": "p", "zh": "z", "type": "t", "default": 1,
          "zh": "y"}]})",
      R"({"id": "a", "name": "A", "summary": "s", "steps": [["1", "t", "i", {"custom": "x", "custom": "y"}]]})",
      R"({"id": "a", "name": "A", "summary": "s", "extra": {"k": 1, "k": 2}, "name": "B"})",
      "\"a\"",
  };
  for (const char* text : bad) EXPECT_FALSE(parse_skill_json(text).has_value()) << text;

  // The skill object itself is the first level, hence depth - 1 brackets: nested(128) has 127
  // pairs and is still accepted, one more is not.
  auto nested = [](int depth) {
    std::string extra(depth - 1, '[');
    extra += std::string(depth - 1, ']');
    return R"({"id": "a", "name": "A", "summary": "s", "extra": )" + extra + "}";
  };
  EXPECT_TRUE(parse_skill_json(nested(128)).has_value());
  EXPECT_FALSE(parse_skill_json(nested(129)).has_value());
}

TEST(SkillCatalogue, UpsertKeepsPositionAndFindIsExact) {
  SkillCatalogue catalogue;
  for (const char* id : {"a", "b", "c"}) skill_catalogue_upsert(catalogue, named(id));
  SkillDef replacement = named("b", "new");
  skill_catalogue_upsert(catalogue, replacement);
  ASSERT_EQ(catalogue.size(), 3u);
  EXPECT_EQ(catalogue[1].name, "new");
  // The pointer leads to the element inside the catalogue, not to a copy. No match gives null, and
  // `B` shows that case counts.
  EXPECT_EQ(skill_catalogue_find(catalogue, "c"), &catalogue[2]);
  EXPECT_EQ(skill_catalogue_find(catalogue, "B"), nullptr);
}

TEST(SkillLoad, PrecedenceAndSkipping) {
  Folder dir;
  // z_json sorts last by path, yet the .fm files override it: JSON files are applied first, then
  // .fm files, each group in path order.
  dir.write("z_json/skill.json", R"({"id": "same", "name": "from json", "summary": "s"})");
  dir.write("a_fm/skill.fm", "Skill same:\n    name = \"from a\"\n");
  dir.write("b_fm/skill.fm", "Skill same:\n    name = \"from b\"\n");
  dir.write("b_fm/SKILL.md", "   \n\t\n");
  dir.write("both/skill.fm", "Skill both:\n");
  dir.write("both/skill.json", "{ broken");
  dir.write("both/SKILL.md", "\n  最后一条规则  \n");
  dir.write("loose.FM", "Skill loose_fm:\n");
  dir.write("loose.Json", R"(["loose_json", "L", "1.0.0", "s"])");
  dir.write("notes.md", "Skill md:\n");
  dir.write("noext", "Skill noext:\n");
  dir.write("empty/readme.txt", "x");
  dir.write("builtin_clash.json", R"({"id": "builtin", "name": "broken"})");  // no summary
  dir.write("invalid_utf8.fm", "Skill bad:\n    name = \"\xff\"\n");
  dir.write("SKILL.md", "folder notes");

  SkillCatalogue catalogue;
  skill_catalogue_upsert(catalogue, named("builtin", "kept"));
  skill_catalogue_upsert(catalogue, named("same", "built in"));
  load_skill(catalogue, dir.path());

  std::vector<std::string> ids;
  for (const auto& s : catalogue) ids.push_back(s.id);
  // `same` keeps the place it had before the scan, though three files replaced it in turn. New ids
  // are appended as they are read: loose_json among the JSON files, then both and loose_fm.
  EXPECT_EQ(ids, (std::vector<std::string>{"builtin", "same", "loose_json", "both", "loose_fm"}));
  // builtin_clash.json was refused for its missing summary, so the skill that was there before
  // stands.
  EXPECT_EQ(catalogue[0].name, "kept");
  EXPECT_EQ(catalogue[0].source.kind, SkillSource::Kind::Builtin);
  EXPECT_EQ(catalogue[1].name, "from b");
  EXPECT_EQ(catalogue[1].source.path, (dir.path() / "b_fm" / "skill.fm").string());
  // The SKILL.md beside a skill file becomes a rule, trimmed; one of white space alone, as in
  // b_fm, adds none.
  EXPECT_TRUE(catalogue[1].rules.empty());
  EXPECT_EQ(catalogue[2].rules, (std::vector<std::string>{"folder notes"}));
  EXPECT_EQ(catalogue[3].rules, (std::vector<std::string>{"最后一条规则"}));
  EXPECT_EQ(catalogue[4].source.kind, SkillSource::Kind::Project);

  SkillCatalogue untouched{named("x")};
  // A folder that is missing, or that holds no skill file, leaves the catalogue as it was.
  load_skill(untouched, dir.path() / "missing");
  load_skill(untouched, dir.path() / "empty");
  ASSERT_EQ(untouched.size(), 1u);
}

// A folder named like a prefix of a loose file sorts before it: "a" < "a.fm" by component,
// while as one byte string "a.fm" < "a/skill.fm".
TEST(SkillLoad, PathsSortByComponent) {
  Folder dir;
  dir.write("a/skill.fm", "Skill same:\n    name = \"folder\"\n");
  dir.write("a.fm", "Skill same:\n    name = \"loose\"\n");
  SkillCatalogue catalogue;
  load_skill(catalogue, dir.path());
  ASSERT_EQ(catalogue.size(), 1u);
  // a.fm is read second and so wins. Sorting by bytes would leave `folder`, since `.` comes before
  // `/`.
  EXPECT_EQ(catalogue[0].name, "loose");
}

TEST(SkillTool, FixtureFolder) {
  const std::string project = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/skills/project";
  const std::string builtin = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/skills/builtin.json";
  auto found = tolva_test::run_program(
      "tolva-skill", {project, "--builtin", builtin, "--find", "plant.runtime_diagnosis"});
  ASSERT_EQ(found.exit_code, 0) << found.err;
  const Json skill = Json::parse(found.out);
  EXPECT_EQ(skill["source"]["project"], project + "/diagnosis/skill.fm");
  EXPECT_EQ(skill["name"], "运行诊断");
  EXPECT_EQ(skill["phase"], "runtime");
  EXPECT_EQ(skill["applies_to"], Json::parse(R"(["Trend", "AlarmList"])"));
  EXPECT_EQ(skill["required_props"], Json::parse(R"(["series", "limits"])"));
  EXPECT_EQ(skill["rules"], Json::parse(R"(["不要写设备", "先读再说", "诊断时只读，不改任何设定。"])"));
  EXPECT_EQ(skill["props"][0]["default"], 60);
  EXPECT_EQ(skill["events"][0]["name"], "on_step_done");
  EXPECT_EQ(skill["steps"][0]["gate"], "compare");
  EXPECT_EQ(skill["steps"][0]["confirm_point"], true);
  EXPECT_EQ(skill["steps"][1]["gate"], Json::parse(R"({"custom":"looks right"})"));

  auto broken = tolva_test::run_program(
      "tolva-skill", {project, "--builtin", builtin, "--find", "plant.broken_only"});
  ASSERT_EQ(broken.exit_code, 0) << broken.err;
  // The project folder has not replaced this skill, so its source is the plain string `builtin`; a
  // project skill has an object with its path there.
  EXPECT_EQ(Json::parse(broken.out)["source"], "builtin");

  // Without --find the tool prints the whole catalogue as an array, and the ids are compared in
  // order, not as a set.
  auto all = tolva_test::run_program("tolva-skill", {project, "--builtin", builtin});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  std::vector<std::string> ids;
  for (const auto& s : Json::parse(all.out)) ids.push_back(s["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"plant.runtime_diagnosis", "plant.broken_only",
                                           "plant.loose", "plant.both"}));

  auto missing = tolva_test::run_program("tolva-skill", {project, "--find", "nope"});
  EXPECT_EQ(missing.exit_code, 1);
}

}  // namespace
