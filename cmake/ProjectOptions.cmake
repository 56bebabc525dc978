# Compile and link options shared by every target of the project. They are applied per target
# (never through CMAKE_CXX_FLAGS) so that third-party code keeps its own flags.
#
# -ffp-contract=off: the solver's results are compared bit for bit (the table-driven filter against
# the direct-call form, a fallback against the saved metric); letting the compiler fuse a*b+c into
# one rounding would make those results depend on the compiler and the target.

function(quellform_target_options target)
  target_compile_options(${target} PRIVATE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -ffp-contract=off>)
  # WebAssembly's 128-bit SIMD for the solver's two-lane vectors (and its exactly rounded
  # f64x2.sqrt); every browser the page is meant for has it.
  if(EMSCRIPTEN)
    target_compile_options(${target} PRIVATE -msimd128)
  endif()
  if(QUELLFORM_SANITIZERS)
    target_compile_options(${target} PRIVATE
      -fsanitize=${QUELLFORM_SANITIZERS} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=${QUELLFORM_SANITIZERS})
  endif()
endfunction()
