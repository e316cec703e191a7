# Writes OUTPUT, a C++ file defining veld::resources::FUNCTION() over the bytes
# of INPUT. Run at build time:
#   cmake -DINPUT=icon.png -DOUTPUT=embedded_icon.cpp -DFUNCTION=window_icon_png -DHEADER=embedded_icon.h -P embed_file.cmake
foreach(var INPUT OUTPUT FUNCTION HEADER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_file.cmake: ${var} is not set")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
if(hex STREQUAL "")
  message(FATAL_ERROR "embed_file.cmake: ${INPUT} is empty")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 sixteen)  # CMake's regular expressions have no {n}
string(REGEX REPLACE "(${sixteen})" "\\1\n    " bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)

file(WRITE "${OUTPUT}.tmp"
"// Generated from ${input_name} by embed_file.cmake; do not edit.
#include \"${HEADER}\"

namespace veld::resources {
namespace {

constexpr unsigned char bytes[] = {
    ${bytes}
};

}  // namespace

std::span<const unsigned char> ${FUNCTION}() { return bytes; }

}  // namespace veld::resources
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
