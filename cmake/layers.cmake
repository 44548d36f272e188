# The layers of the program, from the bottom up.  Each folder is one static
# library that links only the layers below it, and it is compiled against a
# view of the source tree that holds just those folders (symbolic links under
# build/layers/<layer>/), so an include of a higher layer does not build.
#
#   platform   files, sharing modes, clock, child programs
#   doorkit    the door kit, game-free (the caller's link and terminal)
#   core       identity, build rules, game directory, settings, shared opens,
#              printable text, byte order
#   screens    prompt windows, screen files, art libraries
#   gamesdk    addresses, INTERBBS.CFG, the netmail writer, the league's keys
#              (and libgcrypt, linked by cmake/gcrypt.cmake)
#   records    the player file, listings, BBS ranking, reset and deletion steps
#   board      the board game                 messages   player messages
#   league     packages in and out, routing, maintenance, top-15, broadcast
#   frame      start-up, run modes, login, main menu, configuration editor
set(ZR_LAYERS platform doorkit core screens gamesdk records board messages league frame)
set(ZR_LAYER_BELOW_platform)
set(ZR_LAYER_BELOW_doorkit platform)
set(ZR_LAYER_BELOW_core doorkit)
set(ZR_LAYER_BELOW_screens core)
set(ZR_LAYER_BELOW_gamesdk screens)
set(ZR_LAYER_BELOW_records gamesdk)
set(ZR_LAYER_BELOW_board records)
set(ZR_LAYER_BELOW_messages records)
set(ZR_LAYER_BELOW_league messages)
set(ZR_LAYER_BELOW_frame league board)
# Folders of a layer besides its own.
set(ZR_LAYER_SUBDIRS_gamesdk gamesdk/netmail)

# Every folder that holds code of the program, for the test and fuzz builds.
set(ZR_SOURCE_DIRS)
foreach(layer ${ZR_LAYERS})
  list(APPEND ZR_SOURCE_DIRS ${layer} ${ZR_LAYER_SUBDIRS_${layer}})
endforeach()

# The layers at and below `layer`, bottom first.
function(zr_layers_reachable layer out)
  set(result ${layer})
  foreach(below ${ZR_LAYER_BELOW_${layer}})
    zr_layers_reachable(${below} sub)
    list(APPEND result ${sub})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The production sources of a layer: no tests, no fuzz entry points, and the
# system pieces of the other platform left out.
function(zr_layer_sources layer root out)
  set(found)
  foreach(dir ${layer} ${ZR_LAYER_SUBDIRS_${layer}})
    file(GLOB part CONFIGURE_DEPENDS ${root}/${dir}/*.cpp)
    list(APPEND found ${part})
  endforeach()
  list(FILTER found EXCLUDE REGEX "(_test|_fuzz)\\.cpp$")
  list(FILTER found EXCLUDE REGEX "/frame/main\\.cpp$")
  if(WIN32)
    list(FILTER found EXCLUDE REGEX "/(platform/posix|doorkit/link)\\.cpp$")
  else()
    list(FILTER found EXCLUDE REGEX "[/_]win32\\.cpp$")
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Makes one library per layer, named <prefix><layer>, from the sources under
# `root`; the view directories go under `view_root`.
function(zr_add_layers prefix root view_root)
  foreach(layer ${ZR_LAYERS})
    zr_layers_reachable(${layer} visible)
    set(view ${view_root}/${layer})
    # The links are made anew each time (file(REMOVE) takes a link, never
    # what it points to), so a layer moved down loses its old view.
    file(MAKE_DIRECTORY ${view})
    file(GLOB old LIST_DIRECTORIES true ${view}/*)
    foreach(link ${old})
      file(REMOVE ${link})
    endforeach()
    foreach(folder ${visible})
      file(CREATE_LINK ${root}/${folder} ${view}/${folder} SYMBOLIC)
    endforeach()
    zr_layer_sources(${layer} ${root} sources)
    add_library(${prefix}${layer} STATIC ${sources})
    target_include_directories(${prefix}${layer} PRIVATE ${view})
    foreach(below ${ZR_LAYER_BELOW_${layer}})
      target_link_libraries(${prefix}${layer} PUBLIC ${prefix}${below})
    endforeach()
  endforeach()
endfunction()
