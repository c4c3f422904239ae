# kestl_layer(NAME SOURCES ... DEPENDS ... LIBS ... TESTS ...)
# Builds the static library kestl_NAME from src/NAME and, when tests are on,
# the unit-test binary kestl_NAME_tests from the listed test files.
function(kestl_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;DEPENDS;LIBS;TESTS")
  add_library(kestl_${name} STATIC ${ARG_SOURCES})
  target_include_directories(kestl_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(kestl_${name} PUBLIC ${ARG_DEPENDS} kestl_settings PRIVATE ${ARG_LIBS})
  if(KESTL_TESTS AND ARG_TESTS)
    add_executable(kestl_${name}_tests ${ARG_TESTS})
    target_link_libraries(kestl_${name}_tests PRIVATE kestl_${name} ${ARG_LIBS})
    kestl_test_binary(kestl_${name}_tests)
  endif()
endfunction()
