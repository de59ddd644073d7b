# Generates the built-in program-data tables from BURNKIT_PROGRAM_DATA_DIR: for each chip an optional
# stub_<chip>.json (flasher stub description). A missing file leaves that entry empty.
set(chip_names esp32 esp32c2 esp32c3 esp32s2 esp32s3 esp8266)

function(burnkit_embed_bytes out path)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

set(arrays "")
set(entries "")
foreach(chip ${chip_names})
  set(file "${BURNKIT_PROGRAM_DATA_DIR}/stub_${chip}.json")
  if(BURNKIT_PROGRAM_DATA_DIR AND EXISTS "${file}")
    burnkit_embed_bytes(bytes "${file}")
    string(APPEND arrays "const char stub_${chip}[] = {${bytes}};\n")
    string(APPEND entries "    std::string_view(stub_${chip}, sizeof stub_${chip}),\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  else()
    string(APPEND entries "    std::string_view(),\n")
  endif()
endforeach()

file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/builtin_stubs.cpp" CONTENT [=[
// Generated from the build's program-data folder.
#include "burnkit/flasher/stubs.h"

namespace burnkit {

namespace {
@arrays@
}  // namespace

const StubTable& builtin_stub_table() {
    static const StubTable table = {
@entries@    };
    return table;
}

}  // namespace burnkit
]=] @ONLY)
