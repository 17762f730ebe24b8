// The compiled program: the program record handed to the VBC writer, the image bytes and what
// the callers need beside them (global names, ports used, source hash, warnings).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorara/compiler/context.h"
#include "vorara/vbc.h"

namespace vorara {

struct ProgramRecord {
  std::vector<FunctionRecord> functions;
  std::vector<FunctionDebugRecord> debug;
  std::vector<FunctionEntry> function_table;  // parameter names and event bindings
  std::vector<ConstantEntry> constants;
  std::vector<std::string> strings;  // CONST_STR texts
  std::vector<std::string> names;
  std::vector<GlobalRecord> globals;
  std::vector<PortRecord> ports;
  std::vector<PublicPoint> public_points;
  std::vector<NativeImport> natives;
  uint32_t capabilities = 0;
  uint32_t source_hash = 0;
};

struct UsedPort {
  uint16_t slot = 0;
  uint16_t id = 0;
  std::string name;
};

struct CompiledProgram {
  ProgramRecord program;
  std::vector<uint8_t> image;
  std::string file;
  std::vector<std::string> global_names;
  std::vector<UsedPort> ports;
  uint32_t source_hash = 0;
  std::vector<CompileDiagnostic> warnings;
  std::vector<AiToolRecord> ai_tools;
  std::vector<CallSignature> signatures;
};

// 32-bit FNV-1a of the source with every "\r\n" taken as "\n".
uint32_t source_hash(std::string_view source);

// The decoded image the record is written as (debug_id = source hash).
VbcImage program_record_to_image(const ProgramRecord& record);

// The profile limits on a finished program: numeric features missing from the profile (at their
// first use), then recursion and the call-depth and value-slot limits of the stack pass.
void check_profile_features(CompilerContext& ctx);
void check_profile_frames(CompilerContext& ctx, const FrameFigures& figures);

// A listing of the compiled program: per function "func N NAME params=P result=T max_stack=D",
// a "locals:" line and the disassembly with the entry of every name and constant operand.
std::string program_listing(const CompiledProgram& program);

}  // namespace vorara
