# Build hygiene shared by every kestl target.
add_library(kestl_settings INTERFACE)
target_compile_options(kestl_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Woverloaded-virtual -Wimplicit-fallthrough -Wformat=2
  $<$<CXX_COMPILER_ID:GNU>:-Wduplicated-cond -Wlogical-op>)
target_compile_definitions(kestl_settings INTERFACE $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)

if(KESTL_SANITIZE)
  target_compile_options(kestl_settings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_definitions(kestl_settings INTERFACE _GLIBCXX_ASSERTIONS)
  target_link_options(kestl_settings INTERFACE -fsanitize=address,undefined)
endif()

# The fuzz build instruments every kestl target for libFuzzer's coverage feedback and checks
# it with the sanitizers; only the harnesses in fuzz/ link libFuzzer's driver.
if(KESTL_FUZZ)
  target_compile_options(kestl_settings INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kestl_settings INTERFACE -fsanitize=address,undefined)
endif()
