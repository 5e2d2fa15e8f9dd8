// zav-dacl FILE: makes a file private the way Explorer does, a protected
// DACL with full access for this user alone, for the replace tests under
// Wine (Wine's icacls and cacls change nothing). Wine keeps no DACL: it turns
// this one into the Unix mode 0770 or 0775, and reads it back as inherited.
#include <cstdio>
#include <string>

#include "platform/win32.h"
// After windows.h, whose version macros they read.
#include <aclapi.h>
#include <sddl.h>

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "zav-dacl: %s failed (error %lu)\n", what, GetLastError());
  return 1;
}

int protect(const char* path) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return fail("OpenProcessToken");
  unsigned char buffer[256];
  DWORD size = 0;
  BOOL const got = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  CloseHandle(token);
  if (!got) return fail("GetTokenInformation");
  char* sid = nullptr;
  if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid))
    return fail("ConvertSidToStringSidA");
  std::string const sddl = std::string("D:P(A;;FA;;;") + sid + ")";
  LocalFree(sid);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return fail("ConvertStringSecurityDescriptorToSecurityDescriptorA");
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
    LocalFree(descriptor);
    return fail("GetSecurityDescriptorDacl");
  }
  // SetFileSecurityA would drop the protection: only this flag carries it.
  DWORD const error =
      SetNamedSecurityInfoA(const_cast<char*>(path), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, dacl, nullptr);
  LocalFree(descriptor);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return fail("SetNamedSecurityInfoA");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: zav-dacl FILE\n", stderr);
    return 2;
  }
  return protect(argv[1]);
}
