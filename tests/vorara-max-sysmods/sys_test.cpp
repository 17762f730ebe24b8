// sys and gc: exit texts, the exception being handled, the output redirect and the
// collector's switch.
#include "sysmods_fixture.h"

namespace sysmods_test {
namespace {

using Sys = ScriptTest;

TEST_F(Sys, ExitAndExceptionInfo) {
  // An uncaught exception reaches the expected text as "Kind: message", so sys.exit() with an
  // empty message ends right after the colon and space, while an explicit None is spelled out. The
  // traceback slot of exc_info() stays None even inside an except block.
  expect_all({
      {"import sys\nsys.exit()", "SystemExit: "},
      {"import sys\nsys.exit(2)", "SystemExit: 2"},
      {"import sys\nsys.exit(None)", "SystemExit: None"},
      {"import sys\nsys.exit(1, 2)", "TypeError: sys.exit() 的参数个数不对（2 个）"},
      {"import sys\nprint(sys.exc_info(), sys.exception())", "(None, None, None) None\n"},
      {"import sys\ntry:\n    raise ValueError('v')\nexcept ValueError as e:\n"
       "    t, v, tb = sys.exc_info()\n    print(t is ValueError, v is e, tb, sys.exception() is e)",
       "True True None True\n"},
      {"import sys\nclass E(Exception):\n    pass\ntry:\n    raise E()\nexcept E:\n    print(sys.exc_info()[0] is E)",
       "True\n"},
  });
}

TEST_F(Sys, OutputRedirect) {
  // _set_stdout returns the previous target: None at first, then b once the redirect is undone.
  // While b is in place, print('x') lands in b.parts as "x" plus its newline, and the last print
  // adds its own, hence the two newlines.
  EXPECT_EQ(run("import sys\nclass B:\n    def __init__(self):\n        self.parts = []\n"
                "    def write(self, s):\n        self.parts.append(s)\n"
                "b = B()\nfirst = sys._set_stdout(b)\nprint('x')\nsecond = sys._set_stdout(None)\n"
                "print(first, second is b, ''.join(b.parts))"),
            "None True x\n\n");
}

TEST_F(Sys, CollectorSwitch) {
  // An explicit collect() works while the collector is off and leaves it off. In the second case n
  // = None drops the last outside reference, leaving three self-referencing objects; the test sets
  // a lower bound, not an exact count.
  expect_all({
      {"import gc\ngc.disable()\na = gc.isenabled()\ngc.collect()\nb = gc.isenabled()\ngc.enable()\nprint(a, b, gc.isenabled())",
       "False False True\n"},
      {"import gc\nclass N:\n    pass\nfor i in range(3):\n    n = N()\n    n.me = n\nn = None\nprint(gc.collect(generation=2) >= 3)",
       "True\n"},
      {"import gc\ngc.collect(x=1)", "TypeError: gc.collect() got an unexpected keyword argument 'x'"},
      {"import gc\ngc.enable(1)", "TypeError: gc.enable() 的参数个数不对（1 个）"},
  });
}

}  // namespace
}  // namespace sysmods_test
