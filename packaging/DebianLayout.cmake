# Run by CPack in the staging folder of the Debian package, before the
# package is made: a game's program goes to /usr/games and its data to
# /usr/share/games/readsprint, where Debian keeps games. The program finds
# its data there too (share/games/readsprint beside its games/ folder).
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr")
if(NOT EXISTS "${stage}/bin/readsprint")
  message(FATAL_ERROR "The Debian package's staging folder holds no ${stage}/bin/readsprint")
endif()
file(MAKE_DIRECTORY "${stage}/games" "${stage}/share/games")
file(RENAME "${stage}/bin/readsprint" "${stage}/games/readsprint")
# The class server stays beside the game, and finds the data the same way.
if(EXISTS "${stage}/bin/readsprint-server")
  file(RENAME "${stage}/bin/readsprint-server" "${stage}/games/readsprint-server")
endif()
file(GLOB left "${stage}/bin/*")
if(NOT left)
  file(REMOVE_RECURSE "${stage}/bin")
endif()
file(RENAME "${stage}/share/readsprint" "${stage}/share/games/readsprint")
