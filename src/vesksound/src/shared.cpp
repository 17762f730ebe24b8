// The shared mixer's lock guard and its poisoning.
#include "vesksound/shared.h"

#include <exception>

namespace vesksound {

SharedMixer::Guard::Guard(State& state)
    : state_(state),
      lock_(state.mutex),
      exceptions_(std::uncaught_exceptions()),
      poisoned_(state.poisoned) {}

// A guard left by an exception marks the mixer as unusable for every later holder.
SharedMixer::Guard::~Guard() {
  if (std::uncaught_exceptions() > exceptions_) state_.poisoned = true;
}

SharedMixer shared_mixer_new(Mixer initial) {
  auto state = std::make_shared<SharedMixer::State>();
  state->mixer = std::move(initial);
  return SharedMixer(std::move(state));
}

}  // namespace vesksound
