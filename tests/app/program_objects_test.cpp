// The program-wide objects register their teardown with the run time as they
// are set up; watching __cxa_atexit shows both orders.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/dialog_state.h"
#include "app/module_path.h"
#include "app/seed_command.h"

namespace {

using Teardown = void (*)(void*);

// Plain arrays: registrations arrive before any dynamic initialiser of ours.
struct Registration {
  Teardown teardown;
  void* object;
};
Registration registrations[1024];
int registration_count = 0;
// Stays -1 in the parent, so its own exit reports nothing; only the forked child sets it.
int teardown_report_fd = -1;

void run_teardown(void* index) {
  // The argument is an index carried in a pointer, not an address; it leads back to the real
  // teardown and its object.
  Registration const& r = registrations[reinterpret_cast<std::uintptr_t>(index)];
  if (teardown_report_fd >= 0) {
    // The address is sent before the teardown runs, so the pipe holds the order in which teardowns
    // start. After fork the child's objects have the same addresses as the parent's, so the parent
    // can compare them.
    ssize_t const written = write(teardown_report_fd, &r.object, sizeof r.object);
    (void)written;
  }
  r.teardown(r.object);
}

std::vector<const void*> program_objects() {
  return {&module_dir, &settings_path, &dialog_state, &seed_hasher};
}

// `seen` with everything but the program objects left out.
std::vector<const void*> only_program_objects(const std::vector<const void*>& seen) {
  std::vector<const void*> const wanted = program_objects();
  std::vector<const void*> out;
  for (const void* object : seen) {
    if (std::find(wanted.begin(), wanted.end(), object) != wanted.end()) out.push_back(object);
  }
  return out;
}

}  // namespace

// Takes the place of the C library's function for this program. It notes the object, then
// registers run_teardown with the index in place of the given pair, so that the exit passes
// through the record.
extern "C" int __cxa_atexit(Teardown teardown, void* object, void* dso) {
  using Real = int (*)(Teardown, void*, void*);
  // RTLD_NEXT skips this definition and finds the library's; a plain call by name would recurse.
  static Real const real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "__cxa_atexit"));
  // Once indexes 0 to 1023 are used, later registrations go straight through, unrecorded but still
  // torn down.
  if (registration_count == static_cast<int>(std::size(registrations))) {
    return real(teardown, object, dso);
  }
  int const index = registration_count++;
  registrations[index] = Registration{teardown, object};
  return real(run_teardown, reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)), dso);
}

namespace {

TEST(ProgramObjects, AreSetUpInTheirOrderAndTornDownInReverse) {
  std::vector<const void*> registered;
  registered.reserve(static_cast<std::size_t>(registration_count));
  for (int i = 0; i < registration_count; ++i) registered.push_back(registrations[i].object);
  EXPECT_EQ(only_program_objects(registered), program_objects())
      << "module_dir, settings_path, dialog_state, then the hasher";

  // The teardown itself, at the exit of a child.
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  pid_t const child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_ends[0]);
    teardown_report_fd = pipe_ends[1];
    // std::exit runs the registered teardowns, which _exit would skip.
    std::exit(0);
  }
  // The read below sees the end of the pipe only when no write end is open; with this one left
  // open the loop would never finish.
  close(pipe_ends[1]);
  std::vector<const void*> torn_down;
  const void* object = nullptr;
  while (read(pipe_ends[0], &object, sizeof object) == static_cast<ssize_t>(sizeof object)) {
    torn_down.push_back(object);
  }
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);

  std::vector<const void*> reversed = program_objects();
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(only_program_objects(torn_down), reversed);
}

}  // namespace
