// The removal's new form over the POSIX file work's own, until that work
// takes it on.
#include <string>

#include "seed/seed_file_io.h"

namespace seed_file_io {

void remove(const Destination& destination, const std::string& path);

int remove(const Destination& destination, const std::string& path, File file) {
  file = File();
  if (!path.empty()) remove(destination, path);
  return 0;
}

}  // namespace seed_file_io
