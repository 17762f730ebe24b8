#!/usr/bin/env bash
# Parses every .py file of the machine's Python standard library with vorarac --parse:
# - no file may crash or hang;
# - a file that Python's own ast.parse accepts must give no syntax error, unless it uses a
#   construct VoraRa does not have (KNOWN below, one example each);
# - with --shapes, for a file both accept, the two trees must hold the same nodes under the
#   same parents: the multisets of "parent > child" node kinds (with operators and contexts,
#   e.g. "BinOp Add > Name Load") must agree, which catches lost, extra or regrouped nodes.
# - with --chinese, every file that parses is written again with the Chinese spelling of each
#   keyword and must give the same tree (spans aside).
#   tests/corpus/parse_stdlib.sh [build-dir] [--shapes] [--chinese]   (default build/; each
#   option adds about 40 s)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
vorarac=$build/bin/vorarac
[ -x "$vorarac" ] || { echo "parse_stdlib: $vorarac not built" >&2; exit 2; }

TOLVA_ROOT=$root python3 - "$vorarac" "$@" <<'PY'
import ast, collections, io, os, re, subprocess, sys, sysconfig, tempfile, tokenize, warnings
from concurrent.futures import ThreadPoolExecutor

vorarac = sys.argv[1]

# Files that use constructs VoraRa does not have, with one example each.
KNOWN = {
    "idlelib/redirector.py": "a tuple as an f-string field: f\"{a,}\"",
    "test/test_fstring.py": "a tuple as an f-string field: f'{3,}'",
    "test/test_argparse.py": "parenthesised with-items: with (A() as a, B() as b):",
    "test/test_tarfile.py": "parenthesised with-items: with (open(x) as a, open(y) as b):",
    "test/test_grammar.py": "a decorator that is not a plain expression: @d := null",
    "test/test_patma.py": "complex-number literal patterns: case 0 + 0j:",
    "test/test_typing.py": "a starred parameter annotation: def f(*args: *Ts):",
    "test/test_unicode_identifiers.py": "identifier characters outside the letters and digits (U+E0100)",
    "test/test_source_encoding.py": "source text that is not UTF-8 (coding declarations)",
    "test/encoded_modules/module_iso_8859_1.py": "source text that is not UTF-8 (iso-8859-1)",
    "test/encoded_modules/module_koi8_r.py": "source text that is not UTF-8 (koi8-r)",
}

# Files whose trees differ from Python's where VoraRa reads a construct differently.
KNOWN_SHAPES = {
    "test/test_genericalias.py": "a lone starred subscript is not made a tuple: tuple[*Ts]",
    "distutils/tests/__init__.py": "a parenthesised with-item list is one tuple: with (a, b):",
    "test/test_ensurepip.py": "a parenthesised with-item list is one tuple: with (a, b):",
}
shapes = "--shapes" in sys.argv[2:]
chinese = "--chinese" in sys.argv[2:]

# English keyword -> Chinese spelling, from the same table the lexer is built from.
ZH = {}
with open(os.path.join(os.environ["TOLVA_ROOT"], "src/vesk-metadata/metadata/keywords_zh.fm"), encoding="utf-8") as f:
    for line in f.read().splitlines()[1:]:
        if "=" in line:
            zh, en = (x.strip() for x in line.split("="))
            if en not in ("match", "case"):
                ZH[en] = zh

def to_chinese(text):
    lines = text.split("\n")
    edits = collections.defaultdict(list)
    for t in tokenize.generate_tokens(io.StringIO(text).readline):
        if t.type == tokenize.NAME and t.string in ZH:
            edits[t.start[0]].append((t.start[1], t.end[1], ZH[t.string]))
    for ln, es in edits.items():
        s = lines[ln - 1]
        for a, b, zh in sorted(es, reverse=True):
            s = s[:a] + zh + s[b:]
        lines[ln - 1] = s
    return "\n".join(lines)

tmpdir = tempfile.mkdtemp(prefix="vorara_zh_")

stdlib = sysconfig.get_paths()["stdlib"]
files = []
for dirpath, dirnames, filenames in os.walk(stdlib):
    dirnames[:] = sorted(d for d in dirnames if d not in ("site-packages", "__pycache__"))
    files += [os.path.join(dirpath, f) for f in sorted(filenames) if f.endswith(".py")]

def python_tree(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return ast.parse(data)
    except Exception:
        return None

CTX = (ast.Name, ast.Attribute, ast.Subscript, ast.Starred, ast.List, ast.Tuple)
OPS = (ast.BinOp, ast.UnaryOp, ast.BoolOp, ast.AugAssign)

# Both trees are reduced to a multiset of "parent > child" node kinds (with operators and
# contexts), so that a lost or extra node, a wrong operator and a wrong grouping all show.
def python_kind(node):
    name = type(node).__name__
    if isinstance(node, ast.Constant):
        v = node.value
        return ("Bool" if isinstance(v, bool) else "None" if v is None else
                "Ellipsis" if v is Ellipsis else "Str" if isinstance(v, str) else
                "Bytes" if isinstance(v, bytes) else "Number")
    if isinstance(node, CTX):
        return f"{name} {type(node.ctx).__name__}"
    if isinstance(node, OPS):
        return f"{name} {type(node.op).__name__}"
    if isinstance(node, ast.Compare):
        return "Compare " + " ".join(type(o).__name__ for o in node.ops)
    return name

def python_counts(tree):
    counts = collections.Counter()
    def visit(node, parent, in_joined=False, is_spec=False):
        if isinstance(node, (ast.expr_context, ast.operator, ast.unaryop, ast.boolop, ast.cmpop)):
            return
        if isinstance(node, ast.Constant) and in_joined:
            return  # literal text of an f-string
        transparent = isinstance(node, (ast.keyword, ast.arguments)) or (
            isinstance(node, ast.JoinedStr) and is_spec)
        kind = None if transparent else python_kind(node)
        if kind is not None:
            counts[f"{parent} > {kind}"] += 1
        for field, value in ast.iter_fields(node):
            for child in value if isinstance(value, list) else [value]:
                if isinstance(child, ast.AST):
                    visit(child, kind or parent, isinstance(node, ast.JoinedStr),
                          isinstance(node, ast.FormattedValue) and field == "format_spec")
    visit(tree, "-")
    return counts

# Our dump: one node per line, children indented by two spaces; lines ending in ":" are
# labels, and a few record lines stand for Python's nodes or are transparent.
RENAME = {"elif": "If", "except": "ExceptHandler", "for": "comprehension", "async": "comprehension",
          "field": "FormattedValue", "item": "withitem", "case": "match_case", "alias": "alias",
          "arg": "arg", "posonly": "arg", "kwonly": "arg", "vararg": "arg", "kwarg": "arg"}
TRANSPARENT = {"keyword", "decorator", "bases", "arguments", "else", "entry"}
SPAN = re.compile(r" @[0-9:-]+$")
SPANS = re.compile(r" @[0-9:-]+$", re.M)
QUOTED = re.compile(r'"(?:[^"\\]|\\.)*"')

def our_kind(words):
    head = words[0]
    if head in RENAME:
        return RENAME[head]
    if head in ("Name", "Attribute", "Subscript", "Starred", "List", "Tuple", "BinOp",
                "UnaryOp", "BoolOp", "AugAssign"):
        return f"{head} {words[1]}"
    if head == "Compare":
        return " ".join(words)
    return head

def our_counts(dump):
    counts = collections.Counter()
    stack = []  # (depth, kind or None, label)
    for raw in dump.split("\n"):
        if not raw.strip():
            continue
        depth = (len(raw) - len(raw.lstrip(" "))) // 2
        line = SPAN.sub("", raw.strip())
        while stack and stack[-1][0] >= depth:
            stack.pop()
        words = QUOTED.sub("", line).split()
        if line.endswith(":"):
            stack.append((depth, None, line[:-1]))
            continue
        if words[0] == "literal":
            stack.append((depth, None, "literal"))
            continue
        kind = None if words[0] in TRANSPARENT else our_kind(words)
        if kind is not None:
            # A parameter's default belongs to the parameter list in Python's tree.
            parent, skip_arg = "-", False
            for _, k, label in reversed(stack):
                if label == "default":
                    skip_arg = True
                elif k is not None:
                    if skip_arg and k == "arg":
                        skip_arg = False
                        continue
                    parent = k
                    break
            counts[f"{parent} > {kind}"] += 1
        stack.append((depth, kind, None))
    return counts

def run(path):
    try:
        r = subprocess.run([vorarac, "--parse", path], stderr=subprocess.PIPE, timeout=60,
                           stdout=subprocess.PIPE if shapes or chinese else subprocess.DEVNULL)
        out = r.stdout.decode("utf-8", "replace") if shapes or chinese else ""
        zh_diff = None
        if chinese and r.returncode == 0:
            try:
                with open(path, encoding="utf-8") as f:
                    zh_text = to_chinese(f.read())
            except (SyntaxError, UnicodeDecodeError, tokenize.TokenError):
                zh_text = None
            if zh_text is not None:
                zh_path = os.path.join(tmpdir, path.replace(os.sep, "_"))
                with open(zh_path, "w", encoding="utf-8") as f:
                    f.write(zh_text)
                z = subprocess.run([vorarac, "--parse", zh_path], capture_output=True, timeout=60)
                if z.returncode != 0 or SPANS.sub("", z.stdout.decode("utf-8", "replace")) != SPANS.sub("", out):
                    zh_diff = z.stderr.decode("utf-8", "replace").split("\n")[0] or "different tree"
                os.remove(zh_path)
                zh_diff = zh_diff or ""
        return path, r.returncode, out, r.stderr.decode("utf-8", "replace"), zh_diff
    except subprocess.TimeoutExpired:
        return path, "timeout", "", "", None

crashes, mismatches, shape_diffs, zh_diffs, rejected_by_both, compared = [], [], [], [], 0, 0
zh_compared = 0
with ThreadPoolExecutor(max_workers=4) as pool:
    for path, code, out, err, zh_diff in pool.map(run, files):
        rel = os.path.relpath(path, stdlib)
        if zh_diff is not None:
            zh_compared += 1
            if zh_diff:
                zh_diffs.append((rel, zh_diff))
        if code not in (0, 1):
            crashes.append((rel, code, err[-500:]))
            continue
        tree = python_tree(path) if code == 1 or shapes else None
        if code == 1:
            if tree is not None:
                mismatches.append((rel, err.splitlines()[0] if err else ""))
            else:
                rejected_by_both += 1
        elif tree is not None and shapes:
            compared += 1
            theirs, ours = python_counts(tree), our_counts(out)
            if theirs != ours and rel not in KNOWN_SHAPES:
                keys = sorted(k for k in set(theirs) | set(ours) if theirs[k] != ours[k])
                shape_diffs.append((rel, ", ".join(f"{k}: python {theirs[k]} vorara {ours[k]}" for k in keys[:6])))

known = [(p, e) for p, e in mismatches if p in KNOWN]
unexpected = [(p, e) for p, e in mismatches if p not in KNOWN]
print(f"parse_stdlib: {len(files)} files, {len(crashes)} crashes or hangs, "
      f"{len(unexpected)} unexpected and {len(known)} known differences from ast.parse, "
      f"{rejected_by_both} rejected by both" +
      (f"; {compared} trees compared, {len(shape_diffs)} differ unexpectedly" if shapes else "") +
      (f"; {zh_compared} rewritten with Chinese keywords, {len(zh_diffs)} of them differ" if chinese else ""))
for path, code, err in crashes:
    print(f"CRASH {code} {path}\n{err}")
for path, first in unexpected:
    print(f"DIFF {path}: {first}")
for path, detail in shape_diffs:
    print(f"TREE {path}: {detail}")
for path, detail in zh_diffs:
    print(f"CHINESE {path}: {detail}")
for path, first in known:
    print(f"known {path}: {KNOWN[path]}")
if shapes:
    for path, why in KNOWN_SHAPES.items():
        print(f"known tree difference {path}: {why}")
os.rmdir(tmpdir)
sys.exit(1 if crashes or unexpected or shape_diffs or zh_diffs else 0)
PY
