# Writes the HTML report's page (IN, report/page.html) into a C++ header (OUT) as one raw string
# literal, velmora::cli::report_page_template, so that the tool carries the page the Python
# package carries as a file.
file(READ "${IN}" text)
string(FIND "${text}" ")velmora_page\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw string's end )velmora_page\" and cannot be embedded")
endif()
# The slots the tool and the Python package fill in, each once, in this order.
string(REGEX MATCHALL "{{[^}]*}}" slots "${text}")
if(NOT slots STREQUAL "{{header}};{{rows}};{{data}}")
  message(FATAL_ERROR "${IN} has the slots '${slots}', not {{header}}, {{rows}} and {{data}}")
endif()
file(WRITE "${OUT}"
     "// Made from report/page.html by embed_page.cmake; edit that file instead.\n"
     "#pragma once\n\nnamespace velmora::cli {\n\n"
     "inline constexpr char report_page_template[] = R\"velmora_page(${text})velmora_page\";\n\n"
     "}  // namespace velmora::cli\n")
