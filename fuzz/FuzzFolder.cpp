/*
 * Gives each fuzz process one scratch folder, made on the first call to Folder and removed by a
 * handler at normal exit. WriteFile and ReadFile take names inside it, so the first use of either
 * makes the folder too.
 */
#include "FuzzFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace rs::fuzz {

namespace fs = std::filesystem;

namespace {
std::string MakeFolder() {
  std::string base = fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
  std::string pattern = base + "/readsprint-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data())) Fail("cannot make a folder in " + base);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(Folder(), ec);
  });
  return pattern;
}
}  // namespace

const std::string& Folder() {
  // Never destroyed: the exit handler that removes the folder needs it.
  static const std::string* const folder = new std::string(MakeFolder());
  return *folder;
}

void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(Folder() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + name);
}

std::string ReadFile(const std::string& name) {
  // A file that cannot be opened reads as the empty string, not as a failure.
  std::ifstream in(Folder() + "/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "property broken: %s\n", what.c_str());
  // abort skips the exit handlers, so the folder and its files stay behind after a failure.
  std::abort();
}

}  // namespace rs::fuzz
