# Buffer digests and operating-system random bytes for hashlib, hmac, secrets and uuid.
find_package(OpenSSL REQUIRED)
target_sources(vorara-max PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/modules/digest/digest.cpp)
target_link_libraries(vorara-max PRIVATE OpenSSL::Crypto)
