// A small assembler from text to VbcImage, for building images by hand in tests and tools.
//
// One directive per line; "#" or ";" starts a comment outside quotes. Types are the value type
// names (none, bool, int, i32, f32, f64, str, obj); numbers are decimal or 0x hex.
//
//   caps F32 OBJ                 capability flags by name (or one number: caps 0x101)
//   debug_id 7
//   port id=1 kind=value mode=rw type=int params=int,f32 sig=0x10
//                                kind event|value|call|N; mode r|w|rw|N; all keys optional
//   global int f64               one or more global types
//   string "text"                C escapes \n \t \r \\ \" \xNN
//   native NAME result=T params=t,t
//   export NAME FUNCTION
//   const text "abc" | const int -12 | const float 1.5 | const bytes 0a0bff
//   name append                  a NAMES entry (bare or quoted)
//   symbol var NAME index=N type=T [ro]
//   symbol func NAME index=N result=T params=a:int,b:f32
//   event PORT_INDEX HANDLER
//   func params=N result=T max_stack=N locals=t,t   (locals include the parameters)
//     loop:                      a label
//     CONST_I32 5                mnemonic and operands (commas optional)
//     JUMP loop                  a label or a signed byte displacement
//     .bytes ff 01               raw code bytes
//   end
#pragma once

#include <string_view>

#include "vesk-pal/result.h"
#include "vorara/vbc.h"

namespace vorara {

// The image, or "line N: what is wrong".
vesk_pal::Result<VbcImage> assemble_vbc(std::string_view text);

}  // namespace vorara
