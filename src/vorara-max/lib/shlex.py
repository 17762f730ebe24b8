# Shell-like splitting: the shlex lexer (POSIX and classic modes, punctuation characters),
# split, join and quote.

import sys

__all__ = ["shlex", "split", "quote", "join"]


class shlex:
    def __init__(self, instream=None, infile=None, posix=False, punctuation_chars=False):
        if isinstance(instream, str):
            instream = _StringStream(instream)
        if instream is not None:
            self.instream = instream
            self.infile = infile
        else:
            self.instream = sys.stdin
            self.infile = None
        self.posix = posix
        if posix:
            self.eof = None
        else:
            self.eof = ""
        self.commenters = "#"
        self.wordchars = ("abcdfeghijklmnopqrstuvwxyz"
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
        if self.posix:
            self.wordchars += ("ßàáâãäåæçèéêëìíîïðñòóôõöøùúûüýþÿ"
                               "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞ")
        self.whitespace = " \t\r\n"
        self.whitespace_split = False
        self.quotes = "'\""
        self.escape = "\\"
        self.escapedquotes = '"'
        self.state = " "
        self.pushback = []
        self.lineno = 1
        self.debug = 0
        self.token = ""
        self.filestack = []
        self.source = None
        if not punctuation_chars:
            punctuation_chars = ""
        elif punctuation_chars is True:
            punctuation_chars = "();<>|&"
        self._punctuation_chars = punctuation_chars
        if punctuation_chars:
            self._pushback_chars = []
            self.wordchars += "~-./*?="
            self.wordchars = "".join(c for c in self.wordchars if c not in punctuation_chars)

    @property
    def punctuation_chars(self):
        return self._punctuation_chars

    def push_token(self, tok):
        self.pushback.insert(0, tok)

    def push_source(self, newstream, newfile=None):
        if isinstance(newstream, str):
            newstream = _StringStream(newstream)
        self.filestack.insert(0, (self.infile, self.instream, self.lineno))
        self.infile = newfile
        self.instream = newstream
        self.lineno = 1

    def pop_source(self):
        self.instream.close()
        (self.infile, self.instream, self.lineno) = self.filestack[0]
        self.filestack = self.filestack[1:]
        self.state = " "

    def get_token(self):
        if self.pushback:
            return self.pushback.pop(0)
        raw = self.read_token()
        while raw == self.eof:
            if not self.filestack:
                return self.eof
            self.pop_source()
            raw = self.get_token()
        return raw

    def _next_char(self):
        if self._punctuation_chars and self._pushback_chars:
            return self._pushback_chars.pop()
        return self.instream.read(1)

    # The lexer is a small state machine; self.state is " " between tokens, "a" inside a
    # word, "c" inside a run of punctuation characters, a quote character inside quotes, an
    # escape character right after it, and None at the end of the input. Each _in_* step
    # takes one character and answers True when the token is complete.
    def read_token(self):
        self._quoted = False
        self._escape_return = " "
        while True:
            ch = self._next_char()
            if ch == "\n":
                self.lineno += 1
            state = self.state
            if state is None:
                self.token = ""
                break
            if state == " ":
                done = self._in_space(ch)
            elif state in self.quotes:
                done = self._in_quotes(ch, state)
            elif state in self.escape:
                done = self._in_escape(ch, state)
            else:
                done = self._in_word(ch, state)
            if done:
                break
        result = self.token
        self.token = ""
        if self.posix and not self._quoted and result == "":
            result = None
        return result

    def _have_token(self):
        return bool(self.token) or (self.posix and self._quoted)

    def _skip_comment(self):
        self.instream.readline()
        self.lineno += 1

    def _in_space(self, ch):
        if not ch:
            self.state = None
            return True
        if ch in self.whitespace:
            return self._have_token()
        if ch in self.commenters:
            self._skip_comment()
            return False
        if self.posix and ch in self.escape:
            self._escape_return = "a"
            self.state = ch
            return False
        if ch in self.wordchars:
            self.token = ch
            self.state = "a"
            return False
        if ch in self._punctuation_chars:
            self.token = ch
            self.state = "c"
            return False
        if ch in self.quotes:
            if not self.posix:
                self.token = ch
            self.state = ch
            return False
        if self.whitespace_split:
            self.token = ch
            self.state = "a"
            return False
        # Any other character is a token of its own.
        self.token = ch
        return self._have_token()

    def _in_quotes(self, ch, quote):
        self._quoted = True
        if not ch:
            raise ValueError("No closing quotation")
        if ch == quote:
            if self.posix:
                self.state = "a"
                return False
            self.token += ch
            self.state = " "
            return True
        if self.posix and ch in self.escape and quote in self.escapedquotes:
            self._escape_return = quote
            self.state = ch
            return False
        self.token += ch
        return False

    def _in_escape(self, ch, escape):
        if not ch:
            raise ValueError("No escaped character")
        back = self._escape_return
        # Inside quotes an escape only escapes the quote and itself; before anything else
        # it stays in the text.
        if back in self.quotes and ch != escape and ch != back:
            self.token += escape
        self.token += ch
        self.state = back
        return False

    def _in_word(self, ch, state):
        if not ch:
            self.state = None
            return True
        if ch in self.whitespace:
            self.state = " "
            return self._have_token()
        if ch in self.commenters:
            self._skip_comment()
            if self.posix:
                self.state = " "
                return self._have_token()
            return False
        if state == "c":
            if ch in self._punctuation_chars:
                self.token += ch
                return False
            if ch not in self.whitespace:
                self._pushback_chars.append(ch)
            self.state = " "
            return True
        if self.posix and ch in self.quotes:
            self.state = ch
            return False
        if self.posix and ch in self.escape:
            self._escape_return = "a"
            self.state = ch
            return False
        if (ch in self.wordchars or ch in self.quotes
                or (self.whitespace_split and ch not in self._punctuation_chars)):
            self.token += ch
            return False
        # A character that ends the word starts the next token.
        if self._punctuation_chars:
            self._pushback_chars.append(ch)
        else:
            self.pushback.insert(0, ch)
        self.state = " "
        return self._have_token()

    def sourcehook(self, newfile):
        if newfile[0] == '"':
            newfile = newfile[1:-1]
        return (newfile, open(newfile, "r"))

    def error_leader(self, infile=None, lineno=None):
        if infile is None:
            infile = self.infile
        if lineno is None:
            lineno = self.lineno
        return "\"" + str(infile) + "\", line " + str(lineno) + ": "

    def __iter__(self):
        return self

    def __next__(self):
        token = self.get_token()
        if token == self.eof:
            raise StopIteration
        return token


class _StringStream:
    def __init__(self, text):
        self._text = text
        self._pos = 0

    def read(self, n=-1):
        if n < 0:
            out = self._text[self._pos:]
        else:
            out = self._text[self._pos:self._pos + n]
        self._pos += len(out)
        return out

    def readline(self):
        i = self._text.find("\n", self._pos)
        end = len(self._text) if i < 0 else i + 1
        out = self._text[self._pos:end]
        self._pos = end
        return out

    def close(self):
        pass


def split(s, comments=False, posix=True):
    if s is None:
        raise ValueError("s argument must not be None")
    lex = shlex(s, posix=posix)
    lex.whitespace_split = True
    if not comments:
        lex.commenters = ""
    return list(lex)


def join(split_command):
    return " ".join(quote(arg) for arg in split_command)


_SAFE = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@%+=:,./-_"


def quote(s):
    if not s:
        return "''"
    if not isinstance(s, str):
        raise TypeError("expected string or bytes-like object, got '" + type(s).__name__ + "'")
    for c in s:
        if c not in _SAFE:
            return "'" + s.replace("'", "'\"'\"'") + "'"
    return s
