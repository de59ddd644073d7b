# Generates the built-in program-data tables from BURNKIT_PROGRAM_DATA_DIR: for each chip an optional
# stub_<chip>.json (flasher stub description) and an optional bootloader_<chip>.bin (second-stage
# bootloader image; none for the ESP8266). A missing file leaves that entry empty.
set(chip_names esp32 esp32c2 esp32c3 esp32s2 esp32s3 esp8266)

# The file's bytes as C initialisers, each written as `prefix` + two hex digits + `suffix`.
function(burnkit_embed_bytes out path prefix suffix)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "${prefix}\\1${suffix}," bytes "${hex}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

# Appends to `arrays` and `entries` the table entry of one chip's file, empty when there is none.
function(burnkit_embed_entry kind chip file element prefix suffix empty_entry)
  if(BURNKIT_PROGRAM_DATA_DIR AND EXISTS "${file}")
    burnkit_embed_bytes(bytes "${file}" "${prefix}" "${suffix}")
    string(APPEND arrays "const ${element} ${kind}_${chip}[] = {${bytes}};\n")
    string(APPEND entries "    {${kind}_${chip}, sizeof ${kind}_${chip}},\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  else()
    string(APPEND entries "    ${empty_entry},\n")
  endif()
  set(arrays "${arrays}" PARENT_SCOPE)
  set(entries "${entries}" PARENT_SCOPE)
endfunction()

# Writes one generated table: the arrays, then the function that gives the table of entries.
function(burnkit_write_table output header table_type function_name)
  file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${output}" CONTENT [=[
// Generated from the build's program-data folder.
#include "@header@"

namespace burnkit {

namespace {
@arrays@
}  // namespace

const @table_type@& @function_name@() {
    static const @table_type@ table = {{
@entries@    }};
    return table;
}

}  // namespace burnkit
]=] @ONLY)
endfunction()

set(arrays "")
set(entries "")
foreach(chip ${chip_names})
  burnkit_embed_entry(stub ${chip} "${BURNKIT_PROGRAM_DATA_DIR}/stub_${chip}.json" char "'\\\\x" "'"
    "std::string_view()")
endforeach()
burnkit_write_table(builtin_stubs.cpp burnkit/flasher/stubs.h StubTable builtin_stub_table)

# A bootloader is checked before the library that embeds it is compiled: the build stops at one made
# for another chip, naming the file and the check.
set(arrays "")
set(entries "")
set(bootloader_checks "")
foreach(chip ${chip_names})
  set(file "${BURNKIT_PROGRAM_DATA_DIR}/bootloader_${chip}.bin")
  if(chip STREQUAL "esp8266")
    set(file "")
  endif()
  burnkit_embed_entry(bootloader ${chip} "${file}" uint8_t "0x" "" "std::span<const uint8_t>()")
  if(BURNKIT_PROGRAM_DATA_DIR AND EXISTS "${file}")
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/bootloader_${chip}.checked")
    add_custom_command(OUTPUT "${stamp}"
      COMMAND burnkit_check_bootloader ${chip} "${file}"
      COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
      DEPENDS burnkit_check_bootloader "${file}"
      COMMENT "Checking ${file}"
      VERBATIM)
    list(APPEND bootloader_checks "${stamp}")
  endif()
endforeach()
burnkit_write_table(builtin_bootloaders.cpp burnkit/image_format/builtin_bootloaders.h BootloaderTable
  builtin_bootloader_table)
