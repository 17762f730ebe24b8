// A contract built in code for compiler tests: ports added through the contract's own checks.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vesk-pal/text.h"
#include "vorara/ports.h"

namespace vorara {

inline void add_test_port(PortContract& c, std::string name, uint16_t id, uint8_t kind, uint8_t access,
                          StaticType value, std::vector<StaticType> params = {}) {
  PortEntry e;
  e.name = std::move(name);
  e.id = id;
  e.kind = static_cast<PortKind::Value>(kind);
  e.access = static_cast<PortAccess::Value>(access);
  e.value_type = value;
  for (size_t i = 0; i < params.size(); ++i) e.params.push_back({vesk_pal::cat("p", i), params[i], {}});
  const auto added = add_port(c, std::move(e));
  ASSERT_TRUE(added) << added.error();
}

}  // namespace vorara
