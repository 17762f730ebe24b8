// vorarac: compiles one VoraRa module (a file, or a string with -c) for tests and benchmarks, or
// shows the syntax tree (--parse) or the tokens (--tokens) with every syntax error.
//
// Exit codes: 0 no errors, 1 syntax (later: compile) errors, 2 usage or file errors.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "vorara-parser/ast_dump.h"
#include "vorara-parser/lexer.h"
#include "vorara-parser/parser.h"
#include "compile.h"

namespace {

// Turns the command line into one source text and one of three actions on it: printing tokens,
// printing the syntax tree, or compiling. Arguments are parsed first into a single options record,
// which then decides where the text comes from (a file, standard input or the -c string) and which
// run function gets it. The run function's result becomes the exit code, while a bad command line
// or an unreadable file ends with 2 before any source is processed.
constexpr const char* kUsage =
    "usage: vorarac --parse FILE.py     print the syntax tree and the syntax errors\n"
    "       vorarac --tokens FILE.py    print the tokens and the lexical errors\n"
    "       vorarac [--profile tiny|mini|max] [--json] [--dump] [-o OUT] [--globals A,B] FILE.py\n"
    "       vorarac [options] -c CODE   compile CODE as the file <string>\n"
    "       vorarac --bench N FILE.py    compile N times after a warm-up; print the mean time\n"
    "       options also: --ports CONTRACT  --form CLASS:FORM  --controls NAME:TYPE[,...]\n"
    "                     --host-names N[,...]  --board-ports MEMBER=PORT:P1,P2[;...]\n"
    "                                   compile (profile max by default)\n";

enum class Mode { Compile, Parse, Tokens };

// The command line; compile options (--profile, --json, --dump, -o) join here with the compiler.
struct Options {
  Mode mode = Mode::Compile;
  std::string file;
  std::optional<std::string> code;  // -c CODE
  CompileOptions compile;
};

// Returns false both for a bad command line and for a help request; only an empty `problem` tells
// them apart, so the caller must pass it in empty.
bool parse_args(int argc, char** argv, Options& opts, std::string& problem) {
  bool mode_seen = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--parse" || arg == "--tokens") {
      // Repeating the same flag is refused too, not just mixing the two.
      if (mode_seen) {
        problem = "only one of --parse and --tokens may be given";
        return false;
      }
      mode_seen = true;
      opts.mode = arg == "--parse" ? Mode::Parse : Mode::Tokens;
    } else if (arg == "-c") {
      if (i + 1 >= argc) {
        problem = "-c needs a value";
        return false;
      }
      // Takes the next argument verbatim, even one starting with a dash: `-c --parse` makes
      // "--parse" the source text. A later -c replaces an earlier one.
      opts.code = argv[++i];
    } else if (parse_compile_option(argc, argv, i, opts.compile, problem)) {
      // A true result only means the argument was recognised; a malformed value shows up in
      // `problem`, so both must be checked.
      if (!problem.empty()) return false;
    } else if (arg == "-h" || arg == "--help") {
      problem.clear();
      return false;
    } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
      problem = "unknown option " + arg;
      return false;
    } else if (opts.file.empty()) {
      opts.file = arg;
    } else {
      problem = "only one source file may be given";
      return false;
    }
  }
  // Checked after the loop so that the order of -c and the file name does not matter.
  if (opts.code && !opts.file.empty()) {
    problem = "-c and a source file cannot both be given";
    return false;
  }
  // Tests presence, not content, so `-c ""` is a valid empty module.
  if (opts.code) {
    opts.file = "<string>";
  } else if (opts.file.empty()) {
    problem = "no source file given";
    return false;
  }
  return true;
}

bool read_file(const std::string& path, std::string& out) {
  if (path == "-") {
    std::ostringstream ss;
    ss << std::cin.rdbuf();
    out = ss.str();
    return true;
  }
  // Binary mode keeps the bytes as stored, with no newline translation to shift source positions.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return !in.bad();
}

int run_parse(const Options& opts, const std::string& source) {
  vorara_parser::ParsedModule module = vorara_parser::parse_module(source);
  // The tree is printed even when there are errors, and on stdout, so it can be redirected apart
  // from the diagnostics.
  std::fputs(vorara_parser::dump_module(module, source).c_str(), stdout);
  std::fputs(vorara_parser::format_errors(module.errors, source, opts.file + ":").c_str(), stderr);
  return module.errors.empty() ? 0 : 1;
}

int run_tokens(const Options& opts, const std::string& source) {
  vorara_parser::LexResult lexed = vorara_parser::lex(source);
  std::fputs(vorara_parser::dump_tokens(lexed.tokens, source).c_str(), stdout);
  std::fputs(vorara_parser::format_errors(lexed.errors, source, opts.file + ":").c_str(), stderr);
  return lexed.errors.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options opts;
  std::string problem;
  if (!parse_args(argc, argv, opts, problem)) {
    if (!problem.empty()) std::fprintf(stderr, "vorarac: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string source;
  if (opts.code) {
    source = *opts.code;
  } else if (!read_file(opts.file, source)) {
    std::fprintf(stderr, "vorarac: 无法读取文件：%s\n", opts.file.c_str());
    return 2;
  }
  switch (opts.mode) {
    case Mode::Parse: return run_parse(opts, source);
    case Mode::Tokens: return run_tokens(opts, source);
    case Mode::Compile: break;
  }
  return run_compile(opts.compile, opts.file, source);
}
