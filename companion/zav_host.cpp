// zav.dll on the host: each entry only notes its call in the recording
// window system's journal, so tests see when the program calls it.
#include "companion/zav.h"
#include "platform/host/recording_state.h"

using namespace recording::internal;

extern "C" int WINAPI zav_ordinal_2(void) {
  notify(record("zav_ordinal_2", {}));
  return 0;
}

extern "C" int WINAPI zav_ordinal_3(void) {
  notify(record("zav_ordinal_3", {}));
  return 0;
}
