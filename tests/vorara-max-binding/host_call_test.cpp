// Values handed to the runtime by a native call travel in their host form: a dict as Dict, a
// set as the Str of its text.
#include "../vorara-max-machine/machine_fixture.h"

namespace vm_machine_test {
namespace {

TEST(HostCall, ObjectArgumentsKeepTheirContent) {
  Machine m;
  auto host = std::make_shared<ScriptedHost>();
  std::vector<HostValue> seen;
  host->on_call = [&](const std::string&, std::vector<HostValue>& args) {
    seen = args;
    return HostResult<HostValue>(HostValue{});
  };
  m.host = host;
  const uint16_t mod = load(
      m,
      "caps OBJ CONT NATIVE\nconst text \"k\"\nconst int 1\n"
      "native dev.write params=obj,obj\nfunc max_stack=0\n RET\nend\n"
      "func max_stack=4\n LOAD_CONST_OBJ 0\n LOAD_CONST_OBJ 1\n BUILD_DICT 1\n"
      " LOAD_CONST_OBJ 1\n BUILD_SET 1\n NATIVE_CALL 0\n RET\nend\n");
  auto r = run_module_body(m, mod, 1, {});
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(seen.size(), 2u);
  const HostDict* dict = std::get_if<HostDict>(&seen[0].v);
  ASSERT_NE(dict, nullptr);
  ASSERT_EQ(dict->size(), 1u);
  EXPECT_EQ(std::get<std::string>((*dict)[0].key.v), "k");
  EXPECT_EQ(std::get<BigInt>((*dict)[0].value.v).to_int64(), 1);
  EXPECT_EQ(std::get<std::string>(seen[1].v), "{1}");
}

}  // namespace
}  // namespace vm_machine_test
