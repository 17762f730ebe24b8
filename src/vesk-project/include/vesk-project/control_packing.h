// Extension controls in a publish: the controls a project's forms use packed into bundle files
// under comp/project/N or comp/global/N, and `CustomControl` blocks instantiated from those
// bundle entries when the project runs from a bundle.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-project/bundle.h"
#include "vesk-project/control_library.h"

namespace vesk_project {

struct ProjectForm;

struct PackedControls {
  std::vector<BundleFile> files;  // in walk order
  std::vector<ControlKey> used;   // in the order first met
  std::vector<std::string> warnings;
};

// All or nothing: any broken reference or unreadable control gives every error text found.
vesk_pal::Result<PackedControls, std::vector<std::string>> pack_extension_controls(
    const std::vector<ProjectForm>& forms, const ControlLibrary& library, bool plain);

void collect_used_controls(const std::string& owner, const vesk_fm::FmBody& body,
                           const ControlLibrary& library, std::set<ControlKey>& in_progress,
                           uint64_t depth, std::vector<ControlKey>& used,
                           std::set<ControlKey>& seen, std::vector<std::string>& errors);

// `scripts` receives each used control's .py entry path and its text.
void instantiate_published_controls(const std::string& owner, const vesk_fm::FmBody& body,
                                    const PublishBundle& bundle, std::set<std::string>& in_progress,
                                    uint64_t depth, std::vector<ControlInstance>& instances,
                                    std::vector<InstanceError>& errors,
                                    std::map<std::string, std::string>& scripts);

}  // namespace vesk_project
