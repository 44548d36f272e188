# The layers of the program, from the bottom up.  Each folder is one static
# library that links the layers it uses, and it is compiled against a view of
# the source tree that holds just its own folder and those layers (symbolic
# links under build/layers/<layer>/), so an include of a layer it does not use,
# above it or beside it, does not build.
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

# The layers each one uses: the folders that its own files (tests and test
# helpers aside) include.  A layer may use only layers that come before it in
# ZR_LAYERS.  screens and gamesdk stand side by side, and so do board and
# messages: neither of a pair uses the other.
set(ZR_LAYER_USES_platform)
set(ZR_LAYER_USES_doorkit  platform)
set(ZR_LAYER_USES_core     platform doorkit)
set(ZR_LAYER_USES_screens  platform doorkit core)
set(ZR_LAYER_USES_gamesdk  platform doorkit core)
set(ZR_LAYER_USES_records  platform doorkit core screens gamesdk)
set(ZR_LAYER_USES_board             doorkit core screens         records)
set(ZR_LAYER_USES_messages platform doorkit core screens gamesdk records)
set(ZR_LAYER_USES_league   platform doorkit core screens gamesdk records messages)
set(ZR_LAYER_USES_frame    platform doorkit core screens gamesdk records board messages league)

# Folders of a layer besides its own.
set(ZR_LAYER_SUBDIRS_gamesdk gamesdk/netmail)

# Every folder that holds code of the program, for the test and fuzz builds.
set(ZR_SOURCE_DIRS)
foreach(layer ${ZR_LAYERS})
  list(APPEND ZR_SOURCE_DIRS ${layer} ${ZR_LAYER_SUBDIRS_${layer}})
endforeach()

# Stops the configuration when a layer uses itself, an unknown folder or a
# layer that does not come before it.
function(zr_check_layer_uses)
  set(before)
  foreach(layer ${ZR_LAYERS})
    foreach(used ${ZR_LAYER_USES_${layer}})
      if(NOT used IN_LIST before)
        message(FATAL_ERROR "cmake/layers.cmake: ${layer} uses ${used}, "
                            "which is not a layer below it")
      endif()
    endforeach()
    list(APPEND before ${layer})
  endforeach()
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
  zr_check_layer_uses()
  foreach(layer ${ZR_LAYERS})
    set(visible ${layer} ${ZR_LAYER_USES_${layer}})
    set(view ${view_root}/${layer})
    # The links are made anew each time (file(REMOVE) takes a link, never
    # what it points to), so a layer that stops using another loses it from
    # its view.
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
    foreach(used ${ZR_LAYER_USES_${layer}})
      target_link_libraries(${prefix}${layer} PUBLIC ${prefix}${used})
    endforeach()
  endforeach()
endfunction()
