// The transformer verb of tolva-ai.
#pragma once

namespace tolva_ai {

int run_transformer(int argc, char** argv);

}  // namespace tolva_ai
