// VBC image layout, writer and reader: exact bytes, round trips and every refusal.
#include <gtest/gtest.h>

#include "vbc_test_util.h"
#include "vesk-pal/text.h"
#include "vorara/vbc.h"

namespace {

using namespace vbc_test;
using vorara::read_vbc;
using vorara::VbcImage;
using vorara::VbcLoadError;
using vorara::write_vbc;

TEST(vbc_image, SmallestImageHasExactBytes) {
  const Bytes b = write(kMinimal);
  ASSERT_EQ(b.size(), 85u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{'V', 'B', 'C', 0, 0, 1, 1, 0}));
  EXPECT_EQ(get_u32(b, 8), 0u);            // capabilities
  EXPECT_EQ(get_u32(b, 16), 0x117697CDu);  // FNV-1a of the two zero bytes of PORTS
  EXPECT_EQ(get_u32(b, 20), 0u);           // debug_id
  EXPECT_EQ(b[24] | b[25] << 8, 1);        // max_frames
  EXPECT_EQ(b[26] | b[27] << 8, 0);        // max_slots
  EXPECT_EQ(get_u32(b, 28), 49u);
  EXPECT_EQ(get_u32(b, 81), 0x65660CCBu);
  auto image = read_vbc(b);
  ASSERT_TRUE(image) << image.error().display();
  ASSERT_EQ(image->functions.size(), 1u);
  EXPECT_EQ(image->functions[0].code, Bytes{28});
  EXPECT_EQ(write_vbc(*image), b);
}


TEST(vbc_image, FullImageRoundTripsByteForByte) {
  const VbcImage source = assemble(kFullImage);
  const Bytes first = write_vbc(source);
  auto image = read_vbc(first);
  ASSERT_TRUE(image) << image.error().display();
  EXPECT_EQ(image->debug_id, 0xC0FFEEu);
  EXPECT_EQ(image->strings[1], "温度：℃");
  EXPECT_EQ(image->constants[1].bytes, "-12345678901234567890");
  EXPECT_EQ(image->constants[2].number, 2.5);
  EXPECT_EQ(image->constants[3].bytes, std::string("\x00\xff\x10", 3));
  ASSERT_EQ(image->symbols.size(), 4u);
  EXPECT_TRUE(image->symbols[0].read_only);
  EXPECT_EQ(image->symbols[3].params[1].name, "k");
  EXPECT_EQ(image->ports[0].params, (std::vector{vorara::ValueType::Int, vorara::ValueType::F64}));
  EXPECT_EQ(write_vbc(*image), first);
  // The last section is SYMBOLS with flags 1; every other one has flags 0.
  const auto sections = split_sections(first);
  ASSERT_EQ(sections.size(), 10u);
  for (size_t i = 0; i + 1 < sections.size(); ++i) EXPECT_EQ(sections[i].flags, 0) << i;
  EXPECT_EQ(sections.back().kind, 13);
  EXPECT_EQ(sections.back().flags, 1);
}

Bytes header_only() {
  Bytes b = {'V', 'B', 'C', 0, 0, 1, 1, 0};
  b.resize(32, 0);
  return reseal(b, false);
}

TEST(vbc_image, HeaderChecksComeInOrder) {
  const Bytes good = write(kMinimal);
  const Bytes empty_body = header_only();
  EXPECT_EQ(empty_body.size(), 36u);
  EXPECT_EQ(read_error(empty_body), "MALFORMED：缺少必需段");

  EXPECT_EQ(read_error(Bytes(good.begin(), good.begin() + 35)), "BAD_MAGIC：不是 VBC 文件");
  EXPECT_EQ(read_error({}), "BAD_MAGIC：不是 VBC 文件");
  Bytes magic = good;
  magic[3] = 1;
  EXPECT_EQ(read_error(magic), "BAD_MAGIC：不是 VBC 文件");

  for (size_t at : {4u, 5u, 6u, 12u, 14u}) {
    Bytes v = good;
    v[at] = 2;
    EXPECT_EQ(read_error(v), "BAD_VERSION：VBC 版本不受支持") << at;
  }
  Bytes v0 = good;
  v0[5] = 0;
  v0[6] = 0;
  fix_crc(v0);
  EXPECT_EQ(read_error(v0), "ok");  // version 0.0 revision 0 is still readable

  Bytes short_len = good;
  put_u32(short_len, 28, 48);
  EXPECT_EQ(read_error(short_len), "MALFORMED：文件长度与 body_len 不符");

  Bytes flipped = good;
  flipped[40] ^= 1;
  EXPECT_EQ(read_error(flipped), "BAD_CRC：校验和不符，文件损坏");

  Bytes caps = good;
  put_u32(caps, 8, 0x10041);
  fix_crc(caps);
  auto r = read_vbc(caps);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), VbcLoadError::capability(0x10040));
  EXPECT_EQ(r.error().display(), "CAPABILITY：程序需要本 VM 没有的能力 0x10040（bit6 bit16）");
  put_u32(caps, 8, 0x40);
  fix_crc(caps);
  EXPECT_EQ(read_error(caps), "CAPABILITY：程序需要本 VM 没有的能力 0x40（bit6）");
}

TEST(vbc_image, SectionOrderAndPresence) {
  const Bytes good = write("func\n RET\nend\nstring \"a\"\nnative n result=none\n");
  const auto s = split_sections(good);  // 1 2 3 4 5 6
  ASSERT_EQ(s.size(), 6u);
  auto without = [&](std::vector<size_t> order) {
    std::vector<RawSection> out;
    for (size_t i : order) out.push_back(s[i]);
    return out;
  };
  EXPECT_EQ(read_error(join(good, without({0, 1, 2, 3, 5, 4}))), "MALFORMED：必需段 5 不认识或顺序不对");
  EXPECT_EQ(read_error(join(good, without({0, 1, 3}))), "MALFORMED：必需段 4 不认识或顺序不对");
  EXPECT_EQ(read_error(join(good, without({0, 1, 2}))), "MALFORMED：缺少必需段");
  EXPECT_EQ(read_error(join(good, without({1, 0, 2, 3}))), "MALFORMED：必需段 2 不认识或顺序不对");
  EXPECT_EQ(read_error(join(good, without({0, 1, 2, 3, 4, 4}))), "MALFORMED：必需段 5 不认识或顺序不对");

  const RawSection skippable{20, 1, 7, {1, 2, 3}};
  for (size_t at = 0; at <= s.size(); ++at) {
    auto with = s;
    with.insert(with.begin() + static_cast<long>(at), skippable);
    EXPECT_EQ(read_error(join(good, with)), "ok") << at;
  }
  auto refused = s;
  refused.insert(refused.begin() + 4, RawSection{20, 0, 0, {}});
  EXPECT_EQ(read_error(join(good, refused)), "MALFORMED：必需段 20 不认识或顺序不对");

  auto empty_functions = s;
  empty_functions[2].body = {0, 0};
  EXPECT_EQ(read_error(join(good, empty_functions)), "MALFORMED：函数 0 必须是无参数、无返回值的模块初始化");

  auto extra = s;
  extra[1].body.push_back(0);
  EXPECT_EQ(read_error(join(good, extra)), "MALFORMED：段 2 有多余字节");

  auto cut = s;
  cut[4].body.pop_back();
  EXPECT_EQ(read_error(join(good, cut)), "MALFORMED：数据被截断");
}

TEST(vbc_image, SymbolsSectionHeader) {
  const Bytes good = write("global int\nsymbol var x index=0 type=int\nfunc\n RET\nend\n");
  auto s = split_sections(good);
  ASSERT_EQ(s.back().kind, 13);
  const RawSection symbols = s.back();
  const std::string bad = "MALFORMED：invalid SYMBOLS section header";

  auto flags0 = s;
  flags0.back().flags = 0;
  EXPECT_EQ(read_error(join(good, flags0)), bad);
  auto flags3 = s;
  flags3.back().flags = 3;
  EXPECT_EQ(read_error(join(good, flags3)), bad);
  auto reserved = s;
  reserved.back().reserved = 1;
  EXPECT_EQ(read_error(join(good, reserved)), bad);
  auto twice = s;
  twice.push_back(symbols);
  EXPECT_EQ(read_error(join(good, twice)), bad);

  // SYMBOLS may stand anywhere, even before PORTS, and does not move the expected kind.
  auto first = s;
  first.pop_back();
  first.insert(first.begin(), symbols);
  EXPECT_EQ(read_error(join(good, first)), "ok");
}

struct Case {
  std::string_view name;
  std::string text;
  std::string error;
};

// Images the writer produces from hand-made records that the reader must refuse.
TEST(vbc_image, RecordRefusals) {
  const std::string f0 = "func\n RET\nend\n";
  const std::vector<Case> cases = {
      {"type code", "global 8\n" + f0, "MALFORMED：类型编码 8"},
      {"port kind", "port id=3 kind=4\n" + f0, "MALFORMED：端口种类 4"},
      {"value port mode", "port id=5 kind=value mode=0 type=int\n" + f0, "MALFORMED：端口 5 的签名不合法"},
      {"value port none", "port id=5 kind=value mode=r\n" + f0, "MALFORMED：端口 5 的签名不合法"},
      {"value port params", "port id=5 kind=value mode=r type=int params=int\n" + f0, "MALFORMED：端口 5 的签名不合法"},
      {"event port type", "port id=6 kind=event type=int\n" + f0, "MALFORMED：端口 6 的签名不合法"},
      {"event port params", "port id=6 kind=event params=int,int,int,int,int\n" + f0, "MALFORMED：端口 6 的签名不合法"},
      {"call port mode", "port id=6 kind=call mode=1\n" + f0, "MALFORMED：端口 6 的签名不合法"},
      {"call port none param", "port id=6 kind=call params=int,none\n" + f0, "MALFORMED：端口 6 的签名不合法"},
      {"global none", "global int none\n" + f0, "MALFORMED：全局变量类型为 none"},
      {"params above locals", "func params=1\n RET\nend\n", "MALFORMED：函数头不合法"},
      {"none local", "func locals=int,none\n RET\nend\n", "MALFORMED：函数头不合法"},
      {"function 0 params", "func params=1 locals=int\n RET\nend\n", "MALFORMED：函数 0 必须是无参数、无返回值的模块初始化"},
      {"function 0 result", "func result=int\n RET\nend\n", "MALFORMED：函数 0 必须是无参数、无返回值的模块初始化"},
      {"string utf8", "string \"\\xff\"\n" + f0, "MALFORMED：字符串不是 UTF-8"},
      {"string surrogate", "string \"\\xed\\xa0\\x80\"\n" + f0, "MALFORMED：字符串不是 UTF-8"},
      {"native utf8", "native \"\\xc0\\x80\"\n" + f0, "MALFORMED：原生函数名不是 UTF-8"},
      {"native empty", "native \"\"\n" + f0, "MALFORMED：原生函数  的签名不合法"},
      {"native none param", "native put params=int,none\n" + f0, "MALFORMED：原生函数 put 的签名不合法"},
      {"native 9 params", "native put params=int,int,int,int,int,int,int,int,int\n" + f0, "MALFORMED：原生函数 put 的签名不合法"},
      {"export utf8", "export \"\\xff\" 1\n" + f0, "MALFORMED：导出名不是 UTF-8"},
      {"name utf8", "name \"\\x80\"\n" + f0, "MALFORMED：名字不是 UTF-8"},
      {"const text utf8", "const text \"\\xff\"\n" + f0, "MALFORMED：常量不是 UTF-8"},
      {"const int utf8", "const int \"\\xff\"\n" + f0, "MALFORMED：常量不是 UTF-8"},
      {"const int minus", "const int -\n" + f0, "MALFORMED：整数常量 - 不合法"},
      {"const int plus", "const int +1\n" + f0, "MALFORMED：整数常量 +1 不合法"},
      {"const int float", "const int 1.0\n" + f0, "MALFORMED：整数常量 1.0 不合法"},
      {"const int empty", "const int \"\"\n" + f0, "MALFORMED：整数常量  不合法"},
      {"const int space", "const int \" 1\"\n" + f0, "MALFORMED：整数常量  1 不合法"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(read_error(write(c.text)), c.error);
  }
  EXPECT_EQ(read_error(write("const int -12\nconst int 0007\n" + f0)), "ok");
}

TEST(vbc_image, ConstantKindsAndFloatLength) {
  VbcImage image = assemble(kMinimal);
  image.constants.push_back({vorara::VbcConstant::Kind::Bytes, "abcd", 0});
  Bytes b = write_vbc(image);
  auto s = split_sections(b);
  ASSERT_EQ(s[4].kind, 8);
  auto as_float = s;
  as_float[4].body[2] = 3;  // a 4-byte float
  EXPECT_EQ(read_error(join(b, as_float)), "MALFORMED：常量种类 3");
  auto kind5 = s;
  kind5[4].body[2] = 5;
  EXPECT_EQ(read_error(join(b, kind5)), "MALFORMED：常量种类 5");
  auto kind0 = s;
  kind0[4].body[2] = 0;
  EXPECT_EQ(read_error(join(b, kind0)), "MALFORMED：常量种类 0");
}

TEST(vbc_image, HeaderMustAgreeWithPortsAndFrames) {
  const Bytes good = write("port id=1 kind=event sig=9\nfunc max_stack=1\n CONST_I32 1\n POP\n RET\nend\n");
  ASSERT_EQ(read_error(good), "ok");
  auto s = split_sections(good);
  auto sig = s;
  sig[0].body[8] ^= 1;  // the signature hash of port 0
  EXPECT_EQ(read_error(join(good, sig)), "MALFORMED：interface_hash 与 PORTS 段不符");
  for (size_t at : {24u, 26u}) {
    Bytes frames = good;
    frames[at] += 1;
    fix_crc(frames);
    EXPECT_EQ(read_error(frames), "MALFORMED：max_frames/max_slots 与代码不符") << at;
  }
}

TEST(vbc_image, SymbolRecords) {
  const std::string f0 = "global int\nfunc\n RET\nend\n";
  // Byte-level edits of a one-variable SYMBOLS body: count 1, kind 1, flags 0, index 0,
  // type int, name "x".
  const Bytes good = write("symbol var x index=0 type=int\n" + f0);
  const auto s = split_sections(good);
  const Bytes body = s.back().body;
  ASSERT_EQ(body, (Bytes{1, 0, 1, 0, 0, 0, 2, 1, 'x'}));
  auto with_body = [&](Bytes b) {
    auto t = s;
    t.back().body = std::move(b);
    return read_error(join(good, t));
  };
  EXPECT_EQ(with_body({1}), "MALFORMED：数据被截断");
  EXPECT_EQ(with_body({65, 0}), "MALFORMED：too many public symbols");
  EXPECT_EQ(with_body({0, 0}), "ok");
  EXPECT_EQ(with_body({0, 0, 0}), "MALFORMED：trailing SYMBOLS data");
  EXPECT_EQ(with_body({1, 0, 3, 0, 0, 0, 2, 1, 'x'}), "MALFORMED：invalid symbol flags/kind");
  EXPECT_EQ(with_body({1, 0, 1, 2, 0, 0, 2, 1, 'x'}), "MALFORMED：invalid symbol flags/kind");
  EXPECT_EQ(with_body({1, 0, 1, 0, 0, 0, 9, 1, 'x'}), "MALFORMED：类型编码 9");
  EXPECT_EQ(with_body({1, 0, 1, 0, 0, 0, 2, 1, 0xff}), "MALFORMED：invalid UTF-8 symbol");
  EXPECT_EQ(with_body({1, 0, 1, 0, 0, 0, 2, 2, 'x'}), "MALFORMED：数据被截断");
  EXPECT_EQ(with_body({1, 0, 1, 0, 0, 0, 2, 1, 'x', 0}), "MALFORMED：trailing SYMBOLS data");
  EXPECT_EQ(with_body({1, 0, 2, 0, 1, 0, 0, 5}), "MALFORMED：too many public parameters");
  EXPECT_EQ(with_body({1, 0, 2, 0, 1, 0, 0, 1, 2, 1, 0xC3}), "MALFORMED：invalid UTF-8 symbol");

  VbcImage many = assemble(f0);
  for (int i = 0; i < 65; ++i) many.symbols.push_back({vesk_pal::cat("v", i), 0, false, false, vorara::ValueType::Int, {}});
  EXPECT_EQ(read_error(write_vbc(many)), "MALFORMED：too many public symbols");
  many.symbols.resize(64);
  EXPECT_EQ(read_error(write_vbc(many)), "ok");
}

TEST(vbc_image, PublicSymbolRules) {
  const std::string base = R"(
global int f64 str
func
 RET
end
func params=2 result=f64 locals=int,f64,int
 CONST_F64 1
 RET
end
func params=1 result=str locals=str
 LOAD_LOCAL 0
 RET
end
)";
  const std::string bad = "MALFORMED：invalid public symbol name, index or signature";
  const std::string name63(63, 'a');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"symbol var level index=0 type=int", "ok"},
      {"symbol var 温度 index=1 type=f64 ro", "ok"},
      {"symbol var match index=0 type=int", "ok"},
      {"symbol var _x1 index=0 type=int", "ok"},
      {"symbol var " + name63 + " index=0 type=int", "ok"},
      {"symbol var " + name63 + "a index=0 type=int", bad},
      {"symbol var pub index=0 type=int", bad},
      {"symbol var if index=0 type=int", bad},
      {"symbol var 如果 index=0 type=int", bad},
      {"symbol var None index=0 type=int", bad},
      {"symbol var 1x index=0 type=int", bad},
      {"symbol var a-b index=0 type=int", bad},
      {"symbol var \"\" index=0 type=int", bad},
      {"symbol var \"a b\" index=0 type=int", bad},
      {"symbol var x index=0 type=f64", bad},
      {"symbol var x index=3 type=int", bad},
      {"symbol var x index=2 type=str", bad},
      {"symbol var x index=0 type=int\nsymbol var x index=1 type=f64", bad},
      {"symbol func f index=1 result=f64 params=a:int,b:f64", "ok"},
      {"symbol func f index=1 result=f64 params=a:int,a:f64", bad},
      {"symbol func f index=1 result=f64 params=a:f64,b:f64", bad},
      {"symbol func f index=1 result=f64 params=a:int", bad},
      {"symbol func f index=1 result=int params=a:int,b:f64", bad},
      {"symbol func f index=1 result=f64 params=a:int,if:f64", bad},
      {"symbol func f index=0 result=none", bad},
      {"symbol func f index=3 result=none", bad},
      {"symbol func s index=2 result=str params=t:str", bad},
      {"symbol func f index=1 result=f64 params=a:int,b:f64 ro", bad},
      {"symbol var f index=0 type=int\nsymbol func f index=1 result=f64 params=a:int,b:f64", bad},
  };
  for (const auto& [symbols, expected] : cases) {
    SCOPED_TRACE(symbols);
    EXPECT_EQ(read_error(write(base + symbols + "\n")), expected);
  }
}

TEST(vbc_image, LoadErrorDisplays) {
  EXPECT_EQ(VbcLoadError::unbound_port(12).display(), "UNBOUND_PORT：端口 12 没有绑定");
  EXPECT_EQ(VbcLoadError::port_mismatch(3, "类型不符").display(), "PORT_MISMATCH：端口 3 类型不符");
  EXPECT_EQ(VbcLoadError::bad_code(2, 0x1a, "x").display(), "BAD_CODE：函数 2 偏移 001a：x");
  EXPECT_EQ(VbcLoadError::bad_code(0, 0x12345, "x").display(), "BAD_CODE：函数 0 偏移 12345：x");
  EXPECT_EQ(VbcLoadError::no_memory().display(), "NO_MEMORY：内存不足以容纳程序的静态需求");
  EXPECT_EQ(VbcLoadError::capability(0x2100).display(), "CAPABILITY：程序需要本 VM 没有的能力 0x2100（OBJ GEN）");
}

}  // namespace
