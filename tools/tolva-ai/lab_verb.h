// The lab verb of tolva-ai: AIModel method calls from a JSON-lines script.
#pragma once

namespace tolva_ai {

int run_lab(int argc, char** argv);

}  // namespace tolva_ai
