# SPDX-License-Identifier: GPL-2.0-or-later
# Makes three files from texts/strings.txt:
#   rc_out   a Windows resource script (English 0x09, Russian 0x19), each text
#            stored with its terminating null; the texts in UTF-8 as plain
#            strings, which the resource compiler turns into UTF-16 under
#            "#pragma code_page(65001)" (it would take the bytes of an L"..."
#            string one by one)
#   inc_out  rows "{ id, L"english", L"russian" }," for the POSIX table, in
#            UTF-8, the compiler's own source character set
#   ids_out  the header "texts/text_ids.h": text_id::<name> for every text
# Input lines: id<TAB>name<TAB>English<TAB>Russian in UTF-8; lines starting
# with # and empty lines are comments. Escapes \t \n \\ stand as they are in
# both outputs: the resource compiler and the C++ compiler read them alike.
# A double quote is doubled for the resource compiler and escaped for C++.

function(ke_generate_texts input rc_out inc_out ids_out)
  file(READ "${input}" content)
  string(FIND "${content}" "\r" carriage_return)
  if(NOT carriage_return EQUAL -1)
    message(FATAL_ERROR "${input}: lines must end in a line feed alone")
  endif()
  if(NOT content MATCHES "\n$")
    string(APPEND content "\n")
  endif()

  set(en_rows "")
  set(ru_rows "")
  set(inc_rows "")
  set(id_rows "")
  set(seen_ids "")
  set(seen_names "")
  set(line_number 0)
  # Line by line without CMake lists: a text may hold ';' or brackets.
  while(NOT content STREQUAL "")
    string(FIND "${content}" "\n" end)
    string(SUBSTRING "${content}" 0 ${end} line)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${content}" ${next} -1 content)
    math(EXPR line_number "${line_number} + 1")
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([0-9]+)\t(k[A-Z][A-Za-z0-9]*)\t([^\t]*)\t([^\t]*)$")
      message(FATAL_ERROR "${input}:${line_number}: not id<TAB>kName<TAB>English<TAB>Russian")
    endif()
    set(id "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    set(english "${CMAKE_MATCH_3}")
    set(russian "${CMAKE_MATCH_4}")
    if(id IN_LIST seen_ids OR name IN_LIST seen_names)
      message(FATAL_ERROR "${input}:${line_number}: id ${id} or name ${name} is used twice")
    endif()
    list(APPEND seen_ids "${id}")
    list(APPEND seen_names "${name}")

    string(REPLACE "\"" "\"\"" en_rc "${english}")
    string(REPLACE "\"" "\"\"" ru_rc "${russian}")
    string(REPLACE "\"" "\\\"" en_cpp "${english}")
    string(REPLACE "\"" "\\\"" ru_cpp "${russian}")
    string(APPEND en_rows "  ${id}, \"${en_rc}\\0\"\n")
    string(APPEND ru_rows "  ${id}, \"${ru_rc}\\0\"\n")
    string(APPEND inc_rows "{${id}, L\"${en_cpp}\", L\"${ru_cpp}\"},\n")
    string(APPEND id_rows "inline constexpr uint32_t ${name} = ${id};\n")
  endwhile()

  set(made "// Made by the build from texts/strings.txt; do not edit.\n")
  file(WRITE "${rc_out}.tmp" "${made}"
    "#pragma code_page(65001)\n"
    "LANGUAGE 0x09, 0x00\nSTRINGTABLE\nBEGIN\n${en_rows}END\n\n"
    "LANGUAGE 0x19, 0x00\nSTRINGTABLE\nBEGIN\n${ru_rows}END\n")
  file(WRITE "${inc_out}.tmp" "${made}${inc_rows}")
  file(WRITE "${ids_out}.tmp" "${made}"
    "// The program's texts by name: ResourceText(text_id::kAddToQueue).\n"
    "#pragma once\n#include <cstdint>\n\nnamespace text_id {\n${id_rows}}  // namespace text_id\n")
  foreach(out "${rc_out}" "${inc_out}" "${ids_out}")
    file(COPY_FILE "${out}.tmp" "${out}" ONLY_IF_DIFFERENT)
    file(REMOVE "${out}.tmp")
  endforeach()
endfunction()
