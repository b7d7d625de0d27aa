// The atomic file save on real files: plain, read-only, linked, blocked and held targets.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/error_text.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "test_support.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

// Gives the system error code of the save, with 0 for success. The length comes from size(), not
// from a terminator, so NUL bytes inside the contents are saved too.
DWORD Save(const std::wstring& path, const std::string& bytes) {
  return SaveFileAtomically(path, bytes.data(), bytes.size());
}

// Holds a file open with no sharing on a thread of its own for a while.
class Holder {
 public:
  // The file is opened on the caller's thread, before the new thread starts, so the hold is
  // already in place when the constructor returns and Held() can be asked at once. The thread only
  // waits and closes. It keeps a pointer to this object, which must therefore stay where it is.
  Holder(const std::wstring& path, DWORD milliseconds) {
    h_ = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    thread_ = std::thread([this, milliseconds] {
      Sleep(milliseconds);
      CloseHandle(h_);
    });
  }
  // Waits out the rest of the hold, so the file is free again once the object is gone. A
  // std::thread destroyed without a join would end the whole test program.
  ~Holder() { thread_.join(); }
  bool Held() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
  std::thread thread_;
};

class AtomicSave : public ::testing::Test {
 protected:
  TempDir dir;
  std::wstring file = dir.File(L"history.txt");
};

TEST_F(AtomicSave, CreatesAndReplacesAFileWholeWithNothingLeftBeside) {
  // All four go to the same path, so the order matters: the file is created, shrinks to nothing,
  // grows to 3,145,731 bytes and shrinks to 8. Bytes left from a longer predecessor would show in
  // the comparison. The last case needs its explicit length, or the string would stop after
  // "with".
  const std::string cases[] = {"first\r\ncontents", "", std::string(3 << 20, 'x') + "end",
                               std::string("with\0nul", 8)};
  for (const std::string& bytes : cases) {
    EXPECT_EQ(Save(file, bytes), 0u) << bytes.size();
    EXPECT_EQ(ReadBytes(file), bytes) << bytes.size();
    EXPECT_FALSE(Exists(file + L".new"));
  }
}

TEST_F(AtomicSave, ARelativePathIsTheCurrentFolders) {
  wchar_t old[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, old);
  ASSERT_TRUE(SetCurrentDirectoryW(dir.Path().c_str()));
  // The current folder belongs to the whole process, so the result is only stored here and checked
  // after the old folder is back.
  const DWORD err = Save(L"relative.txt", "abc");
  SetCurrentDirectoryW(old);
  EXPECT_EQ(err, 0u);
  EXPECT_EQ(ReadBytes(dir.File(L"relative.txt")), "abc");
}

TEST_F(AtomicSave, AReadOnlyTargetIsRefusedAndKept) {
  WriteBytes(file, "old");
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  const DWORD err = Save(file, "new");
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The system's code is also followed through the program's own error number to the text for it.
  EXPECT_EQ(ErrorNumberFromSystem(err), ErrPermissionDenied);
  EXPECT_EQ(ErrorDescription(ErrorNumberFromSystem(err)), L"Permission denied");
  EXPECT_EQ(ReadBytes(file), "old");
  EXPECT_TRUE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY) << "the mark stays";
  EXPECT_FALSE(Exists(file + L".new"));
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));
  // The same call works once the attribute is cleared, which shows that the attribute alone caused
  // the refusal.
  EXPECT_EQ(Save(file, "new"), 0u);
  EXPECT_EQ(ReadBytes(file), "new");
}

TEST_F(AtomicSave, ALinkStaysALinkAndItsTargetGetsTheBytes) {
  ASSERT_TRUE(CreateDirectoryW(dir.File(L"synced").c_str(), nullptr));
  const std::wstring target = dir.File(L"synced\\history.txt");
  WriteBytes(target, "old");
  ASSERT_TRUE(MakeSymbolicLink(dir, L"history.txt", L"synced/history.txt"));
  // Reads through the link first, so that a link leading nowhere stops the test here.
  ASSERT_EQ(ReadBytes(file), "old");
  EXPECT_EQ(Save(file, "new contents"), 0u);
  EXPECT_EQ(ReadBytes(target), "new contents");
  // If the save had put a plain file in the link's place, the two names would now resolve to
  // different paths.
  EXPECT_TRUE(SamePath(FinalPath(file), FinalPath(target))) << "the name still leads there";
  EXPECT_FALSE(Exists(file + L".new"));
  EXPECT_FALSE(Exists(target + L".new"));
}

// A temporary file beside the link would be renamed across folders, or fail where the link's
// folder takes no new file: here its name is taken by a folder.
TEST_F(AtomicSave, TheTemporaryFileIsMadeBesideTheLinksTarget) {
  ASSERT_TRUE(CreateDirectoryW(dir.File(L"synced").c_str(), nullptr));
  const std::wstring target = dir.File(L"synced\\history.txt");
  WriteBytes(target, "old");
  ASSERT_TRUE(MakeSymbolicLink(dir, L"history.txt", L"synced/history.txt"));
  ASSERT_TRUE(CreateDirectoryW((file + L".new").c_str(), nullptr));
  EXPECT_EQ(Save(file, "new"), 0u);
  EXPECT_EQ(ReadBytes(target), "new");
  EXPECT_FALSE(Exists(target + L".new"));
}

TEST_F(AtomicSave, AReadOnlyLinkTargetIsRefused) {
  WriteBytes(dir.File(L"real.txt"), "old");
  ASSERT_TRUE(MakeSymbolicLink(dir, L"history.txt", L"real.txt"));
  // The mark is on the file the link leads to, so the refusal must come from there and not from
  // the link.
  ASSERT_TRUE(SetFileAttributesW(dir.File(L"real.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Save(file, "new"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadBytes(dir.File(L"real.txt")), "old");
}

// A full disk: a small tmpfs linked as drive Q: by the test script.
TEST_F(AtomicSave, AFullDiskFailsWithItsCodeAndKeepsTheOldFile) {
  if (GetFileAttributesW(L"Q:\\") == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no drive Q:";
  TempDir q(L"Q:\\");
  const std::wstring target = q.File(L"history.txt");
  // A three-byte save has to work first, so that the failure of the next one is due to its 200,000
  // bytes.
  ASSERT_EQ(Save(target, "old"), 0u);
  EXPECT_EQ(Save(target, std::string(200000, 'x')), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(ReadBytes(target), "old");
  EXPECT_FALSE(Exists(target + L".new"));
}

std::vector<std::wstring> PassedOver;
void NotePassedOver(const std::wstring& path, NameHolds) {
  PassedOver.push_back(path);
}

// The temporary file is always made fresh: a leftover plain file under its name goes first; a
// folder, a link or a second name of someone's document is left as it is, and the save takes the
// next name. (Each case has a folder of its own: a link is never deleted through Wine, which
// deletes the file it leads to.)
TEST(AtomicSaveBeside, ATemporaryNameHoldingAnythingButAPlainFileIsPassedOver) {
  const std::string document(12000, 'd');
  const struct {
    const char* name;
    bool (*make)(const TempDir& folder, const std::wstring& name);
    bool passed;
  } cases[] = {
      {"a leftover",
       [](const TempDir& d, const std::wstring& n) {
         WriteBytes(d.File(n), "left");
         return true;
       },
       false},
      {"a folder",
       [](const TempDir& d, const std::wstring& n) {
         return CreateDirectoryW(d.File(n).c_str(), nullptr) != 0;
       },
       true},
      {"a hard link",
       [](const TempDir& d, const std::wstring& n) {
         return CreateHardLinkW(d.File(n).c_str(), d.File(L"document.txt").c_str(), nullptr) != 0;
       },
       true},
      {"a symbolic link",
       [](const TempDir& d, const std::wstring& n) {
         return MakeSymbolicLink(d, n, L"document.txt");
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::wstring file = dir.File(L"history.txt");
    WriteBytes(dir.File(L"document.txt"), document);
    WriteBytes(file, "old");
    ASSERT_TRUE(c.make(dir, L"history.txt.new"));
    PassedOver.clear();
    EXPECT_EQ(SaveFileAtomically(file, "new", 3, NotePassedOver), 0u);
    EXPECT_EQ(ReadBytes(file), "new");
    EXPECT_EQ(ReadBytes(dir.File(L"document.txt")), document);
    EXPECT_EQ(GetFileAttributesW((file + L".new").c_str()) != INVALID_FILE_ATTRIBUTES, c.passed);
    EXPECT_EQ(PassedOver, c.passed ? std::vector<std::wstring>{FinalPath(file) + L".new"}
                                   : std::vector<std::wstring>{});
    EXPECT_FALSE(Exists(file + L".new2"));
  }
  // With every name taken the save fails and keeps both.
  TempDir dir;
  const std::wstring file = dir.File(L"history.txt");
  WriteBytes(file, "old");
  for (int n = 1; n <= TemporaryNames; ++n)
    ASSERT_TRUE(CreateDirectoryW(TemporaryName(file, n).c_str(), nullptr));
  PassedOver.clear();
  EXPECT_EQ(SaveFileAtomically(file, "new", 3, NotePassedOver), NoTemporaryNameFree);
  EXPECT_EQ(PassedOver, std::vector<std::wstring>{}) << "no other name was used";
  EXPECT_EQ(ReadBytes(file), "old");
  EXPECT_TRUE(GetFileAttributesW((file + L".new").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

// What Wine shows of links made on the host (ln, ln -s), and what Windows shows of its own.
TEST_F(AtomicSave, NamesAreToldApartWithoutFollowingTheLinkAtTheirEnd) {
  WriteBytes(dir.File(L"document.txt"), "doc");
  WriteBytes(dir.File(L"plain.txt"), "plain");
  ASSERT_TRUE(CreateDirectoryW(dir.File(L"folder").c_str(), nullptr));
  ASSERT_TRUE(
      CreateHardLinkW(dir.File(L"hard.txt").c_str(), dir.File(L"document.txt").c_str(), nullptr));
  ASSERT_TRUE(MakeSymbolicLink(dir, L"soft.txt", L"plain.txt"));
  ASSERT_TRUE(MakeSymbolicLink(dir, L"softfolder", L"folder"));
  const struct {
    const wchar_t* name;
    NameHolds holds;
  } cases[] = {{L"none.txt", NameHolds::Nothing},      {L"plain.txt", NameHolds::PlainFile},
               {L"folder", NameHolds::Folder},         {L"hard.txt", NameHolds::HardLink},
               {L"document.txt", NameHolds::HardLink}, {L"soft.txt", NameHolds::Link},
               {L"softfolder", NameHolds::Link}};
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<int>(LookAtName(dir.File(c.name))), static_cast<int>(c.holds))
        << AnsiFromWide(c.name);
  // A file another program holds without sharing is still looked at.
  HANDLE held = CreateFileW(dir.File(L"plain.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const NameHolds holds = LookAtName(dir.File(L"plain.txt"));
  CloseHandle(held);
  EXPECT_TRUE(holds == NameHolds::PlainFile || holds == NameHolds::Busy);
}

TEST_F(AtomicSave, ATargetHeldForAMomentIsReplacedOnceFree) {
  WriteBytes(file, "old");
  // A save that starts within these 80 ms meets the held target and can succeed only by trying
  // again after the handle is closed.
  Holder hold(file, 80);
  ASSERT_TRUE(hold.Held());
  EXPECT_EQ(Save(file, "new"), 0u);
  EXPECT_EQ(ReadBytes(file), "new");
}

// A sharing violation cannot be made on demand here (a held target gives access denied), so
// the rule the rename follows is checked on its own.
TEST(RenameRetry, RetriesWhatScannersCauseAndNothingElse) {
  const struct {
    DWORD error;
    bool retried;
  } cases[] = {{ERROR_ACCESS_DENIED, true},   {ERROR_SHARING_VIOLATION, true},
               {ERROR_FILE_NOT_FOUND, false}, {ERROR_DISK_FULL, false},
               {ERROR_PATH_NOT_FOUND, false}, {ERROR_WRITE_FAULT, false}};
  for (const auto& c : cases) EXPECT_EQ(RenameWorthRetrying(c.error), c.retried) << c.error;
}

TEST_F(AtomicSave, ATargetHeldLongerFailsAndKeepsTheOldFile) {
  WriteBytes(file, "old");
  DWORD err = 0;
  {
    // Three seconds are meant to outlast the retries. The inner scope makes the holder's
    // destructor wait for the handle to close, because ReadBytes could not open the file while it
    // is held without sharing. That is also why err is declared outside the scope.
    Holder hold(file, 3000);
    ASSERT_TRUE(hold.Held());
    err = Save(file, "new");
  }
  EXPECT_NE(err, 0u);
  EXPECT_EQ(ReadBytes(file), "old");
  EXPECT_FALSE(Exists(file + L".new"));
}

TEST_F(AtomicSave, ThreadsSavingTheirOwnFilesAtOnceEachGetTheirLastBytes) {
  std::vector<std::thread> threads;
  // Each thread touches only the element with its own index, so no lock is needed.
  std::vector<DWORD> errors(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      const std::wstring path = dir.File(L"file" + std::to_wstring(t) + L".txt");
      // Stops at the first error, so that a later success cannot overwrite its code. Without
      // errors the last i is 29, hence the ":29" expected below.
      for (int i = 0; i < 30 && !errors[t]; ++i)
        errors[t] = Save(path, std::to_string(t) + ":" + std::to_string(i));
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(errors[t], 0u) << t;
    EXPECT_EQ(ReadBytes(dir.File(L"file" + std::to_wstring(t) + L".txt")),
              std::to_string(t) + ":29");
  }
}

}  // namespace
