# libFuzzer targets for the two readers of untrusted files: the probe and the
# WAV extractor's walk. Built with clang only (see fuzz.cmake, which includes this file).
set(KE_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

add_executable(probe_fuzzer "${CMAKE_CURRENT_LIST_DIR}/probe_fuzzer.cpp")
target_link_libraries(probe_fuzzer PRIVATE ke_intake)
add_executable(extractor_fuzzer "${CMAKE_CURRENT_LIST_DIR}/extractor_fuzzer.cpp")
target_link_libraries(extractor_fuzzer PRIVATE ke_wav_extractor)
foreach(target probe_fuzzer extractor_fuzzer)
  target_compile_options(${target} PRIVATE ${KE_FUZZ_FLAGS})
  target_link_options(${target} PRIVATE ${KE_FUZZ_FLAGS})
endforeach()
# The code under test carries coverage too, not only the fuzzer's own file.
foreach(library ke_sys ke_intake ke_wav_extractor)
  target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
endforeach()

# Seeds: small AVI files of the shapes the tests build.
add_executable(make_fuzz_seeds "${CMAKE_CURRENT_LIST_DIR}/make_seeds.cpp")
