# open() refusing modes, keywords and missing files with CPython's texts.
def attempt(*args, **kwargs):
    try:
        open(*args, **kwargs)
        print("opened")
    except (ValueError, TypeError, OSError) as e:
        print(type(e).__name__, e)


for mode in ["rw", "", "b", "rbt", "wa", "q", "tt"]:
    attempt("a.txt", mode)
attempt("a.txt", buffering=1)
attempt("a.bin", "rb", encoding="utf-8")
attempt("a.bin", "wb", newline="")
attempt("missing.txt")
attempt("missing.txt", "rb")
