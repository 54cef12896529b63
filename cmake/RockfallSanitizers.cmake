# ROCKFALL_SANITIZE: build everything with one of the compiler's sanitizers, for a separate
# build tree (e.g. -DROCKFALL_SANITIZE=thread in build-tsan). Empty builds without one.

set(ROCKFALL_SANITIZE "" CACHE STRING "Sanitizer to build with: address, undefined, thread or empty")
set_property(CACHE ROCKFALL_SANITIZE PROPERTY STRINGS "" address undefined thread)

if(ROCKFALL_SANITIZE)
  if(NOT ROCKFALL_SANITIZE MATCHES "^(address|undefined|thread)$")
    message(FATAL_ERROR
      "ROCKFALL_SANITIZE must be address, undefined, thread or empty, not '${ROCKFALL_SANITIZE}'")
  endif()
  add_compile_options(-fsanitize=${ROCKFALL_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${ROCKFALL_SANITIZE})
  if(ROCKFALL_SANITIZE STREQUAL "undefined")
    # Report and fail instead of carrying on after the first finding.
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
  message(STATUS "rockfall: building with -fsanitize=${ROCKFALL_SANITIZE}")
endif()
