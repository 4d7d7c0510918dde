// Placeholder until the file services land; every call reports the file as missing.
#include "content/DataFiles.h"

#include "shell/Transfer.h"

namespace rs {

DataFiles::DataFiles(std::string folder) : folder_(std::move(folder)) {}
std::string DataFiles::PathOf(const Text& name) const { return folder_ + "/" + name; }
void DataFiles::OpenInput(const Text& name) { throw FileError{"File not found", name}; }
void DataFiles::OpenOutput(const Text& name) { throw FileError{"Disk full", name}; }
Text DataFiles::ReadText() { throw FileError{"Input past end", name_}; }
Int16 DataFiles::ReadInteger() { throw FileError{"Input past end", name_}; }
float DataFiles::ReadReal() { throw FileError{"Input past end", name_}; }
Text DataFiles::ReadTextLine() { throw FileError{"Input past end", name_}; }
bool DataFiles::AtEnd() const { return true; }
void DataFiles::WriteTextLine(const Text&) {}
void DataFiles::WriteNumberLine(Int16) {}
void DataFiles::WriteNumberLine(float) {}
void DataFiles::CloseFile() { mode_ = Mode::kClosed; }

}  // namespace rs
