# Writes a C++ source that holds a page script as raw string literals, split after a line end so
# that every literal stays below MSVC's per-literal limit and no UTF-8 character is cut in two.
file(READ "${INPUT}" content)
set(pieces "")
string(LENGTH "${content}" length)
while(length GREATER 0)
  string(SUBSTRING "${content}" 0 8000 piece)
  string(LENGTH "${piece}" piece_length)
  if(piece_length LESS length)
    string(FIND "${piece}" "\n" line_end REVERSE)
    if(line_end LESS 0)
      message(FATAL_ERROR "${INPUT}: a line longer than 8000 bytes")
    endif()
    math(EXPR piece_length "${line_end} + 1")
    string(SUBSTRING "${content}" 0 ${piece_length} piece)
  endif()
  string(APPEND pieces "    R\"KESTROVA_JS(${piece})KESTROVA_JS\"\n")
  string(SUBSTRING "${content}" ${piece_length} -1 content)
  string(LENGTH "${content}" length)
endwhile()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${NAME}.js at build time.\n"
  "#include <string_view>\n\n"
  "namespace ${NAMESPACE} {\n\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME} =\n${pieces};\n\n"
  "}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
