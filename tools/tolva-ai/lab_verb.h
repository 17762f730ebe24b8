// The lab verb of tolva-ai: AIModel method calls from a JSON-lines script.
#pragma once

namespace tolva_ai {

int run_lab(int argc, char** argv);
// A lab script whose "observer" lines print what an AIObserver hands the frame builder.
int run_observer(int argc, char** argv);

}  // namespace tolva_ai
