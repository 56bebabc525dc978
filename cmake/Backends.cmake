# Backends: what a layer is compiled against is an interface; which library implements it is the
# program's choice, made when the program is linked. Two interfaces have more than one:
#
#   GL    render/gl.h, the desktop's GL with GLU, fixed function included, and the calls of
#         render/gl_backend.h by the program's own names:
#           quellform_gl_desktop   the desktop's GL and GLU (Mesa), the default
#           quellform_gl_layer     the fixed-function layer over OpenGL ES 3 / WebGL2 (gl_layer/),
#                                  the default in the browser build
#           quellform_gl_checking  the fuzzer's checking stand-in (fuzz/checking_gl.h)
#   TEXT  the text setter of render/text_block.h:
#           quellform_text_cairo   Cairo and FreeType (render/text_block_cairo.cpp), the default
#           quellform_text_canvas  the page's Canvas 2D (web/text_block_canvas.cpp), the default
#                                  in the browser build
#
# The libraries compiled against an interface (render/'s) name a slot in what they link; a program
# fills it with the target property QUELLFORM_<INTERFACE>_BACKEND (QUELLFORM_GL_BACKEND,
# QUELLFORM_TEXT_BACKEND), or takes the default:
#
#   set_target_properties(quellform-layer-picture PROPERTIES
#                         QUELLFORM_GL_BACKEND quellform_gl_layer)
#
# The slot stands where the library's own link would, so that the static linker meets the backend
# after the code that calls it, whatever the program links first. tests/layers reads the slot the
# same way (check_layers.cmake), as the program that is checked fills it.

if(EMSCRIPTEN)
  set(QUELLFORM_DEFAULT_GL_BACKEND quellform_gl_layer)
  set(QUELLFORM_DEFAULT_TEXT_BACKEND quellform_text_canvas)
else()
  set(QUELLFORM_DEFAULT_GL_BACKEND quellform_gl_desktop)
  set(QUELLFORM_DEFAULT_TEXT_BACKEND quellform_text_cairo)
endif()

# quellform_backend_slot(LIBRARY GL|TEXT): LIBRARY calls the interface, whose implementation the
# program that links LIBRARY chooses.
function(quellform_backend_slot library interface)
  set(property QUELLFORM_${interface}_BACKEND)
  set(default ${QUELLFORM_DEFAULT_${interface}_BACKEND})
  target_link_libraries(${library} INTERFACE
    "$<IF:$<BOOL:$<TARGET_PROPERTY:${property}>>,$<TARGET_PROPERTY:${property}>,${default}>")
endfunction()
