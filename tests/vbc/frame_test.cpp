// Frame analysis: frames and slots per entry point, cooperative waiting, recursion and caps.
#include <gtest/gtest.h>

#include "vbc_test_util.h"

namespace {

using namespace vbc_test;
using vorara::FrameFigures;
using vorara::frame_analysis;
using vorara::VbcFunction;
using vorara::VbcImage;

FrameFigures figures(const std::string& text) { return frame_analysis(assemble(text)); }

TEST(vbc_frames, SingleFunction) {
  EXPECT_EQ(figures("func max_stack=2 locals=int,int,int\n RET\nend\n"), (FrameFigures{1, 5}));
  EXPECT_EQ(frame_analysis(VbcImage{}), (FrameFigures{0, 0}));
}

const std::string kCallsAndHandler = R"(
port id=1 kind=event
event 0 2
func max_stack=2 locals=int,int,int
  CALL 1
  %
  RET
end
func max_stack=1 locals=int
  RET
end
func max_stack=4
  RET
end
)";

std::string with(std::string text, const std::string& at_marker) {
  text.replace(text.find('%'), 1, at_marker);
  return text;
}

TEST(vbc_frames, DelayStacksAHandlerOnTheSuspendedInitialisation) {
  EXPECT_EQ(figures(with(kCallsAndHandler, "NOP")), (FrameFigures{2, 7}));
  EXPECT_EQ(figures(with(kCallsAndHandler, "DELAY")), (FrameFigures{3, 11}));
  // The value 188 inside an operand is not a DELAY.
  EXPECT_EQ(figures(with(kCallsAndHandler, "CONST_I32 188\n POP")), (FrameFigures{2, 7}));
}

TEST(vbc_frames, RecursionIsUnboundedOnlyWhenReachable) {
  const std::string self_call = "func\n RET\nend\nfunc\n CALL 1\n RET\nend\n";
  EXPECT_EQ(figures(self_call), (FrameFigures{1, 0}));
  const std::string exported = "export loop 1\n" + self_call;
  EXPECT_EQ(figures(exported), (FrameFigures{0xFFFF, 0xFFFF}));
  // The writer stores 0xFFFF and the reader accepts it.
  const Bytes b = write(exported);
  EXPECT_EQ(b[24] | b[25] << 8, 0xFFFF);
  EXPECT_EQ(b[26] | b[27] << 8, 0xFFFF);
  EXPECT_EQ(read_error(b), "ok");
  // Mutual recursion through a symbol root.
  EXPECT_EQ(figures("func\n RET\nend\nfunc\n CALL 2\n RET\nend\nfunc\n CALL 1\n RET\nend\n"
                    "symbol func f index=2 result=none\n"),
            (FrameFigures{0xFFFF, 0xFFFF}));
}

TEST(vbc_frames, MissingCalleeIsUnbounded) {
  EXPECT_EQ(figures("func\n CALL 500\n RET\nend\nfunc\n RET\nend\nfunc\n RET\nend\n"),
            (FrameFigures{0xFFFF, 0xFFFF}));
  // A root beyond the function count is ignored here; the verifier refuses it.
  EXPECT_EQ(figures("export far 9\nfunc max_stack=1\n RET\nend\n"), (FrameFigures{1, 1}));
}

TEST(vbc_frames, SharedCalleesAreCountedOncePerPath) {
  // 0 calls 1 and 2, both call 3: the deepest chain is 3 frames.
  EXPECT_EQ(figures("func max_stack=1\n CALL 1\n CALL 2\n CALL 1\n RET\nend\n"
                    "func max_stack=2\n CALL 3\n RET\nend\n"
                    "func max_stack=5\n CALL 3\n RET\nend\n"
                    "func max_stack=3 locals=int\n RET\nend\n"),
            (FrameFigures{3, 10}));
}

// A long chain, deeper than any native stack would allow for a recursive walk, and a slot sum
// that must saturate instead of wrapping.
TEST(vbc_frames, LongChainsSaturate) {
  VbcImage image;
  const size_t n = 60000;
  for (size_t i = 0; i < n; ++i) {
    VbcFunction f;
    f.max_stack = 255;
    f.local_types.assign(255, vorara::ValueType::Int);
    if (i + 1 < n) f.code = {27, static_cast<uint8_t>(i + 1), static_cast<uint8_t>((i + 1) >> 8)};
    f.code.push_back(28);
    image.functions.push_back(std::move(f));
  }
  EXPECT_EQ(frame_analysis(image), (FrameFigures{60000, 0xFFFE}));
}

}  // namespace
