# Compile and link options shared by every target of the project. They are applied per target
# (never through CMAKE_CXX_FLAGS) so that third-party code keeps its own flags.
#
# -ffp-contract=off: the solver's results are compared bit for bit (the table-driven filter against
# the direct-call form, a fallback against the saved metric); letting the compiler fuse a*b+c into
# one rounding would make those results depend on the compiler and the target.
#
# Hardening, as a distribution builds its packages: the stack protector on functions with local
# arrays or address-taken locals, glibc's checked variants of the string and memory functions
# (_FORTIFY_SOURCE=2; they need the optimiser, so a Debug build goes without), and a relocation
# table made read-only after every symbol is bound at start (RELRO with BIND_NOW). None of them
# touches floating-point arithmetic, so every result stays the same bit for bit.

function(quellform_target_options target)
  target_compile_options(${target} PRIVATE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wpedantic -ffp-contract=off>)
  if(EMSCRIPTEN)
    # WebAssembly's 128-bit SIMD for the solver's two-lane vectors (and its exactly rounded
    # f64x2.sqrt); every browser the page is meant for has it. The hardening below belongs to ELF
    # programs on glibc: a WebAssembly module has no relocation table to protect, its code and
    # return addresses live outside the memory a program can write, and its C library is musl.
    target_compile_options(${target} PRIVATE -msimd128)
  else()
    target_compile_options(${target} PRIVATE
      $<$<CXX_COMPILER_ID:GNU,Clang>:-fstack-protector-strong>
      $<$<AND:$<CXX_COMPILER_ID:GNU,Clang>,$<NOT:$<CONFIG:Debug>>>:-D_FORTIFY_SOURCE=2>)
    target_link_options(${target} PRIVATE
      $<$<CXX_COMPILER_ID:GNU,Clang>:LINKER:-z,relro,-z,now>)
  endif()
  if(QUELLFORM_SANITIZERS)
    target_compile_options(${target} PRIVATE
      -fsanitize=${QUELLFORM_SANITIZERS} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=${QUELLFORM_SANITIZERS})
  endif()
endfunction()
