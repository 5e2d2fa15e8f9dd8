// The stand-in's tick, hardware profile and message box: the first two answer
// what the test scripted, the box goes into the journal.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/host/recording_state.h"

using namespace recording::internal;

DWORD GetTickCount() { return state().script.tick; }

BOOL GetCurrentHwProfileA(HW_PROFILE_INFOA* info) {
  const std::optional<std::string>& guid = state().script.hw_profile_guid;
  if (!guid) return FALSE;
  std::memset(info, 0, sizeof *info);
  std::memcpy(info->szHwProfileGuid, guid->data(),
              std::min(guid->size(), sizeof info->szHwProfileGuid - 1));
  return TRUE;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  recording::Call& call = record("MessageBoxA", {recording::render(owner), text_or_null(text),
                                                 text_or_null(caption), number(style)});
  call.box = recording::MessageBoxCall{
      owner, text ? text : "", caption ? caption : "", style, false, L"", L""};
  notify(call);
  return IDOK;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  recording::Call& call =
      record("MessageBoxW", {recording::render(owner), number(static_cast<long long>(style))});
  call.box = recording::MessageBoxCall{
      owner, "", "", style, true, text ? text : L"", caption ? caption : L""};
  notify(call);
  return IDOK;
}
