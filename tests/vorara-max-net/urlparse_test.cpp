// urllib.parse through vorara-run: quoting, query strings, splitting, joining and the result
// objects, with the package hook that hands out the submodules.
#include "net_run.h"

namespace net_test {
namespace {

// Python source that runs ahead of the cases. It ends in a newline, so a test can append setup
// statements of its own, as the ones that bind u, or s and p, do. The second text of each pair
// shows the outcome as str() would: a lone string appears bare (a%20b), strings inside a tuple
// carry their quotes, and a raised exception reads as its type name, a colon and the message.
constexpr const char* kPrelude =
    "from urllib.parse import quote, quote_plus, unquote, unquote_plus, urlencode, parse_qs, parse_qsl, "
    "urlsplit, urlparse, urlunsplit, urlunparse, urljoin, SplitResult, ParseResult\n";

// Quoting works on the UTF-8 bytes of a text, so é gives two escapes, %C3%A9, while the single
// byte b'\xff' gives %FF. quote leaves '/' alone by default and quote_plus does not, which is why
// 'a b/c' becomes 'a%20b/c' in one and 'a+b%2Fc' in the other. A space listed in safe survives
// even quote_plus, but a non-ASCII character in safe has no effect: é is still escaped.
TEST(UrlQuoting, QuoteAndUnquote) {
  // A '%' without two hex digits after it is copied as it stands, and reading resumes at the next
  // character: in '%%41' the first '%' stays and '%41' still decodes, giving '%A'. Bytes that are
  // not valid UTF-8, such as a lone %E9, turn into U+FFFD. unquote_plus has to replace '+' before
  // it decodes the escapes, since '%2B' must come out as '+' and not as a space. Messages are
  // matched word for word, and quote_plus reports a bad argument under the name quote().
  expect_cases(kPrelude, {
                             {"(quote('a b/c'), quote('a b/c', safe=''), quote_plus('a b/c'), quote_plus('a b', safe=' '))",
                              "('a%20b/c', 'a%20b%2Fc', 'a+b%2Fc', 'a b')"},
                             {"(quote('~_.-'), quote('\\u00e9'), quote(b'\\xff'), quote('\\u00e9', safe='\\u00e9'))",
                              "('~_.-', '%C3%A9', '%FF', '%C3%A9')"},
                             {"(quote(bytearray(b'a b')), quote('x', safe=b'x'), quote('&=', None))", "('a%20b', 'x', '%26%3D')"},
                             {"quote(1)", "TypeError: quote() doesn't support 'int' objects"},
                             {"quote_plus(None)", "TypeError: quote() doesn't support 'NoneType' objects"},
                             {"quote('x', safe=1)", "TypeError: safe 要是 str 或 bytes，不是 int"},
                             {"(unquote('%41%42'), unquote('%4a%4A'), unquote('%zz'), unquote('abc%4'), unquote('100%'))",
                              "('AB', 'JJ', '%zz', 'abc%4', '100%')"},
                             {"(unquote('%E9') == '\\ufffd', unquote('a+b'), unquote_plus('a+b'), unquote_plus('%2B'))",
                              "(True, 'a+b', 'a b', '+')"},
                             {"(unquote(b'%41'), unquote('%C3%A9') == '\\u00e9', unquote('%%41'))", "('A', True, '%A')"},
                             {"unquote(3)", "TypeError: string 要是 str 或 bytes，不是 int"},
                         });
}

// A query is cut at '&' and not at ';', so 'a=1;b=2' is one pair whose value is '1;b=2'. The first
// '=' in a piece ends the name: 'a=b=c' gives ('a', 'b=c'), and '=x' is kept with an empty name.
// Pieces with a blank value are dropped unless keep_blank_values is set; the empty piece between
// two '&' is dropped in both modes.
TEST(UrlQuoting, QueryStrings) {
  // parse_qs groups by the decoded name, so 'a+b' and 'a%20b' share one list. urlencode turns
  // names and values into text before quoting: None becomes 'None', and without doseq the tuple
  // (1, 2) is written as '(1, 2)' and then escaped. With doseq a list gives one pair per item,
  // hence nothing at all for an empty list, while a str still counts as one value. The last case
  // shows that safe is checked even when there is nothing to encode.
  expect_cases(kPrelude, {
                             {"parse_qsl('a=1&b=2&a=3')", "[('a', '1'), ('b', '2'), ('a', '3')]"},
                             {"parse_qs('a=1&b=2&a=3')", "{'a': ['1', '3'], 'b': ['2']}"},
                             {"(parse_qsl('a=&b&&c=1'), parse_qsl('a=&b&&c=1', keep_blank_values=True))",
                              "([('c', '1')], [('a', ''), ('b', ''), ('c', '1')])"},
                             {"(parse_qsl('a=b=c'), parse_qsl('=x'), parse_qsl('a=1;b=2'), parse_qsl('x=%20+%2B'))",
                              "([('a', 'b=c')], [('', 'x')], [('a', '1;b=2')], [('x', '  +')])"},
                             {"(parse_qs(b'k=%C3%A9'), parse_qs(''), parse_qs('a+b=1&a%20b=2'))",
                              "({'k': ['é']}, {}, {'a b': ['1', '2']})"},
                             {"parse_qs(None)", "TypeError: qs 要是 str 或 bytes，不是 NoneType"},
                             {"(urlencode({'a': 'b c', 'd': '\\u00e9'}), urlencode([('a', 1), ('b', None)]))",
                              "('a=b+c&d=%C3%A9', 'a=1&b=None')"},
                             {"(urlencode({'a': [1, 2]}, doseq=True), urlencode({'a': []}, doseq=True), "
                              "urlencode({'a': 'xy'}, doseq=True), urlencode({'a': (1, 2)}))",
                              "('a=1&a=2', '', 'a=xy', 'a=%281%2C+2%29')"},
                             {"(urlencode({'p': '/x'}, safe='/'), urlencode({b'k\\xff': b'\\x00'}), urlencode([]))",
                              "('p=/x', 'k%FF=%00', '')"},
                             {"(urlencode((['a', 'b'], ('c', 'd'))), urlencode(iter([('e', 'f')])))", "('a=b&c=d', 'e=f')"},
                             {"urlencode('ab')", "TypeError: not a valid non-string sequence or mapping object"},
                             {"urlencode(5)", "TypeError: not a valid non-string sequence or mapping object"},
                             {"urlencode([('a', 'b', 'c')])", "TypeError: not a valid non-string sequence or mapping object"},
                             {"urlencode({}, safe=3)", "TypeError: safe 要是 str 或 bytes，不是 int"},
                         });
}

// Splitting lower-cases the scheme but leaves netloc as written; the hostname property does its
// own lower-casing, so 'HostA' stays in the tuple and reads back as 'hosta'. A prefix that is no
// valid scheme, because it starts with a digit ('1http') or holds an underscore ('a_b'), stays in
// the path with its colon. The scheme argument fills in for a URL that names none, so 'HTTP:x'
// ignores 'FTP'.
TEST(UrlSplitting, SplitAndParse) {
  // urlsplit leaves ';p' in the path; urlparse moves it to params, looking in the last path
  // segment alone: '/a;b/c;d;e' gives '/a;b/c' and 'd;e'. The user part ends at the last '@' and
  // the port starts after the last ':', so 'a:b:c' is host 'a:b' with port text 'c'. Port text
  // that is empty or not a number reads as None instead of raising, and a number is returned
  // without a range check, as with 99999. An empty user name is '', an absent password is None.
  expect_cases(std::string(kPrelude) + "u = urlsplit('HTTP://us:pw@HostA:8080/a/b;p?q=1#f')\n",
               {
                   {"tuple(u)", "('http', 'us:pw@HostA:8080', '/a/b;p', 'q=1', 'f')"},
                   {"(u.username, u.password, u.hostname, u.port)", "('us', 'pw', 'hosta', 8080)"},
                   {"(urlparse(u.geturl()).path, urlparse(u.geturl()).params)", "('/a/b', 'p')"},
                   {"(urlsplit('  http://h/x  ').netloc, urlsplit('  http://h/x  ').path)", "('h', '/x')"},
                   {"(tuple(urlsplit('1http://x')), tuple(urlsplit('a_b:c')), tuple(urlsplit('mailto:x')))",
                    "(('', '', '1http://x', '', ''), ('', '', 'a_b:c', '', ''), ('mailto', '', 'x', '', ''))"},
                   {"(urlsplit('x', scheme='ftp').scheme, urlsplit('HTTP:x', scheme='FTP').scheme, urlsplit(b'x', b'y').scheme)",
                    "('ftp', 'http', 'y')"},
                   {"tuple(urlsplit('http://h/p#f?q', allow_fragments=False))", "('http', 'h', '/p#f', 'q', '')"},
                   // None is the default, as for any optional argument given as None.
                   {"(urlsplit('h#f', '', None).fragment, urlparse('h#f', '', None).fragment)", "('f', 'f')"},
                   {"(tuple(urlsplit('//h')), tuple(urlsplit('http://h?x#y')))",
                    "(('', 'h', '', '', ''), ('http', 'h', '', 'x', 'y'))"},
                   {"(urlparse('/a;b/c;d;e').path, urlparse('/a;b/c;d;e').params)", "('/a;b/c', 'd;e')"},
                   {"(urlsplit('http://h:abc/').port, urlsplit('http://h:/').port, urlsplit('http://h:-5/').port, "
                    "urlsplit('http://h:99999/').port, urlsplit('http://h:+7/').port, urlsplit('http://h:99999999999999999999/').port)",
                    "(None, None, -5, 99999, 7, None)"},
                   {"(urlsplit('http://[::1]:80/').hostname, urlsplit('http://[::1]:80/').port, "
                    "urlsplit('http://[::1/x').hostname, urlsplit('http://[::1/x').port)",
                    "('::1', 80, '::1', None)"},
                   {"(urlsplit('http://a:b:c/').hostname, urlsplit('http://a:b:c/').port, urlsplit('http:///x').hostname)",
                    "('a:b', None, None)"},
                   {"(urlsplit('http://@h').username, urlsplit('http://u@h').password, urlsplit('http://a@b@c').hostname, "
                    "urlsplit('http://\\u00c4X/').hostname)",
                    "('', None, 'c', 'äx')"},
                   {"urlsplit('http://h/').params", "AttributeError: 'SplitResult' object has no attribute 'params'"},
                   {"urlparse('http://h/').params", ""},
                   {"urlsplit(5)", "TypeError: urlstring 要是 str 或 bytes，不是 int"},
                   {"urlsplit('x', 5)", "TypeError: scheme 要是 str 或 bytes，不是 int"},
               });
}

TEST(UrlSplitting, UnsplitAndJoin) {
  // A wrong number of items is reported with both counts, but a non-sequence and a non-text item
  // share one message. In the urljoin list the base directory is /b/c/: '../g' removes c and gives
  // /b/g, and surplus '..' steps stop at the root, so '../../../../g' gives /g. '?y' keeps the
  // base path with its ';p', and '#s' keeps the base query too. A reference that repeats the base
  // scheme without a host, 'HTTP:c', is resolved as a relative one.
  expect_cases(kPrelude,
               {
                   {"(urlunsplit(('http', 'h', 'p', 'q', 'f')), urlunsplit(('file', '', '/etc/x', '', '')), "
                    "urlunsplit(('http', '', '', '', '')), urlunsplit(('mailto', '', 'x', '', '')), urlunsplit(('', '', '//x', '', '')))",
                    "('http://h/p?q#f', 'file:///etc/x', 'http:', 'mailto:x', '//x')"},
                   {"(urlunparse(('http', 'h', '/p', 'a', 'q', '')), urlunsplit(['HTTP', 'h', '', '', '']))",
                    "('http://h/p;a?q', 'HTTP://h')"},
                   {"urlunparse(urlsplit('http://h/'))", "ValueError: not enough values to unpack (expected 6, got 5)"},
                   {"urlunsplit(['a'] * 7)", "ValueError: too many values to unpack (expected 5, got 7)"},
                   {"urlunsplit([])", "ValueError: not enough values to unpack (expected 5, got 0)"},
                   {"urlunsplit(5)", "TypeError: urlunparse() 要一个 6 项（urlunsplit 是 5 项）的序列"},
                   {"urlunsplit(('a', 1, '', '', ''))", "TypeError: urlunparse() 要一个 6 项（urlunsplit 是 5 项）的序列"},
                   {"(urlsplit('http://h/p?q#f').geturl(), urlsplit('HTTP://h').geturl(), urlparse('http://h/a;b').geturl())",
                    "('http://h/p?q#f', 'http://h', 'http://h/a;b')"},
                   {"[urljoin('http://a/b/c/d;p?q', r) for r in ['g', '../g', '../../../../g', '.', '..', '?y', '#s', '//g', '/./g']]",
                    "['http://a/b/c/g', 'http://a/b/g', 'http://a/g', 'http://a/b/c/', 'http://a/b/', 'http://a/b/c/d;p?y', "
                    "'http://a/b/c/d;p?q#s', 'http://g', 'http://a/g']"},
                   {"(urljoin('http://a', 'b'), urljoin('http://a/b', 'https://c/d'), urljoin('http://a/b', 'HTTP:c'), "
                    "urljoin('', 'x'), urljoin('http://a/', ''))",
                    "('http://a/b', 'https://c/d', 'http://a/c', 'x', 'http://a/')"},
                   {"(urljoin(' http://h/a', 'b'), urljoin('a/b', '../c'), urljoin('mailto:a', 'b'), urljoin(b'http://a/', b'x'))",
                    "(' http://h/b', 'a/c', 'mailto:b', 'http://a/x')"},
                   {"urljoin('http://a/', 3)", "TypeError: url 要是 str 或 bytes，不是 int"},
               });
}

// A result equals a tuple or list of the same texts, so it must also hash like that tuple;
// otherwise the lookup of a plain tuple in {s: 1} would miss. s and p come from one URL yet
// differ, having five and six items.
TEST(UrlResults, BehaveAsTuplesOfTheirTexts) {
  // Items can be reached by name, by index, by iteration and by unpacking. Negative indexes count
  // from the end, so s[-1] is the empty fragment. An index just past the end is an IndexError, but
  // 2**70 fails earlier, in the conversion of the index, with an OverflowError. The constructors
  // accept bytes and join them as text: b'a' with path 'c' and params 'p' gives 'a:c;p'.
  expect_cases(std::string(kPrelude) + "s = urlsplit('http://h/a')\np = urlparse('http://h/a')\n",
               {
                   {"(s == ('http', 'h', '/a', '', ''), s == ['http', 'h', '/a', '', ''], s == p, s == 5, s == urlsplit('http://h/a'))",
                    "(True, True, False, False, True)"},
                   {"repr(urlparse('http://h'))", "ParseResult(scheme='http', netloc='h', path='', params='', query='', fragment='')"},
                   {"str(s)", "SplitResult(scheme='http', netloc='h', path='/a', query='', fragment='')"},
                   {"(len(s), len(p), s[-1], s[2], list(p))", "(5, 6, '', '/a', ['http', 'h', '/a', '', '', ''])"},
                   {"s[5]", "IndexError: tuple index out of range"},
                   {"s['x']", "TypeError: 'str' object cannot be interpreted as an integer（index）"},
                   {"s[2**70]", "OverflowError: index 太大"},
                   {"(lambda a, b, c, d, e: c)(*s)", "/a"},
                   {"({s: 1}[('http', 'h', '/a', '', '')], hash(s) == hash(tuple(s)))", "(1, True)"},
                   {"(SplitResult('a', 'b', 'c', 'd', 'e').geturl(), ParseResult(b'a', '', 'c', 'p', '', '').geturl())",
                    "('a://b/c?d#e', 'a:c;p')"},
                   {"SplitResult('a', 'b', 3, 'd', 'e')", "TypeError: path 要是 str 或 bytes，不是 int"},
                   {"s.nothing", "AttributeError: 'SplitResult' object has no attribute 'nothing'"},
               });
}

// The setup imports the bare package and no submodule, so reading urllib.parse, urllib.error or
// urllib.request has to produce the module at that moment. kPrelude would spoil this, since it
// imports urllib.parse first. A failed lookup names the module in which it failed: 'urllib' for an
// unknown submodule, 'urllib.error' for an unknown name inside one.
TEST(UrlPackage, HandsOutItsSubmodules) {
  expect_cases("import urllib\n",
               {
                   {"urllib.parse.quote('a b')", "a%20b"},
                   {"(urllib.error.URLError.__name__, issubclass(urllib.error.HTTPError, urllib.error.URLError), "
                    "issubclass(urllib.error.URLError, OSError))",
                    "('URLError', True, True)"},
                   {"urllib.request.Request('http://h').full_url", "http://h"},
                   {"urllib.nothing", "AttributeError: module 'urllib' has no attribute 'nothing'"},
                   {"urllib.error.Other", "AttributeError: module 'urllib.error' has no attribute 'Other'"},
               });
}

}  // namespace
}  // namespace net_test
