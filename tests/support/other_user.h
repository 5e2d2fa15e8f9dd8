// The other user of the tests (ZAV_TEST_USER, named in scripts/names.env): as
// whom they run what root could not be refused.
#pragma once

#include <sys/types.h>

struct OtherUser {
  uid_t uid;
  gid_t gid;
};

// Its uid and gid; false when the machine has no such user.
bool other_user(OtherUser& user);
