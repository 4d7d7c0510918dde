#pragma once
// The folders the class server serves from: the web page's files and the
// shipped content files (a class plays these unless it has its own).
#include <filesystem>

namespace rs {

struct ServedFolders {
  std::filesystem::path site;     // the web page's files ("" or missing: none)
  std::filesystem::path content;  // the shipped content files
};

}  // namespace rs
