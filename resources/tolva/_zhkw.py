"""Chinese keywords to English before compiling; line numbers stay, columns are mapped back."""

import builtins
import importlib.abc
import importlib.machinery
import importlib.util
import io
import os
import sys
import tokenize

KEYWORDS = {
    "如果": "if", "否则如果": "elif", "否则": "else", "当": "while", "遍历": "for", "在": "in",
    "跳出": "break", "继续": "continue", "略过": "pass", "定义": "def", "返回": "return", "类": "class",
    "且": "and", "或": "or", "非": "not", "是": "is", "真": "True", "假": "False",
    "空": "None", "导入": "import", "从": "from", "作为": "as", "尝试": "try", "捕获": "except",
    "最后": "finally", "抛出": "raise", "使用": "with", "匿名": "lambda", "产出": "yield", "全局": "global",
    "非局部": "nonlocal", "断言": "assert", "删除": "del", "异步": "async", "等待": "await", "匹配": "match",
    "情况": "case",
}
SOFT = {"匹配", "情况"}
_NOT_AFTER_SOFT = {"=", ".", ":", ",", ")", "]", "}", "+=", "-=", "*=", "/=", "//=", "%=", "**=", ">>=", "<<=",
                   "&=", "^=", "|=", "@=", ":="}
_SKIP = {tokenize.NL, tokenize.NEWLINE, tokenize.COMMENT, tokenize.INDENT, tokenize.DEDENT, tokenize.ENCODING}

_original_compile = builtins.compile
_original_eval = builtins.eval
_original_exec = builtins.exec


def _has_keyword(source):
    return any(word in source for word in KEYWORDS)


def _tokens(source):
    out = []
    try:
        for tok in tokenize.generate_tokens(io.StringIO(source).readline):
            out.append(tok)
    except (tokenize.TokenError, SyntaxError, IndentationError):
        pass
    return out


def _soft_applies(tokens, index, starts_line):
    if not starts_line:
        return False
    following = [t for t in tokens[index + 1:] if t.type not in _SKIP]
    if following and following[0].string in _NOT_AFTER_SOFT:
        return False
    # The logical line must end with ":".
    last = None
    for tok in tokens[index + 1:]:
        if tok.type == tokenize.NEWLINE or tok.type == tokenize.ENDMARKER:
            break
        if tok.type not in _SKIP:
            last = tok
    return last is not None and last.string == ":"


def translate(source):
    """(translated text, column table {row: [(column, old length, new length)]})."""
    columns = {}
    if not _has_keyword(source):
        return source, columns
    tokens = _tokens(source)
    edits = []
    previous = None
    starts_line = True
    for i, tok in enumerate(tokens):
        if tok.type in _SKIP:
            if tok.type in (tokenize.NEWLINE, tokenize.NL) and tok.type == tokenize.NEWLINE:
                starts_line = True
            continue
        if tok.type == tokenize.NAME and tok.string in KEYWORDS and not (previous is not None and previous.string == "."):
            if tok.string not in SOFT or _soft_applies(tokens, i, starts_line):
                edits.append(tok)
        previous = tok
        starts_line = False
    if not edits:
        return source, columns
    lines = source.splitlines(keepends=True)
    by_row = {}
    for tok in edits:
        by_row.setdefault(tok.start[0], []).append(tok)
    for row, toks in by_row.items():
        line = lines[row - 1]
        shift = 0
        for tok in sorted(toks, key=lambda t: t.start[1]):
            col = tok.start[1] + shift
            new = KEYWORDS[tok.string]
            line = line[:col] + new + line[col + len(tok.string):]
            columns.setdefault(row, []).append((tok.start[1], len(tok.string), len(new)))
            shift += len(new) - len(tok.string)
        lines[row - 1] = line
    return "".join(lines), columns


def original_column(columns, row, column):
    """The untranslated column of a translated column (both 0-based)."""
    shift = 0
    for start, old, new in columns.get(row, ()):
        new_start = start + shift
        if column < new_start:
            break
        if column < new_start + new:
            return start
        shift += new - old
    return column - shift


def _map_syntax_error(error, source, columns):
    if error.lineno and columns.get(error.lineno):
        if error.offset:
            error.offset = original_column(columns, error.lineno, error.offset - 1) + 1
        end = getattr(error, "end_offset", None)
        if end:
            error.end_offset = original_column(columns, error.end_lineno or error.lineno, end - 1) + 1
        lines = source.splitlines()
        if 0 < error.lineno <= len(lines):
            error.text = lines[error.lineno - 1] + "\n"
    return error


def _translated(source):
    if isinstance(source, (bytes, bytearray)):
        try:
            text = bytes(source).decode("utf-8-sig")
        except UnicodeDecodeError:
            return source, {}
        return translate(text) if _has_keyword(text) else (source, {})
    if isinstance(source, str):
        return translate(source)
    return source, {}


def zh_compile(source, filename, mode, flags=0, dont_inherit=False, optimize=-1, **kw):
    text, columns = _translated(source)
    try:
        return _original_compile(text, filename, mode, flags, dont_inherit, optimize, **kw)
    except SyntaxError as e:
        original = source if isinstance(source, str) else ""
        raise _map_syntax_error(e, original, columns)


def zh_eval(source, *args, **kw):
    if isinstance(source, str):
        source = source.lstrip(" \t")
        source = translate(source)[0]
    return _original_eval(source, *args, **kw)


def zh_exec(source, *args, **kw):
    if isinstance(source, str):
        source = translate(source)[0]
    return _original_exec(source, *args, **kw)


def _normalise(path):
    return os.path.normcase(os.path.normpath(os.path.abspath(path)))


class _Loader(importlib.machinery.SourceFileLoader):
    def source_to_code(self, data, path, *, _optimize=-1):
        return zh_compile(data, path, "exec", dont_inherit=True, optimize=_optimize)


class _Finder(importlib.abc.MetaPathFinder):
    def __init__(self, roots):
        self.roots = [_normalise(r) for r in roots]

    def _under(self, path):
        p = _normalise(path)
        return any(p == r or p.startswith(r + os.sep) for r in self.roots)

    def find_spec(self, name, path=None, target=None):
        spec = importlib.machinery.PathFinder.find_spec(name, path)
        if spec is None or not spec.origin or not spec.origin.endswith(".py") or not self._under(spec.origin):
            return None
        loader = _Loader(name, spec.origin)
        return importlib.util.spec_from_file_location(name, spec.origin, loader=loader,
                                                      submodule_search_locations=spec.submodule_search_locations)


_installed = None


def install(roots):
    """Translate the project's own modules and every text given to compile, eval or exec."""
    global _installed
    if _installed is not None and _installed in sys.meta_path:
        sys.meta_path.remove(_installed)
    _installed = _Finder(list(roots))
    if roots:
        sys.meta_path.insert(0, _installed)
    builtins.compile = zh_compile
    builtins.eval = zh_eval
    builtins.exec = zh_exec
    try:
        import inspect
        finder = inspect.BlockFinder
        original = finder.tokeneater
        if not getattr(original, "_tolva", False):
            aliases = {"定义": "def", "类": "class", "匿名": "lambda", "异步": "async"}

            def tokeneater(self, type, token, srowcol, erowcol, line, _orig=original):
                return _orig(self, type, aliases.get(token, token), srowcol, erowcol, line)

            tokeneater._tolva = True
            finder.tokeneater = tokeneater
    except (ImportError, AttributeError):
        pass
