// The builder on Windows: attributes, path lengths and device names.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "tests/seed/seed_builder_test.h"

int seek_to(std::FILE* file, std::int64_t offset) { return fseeko64(file, offset, SEEK_SET); }

std::string second_view_folder(const ScratchFolder& /*here*/) {
  // Wine's drive Z: numbers no volume.
  static ScratchFolder const unnumbered("Z:\\tmp");
  return unnumbered.path();
}

void set_modified_time(const std::string& path, const std::string& like, std::int64_t later) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExA(like.c_str(), GetFileExInfoStandard, &data));
  ULARGE_INTEGER at{};
  at.LowPart = data.ftLastWriteTime.dwLowDateTime;
  at.HighPart = data.ftLastWriteTime.dwHighDateTime;
  at.QuadPart += static_cast<ULONGLONG>(later);
  FILETIME const written{at.LowPart, at.HighPart};
  HANDLE const file =
      CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
}

namespace {

// The destination is not a seed file: a device name in any case, with any
// extension, in any folder, or the source itself by any spelling. Nothing is
// written and the folder stays as it was.
TEST_F(SeedFileTest, RefusesWhatIsNotASeedFile) {
  write_file(path_of("source"), source_of_size(39936));
  std::filesystem::create_directory(dir_ / "sub");
  expect_refused({
      {"NUL", "NUL", SeedOutcome::destination_not_regular},
      {"con in a folder", "sub\\con", SeedOutcome::destination_not_regular},
      {"COM1", "COM1", SeedOutcome::destination_not_regular},
      {"aux.sed", "aux.sed", SeedOutcome::destination_not_regular},
      {"Lpt9.txt", "Lpt9.txt", SeedOutcome::destination_not_regular},
      {"the source", "source", SeedOutcome::same_file},
      {"the source in other letters", "SOURCE", SeedOutcome::same_file},
      {"the source by another path", "sub\\..\\source", SeedOutcome::same_file},
  });
}

std::string full_path_of(const std::string& path) {
  char full[1024];
  DWORD const length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  EXPECT_GT(length, 0u);
  EXPECT_LT(length, sizeof full);
  return full;
}

// What the user set on the file goes to its replacement: the attributes and
// the creation time. The read-only attribute refuses everyone, as a direct
// write would.
TEST_F(SeedFileTest, AttributesAreKeptAndReadOnlyRefused) {
  struct Case {
    DWORD attributes;
    SeedOutcome outcome;
  };
  Bytes const old_seed(2496, 0x5c);
  FILETIME const created{0x12345678, 0x01d00000};  // in 2014
  for (Case const c : {Case{FILE_ATTRIBUTE_HIDDEN, SeedOutcome::written},
                       Case{FILE_ATTRIBUTE_ARCHIVE, SeedOutcome::written},
                       Case{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
                            SeedOutcome::written},
                       Case{FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, SeedOutcome::written},
                       Case{FILE_ATTRIBUTE_READONLY, SeedOutcome::destination_unwritable},
                       Case{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE,
                            SeedOutcome::destination_unwritable}}) {
    SCOPED_TRACE("attributes " + std::to_string(c.attributes));
    std::string const seed = path_of("zav.sed");
    SetFileAttributesA(seed.c_str(), FILE_ATTRIBUTE_NORMAL);
    write_file(path_of("source"), source_of_size(39936));
    write_file(seed, old_seed);
    HANDLE const file =
        CreateFileA(seed.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, &created, nullptr, nullptr));
    CloseHandle(file);
    ASSERT_TRUE(SetFileAttributesA(seed.c_str(), c.attributes));
    WIN32_FILE_ATTRIBUTE_DATA before{};
    ASSERT_TRUE(GetFileAttributesExA(seed.c_str(), GetFileExInfoStandard, &before));
    DWORD const attributes = before.dwFileAttributes;
    // Wine keeps no creation time of its own: there the file's stays its own.
    bool const keeps_creation = CompareFileTime(&before.ftCreationTime, &created) == 0;

    SeedResult const result = build(path_of("source"), seed, zero_mask());
    EXPECT_EQ(result.outcome, c.outcome);
    WIN32_FILE_ATTRIBUTE_DATA now{};
    ASSERT_TRUE(GetFileAttributesExA(seed.c_str(), GetFileExInfoStandard, &now));
    EXPECT_EQ(now.dwFileAttributes, attributes);
    if (keeps_creation) {
      EXPECT_EQ(CompareFileTime(&now.ftCreationTime, &created), 0);
    }
    if (c.outcome == SeedOutcome::written) {
      EXPECT_EQ(read_bytes(seed).size(), 2496u);
    } else {
      EXPECT_EQ(result.error_number, EACCES);
      EXPECT_EQ(read_bytes(seed), old_seed);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"source", "zav.sed"}));
  }
  SetFileAttributesA(path_of("zav.sed").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Every full path up to the ANSI calls' 259 characters builds while the
// folder leaves the temporary's shortest name (a dot and a digit) room; a
// longer one fails with nothing left.
TEST_F(SeedFileTest, EveryPathUpToTheLimitBuilds) {
  write_file(path_of("source"), source_of_size(39936));
  std::string const base = full_path_of(dir_.string());
  for (std::size_t const folder_length :
       {std::size_t{200}, std::size_t{240}, std::size_t{250}, std::size_t{254}, std::size_t{257}}) {
    // Components of up to 100 characters until the folder is that long.
    std::string folder = base;
    while (folder.size() < folder_length) {
      std::size_t const room = folder_length - folder.size() - 1;
      std::size_t take = room < 100 ? room : 100;
      // An empty last component would be a doubled separator, which the
      // full path drops: the folder would come out a character short.
      if (room - take == 1) --take;
      folder += "\\" + std::string(take, 'd');
    }
    ASSERT_EQ(folder.size(), folder_length);
    std::filesystem::create_directories(folder);
    for (std::size_t total = 248; total <= 262; ++total) {
      if (total < folder_length + 2) continue;
      std::string const name(total - folder_length - 1, 'n');
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): one path a case
      std::string const destination = folder + "\\" + name;
      SCOPED_TRACE(std::to_string(destination.size()) + " characters, folder " +
                   std::to_string(folder_length));
      SeedResult const result = build(path_of("source"), destination, zero_mask());
      std::vector<std::string> names;
      for (auto const& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
      if (total <= 259 && folder_length + 1 + 2 <= 259) {
        EXPECT_EQ(result.outcome, SeedOutcome::written);
        EXPECT_EQ(names, std::vector<std::string>{name});
        DeleteFileA(destination.c_str());
      } else {
        EXPECT_EQ(result.outcome, SeedOutcome::destination_unwritable);
        EXPECT_EQ(result.error_number, ENAMETOOLONG);
        EXPECT_EQ(names, std::vector<std::string>{});
      }
    }
  }
}

// Another program that holds the seed file open for a moment, sharing it
// for reading and writing but not for deletion, or for reading alone, does
// not fail the build: the build waits for it to let go.
TEST_F(SeedFileTest, SeedFileHeldOpenForAMomentIsReplaced) {
  struct Case {
    const char* what;
    DWORD share;
  };
  for (Case const c : {Case{"shared for reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE},
                       Case{"shared for reading", FILE_SHARE_READ}}) {
    SCOPED_TRACE(c.what);
    write_file(path_of("source"), source_of_size(39936));
    write_file(path_of("zav.sed"), Bytes(2496, 0x5c));
    HANDLE const held = CreateFileA(path_of("zav.sed").c_str(), GENERIC_READ, c.share, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread holder([held] {
      Sleep(200);
      CloseHandle(held);
    });
    SeedResult const result = build(path_of("source"), path_of("zav.sed"), zero_mask());
    holder.join();
    EXPECT_EQ(result.outcome, SeedOutcome::written) << "error " << result.error_number;
    Bytes const seed = read_bytes(path_of("zav.sed"));
    EXPECT_EQ(seed.size(), 2496u);
    EXPECT_NE(seed, Bytes(2496, 0x5c));
    EXPECT_EQ(entries(), (std::vector<std::string>{"source", "zav.sed"}));
  }
}

// A source that another program keeps open for writing (a log, a download)
// is read as it stands, whenever that program shares it for reading; one it
// holds exclusively is refused as unreadable, and nothing is written.
TEST_F(SeedFileTest, SourceHeldOpenForWritingIsRead) {
  struct Case {
    const char* what;
    DWORD share;
    SeedOutcome outcome;
  };
  write_file(path_of("source"), source_of_size(39936));
  ASSERT_EQ(build(path_of("source"), path_of("expected.sed"), zero_mask()).outcome,
            SeedOutcome::written);
  Bytes const expected = read_bytes(path_of("expected.sed"));
  for (Case const c : {Case{"shared for reading", FILE_SHARE_READ, SeedOutcome::written},
                       Case{"shared for reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE,
                            SeedOutcome::written},
                       Case{"not shared", 0, SeedOutcome::source_unreadable}}) {
    SCOPED_TRACE(c.what);
    HANDLE const held = CreateFileA(path_of("source").c_str(), GENERIC_WRITE, c.share, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    SeedResult const result = build(path_of("source"), path_of("zav.sed"), zero_mask());
    CloseHandle(held);
    EXPECT_EQ(result.outcome, c.outcome) << "error " << result.error_number;
    if (c.outcome == SeedOutcome::written) {
      EXPECT_EQ(read_bytes(path_of("zav.sed")), expected);
      std::remove(path_of("zav.sed").c_str());
    } else {
      EXPECT_EQ(result.error_number, EACCES);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"expected.sed", "source"}));
  }
}

// The name of the first file that `run` adds to the folder, as the folder's
// change notices give it; empty if none showed.
std::string first_name_added(const std::string& folder, const std::function<void()>& run) {
  HANDLE const watched = CreateFileA(
      folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  EXPECT_NE(watched, INVALID_HANDLE_VALUE);
  alignas(DWORD) char notices[4096]{};
  OVERLAPPED pending{};
  pending.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  bool const watching =
      ReadDirectoryChangesW(watched, notices, sizeof notices, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME,
                            nullptr, &pending, nullptr) != 0;
  EXPECT_TRUE(watching);
  run();
  std::string name;
  DWORD got = 0;
  if (watching && WaitForSingleObject(pending.hEvent, 5000) == WAIT_OBJECT_0 &&
      GetOverlappedResult(watched, &pending, &got, FALSE) && got > 0) {
    const auto* notice = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(notices);
    while (notice->Action != FILE_ACTION_ADDED && notice->NextEntryOffset != 0)
      notice = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(
          reinterpret_cast<const char*>(notice) + notice->NextEntryOffset);
    if (notice->Action == FILE_ACTION_ADDED) {
      for (DWORD i = 0; i < notice->FileNameLength / sizeof(WCHAR); ++i)
        name += static_cast<char>(notice->FileName[i]);  // the temporary's names are ASCII
    }
  }
  CancelIo(watched);
  CloseHandle(pending.hEvent);
  CloseHandle(watched);
  return name;
}

// A file at the very name that the build picks for its temporary stays as it
// is: the temporary is made only where no file is, under the next name.
TEST_F(SeedFileTest, FileAtTheTemporarysNameIsKept) {
  write_file(path_of("source"), source_of_size(39936));
  SeedMask mask = zero_mask();
  mask.tick = 0x2468ace;  // the same tick, in the same process, picks the same names
  std::string const name = first_name_added(dir_.string(), [&] {
    EXPECT_EQ(build(path_of("source"), path_of("zav.sed"), mask).outcome, SeedOutcome::written);
  });
  ASSERT_EQ(name.rfind(".zav-", 0), 0u) << "no temporary showed, only '" << name << "'";
  std::string const planted(4096, 'p');  // larger than a seed: no killed build's leftover
  write_file(path_of(name), planted);
  ASSERT_EQ(build(path_of("source"), path_of("zav.sed"), mask).outcome, SeedOutcome::written);
  EXPECT_TRUE(read_file(path_of(name)) == planted) << "the planted file changed";
  EXPECT_EQ(read_bytes(path_of("zav.sed")).size(), 2496u);
  EXPECT_EQ(entries(), (std::vector<std::string>{name, "source", "zav.sed"}));
}

// What is not a file on a disk is no source, even where it opens and reads.
TEST_F(SeedFileTest, DeviceOrPipeAsSourceIsNotRegular) {
  std::string const pipe = "\\\\.\\pipe\\zav-source-" + std::to_string(GetCurrentProcessId());
  HANDLE const server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1,
                                         65536, 65536, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  for (std::string const& source : {std::string("NUL"), pipe}) {
    SCOPED_TRACE(source);
    SeedResult const result = build(source, path_of("zav.sed"), zero_mask());
    EXPECT_EQ(result.outcome, SeedOutcome::source_not_regular);
    EXPECT_EQ(entries(), std::vector<std::string>{});
  }
  CloseHandle(server);
}

}  // namespace
