// The startup script the host reads (never runs) to find the main form, and the first syntax
// error of a script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vesk-pal/result.h"

namespace vorara {

struct MainForm {
  std::string module;      // the module the form class is imported from
  std::string class_name;  // the imported class, which the host opens as the entry form
};

// Recognises `from M import C`, `app = Application()`, `f = C()`, `app.run(f)`; anything else
// is a message naming the line.
vesk_pal::Result<MainForm> find_main_form(std::string_view source);

// The first parse error's message and its start offset, or none.
std::optional<std::pair<std::string, uint32_t>> first_syntax_error(std::string_view source);

}  // namespace vorara
