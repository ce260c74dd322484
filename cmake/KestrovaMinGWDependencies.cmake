# The third-party libraries of the MinGW-w64 build, from the cache folders that
# packaging/windows/mingw/build_dependencies.sh fills (KESTROVA_MINGW_<NAME> point at them), under
# the target names the native build gets from find_package. Header-only libraries come from a
# folder of links to the build machine's headers (KESTROVA_MINGW_HEADERS).
find_package(Threads REQUIRED)

function(kestrova_mingw_library target prefix library)
  cmake_parse_arguments(ARG "" "" "DEFINES;LINKS" ${ARGN})
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${prefix}/lib/${library}
    INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include
    INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${ARG_LINKS}")
endfunction()

function(kestrova_mingw_headers target)
  cmake_parse_arguments(ARG "" "" "DEFINES;LINKS" ${ARGN})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${KESTROVA_MINGW_HEADERS}
    INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${ARG_LINKS}")
endfunction()

kestrova_mingw_library(OpenSSL::Crypto ${KESTROVA_MINGW_OPENSSL} libcrypto.a
  LINKS ws2_32 crypt32 bcrypt advapi32 user32)
kestrova_mingw_library(CURL::libcurl ${KESTROVA_MINGW_CURL} libcurl.a DEFINES CURL_STATICLIB
  LINKS ws2_32 crypt32 bcrypt secur32 advapi32 iphlpapi)
kestrova_mingw_library(SQLite::SQLite3 ${KESTROVA_MINGW_SQLITE} libsqlite3.a)
kestrova_mingw_library(SQLiteCpp ${KESTROVA_MINGW_SQLITECPP} libSQLiteCpp.a LINKS SQLite::SQLite3)
kestrova_mingw_library(date::date-tz ${KESTROVA_MINGW_DATE} libdate-tz.a
  DEFINES USE_OS_TZDB=0 HAS_REMOTE_API=0 AUTO_DOWNLOAD=0)
kestrova_mingw_library(GTest::gtest ${KESTROVA_MINGW_GOOGLETEST} libgtest.a LINKS Threads::Threads)
kestrova_mingw_library(GTest::gtest_main ${KESTROVA_MINGW_GOOGLETEST} libgtest_main.a LINKS GTest::gtest)
kestrova_mingw_library(GTest::gmock ${KESTROVA_MINGW_GOOGLETEST} libgmock.a LINKS GTest::gtest)

kestrova_mingw_headers(nlohmann_json::nlohmann_json)
kestrova_mingw_headers(Boost::headers LINKS ws2_32 mswsock)
kestrova_mingw_headers(CLI11::CLI11)
kestrova_mingw_library(fmt::fmt ${KESTROVA_MINGW_FMT} libfmt.a)
kestrova_mingw_library(spdlog::spdlog ${KESTROVA_MINGW_SPDLOG} libspdlog.a
  DEFINES SPDLOG_COMPILED_LIB SPDLOG_FMT_EXTERNAL LINKS fmt::fmt)
