// The in-process public program: a tiny or mini program without hardware ports run on its own
// MCU VM core in the thread "mini-public", its public variables and functions reached with
// JSON values. It stands in for a simulated board when only the program's points matter.
#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vesk-pal/result.h"

namespace vesk_runtime {

class PublicProgram {
 public:
  // Compiles and starts the program; waits at most `startup_wait` for its module body
  // ("Mini 初始化超时").
  static vesk_pal::Result<std::unique_ptr<PublicProgram>> start(
      const std::string& program_file, const std::string& profile,
      std::chrono::milliseconds startup_wait = std::chrono::seconds(3));
  ~PublicProgram();  // closes the request channel and joins the thread
  PublicProgram(const PublicProgram&) = delete;
  PublicProgram& operator=(const PublicProgram&) = delete;

  // "program_get" [name], "program_set" [name, value], "program_call" [name, [args]]. A reply
  // that does not come within `wait` leaves the result unknown: that request fails, and so does
  // every later one (a new PublicProgram is needed); nothing is resent.
  vesk_pal::Result<nlohmann::ordered_json> request(std::string_view method, std::span<const nlohmann::ordered_json> args,
                                                   std::chrono::milliseconds wait = std::chrono::seconds(3));

  struct Channel;

 private:
  PublicProgram() = default;
  std::shared_ptr<Channel> channel_;
  bool unknown_ = false;
};

}  // namespace vesk_runtime
