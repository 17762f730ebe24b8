# Form scripts: the form-class branch of the form pass, event-handler rules, AI tool
# declarations, member and form method calls, dialogs and globals().
find_package(nlohmann_json 3 REQUIRED)
target_sources(vorara PRIVATE
  src/compiler/formscripts/handlers.cpp
  src/compiler/formscripts/form_class.cpp
  src/compiler/formscripts/tools.cpp
  src/compiler/formscripts/member_calls.cpp
  src/hostinfo/startup.cpp
  src/hostinfo/wiring.cpp
)
# The wiring takes the host's type descriptions as JSON.
target_link_libraries(vorara PUBLIC nlohmann_json::nlohmann_json)
