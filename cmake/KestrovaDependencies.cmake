find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(date REQUIRED)
find_package(CLI11 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
if(KESTROVA_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
endif()
if(KESTROVA_BUILD_TESTS OR KESTROVA_BUILD_BENCH)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(KESTROVA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Build properties that the code reads: packaged or development build, and the source tree root
# (the development build keeps its data there).
file(TO_CMAKE_PATH "${PROJECT_SOURCE_DIR}" KESTROVA_SOURCE_ROOT)
if(KESTROVA_PACKAGED_BUILD)
  set(KESTROVA_PACKAGED_BUILD_VALUE true)
else()
  set(KESTROVA_PACKAGED_BUILD_VALUE false)
endif()
# The support contact shown to merchants until the service sends its own: configured per build,
# empty by default (an empty value is not shown). Written into a C++ string literal.
set(KESTROVA_SUPPORT_QQ "" CACHE STRING "Support QQ number shown when the service gives none")
set(KESTROVA_SUPPORT_WECHAT "" CACHE STRING "Support WeChat id shown when the service gives none")
set(KESTROVA_SUPPORT_WECHAT_QR_URL "" CACHE STRING
  "Address of the support WeChat QR image used when the service gives none")
foreach(name KESTROVA_SUPPORT_QQ KESTROVA_SUPPORT_WECHAT KESTROVA_SUPPORT_WECHAT_QR_URL)
  string(REPLACE "\\" "\\\\" literal "${${name}}")
  string(REPLACE "\"" "\\\"" literal "${literal}")
  set(${name}_LITERAL "${literal}")
endforeach()
# The Ed25519 public keys whose signatures the update system accepts on release documents:
# base64url of each raw 32-byte key, a list so that a key can be rotated. Without keys the build
# takes unsigned releases and says so in its log (development). A test build that names none
# trusts the test-only key of tests/data; a packaged build never does.
set(KESTROVA_RELEASE_PUBLIC_KEYS "" CACHE STRING "Ed25519 release signing public keys (base64url, ;-separated)")
set(KESTROVA_RELEASE_KEYS_LITERAL "${KESTROVA_RELEASE_PUBLIC_KEYS}")
if(KESTROVA_RELEASE_KEYS_LITERAL STREQUAL "" AND KESTROVA_BUILD_TESTS AND NOT KESTROVA_PACKAGED_BUILD)
  file(READ ${PROJECT_SOURCE_DIR}/tests/data/update_signing/test_only_release_public_key.txt
       KESTROVA_RELEASE_KEYS_LITERAL)
  string(STRIP "${KESTROVA_RELEASE_KEYS_LITERAL}" KESTROVA_RELEASE_KEYS_LITERAL)
endif()
if(NOT KESTROVA_RELEASE_KEYS_LITERAL MATCHES "^[A-Za-z0-9_=;-]*$")
  message(FATAL_ERROR "KESTROVA_RELEASE_PUBLIC_KEYS must be base64url keys separated by ';'")
endif()
if(KESTROVA_PACKAGED_BUILD AND KESTROVA_RELEASE_KEYS_LITERAL STREQUAL "")
  message(WARNING "A packaged build without KESTROVA_RELEASE_PUBLIC_KEYS accepts unsigned releases")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/build_config.h.in ${PROJECT_BINARY_DIR}/generated/kestrova/build_config.h @ONLY)
