// The zlib module as scripts see it through vorara-run: results, argument rules and errors.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

struct Case {
  const char* code;
  const char* out;  // expected stdout, or the end of stderr when `fails`
  bool fails = false;
};

TEST(ZlibModule, ScriptsSeeResultsAndErrors) {
  const Case cases[] = {
      {"import zlib; print(zlib.crc32(b'abc'), zlib.adler32(b'abc'), zlib.compress(b'').hex())",
       "891568578 38600999 789c030000000001\n"},
      {"import zlib; print(zlib.adler32(b'', 0xFFFFFFFF), zlib.crc32(b'', -1), zlib.adler32(b''))",
       "4294967295 4294967295 1\n"},
      {"import zlib; print(zlib.crc32(b'c', zlib.crc32(b'ab')), zlib.crc32(bytearray(b'abc')))",
       "891568578 891568578\n"},
      {"import zlib; g = zlib.compress(b'hello' * 1000, wbits=31); "
       "print(g[:10].hex(), len(zlib.decompress(g, 31)), len(zlib.decompress(g, 47)))",
       "1f8b08000000000000ff 5000 5000\n"},
      {"import zlib; print(zlib.compress(b'x', 9)[:2].hex(), zlib.compress(b'x', 1, 9)[:2].hex(), "
       "zlib.compress(b'x', None)[:2].hex(), zlib.compress(b'x', wbits=-9).hex())",
       "78da 7801 789c ab0000\n"},
      {"import zlib; z = zlib.compress(b'abc'); print(zlib.decompress(z + b'tail', 0), "
       "zlib.decompress(z, bufsize=0))",
       "b'abc' b'abc'\n"},
      {"import zlib; print(zlib.MAX_WBITS, zlib.Z_FINISH, zlib.Z_DEFAULT_COMPRESSION, "
       "zlib.ZLIB_VERSION, issubclass(zlib.error, Exception))",
       "15 4 -1 1.3.1 True\n"},
      {"import zlib\ntry:\n  zlib.decompress(b'garbage')\nexcept zlib.error as e:\n  print(e)",
       "Error -3 while decompressing data: invalid data\n"},
      {"import zlib; zlib.decompress(zlib.compress(b'abc' * 100)[:10])",
       "zlib.error: Error -5 while decompressing data: incomplete or truncated stream\n", true},
      {"import zlib; zlib.decompress(b'x' * 17, 31)",
       "zlib.error: Error -5 while decompressing data: incomplete or truncated stream\n", true},
      {"import zlib; zlib.decompress(b'x' * 18, 31)",
       "zlib.error: Error -3 while decompressing data: invalid data\n", true},
      {"import zlib; zlib.compress(b'', 10)", "zlib.error: Bad compression level\n", true},
      {"import zlib; zlib.compress(b'', -2)", "zlib.error: Bad compression level\n", true},
      {"import zlib; zlib.compress(b'', wbits=16)", "ValueError: Invalid initialization option\n",
       true},
      {"import zlib; zlib.compress(b'', wbits=0)", "ValueError: Invalid initialization option\n",
       true},
      {"import zlib; zlib.decompress(b'', 32)", "ValueError: Invalid initialization option\n", true},
      {"import zlib; zlib.decompress(b'', bufsize=-1)",
       "ValueError: bufsize must be non-negative\n", true},
      {"import zlib; zlib.compress('text')",
       "TypeError: a bytes-like object is required, not 'str'\n", true},
      {"import zlib; zlib.crc32(b'', 'x')",
       "TypeError: 'str' object cannot be interpreted as an integer（crc32() 的参数 value）\n", true},
      {"import zlib; g = zlib.compress(b'hello' * 1000, wbits=31); d = zlib.decompressobj(31); "
       "out = b''.join([d.decompress(g[i:i + 7]) for i in range(0, len(g), 7)]); "
       "print(len(out), d.eof, d.decompress(b'more'), d.flush(), d)",
       "5000 True b'' b'' <zlib.Decompress object>\n"},
      {"import zlib; z = zlib.compress(b'abc' * 50); d = zlib.decompressobj(); "
       "print(d.decompress(z[:5]), d.eof, d.decompress(z[5:9]), len(d.decompress(z[9:])), d.eof)",
       "b'' False b'' 150 True\n"},
      {"import zlib; d = zlib.decompressobj(47); print(d.decompress(zlib.compress(b'ok', wbits=31)))",
       "b'ok'\n"},
      {"import zlib; c = zlib.compressobj(9, zlib.DEFLATED, 31, memLevel=1, strategy=4); "
       "print(c.compress(b'ab'), c.compress(bytearray(b'c')), c.flush(zlib.Z_SYNC_FLUSH)); "
       "s = c.flush(); print(s == zlib.compress(b'abc', 9, 31), c.flush(), c)",
       "b'' b'' b''\nTrue b'' <zlib.Compress object>\n"},
      {"import zlib; c = zlib.compressobj(); c.flush(); c.compress(b'x')",
       "zlib.error: Error -2 while compressing data: inconsistent stream state\n", true},
      {"import zlib; zlib.compressobj(zdict=b'x')",
       "NotImplementedError: VoraRa Dez 的 zlib 还不支持 zdict\n", true},
      {"import zlib; zlib.compressobj(method=9)", "ValueError: Invalid initialization option\n",
       true},
      {"import zlib; zlib.compressobj().flush('x')",
       "TypeError: 'str' object cannot be interpreted as an integer（flush() 的参数 mode）\n", true},
      // Invalid data stays invalid on the following calls.
      {"import zlib; d = zlib.decompressobj()\ntry:\n  d.decompress(b'bad data')\n"
       "except zlib.error:\n  pass\nd.decompress(zlib.compress(b'x'))",
       "zlib.error: Error -3 while decompressing data: invalid data\n", true},
      // The data is checked before the level.
      {"import zlib; zlib.compress(None, 99)",
       "TypeError: a bytes-like object is required, not 'NoneType'\n", true},
  };
  for (const Case& c : cases) {
    const tolva_test::ProgramResult r = tolva_test::run_program("vorara-run", {"-c", c.code});
    if (c.fails) {
      EXPECT_EQ(r.exit_code, 1) << c.code << "\n" << r.err;
      const std::string want = c.out;
      EXPECT_TRUE(r.err.size() >= want.size() && r.err.ends_with(want)) << c.code << "\n" << r.err;
    } else {
      EXPECT_EQ(r.exit_code, 0) << c.code << "\n" << r.err;
      EXPECT_EQ(r.out, c.out) << c.code;
    }
  }
}

}  // namespace
