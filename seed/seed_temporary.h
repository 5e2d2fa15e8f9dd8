// The temporary's name: `.zav-`, 8 lowercase hex digits and `.tmp`, in the
// destination's folder. Near the path limit it loses digits, then `.tmp`,
// then `zav-`, but keeps its dot and a digit; with less room no name is tried.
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
  // Tries names until `make` takes one that was free (any result but EEXIST
  // ends the search); EEXIST when all were taken, ENAMETOOLONG when no
  // name fits.
  int take(const std::function<int(const std::string& path)>& make, std::string& path) const;

 private:
  std::string folder_;
  std::size_t path_limit_;
  std::uint32_t seed_;
};
