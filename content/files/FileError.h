#pragma once
#include <string>

namespace rs {

// A file error ends the program: "File not found", "Input past end",
// "Disk full", or a content file that breaks the game's limits.
struct FileError {
  std::string error;
  std::string file;
  int line = 0;  // where in the file reading stopped (from 1); 0 when not known
  std::string Report() const { return error + ": " + file; }
};

}  // namespace rs
