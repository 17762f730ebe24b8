// The project of a host fixture folder: startup.py and forms/main_form.py, whose one form is the
// instance main_form of class MainForm described by `document`.
#pragma once

#include <filesystem>
#include <memory>

#include "vesk-fm/document.h"
#include "vesk-project/project.h"

namespace vesk_runtime::test {

inline std::shared_ptr<vesk_project::Project> host_fixture_project(const std::filesystem::path& root,
                                                                   const vesk_fm::FmDocument& document) {
  auto project = std::make_shared<vesk_project::Project>();
  project->root = root;
  project->startup_script = root / "startup.py";
  vesk_project::ProjectForm form;
  form.folder_name = "main_form";
  form.name = "MainForm";
  form.dir = root / "forms";
  form.py_path = root / "forms/main_form.py";
  form.document = document;
  project->forms.push_back(std::move(form));
  return project;
}

}  // namespace vesk_runtime::test
