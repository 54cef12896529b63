# ROCKFALL_SANITIZE: build everything with the compiler's sanitizers, for a separate build tree:
#   -DROCKFALL_SANITIZE=address,undefined   (build-asan; `make test-sanitize`)
#   -DROCKFALL_SANITIZE=thread              (build-tsan)
# A comma-separated list of address, undefined and thread; thread goes alone (it cannot share
# a process with address). Empty builds without any.

set(ROCKFALL_SANITIZE "" CACHE STRING
  "Sanitizers to build with: a comma-separated list of address, undefined, thread; or empty")
set_property(CACHE ROCKFALL_SANITIZE PROPERTY STRINGS "" address undefined "address,undefined" thread)

if(ROCKFALL_SANITIZE)
  string(REPLACE "," ";" rockfall_sanitizers "${ROCKFALL_SANITIZE}")
  foreach(s IN LISTS rockfall_sanitizers)
    if(NOT s MATCHES "^(address|undefined|thread)$")
      message(FATAL_ERROR
        "ROCKFALL_SANITIZE: '${s}' is not one of address, undefined, thread (in '${ROCKFALL_SANITIZE}')")
    endif()
  endforeach()
  if("thread" IN_LIST rockfall_sanitizers AND "address" IN_LIST rockfall_sanitizers)
    message(FATAL_ERROR "ROCKFALL_SANITIZE: thread and address cannot be combined")
  endif()
  string(REPLACE ";" "," rockfall_sanitize_flag "${rockfall_sanitizers}")
  add_compile_options(-fsanitize=${rockfall_sanitize_flag} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${rockfall_sanitize_flag})
  if("undefined" IN_LIST rockfall_sanitizers)
    # Report and fail instead of carrying on after the first finding. A float out of the
    # range of the integer it is converted to is undefined; GCC's "undefined" leaves that
    # check out, so it is asked for by name (clang's includes it; naming it is harmless).
    add_compile_options(-fsanitize=float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow)
    add_link_options(-fsanitize=float-cast-overflow)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15)
      # clang 14's check of calls through function pointers puts data before each function,
      # which its coroutine splitting cannot place ("Cannot represent a difference across
      # sections") once coverage instrumentation is on; the other checks stay.
      add_compile_options(-fno-sanitize=function)
    endif()
  endif()
  message(STATUS "rockfall: building with -fsanitize=${rockfall_sanitize_flag}")
endif()
