// Scene tests: scene blocks from form text or fixture forms, and
// problems as one line each.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scene_files.h"
#include "vesk-fm/document.h"
#include "vesk3d/scene/compile.h"

namespace tolva_test {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first Scene3D block of a form text.
inline vesk3d::SceneDefNode scene_def_of_text(const std::string& text) {
  auto doc = vesk_fm::fm_parse_document(text);
  EXPECT_TRUE(doc) << doc.error();
  if (!doc) return vesk3d::def_node_new("Scene3D", "scene");
  for (const vesk_fm::FmNode& block : doc->body.children)
    if (block.kind == "Scene3D") return vesk3d::fm_node_to_def(block);
  ADD_FAILURE() << "no Scene3D block";
  return vesk3d::def_node_new("Scene3D", "scene");
}

// The scene of a Scene3D block whose body is `body`, written from column 0 with four spaces per
// level; `up` is written first when given.
inline vesk3d::CompiledScene compile_body(const std::string& body, const vesk3d::SceneFileSource& files,
                                          const std::string& up = "") {
  std::string text = "Form Main:\n    Scene3D scene:\n";
  if (!up.empty()) text += "        up = " + up + "\n";
  std::istringstream lines(body);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) text += "        " + line + "\n";
  return vesk3d::compile_scene(scene_def_of_text(text), files);
}

// The compiled node at `path`.
inline const vesk3d::SceneNode& node_at(const vesk3d::CompiledScene& scene, const std::string& path) {
  static const vesk3d::SceneNode none;
  auto it = scene.path_index.find(path);
  EXPECT_NE(it, scene.path_index.end()) << path;
  return it == scene.path_index.end() ? none : scene.nodes[it->second];
}

// Each problem as "CODE line node: message [hint]".
inline std::vector<std::string> problem_lines(const vesk3d::CompiledScene& scene) {
  std::vector<std::string> out;
  for (const vesk3d::SceneProblem& p : scene.problems) {
    std::string line = std::string(vesk3d::problem_code_text(p.code)) + " " + std::to_string(p.line) + " " + p.node + ": " + p.message;
    if (p.hint) line += " [" + *p.hint + "]";
    if (p.severity == vesk3d::Severity::Warning) line += " (warning)";
    out.push_back(line);
  }
  return out;
}

// The first 24 bytes of a PNG file of the given size: as much as a reader needs to measure it.
inline vesk3d::Bytes png_header(uint32_t w, uint32_t h) {
  vesk3d::Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
  return b;
}

// Each problem as "CODE message [hint]", without its place.
inline std::vector<std::string> problem_texts(const vesk3d::CompiledScene& scene) {
  std::vector<std::string> out;
  for (const vesk3d::SceneProblem& p : scene.problems)
    out.push_back(std::string(vesk3d::problem_code_text(p.code)) + " " + p.message + (p.hint ? " [" + *p.hint + "]" : ""));
  return out;
}

}  // namespace tolva_test
