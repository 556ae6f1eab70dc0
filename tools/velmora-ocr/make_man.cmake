# Writes the man page velmora-ocr(1) from the text of `velmora-ocr --help`: its sections become
# .SH headings and their bodies are kept line for line (no-fill), so that the page and --help
# never say different things.
# Variables: TOOL (the built tool, with EMULATOR before it when cross compiling), VERSION, OUT.
execute_process(COMMAND ${EMULATOR} "${TOOL}" --help RESULT_VARIABLE status
                OUTPUT_VARIABLE text ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed (${status}): ${err}")
endif()
# roff escapes: a backslash, a minus sign (typed as it is, so that options copy), and a line
# starting with a control character.
string(REPLACE "\\" "\\e" text "${text}")
string(REPLACE "-" "\\-" text "${text}")
string(REGEX REPLACE "\n    " "\n" text "\n${text}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" text "${text}")
# Headings (a line in capitals at the margin) end one no-fill block and start the next.
string(REGEX REPLACE "\n([A-Z][A-Z ]+)\n" "\n.fi\n.SH \"\\1\"\n.nf\n" text "${text}")
string(REGEX REPLACE "^\n\\.fi\n" "" text "${text}")
file(WRITE "${OUT}" ".\\\" Made from velmora-ocr --help by make_man.cmake.\n"
     ".TH VELMORA\\-OCR 1 \"\" \"velmora-ocr ${VERSION}\" \"User Commands\"\n${text}.fi\n")
