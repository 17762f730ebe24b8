// The mixer shared between a game view and its output thread: a reference-counted handle to
// one mutex-guarded `Mixer`.
//
// A holder that fails while holding the lock (an exception leaves its guard's scope) poisons
// the mixer: every later holder is told, and treats the mixer as unusable (the output thread
// plays silence, the game views skip their sound).
#pragma once

#include <memory>
#include <mutex>

#include "vesksound/mixer.h"

namespace vesksound {

class SharedMixer {
  struct State {
    std::mutex mutex;
    Mixer mixer;
    bool poisoned = false;
  };

 public:
  // Holds the lock for its lifetime.
  class Guard {
   public:
    explicit Guard(State& state);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    // Whether an earlier holder failed inside the lock.
    bool poisoned() const { return poisoned_; }
    Mixer& operator*() const { return state_.mixer; }
    Mixer* operator->() const { return &state_.mixer; }

   private:
    State& state_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_ = 0;
    bool poisoned_ = false;
  };

  Guard lock() const { return Guard(*state_); }
  // The number of handles sharing the mixer.
  long use_count() const { return state_.use_count(); }

 private:
  friend SharedMixer shared_mixer_new(Mixer initial);
  explicit SharedMixer(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// The first handle (use count 1) of a new shared mixer.
SharedMixer shared_mixer_new(Mixer initial);

}  // namespace vesksound
