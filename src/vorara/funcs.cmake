# The compiler's module functions: scope analysis, function bodies and objects, module
# declarations, the form pass's top-level walk and compile-time argument binding.
target_sources(vorara PRIVATE
  src/compiler/funcs/ast_walk.cpp
  src/compiler/funcs/scope.cpp
  src/compiler/funcs/function_body.cpp
  src/compiler/funcs/function_value.cpp
  src/compiler/funcs/module_decls.cpp
  src/compiler/funcs/declarations.cpp
  src/compiler/form/form_pass.cpp
  src/compiler/form/call_binding.cpp
)
