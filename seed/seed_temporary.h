// The temporary's names in the destination's folder, tried in turn by the
// builder. The full form is `.zav-`, 8 lowercase hex digits and `.tmp`. Where
// the path limit leaves less room (on Windows, where the whole path counts;
// on POSIX only the name does) it loses digits first (`.zav-X.tmp` at the
// least), then `.tmp` (`.zav-XXXX`, `.zav-X`), then `zav-` (`.XXXX`, `.X`):
// the dot and one digit always stay, and with less room no name is tried.
// No build ever removes another's temporary: a killed build may leave its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class TemporaryNames {
 public:
  // `salt` varies between builds of one process, `process` between processes.
  TemporaryNames(std::string folder, std::size_t path_limit, std::uint32_t salt,
                 std::uint32_t process);

  // Tries names until `make` takes one that was free (EEXIST from `make`
  // means the name is taken): 0 with the name taken in `path`; the first
  // error but EEXIST that `make` gave; ENAMETOOLONG when no name fits; or
  // EEXIST when every name tried was taken.
  int take(const std::function<int(const std::string& path)>& make, std::string& path) const;

 private:
  std::string folder_;
  std::size_t path_limit_;
  std::uint32_t seed_;
};
