# Writes a C++ source that holds a page script as raw string literals (split so that every literal
# stays below MSVC's per-literal limit).
file(READ "${INPUT}" content)
string(LENGTH "${content}" length)
set(pieces "")
set(offset 0)
while(offset LESS length)
  string(SUBSTRING "${content}" ${offset} 8000 piece)
  string(APPEND pieces "    R\"KESTROVA_JS(${piece})KESTROVA_JS\"\n")
  math(EXPR offset "${offset} + 8000")
endwhile()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${NAME}.js at build time.\n"
  "#include <string_view>\n\n"
  "namespace kestrova::cdp::scripts {\n\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME} =\n${pieces};\n\n"
  "}  // namespace kestrova::cdp::scripts\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
