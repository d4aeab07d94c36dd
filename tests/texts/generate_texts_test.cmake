# SPDX-License-Identifier: GPL-2.0-or-later
# The string table's generator on texts that could trip it: quotes, a
# semicolon and brackets (CMake's list characters), escapes, blanks at the
# end, Cyrillic. Run as: cmake -DWORK=<folder> [-DBAD=ON] -P generate_texts_test.cmake
# With BAD, the input holds a malformed line, which must stop the build.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../texts/GenerateTexts.cmake")

file(MAKE_DIRECTORY "${WORK}")
set(input "${WORK}/strings.txt")
set(content "# a comment; with [brackets\n\n")
string(APPEND content "7\tkQuote\tSay \"hi\"; [x\tСкажи \"привет\"; ]\n")
string(APPEND content "8\tkEscapes\ta\\tb\\\\c \tа\\nб \n")
if(BAD)
  string(APPEND content "9\tnot a name\tx\ty\n")
endif()
file(WRITE "${input}" "${content}")
ke_generate_texts("${input}" "${WORK}/strings.rc" "${WORK}/strings_table.inc" "${WORK}/text_ids.h")

function(expect file text)
  file(READ "${WORK}/${file}" made)
  string(FIND "${made}" "${text}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "${file} lacks: ${text}\n--- it holds:\n${made}")
  endif()
endfunction()

expect(strings.rc "#pragma code_page(65001)\n")
expect(strings.rc "LANGUAGE 0x09, 0x00\nSTRINGTABLE\nBEGIN\n  7, \"Say \"\"hi\"\"; [x\\0\"\n  8, \"a\\tb\\\\c \\0\"\nEND\n")
expect(strings.rc "LANGUAGE 0x19, 0x00\nSTRINGTABLE\nBEGIN\n  7, \"Скажи \"\"привет\"\"; ]\\0\"\n  8, \"а\\nб \\0\"\nEND\n")
expect(strings_table.inc "\n{7, L\"Say \\\"hi\\\"; [x\", L\"Скажи \\\"привет\\\"; ]\"},\n{8, L\"a\\tb\\\\c \", L\"а\\nб \"},\n")
expect(text_ids.h "namespace text_id {\ninline constexpr uint32_t kQuote = 7;\ninline constexpr uint32_t kEscapes = 8;\n}")
