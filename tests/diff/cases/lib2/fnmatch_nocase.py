# fnmatch() and filter() compare names without regard to case, as on Windows; CPython on a
# POSIX system compares them exactly.
import fnmatch

names = ["a.py", "B.PY", "Readme.TXT", "x1"]
print(fnmatch.filter(names, "*.py"), fnmatch.filter(names, "*.PY"), fnmatch.filter(names, "[ab]*"))
print(fnmatch.fnmatch("FILE.TXT", "*.txt"), fnmatch.fnmatch("file.txt", "F*"),
      fnmatch.fnmatchcase("FILE.TXT", "*.txt"))
