/*
 * Merges the inherited variables with the caller's into unique "NAME=value" strings, then builds
 * the pointer array over them. A map holds the values and a separate list the first-seen order,
 * because the map alone would sort the names.
 */
#include "platform-process/child_env.h"

#include <map>

#include "vesk-pal/secrets.h"

extern char** environ;

namespace platform_process {

std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::map<std::string, std::string> values;
  std::vector<std::string> order;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    const size_t eq = entry.find('=');
    std::string key = entry.substr(0, eq);
    if (vesk_pal::is_secret_variable_name(key)) continue;
    if (!values.count(key)) order.push_back(key);
    values[key] = eq == std::string::npos ? "" : entry.substr(eq + 1);
  }
  // These names skip the secret check above, which is how a caller passes one on; a repeated name
  // keeps its place and takes the last value.
  for (const auto& [k, v] : extra) {
    if (!values.count(k)) order.push_back(k);
    values[k] = v;
  }
  std::vector<std::string> out;
  out.reserve(order.size());
  for (const std::string& k : order) out.push_back(k + "=" + values[k]);
  return out;
}

std::vector<char*> environment_pointers(std::vector<std::string>& entries) {
  std::vector<char*> out;
  out.reserve(entries.size() + 1);
  for (std::string& e : entries) out.push_back(e.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace platform_process
