/*
 * Reads a text file into a list of lines, which stays empty when the file cannot be opened.
 */
#include "support/message_capture.hpp"

#include <fstream>

namespace kyt::test {

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace kyt::test
