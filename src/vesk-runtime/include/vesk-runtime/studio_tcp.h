// A run driven over TCP (`--studio-tcp [ADDRESS] [PROJECT] [options]`): the loopback listener,
// the LaunchResult file that announces it, the session token, and the send hook that writes
// replies to the connected client.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_project {
struct PublishBundle;
}

namespace vesk_runtime {

// The mode itself: returns the process exit code (2 with neither project nor bundle, 1 when
// the project cannot be opened or the address cannot be bound or is refused).
int run_studio_tcp(const std::vector<std::string>& args, std::shared_ptr<const vesk_project::PublishBundle> bundle);

// The LaunchResult document; values are quoted `.fm` texts with `"` and `\` escaped.
std::string launch_result_text(std::string_view instance_id, std::string_view project_id, int64_t pid,
                               uint16_t port, std::string_view token);
// Writes it under a temporary name (mode 0600) and renames it into place; failures are silent.
void write_launch_result(const std::filesystem::path& path, std::string_view instance_id,
                         std::string_view project_id, int64_t pid, uint16_t port, std::string_view token);

// 128 random bits as 32 lower-case hex digits; empty when the system has no randomness to give.
std::string new_session_token();
// The guessing strength of a token in bits, from its length and the kinds of characters in it
// (digits, lower and upper letters, others); a generated token has at least kMinTokenBits.
inline constexpr double kMinTokenBits = 128;
double session_token_bits(std::string_view token);

// "host:port" or "[v6]:port" split in two; false for a missing or bad port.
bool split_listen_address(std::string_view text, std::string& host, uint16_t& port);

}  // namespace vesk_runtime
