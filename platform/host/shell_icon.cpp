// The stand-in's notification area: it keeps no icons, it only journals the
// record each call passes.
#include "platform/host/recording_state.h"

using namespace recording::internal;

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
  recording::Call& call = record("Shell_NotifyIconA", {number(message), recording::render(data)});
  call.icon = *data;
  notify(call);
  return TRUE;
}
