#include "tests/support/other_user.h"

#include <pwd.h>

bool other_user(OtherUser& user) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwnam_r(ZAV_TEST_USER, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr)
    return false;
  user = {entry.pw_uid, entry.pw_gid};
  return true;
}
