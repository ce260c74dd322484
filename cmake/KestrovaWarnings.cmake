# Warnings are errors in our own code only; third-party headers come in as system includes.
add_library(kestrova_warnings INTERFACE)
if(MSVC)
  target_compile_options(kestrova_warnings INTERFACE /W4 /permissive- /utf-8)
else()
  target_compile_options(kestrova_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
    -Wnon-virtual-dtor -Woverloaded-virtual -Werror)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/KestrovaWindowsRuntime.cmake)

# Every project library: C++20, warnings, include root at src/.
function(kestrova_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE kestrova_warnings ${ARG_PRIVATE})
endfunction()
