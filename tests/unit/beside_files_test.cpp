// The names beside the history that the program uses for files of its own, holding what it did
// not make: a link to a user's document, a second name of one, a folder, another program's file
// or one it holds open. Nothing is written through them, every save still reaches the disk, and
// the user is told once; a start removes what a cut-off save of the program's own left.
#include <gtest/gtest.h>

#include <atomic>

#include "record_text.h"

#include "history/beside_files.h"
#include "history/history_disk.h"
#include "history/history_store.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "settings/settings_file.h"
#include "test_support.h"

using namespace scrapkeep;
using namespace testsupport;

namespace {

const std::wstring Stamp = L"03-07-2024  14:05:09";
const std::string Document = "A user's document, not Scrapkeep's.\r\n" + std::string(12000, 'd');

class BesideFiles : public ::testing::Test {
 public:
  void SetUp() override {
    UseEmptyStoreIn(dir, 1);  // every save makes the backup too
    ForgetLeftAloneForTesting();
  }
  void TearDown() override {
    EndHistoryWrites();
    ForgetLeftAloneForTesting();
    SetExeFolderForTesting(L"");
  }
  std::wstring File() const { return Settings.HistoryFile; }
  std::string Memory() const { return std::string(History.Bytes()); }
  void Capture(const std::wstring& content) { AppendRecord(MakeRecord(Stamp, content)); }
  TempDir dir;
};

// Links named in a folder to the document there. (A link is never deleted through Wine, which
// deletes the file it leads to: each case has a folder of its own.)
bool MakeHardLink(const TempDir& folder, const std::wstring& name) {
  return CreateHardLinkW(folder.File(name).c_str(), folder.File(L"document.txt").c_str(),
                         nullptr) != 0;
}
bool MakeSoftLink(const TempDir& folder, const std::wstring& name) {
  return MakeSymbolicLink(folder, name, L"document.txt");
}

bool Names(const std::wstring& text, const std::wstring& path) {
  return text.find(L"\r\n" + path + L"\r\n") != std::wstring::npos &&
         text.find(L"leaves it alone") != std::wstring::npos;
}

// A load, an append, a whole rewrite, another append and the orderly end, with a link under the
// name of the intent file or of the temporary file: the document keeps every byte.
TEST_F(BesideFiles, ALinkUnderAnOwnFilesNameIsNeverWrittenThrough) {
  const struct {
    const char* name;
    const wchar_t* suffix;
    bool (*make)(const TempDir&, const std::wstring&);
  } cases[] = {
      {"intent file, symbolic link", L".append", MakeSoftLink},
      {"intent file, hard link", L".append", MakeHardLink},
      {"temporary file, symbolic link", L".new", MakeSoftLink},
      {"temporary file, hard link", L".new", MakeHardLink},
      {"backup's temporary file, hard link", L".bak.new", MakeHardLink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EndHistoryWrites();
    ForgetLeftAloneForTesting();
    TempDir folder;
    SetText(Settings.HistoryFile, folder.File(L"history.txt"));
    const std::wstring doc = folder.File(L"document.txt");
    const std::wstring link = File() + c.suffix;
    WriteBytes(doc, Document);
    WriteBytes(File(), HistoryBytes({"one", "two"}));
    ASSERT_TRUE(c.make(folder, L"history.txt" + std::wstring(c.suffix)));
    BoxAnswerer told(IDOK);
    LoadHistory();
    Capture(L"three");
    SaveHistory();
    History.Remove(1);
    SaveHistory();
    Capture(L"four");
    SaveHistory();
    EXPECT_EQ(ReadBytes(File()), Memory());
    EndHistoryWrites();
    EXPECT_EQ(ReadBytes(doc), Document);
    EXPECT_EQ(ReadBytes(link), Document) << "the link stays where it was";
    EXPECT_EQ(ReadBytes(File()), Memory());
    EXPECT_EQ(ReadBytes(File() + L".bak"), Memory());
    const std::vector<std::wstring> kept = HistoryElements();
    LoadHistory();
    EXPECT_EQ(HistoryElements(), kept);
    ASSERT_EQ(told.Count(), 1) << "once a run";
    EXPECT_TRUE(Names(told.LastText(), link)) << told.LastText();
    EndHistoryWrites();
  }
}

// A link under the intent file's name that leads nowhere: no file is made through it, and the
// saves go on.
TEST_F(BesideFiles, ALinkThatLeadsNowhereMakesNoFileThroughIt) {
  const std::wstring doc = dir.File(L"document.txt");
  WriteBytes(doc, Document);
  ASSERT_TRUE(MakeSoftLink(dir, L"history.txt.append"));
  DeleteFileW(doc.c_str());
  WriteBytes(File(), HistoryBytes({"one"}));
  BoxAnswerer told(IDOK);
  LoadHistory();
  for (int i = 2; i <= 3; ++i) {
    Capture(std::to_wstring(i));
    SaveHistory();
    EXPECT_EQ(ReadBytes(File()), Memory());
  }
  EndHistoryWrites();
  EXPECT_FALSE(Exists(doc));
  ASSERT_EQ(told.Count(), 1);
  EXPECT_TRUE(Names(told.LastText(), File() + L".append")) << told.LastText();
}

// An empty document behind a link under the intent file's name is no intent file, though an
// empty file is what a fresh intent file holds: nothing is written into it, and the orderly end
// deletes nothing through the link.
TEST_F(BesideFiles, AnEmptyDocumentBehindALinkIsNoIntentFile) {
  const struct {
    const char* name;
    bool (*make)(const TempDir&, const std::wstring&);
  } cases[] = {{"symbolic link", MakeSoftLink}, {"hard link", MakeHardLink}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EndHistoryWrites();
    ForgetLeftAloneForTesting();
    TempDir folder;
    SetText(Settings.HistoryFile, folder.File(L"history.txt"));
    const std::wstring doc = folder.File(L"document.txt");
    const std::wstring link = File() + L".append";
    WriteBytes(doc, "");
    WriteBytes(File(), HistoryBytes({"one"}));
    ASSERT_TRUE(c.make(folder, L"history.txt.append"));
    BoxAnswerer told(IDOK);
    LoadHistory();
    for (int i = 2; i <= 3; ++i) {
      Capture(std::to_wstring(i));
      SaveHistory();
      EXPECT_EQ(ReadBytes(File()), Memory()) << i;
    }
    EndHistoryWrites();
    EXPECT_TRUE(Exists(doc)) << "the document is not deleted through the link";
    EXPECT_EQ(ReadBytes(doc), "");
    EXPECT_TRUE(Exists(link)) << "the link stays where it was";
    EXPECT_EQ(ReadBytes(File()), Memory());
    ASSERT_EQ(told.Count(), 1);
    EXPECT_TRUE(Names(told.LastText(), link)) << told.LastText();
  }
}

// Plants a link to the folder's document under a name at the moment the program opens that
// name to make a file there: after its look at the name found nothing, as another program's
// link made between the look and the open would be. Only the first such open.
class LinkPlantedAtTheOpen {
 public:
  LinkPlantedAtTheOpen(const TempDir& folder, std::wstring name)
      : folder_(folder), name_(std::move(name)), slot_(ImportSlot("kernel32.dll", "CreateFileW")) {
    if (!slot_) return;
    if (!original_) original_ = reinterpret_cast<Open>(*slot_);  // the platform's own
    current_ = this;
    WriteSlot(slot_, reinterpret_cast<void*>(&Opened));
  }
  ~LinkPlantedAtTheOpen() {
    if (!slot_) return;
    WriteSlot(slot_, reinterpret_cast<void*>(original_.load()));
    current_ = nullptr;
  }
  LinkPlantedAtTheOpen(const LinkPlantedAtTheOpen&) = delete;
  LinkPlantedAtTheOpen& operator=(const LinkPlantedAtTheOpen&) = delete;
  bool Active() const { return slot_ != nullptr; }
  bool Planted() const { return planted_; }

 private:
  using Open = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
  static HANDLE WINAPI Opened(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                              DWORD disposition, DWORD flags, HANDLE from) {
    LinkPlantedAtTheOpen* self = current_;
    const std::wstring name = path ? path : L"";
    const std::wstring ending = L"\\" + (self ? self->name_ : L"");
    if (self && disposition != OPEN_EXISTING && name.size() >= ending.size() &&
        CompareStringOrdinal(name.c_str() + name.size() - ending.size(),
                             static_cast<int>(ending.size()), ending.c_str(),
                             static_cast<int>(ending.size()), TRUE) == CSTR_EQUAL &&
        !self->planted_.exchange(true))
      MakeSoftLink(self->folder_, self->name_);
    return original_.load()(path, access, share, sa, disposition, flags, from);
  }
  inline static std::atomic<LinkPlantedAtTheOpen*> current_{nullptr};
  inline static std::atomic<Open> original_{nullptr};
  const TempDir& folder_;
  std::wstring name_;
  void** slot_;
  std::atomic<bool> planted_{false};
};

// A link planted under a temporary file's name between the save's look at the name and its
// open is not written through: the document keeps its bytes, and the history stays a plain
// file of its own.
TEST_F(BesideFiles, ALinkPlantedUnderATemporaryNameIsNotWrittenThrough) {
  for (const wchar_t* suffix : {L".new", L".bak.new"}) {
    SCOPED_TRACE(AnsiFromWide(suffix));
    EndHistoryWrites();
    ForgetLeftAloneForTesting();
    TempDir folder;
    SetText(Settings.HistoryFile, folder.File(L"history.txt"));
    const std::wstring doc = folder.File(L"document.txt");
    WriteBytes(doc, Document);
    WriteBytes(File(), HistoryBytes({"one", "two", "three"}));
    BoxAnswerer told(IDOK);
    LoadHistory();
    {
      LinkPlantedAtTheOpen plant(folder, L"history.txt" + std::wstring(suffix));
      ASSERT_TRUE(plant.Active());
      History.Remove(1);  // a whole rewrite, and the backup written whole
      SaveHistory();
      WaitForHistoryWrites();
      EXPECT_TRUE(plant.Planted());
    }
    Capture(L"four");
    SaveHistory();
    EndHistoryWrites();
    EXPECT_TRUE(ReadBytes(doc) == Document) << "the document was written through the link";
    EXPECT_EQ(LookAtName(File()), NameHolds::PlainFile);
    EXPECT_EQ(ReadBytes(File()), Memory());
    EXPECT_EQ(LookAtName(File() + L".bak"), NameHolds::PlainFile);
    EXPECT_EQ(ReadBytes(File() + L".bak"), Memory());
  }
}

// An intent file the program cannot use stops the appends, not the saves: each save writes the
// file whole, and the user is told once which file stopped the appends.
TEST_F(BesideFiles, AnUnusableIntentFileStopsOnlyTheAppend) {
  const struct {
    const char* name;
    void (*make)(const std::wstring& intent, HANDLE& held);
    const wchar_t* why;
  } cases[] = {
      {"a folder",
       [](const std::wstring& intent, HANDLE&) {
         DeleteFileW(intent.c_str());
         CreateDirectoryW(intent.c_str(), nullptr);
       },
       L"it is a folder"},
      {"held open without sharing",
       [](const std::wstring& intent, HANDLE& held) {
         held = CreateFileW(intent.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
       },
       L"cannot be written"},
      {"another program's file",
       [](const std::wstring& intent, HANDLE&) { WriteBytes(intent, "another program's notes"); },
       L"did not write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EndHistoryWrites();
    ForgetLeftAloneForTesting();
    const std::wstring intent = File() + L".append";
    WriteBytes(File(), HistoryBytes({"one"}));
    LoadHistory();
    Capture(L"two");
    SaveHistory();
    ASSERT_TRUE(Exists(intent)) << "the record of the last append stays between saves";
    HANDLE held = INVALID_HANDLE_VALUE;
    c.make(intent, held);
    const std::string blocker = Exists(intent) ? ReadBytes(intent) : "";
    BoxAnswerer told(IDOK);
    for (int i = 3; i <= 5; ++i) {
      Capture(std::to_wstring(i));
      SaveHistory();
      EXPECT_EQ(ReadBytes(File()), Memory()) << i;
      EXPECT_EQ(ReadBytes(File() + L".bak"), Memory()) << i;
    }
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);  // let go while the program runs
    Capture(L"last");
    SaveHistory();
    EndHistoryWrites();
    EXPECT_EQ(ReadBytes(File()), Memory());
    if (!blocker.empty()) {
      EXPECT_EQ(ReadBytes(intent), blocker) << "left as it was";
    }
    ASSERT_EQ(told.Count(), 1);
    EXPECT_TRUE(Names(told.LastText(), intent)) << told.LastText();
    EXPECT_NE(told.LastText().find(c.why), std::wstring::npos) << told.LastText();
    const std::vector<std::wstring> kept = HistoryElements();
    LoadHistory();
    EXPECT_EQ(HistoryElements(), kept);
    EXPECT_FALSE(Exists(File() + L".torn"));
    RemoveDirectoryW(intent.c_str());
    DeleteFileW(intent.c_str());
  }
}

// A start removes the temporary files a whole save that was cut off left, and leaves anything
// else under their names, told once.
TEST_F(BesideFiles, AStartRemovesTheLeftoversOfACutOffSave) {
  const struct {
    const wchar_t* suffix;
    bool folder;
  } cases[] = {{L".new", false},
               {L".bak.new", false},
               {L".new3", false},
               {L".new", true},
               {L".bak.new9", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(AnsiFromWide(c.suffix) + (c.folder ? " folder" : ""));
    EndHistoryWrites();
    ForgetLeftAloneForTesting();
    const std::wstring left = File() + c.suffix;
    WriteBytes(File(), HistoryBytes({"one"}));
    if (c.folder)
      ASSERT_TRUE(CreateDirectoryW(left.c_str(), nullptr));
    else
      WriteBytes(left, HistoryBytes({"one", "two"}).substr(0, 100));
    BoxAnswerer told(IDOK);
    LoadHistory();
    EXPECT_EQ(GetFileAttributesW(left.c_str()) != INVALID_FILE_ATTRIBUTES, c.folder);
    EXPECT_EQ(told.Count(), c.folder ? 1 : 0);
    if (c.folder) {
      EXPECT_TRUE(Names(told.LastText(), left)) << told.LastText();
    }
    Capture(L"two");
    History.Remove(1);  // a whole rewrite, beside the folder
    SaveHistory();
    EXPECT_EQ(ReadBytes(File()), Memory());
    EXPECT_EQ(told.Count(), c.folder ? 1 : 0) << "once a run";
    RemoveDirectoryW(left.c_str());
  }
}

}  // namespace
