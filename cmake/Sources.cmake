# The sources of each library, listed once for the native, web and fuzz
# builds. Include with RS_ROOT set to the source tree's root.
#
#   RS_CONSOLE_SOURCES  screen, keyboard, sound, clock and random services,
#                       the pixel picture of the screen (no platform in it)
#   RS_GAME_SOURCES     the game: every screen and its rules and files
#   RS_LOCK_SOURCES     the play folder's lock on a real file system (the
#                       web page has its own, across a browser's tabs)
#   RS_VIRTUAL_SOURCES  the virtual console: an in-memory screen, scripted
#                       keys and a clock that moves only when the game waits
#   RS_TEACHER_SOURCES  the content checker and the progress report
#   RS_TERMINAL_SOURCES the terminal front end (ncursesw)
#   RS_WINDOW_SOURCES   the window and audio front end (SDL2)
#   RS_CLASS_SOURCES    playing into a class server's folder: its rules, for
#                       every platform
#   RS_CLASS_NATIVE_SOURCES  ... and the requests from a computer (cpp-httplib)
#   RS_APP_SOURCES      the native program's choice of front end and sound
#                       (the window's and the network's parts come from
#                       app/PartsLoaded.cpp in the program, app/PartsLinked.cpp
#                       in the tests)
#   RS_SERVER_SOURCES   the class server: its database, HTTP interface, code
#                       brake and large letters (its main() apart)
file(GLOB RS_CONSOLE_SOURCES CONFIGURE_DEPENDS ${RS_ROOT}/console/*.cpp)
file(GLOB RS_GAME_SOURCES CONFIGURE_DEPENDS
  ${RS_ROOT}/shell/*.cpp ${RS_ROOT}/shell/screen/*.cpp
  ${RS_ROOT}/content/*.cpp ${RS_ROOT}/content/files/*.cpp
  ${RS_ROOT}/game/*.cpp ${RS_ROOT}/game/lines/*.cpp
  ${RS_ROOT}/results/*.cpp ${RS_ROOT}/highscores/*.cpp)
set(RS_LOCK_SOURCES ${RS_ROOT}/highscores/FolderLock.cpp)
file(GLOB RS_TEACHER_SOURCES CONFIGURE_DEPENDS
  ${RS_ROOT}/content/checker/*.cpp
  ${RS_ROOT}/results/ProgressReport.cpp ${RS_ROOT}/results/ProgressHtml.cpp)
set(RS_NOT_GAME ${RS_LOCK_SOURCES} ${RS_TEACHER_SOURCES})
list(REMOVE_ITEM RS_GAME_SOURCES ${RS_NOT_GAME})
file(GLOB RS_VIRTUAL_SOURCES CONFIGURE_DEPENDS ${RS_ROOT}/virtual/*.cpp)
file(GLOB RS_TERMINAL_SOURCES CONFIGURE_DEPENDS ${RS_ROOT}/terminal/*.cpp)
file(GLOB RS_WINDOW_SOURCES CONFIGURE_DEPENDS ${RS_ROOT}/window/*.cpp)
file(GLOB RS_CLASS_SOURCES CONFIGURE_DEPENDS ${RS_ROOT}/classroom/*.cpp)
set(RS_CLASS_NATIVE_SOURCES ${RS_ROOT}/classroom/NativeTransport.cpp ${RS_ROOT}/classroom/NetworkParts.cpp)
list(REMOVE_ITEM RS_CLASS_SOURCES ${RS_CLASS_NATIVE_SOURCES})
set(RS_APP_SOURCES ${RS_ROOT}/app/FrontEnd.cpp ${RS_ROOT}/app/ClassMembership.cpp)
file(GLOB RS_SERVER_SOURCES CONFIGURE_DEPENDS ${RS_ROOT}/server/*.cpp ${RS_ROOT}/server/store/*.cpp
     ${RS_ROOT}/server/dashboard/*.cpp)
list(REMOVE_ITEM RS_SERVER_SOURCES ${RS_ROOT}/server/ServerMain.cpp)
