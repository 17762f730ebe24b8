# Temporary files and directories, and shutil's copies, tree removal and moves inside them.
import os
import shutil
import tempfile

base = tempfile.gettempdir()
print(os.path.isdir(base), tempfile.gettempprefix())
fd, path = tempfile.mkstemp(suffix=".txt", prefix="case_")
print(isinstance(fd, int), os.path.exists(path), os.path.basename(path).startswith("case_"),
      path.endswith(".txt"))
os.remove(path)

with tempfile.TemporaryDirectory(prefix="tree_") as root:
    print(os.path.isdir(root), os.path.basename(root).startswith("tree_"))
    src = os.path.join(root, "src")
    os.mkdir(src)
    os.mkdir(os.path.join(src, "inner"))
    for name, text in [("a.txt", "alpha"), ("b.log", "beta"), ("inner/c.txt", "gamma")]:
        with open(os.path.join(src, name), "w") as f:
            f.write(text)
    copied = shutil.copy(os.path.join(src, "a.txt"), os.path.join(root, "a_copy.txt"))
    with open(copied) as f:
        print(os.path.basename(copied), f.read())
    shutil.copyfile(os.path.join(src, "b.log"), os.path.join(root, "b.txt"))
    print(sorted(os.listdir(root)))
    dst = shutil.copytree(src, os.path.join(root, "dst"), ignore=shutil.ignore_patterns("*.log"))
    print(sorted(os.listdir(dst)), sorted(os.listdir(os.path.join(dst, "inner"))))
    try:
        shutil.copytree(src, dst)
    except FileExistsError:
        print("FileExistsError")
    moved = shutil.move(os.path.join(root, "b.txt"), os.path.join(root, "dst"))
    print(os.path.basename(moved), os.path.exists(os.path.join(root, "b.txt")))
    shutil.rmtree(dst)
    print(os.path.exists(dst), sorted(os.listdir(root)))
    try:
        shutil.copyfile(copied, copied)
    except shutil.SameFileError:
        print("SameFileError")
    try:
        shutil.rmtree(os.path.join(root, "missing"))
    except FileNotFoundError:
        print("FileNotFoundError")
    shutil.rmtree(os.path.join(root, "missing"), ignore_errors=True)

    with tempfile.NamedTemporaryFile("w", suffix=".dat", dir=root, delete=True) as tmp:
        tmp.write("data")
        name = tmp.name
        tmp.flush()
        print(os.path.exists(name), name.endswith(".dat"))
    print(os.path.exists(name))
    keep = tempfile.NamedTemporaryFile(dir=root, delete=False)
    keep.write(b"kept")
    keep.close()
    with open(keep.name, "rb") as f:
        print(f.read())
    sub = tempfile.mkdtemp(dir=root)
    print(os.path.isdir(sub), os.path.dirname(sub) == root or os.path.dirname(sub) == os.path.abspath(root))
print(os.path.exists(root))
print(shutil.which("definitely-not-a-command-xyz"), tuple(shutil.get_terminal_size((100, 40)))[0] > 0)
