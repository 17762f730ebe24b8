# Port contracts, port trace lines and host information: what the compiler and the board code
# know of the world outside a script.
find_package(nlohmann_json REQUIRED)
target_sources(vorara PRIVATE
  src/ports/contract.cpp
  src/ports/signature.cpp
  src/ports/trace.cpp
  src/hostinfo/hostinfo.cpp
)
target_link_libraries(vorara PUBLIC vesk-metadata PRIVATE nlohmann_json::nlohmann_json)
