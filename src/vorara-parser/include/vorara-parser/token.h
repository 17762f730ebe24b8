// Token kinds and the 12-byte token record produced by the VoraRa lexer.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorara_parser {

// The numbers are part of the interface: the token vector is handed to callers as is.
enum class TokenKind : uint8_t {
  Identifier = 0,
  Integer = 1,
  Float = 2,
  Imaginary = 3,
  String = 4,
  Bytes = 5,
  FStringStart = 6,
  FStringText = 7,
  FStringEnd = 8,
  // Keywords, in the order of Python's keyword list.
  KwFalse = 9,
  KwNone,
  KwTrue,
  KwAnd,
  KwAs,
  KwAssert,
  KwAsync,
  KwAwait,
  KwBreak,
  KwClass,
  KwContinue,
  KwDef,
  KwDel,
  KwElif,
  KwElse,
  KwExcept,
  KwFinally,
  KwFor,
  KwFrom,
  KwGlobal,
  KwIf,  // 29
  KwImport,
  KwIn,  // 31
  KwIs,
  KwLambda,
  KwNonlocal,
  KwNot,
  KwOr,
  KwPass,
  KwRaise,
  KwReturn,
  KwTry,
  KwWhile,
  KwWith,
  KwYield,  // 43
  // Only the Chinese spellings of the soft keywords have kinds; English `match`/`case` are names.
  KwMatchZh = 44,
  KwCaseZh = 45,
  Newline = 46,
  NonLogicalNewline = 47,
  Indent = 48,
  Dedent = 49,
  Comment = 50,
  EndOfInput = 51,
  LParen = 52,
  RParen,
  LBracket,
  RBracket,
  LBrace,
  RBrace,
  Colon,  // 58
  Comma,
  Semicolon,
  Dot,
  Ellipsis,
  Arrow,
  At,  // 64
  Plus = 65,
  Minus,
  Star,
  DoubleStar,
  Slash,
  DoubleSlash,
  Percent,
  Ampersand,
  VerticalBar,
  Caret,
  Tilde,
  LeftShift,
  RightShift,  // 77
  EqEqual = 78,
  NotEqual,
  Less,
  LessEqual,
  Greater,
  GreaterEqual,
  Equal,
  ColonEqual,  // 85
  PlusEqual = 86,
  MinusEqual,
  StarEqual,
  DoubleStarEqual,
  SlashEqual,
  DoubleSlashEqual,
  PercentEqual,
  AtEqual,
  AmpersandEqual,
  VerticalBarEqual,
  CaretEqual,
  LeftShiftEqual,
  RightShiftEqual,  // 98
  Exclamation = 99,
  Unknown = 100,
};

// "No token": the lexer's initial last-significant kind and the parser's empty lookahead.
inline constexpr uint8_t kNoToken = 255;

struct LexToken {
  uint32_t start = 0;
  uint32_t end = 0;
  TokenKind kind = TokenKind::EndOfInput;
};
static_assert(sizeof(LexToken) == 12);

// A short name of the kind for dumps: the spelling for keywords and punctuation ("if", "**="),
// an upper-case word for the others ("NAME", "NEWLINE").
std::string_view token_kind_name(TokenKind kind);

}  // namespace vorara_parser
