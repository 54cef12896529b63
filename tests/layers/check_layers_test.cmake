# scripts/check_layers.cmake on small trees: which includes pass, which fail and why.
#   cmake -DCHECK=<scripts/check_layers.cmake> -DWORK=<scratch dir> -P check_layers_test.cmake

set(rules "allow ui -> core\nplatform game/ads/ads_sdk.h\ndebt game/core/old.cpp -> game/ui/menu.h\n")

# case(<name> <expect: pass|fail> <text the output must hold> <file=content>...)
function(case name expect needle)
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/game/layers.txt "${rules}")
  foreach(file_and_text IN LISTS ARGN)
    string(REGEX MATCH "^([^=]+)=(.*)$" _ "${file_and_text}")
    file(WRITE ${root}/${CMAKE_MATCH_1} "${CMAKE_MATCH_2}\n")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if((expect STREQUAL "pass") AND NOT rc EQUAL 0)
    message(SEND_ERROR "${name}: expected to pass, failed:\n${out}")
  elseif((expect STREQUAL "fail") AND rc EQUAL 0)
    message(SEND_ERROR "${name}: expected to fail, passed:\n${out}")
  endif()
  string(FIND "${out}" "${needle}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "${name}: the output does not say '${needle}':\n${out}")
  endif()
endfunction()

set(old "game/core/old.cpp=#include \"game/ui/menu.h\"")
case(allowed_and_debt pass "1 known debt"
     "${old}" "game/ui/menu.cpp=#include \"game/core/state.h\"\n#include \"engine/log.h\"")
case(new_upward_include fail "game/core/new.cpp: #include \"game/ui/menu.h\": game/core may not include game/ui"
     "${old}" "game/core/new.cpp=#include \"game/ui/menu.h\"")
case(sideways_include fail "game/ui may not include game/ads"
     "${old}" "game/ui/menu.cpp=#include \"game/ads/ads.h\"")
case(paid_debt fail "'debt game/core/old.cpp -> game/ui/menu.h' is no longer in the code"
     "game/core/old.cpp=#include \"engine/log.h\"")
case(engine_includes_game fail "engine/ includes nothing of the game"
     "${old}" "engine/time.cpp=#include \"game/core/state.h\"")
case(game_includes_platform fail "game/ includes only engine/ and game/"
     "${old}" "game/ui/menu.h=#include \"platform/sdl/window.h\"")
case(platform_seam pass "1 known debt"
     "${old}" "platform/sdk/ads.cpp=#include \"game/ads/ads_sdk.h\"\n#include \"engine/log.h\"")
case(platform_game_rule fail "platform/sdl/app.cpp: #include \"game/ui/menu.h\": platform/ includes of game/ only"
     "${old}" "platform/sdl/app.cpp=#include \"game/ui/menu.h\"")
