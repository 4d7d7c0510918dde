// Nothing is chosen at link time: main.cpp puts the program together from
// the ncurses terminal, the system clock and the sound player (the SDL2
// player when it is built and a device opens, the silent one otherwise).
