# traceback: SyntaxError details, empty and failing messages, wide and deep exception groups, max_group_width, frame summaries and lists.
import traceback
se = SyntaxError("invalid syntax", ("prog.py", 3, 5, "    x = = 1\n"))
print(traceback.format_exception_only(se))
print(traceback.format_exception_only(SyntaxError("bare")))
print(traceback.format_exception_only(KeyError("")), traceback.format_exception_only(KeyError()))
class Bad(Exception):
    def __str__(self):
        raise RuntimeError("no")
print(traceback.format_exception_only(Bad()))
wide = ExceptionGroup("wide", [ValueError(i) for i in range(17)])
print("".join(traceback.format_exception(wide)), end="")
deep = ExceptionGroup("d0", [ExceptionGroup("d1", [ExceptionGroup("d2", [ValueError("leaf")])])])
print("".join(traceback.format_exception(deep)), end="")
te = traceback.TracebackException.from_exception(ExceptionGroup("g", [TypeError("t")]), max_group_width=1)
print("".join(te.format()), end="")
print(traceback.format_list([("f.py", 1, "fn", "x = 1"), ("g.py", 2, "gn", None)]))
print(traceback.StackSummary.from_list([("a.py", 10, "main", "run()")]).format())
fs = traceback.FrameSummary("m.py", 7, "func", line="  pass  ")
print(fs.line, fs.lineno, list(fs), fs == ("m.py", 7, "func", "pass"))
