// base64: both alphabets and alternative characters, the permissive and the validating
// decoder, Base16, the argument kinds and the module's Error class.
#include "data_run.h"

namespace data_test {
namespace {

// Checks base64 and Base16 coding through small scripts whose whole stdout, or final error line,
// must match exactly. Successful programs go through output() and failing ones through
// expect_failures(); each program is a fresh vorara-run process, so the cases share no state and
// their order is free. Several inputs appear in both tests: the permissive decoder turns
// b'YQ==YWJj' into b'a', while validate=True rejects the same bytes. A change to how padding or
// foreign characters are handled therefore has to agree with both tables.
TEST(Base64, EncodeAndDecode) {
  // The bytes fb ff split into the six-bit groups 62, 63 and 60, so they reach both characters
  // that differ between the alphabets: "+/8=" in the standard one, "-_8=" in the other. In
  // b'YQ=a=' the values 24, 16 and 26 give 24*4+1 = 97 ('a') and then 26>>2 = 6.
  const struct {
    // A doubled backslash reaches the script as an escape it interprets itself, whereas a plain \n
    // is already a line break in the program text.
    const char* code;
    const char* out;
  } cases[] = {
      {"print(base64.b64encode(b'\\xfb\\xff', altchars=b'-_'), base64.b64decode(b'YW Jj\\n'), "
       "base64.b16decode(b'01ab', casefold=True))",
       "b'-_8=' b'abc' b'\\x01\\xab'\n"},
      {"print(base64.b64encode(b'abc'), base64.b64encode(b'ab'), base64.b64encode(b'a'), base64.b64encode(b''), "
       "base64.b64encode(bytearray(b'\\xfb\\xff')), base64.urlsafe_b64encode(b'\\xfb\\xff'))",
       "b'YWJj' b'YWI=' b'YQ==' b'' b'+/8=' b'-_8='\n"},
      {"print(base64.b64decode('YWJj'), base64.b64decode(b'YQ=='), base64.b64decode(b'YQ==YWJj'), base64.b64decode(b'=YWJj'), "
       "base64.b64decode(b'YWJj='))",
       "b'abc' b'a' b'a' b'abc' b'abc'\n"},
      // A data character after one "=" continues the group; the next "=" completes it.
      {"print(base64.b64decode(b'YQ=a='))", "b'a\\x06'\n"},
      {"print(base64.b64decode(b'-_8=', altchars=b'-_'), base64.urlsafe_b64decode(b'-_8='), "
       "base64.urlsafe_b64decode(b'+/8='), base64.urlsafe_b64decode(b''), base64.standard_b64decode(b'YW Jj'))",
       "b'\\xfb\\xff' b'\\xfb\\xff' b'\\xfb\\xff' b'' b'abc'\n"},
      {"print(base64.standard_b64encode(b'\\xfb\\xff'), base64.b64decode(bytearray(b'YQ==')))", "b'+/8=' b'a'\n"},
      {"print(base64.b16encode(b'\\x01\\xab'), base64.b16decode(b'01AB'), base64.b16decode(''), base64.b16encode(b''))",
       "b'01AB' b'\\x01\\xab' b'' b''\n"},
      {"print(base64.Error is base64.Error, issubclass(base64.Error, ValueError), base64.Error)",
       "True True <class 'binascii.Error'>\n"},
      {"try:\n    base64.b64decode(b'Y')\nexcept ValueError as e:\n    print('ValueError', e)",
       "ValueError Invalid base64-encoded string: number of data characters (1) cannot be 1 more than a multiple of 4\n"},
  };
  // A script that dies yields "exit N: error" instead of its stdout, so the mismatch message shows
  // the cause.
  for (const auto& c : cases) EXPECT_EQ(output(std::string("import base64\n") + c.code), c.out) << c.code;
}

// The last stderr line must match in full and the exit code must be 1, so both the exception's
// printed name and its wording are fixed here.
TEST(Base64, Failures) {
  // Where an input breaks two rules, the expected text fixes which check wins: in b'YQ==\n' the
  // newline is outside the alphabet, yet the finished padding is reported first.
  expect_failures("import base64\n",
                  {
                      {"base64.b64decode(b'YQ')", "binascii.Error: Incorrect padding"},
                      {"base64.b64decode(b'YQ=')", "binascii.Error: Incorrect padding"},
                      {"base64.b64decode(b'Y W J j Z')",
                       "binascii.Error: Invalid base64-encoded string: number of data characters (5) cannot be 1 more "
                       "than a multiple of 4"},
                      {"base64.b64decode(b'YW Jj', validate=True)", "binascii.Error: Only base64 data is allowed"},
                      {"base64.b64decode(b'YQ==YWJj', validate=True)", "binascii.Error: Excess data after padding"},
                      {"base64.b64decode(b'=YWJj', validate=True)", "binascii.Error: Leading padding not allowed"},
                      {"base64.b64decode(b'YWJj=', validate=True)", "binascii.Error: Excess padding not allowed"},
                      {"base64.b64decode(b'YQ=a=', validate=True)", "binascii.Error: Discontinuous padding not allowed"},
                      {"base64.b64decode(b'YQ==\\n', validate=True)", "binascii.Error: Excess data after padding"},
                      // The standard form never validates.
                      {"print(base64.standard_b64decode(b'YW Jj')); base64.b64decode(b'Y@Q', validate=1)",
                       "binascii.Error: Only base64 data is allowed"},
                      {"base64.b16decode(b'01ab')", "binascii.Error: Non-base16 digit found"},
                      {"base64.b16decode(b'ABC')", "binascii.Error: Odd-length string"},
                      {"base64.b16decode(b'ABG')", "binascii.Error: Non-base16 digit found"},
                      {"base64.b64encode('abc')", "TypeError: a bytes-like object is required, not 'str'"},
                      {"base64.b16encode(3)", "TypeError: a bytes-like object is required, not 'int'"},
                      {"base64.b64encode(b'a', altchars=b'abc')", "AssertionError: b'abc'"},
                      {"base64.b64decode(b'YQ==', altchars='-')", "AssertionError: b'-'"},
                      // The input is converted before altchars.
                      {"base64.b64encode(5, altchars=b'abc')", "TypeError: a bytes-like object is required, not 'int'"},
                      {"base64.b64decode('\\u00e9')", "ValueError: string argument should contain only ASCII characters"},
                      {"base64.b64decode(5)", "TypeError: argument should be a bytes-like object or ASCII string, not 'int'"},
                  });
}

}  // namespace
}  // namespace data_test
