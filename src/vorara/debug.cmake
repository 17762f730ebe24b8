# The host end of the board link: frames, the link reader and exchange, device error codes and
# faults with their debug forms, and the float-text reader the devices and float() share.
target_sources(vorara PRIVATE
  src/debug/board.cpp
  src/debug/debug_form.cpp
  src/debug/fault.cpp
  src/debug/link.cpp
  src/debug/number_text.cpp
  src/debug/access/access.cpp
)
# Public-access sessions check the program image and SYMBOLS table by SHA-256.
find_package(OpenSSL REQUIRED)
target_link_libraries(vorara PRIVATE OpenSSL::Crypto)
