// The engine verbs of tolva-ai, each given the arguments after its name.
#pragma once

namespace tolva_ai {

int run_dataset(int argc, char** argv);
int run_forward(int argc, char** argv);
int run_grad(int argc, char** argv);
int run_adam(int argc, char** argv);
int run_train(int argc, char** argv);
int run_frame_tensor(int argc, char** argv);

}  // namespace tolva_ai
