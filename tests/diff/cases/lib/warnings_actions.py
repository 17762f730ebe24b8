# warnings: category filters, resetwarnings and the default once-per-place rule, module action, message filters with append, catch_warnings(action=), captureWarnings into logging.
import warnings
import logging
import io
with warnings.catch_warnings(record=True) as log:
    warnings.simplefilter("ignore", DeprecationWarning)
    warnings.simplefilter("always", UserWarning)
    warnings.warn("dep", DeprecationWarning)
    warnings.warn("pending", PendingDeprecationWarning)
    warnings.warn("user")
    warnings.warn("sub", SyntaxWarning)
    print([(w.category.__name__, str(w.message)) for w in log])
with warnings.catch_warnings(record=True) as log:
    warnings.resetwarnings()
    for i in range(2):
        warnings.warn("after reset", RuntimeWarning)
    print(len(log), str(log[0].message), log[0].category is RuntimeWarning)
with warnings.catch_warnings(record=True) as log:
    warnings.simplefilter("module")
    warnings.warn("m1")
    warnings.warn("m1")
    warnings.warn("m2")
    print([str(w.message) for w in log])
with warnings.catch_warnings(record=True) as log:
    warnings.filterwarnings("ignore", category=UserWarning, message="drop")
    warnings.filterwarnings("error", message="boom", append=True)
    warnings.simplefilter("always", append=True)
    warnings.warn("drop this")
    warnings.warn("keep this")
    try:
        warnings.warn("boom now")
    except UserWarning as e:
        print("raised", e)
    print([str(w.message) for w in log])
with warnings.catch_warnings(action="ignore"):
    warnings.warn("silent")
print("quiet done")
s = io.StringIO()
h = logging.StreamHandler(s)
h.setFormatter(logging.Formatter("%(name)s|%(levelname)s|%(message)s"))
logging.getLogger("py.warnings").addHandler(h)
logging.captureWarnings(True)
with warnings.catch_warnings():
    warnings.simplefilter("always")
    warnings.warn("captured!")
logging.captureWarnings(False)
print(s.getvalue().splitlines()[0].split("|")[:2], "captured!" in s.getvalue())
w = warnings.WarningMessage(UserWarning("x"), UserWarning, "f.py", 3)
print(str(w))
