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
  // Folders under every temporary name of the history, or those folders gone again.
  void TakeTemporaryNames(bool take) {
    for (int n = 1; n <= TemporaryNames; ++n) {
      const std::wstring name = TemporaryName(File(), n);
      if (take)
        ASSERT_TRUE(CreateDirectoryW(name.c_str(), nullptr));
      else
        ASSERT_TRUE(RemoveDirectoryW(name.c_str()));
    }
  }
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
    // While the program holds its slot, the intent file stays open with sharing: a program
    // that holds it without sharing, or deletes it, did so while the program held none.
    LetGoOfIntentSlots();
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

// The start looks for the leftovers in one listing of the folder: a temporary name in other
// letter cases goes as the name itself would, and the names that only begin as the temporary
// names do stay, untold.
TEST_F(BesideFiles, AStartRemovesOnlyTheTemporaryNamesInAnyCase) {
  const struct {
    const wchar_t* suffix;
    bool removed;
  } cases[] = {{L".NEW2", true},   {L".New", true},   {L".bak.NEW9", true}, {L".new10", false},
               {L".newer", false}, {L".new0", false}, {L".new.txt", false}, {L".bak.new1x", false}};
  EndHistoryWrites();
  ForgetLeftAloneForTesting();
  WriteBytes(File(), HistoryBytes({"one"}));
  for (const auto& c : cases) WriteBytes(File() + c.suffix, "left");
  BoxAnswerer told(IDOK);
  LoadHistory();
  for (const auto& c : cases) {
    SCOPED_TRACE(AnsiFromWide(c.suffix));
    // Looked for as the listing gives the name: the case the file has on the disk.
    bool there = false;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW((File() + c.suffix).c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      there = true;
      FindClose(find);
    }
    EXPECT_EQ(there, !c.removed);
    DeleteFileW((File() + c.suffix).c_str());
  }
  EXPECT_EQ(told.Count(), 0);
}

// A backup name that holds a link, another name of a file or a folder is left alone: no backup
// is written through it or over it, the saves go on, and the user is told once; a folder gone,
// the next backup is made.
TEST_F(BesideFiles, ABackupNameThatIsNotAPlainFileIsLeftAlone) {
  const struct {
    const char* name;
    bool (*make)(const TempDir&, const std::wstring&);
    const wchar_t* why;
  } cases[] = {
      {"symbolic link", MakeSoftLink, L"it is a link to another file"},
      {"hard link", MakeHardLink, L"it is a file that has other names too"},
      {"folder",
       [](const TempDir& d, const std::wstring& n) {
         return CreateDirectoryW(d.File(n).c_str(), nullptr) != 0;
       },
       L"it is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EndHistoryWrites();
    ForgetLeftAloneForTesting();
    TempDir folder;
    SetText(Settings.HistoryFile, folder.File(L"history.txt"));
    const std::wstring doc = folder.File(L"document.txt");
    const std::wstring backup = File() + L".bak";
    WriteBytes(doc, Document);
    WriteBytes(File(), HistoryBytes({"one", "two"}));
    ASSERT_TRUE(c.make(folder, L"history.txt.bak"));
    BoxAnswerer told(IDOK);
    LoadHistory();
    Capture(L"three");
    SaveHistory();
    History.Remove(1);
    SaveHistory();
    Capture(L"four");
    SaveHistory();
    EndHistoryWrites();
    EXPECT_EQ(ReadBytes(File()), Memory());
    EXPECT_EQ(ReadBytes(doc), Document);
    const bool isFolder = GetFileAttributesW(backup.c_str()) & FILE_ATTRIBUTE_DIRECTORY;
    EXPECT_EQ(isFolder, std::string(c.name) == "folder");
    if (!isFolder) {
      EXPECT_EQ(ReadBytes(backup), Document) << "still the document's other name";
    }
    ASSERT_EQ(told.Count(), 1) << "once a run";
    EXPECT_TRUE(Names(told.LastText(), backup)) << told.LastText();
    EXPECT_NE(told.LastText().find(c.why), std::wstring::npos) << told.LastText();
    EXPECT_NE(told.LastText().find(L"no backup of the history is made"), std::wstring::npos);
    if (isFolder) {
      ASSERT_TRUE(RemoveDirectoryW(backup.c_str()));
      Capture(L"five");
      SaveHistory();
      EXPECT_EQ(ReadBytes(backup), Memory()) << "the next backup, once the name is free";
      EXPECT_EQ(told.Count(), 1);
    }
    EndHistoryWrites();
  }
}

// With every temporary name taken after the start, a save that must write the file whole is
// not made: the file keeps what was saved before, the change waits in memory, the user is told
// once (no error, and no box that says the saves use another name), each save tries again, and
// the first one after a name is free writes everything. A capture alone is appended meanwhile.
TEST_F(BesideFiles, WithNoTemporaryNameFreeAChangeWaitsAndNothingSavedIsLost) {
  WriteBytes(File(), HistoryBytes({"one", "two"}));
  LoadHistory();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    BoxAnswerer told(IDOK);
    TakeTemporaryNames(true);
    Capture(L"capture " + std::to_wstring(round));
    SaveHistory();
    EXPECT_EQ(ReadBytes(File()), Memory()) << "a capture needs no temporary file";
    const std::string saved = ReadBytes(File());
    History.Remove(1);
    SaveHistory();
    ASSERT_TRUE(told.WaitForBox());
    EXPECT_EQ(ReadBytes(File()), saved) << "what was saved before is kept";
    for (int i = 0; i < 2; ++i) {
      Capture(L"after the delete " + std::to_wstring(i));
      SaveHistory();
      EXPECT_EQ(ReadBytes(File()), saved);
    }
    EXPECT_EQ(told.Count(), 1) << "once, and no error box";
    const std::wstring text = told.LastText();
    EXPECT_NE(text.find(L"\r\n" + File() + L"\r\n"), std::wstring::npos) << text;
    EXPECT_NE(text.find(L"not saved yet"), std::wstring::npos) << text;
    EXPECT_EQ(text.find(OtherTemporaryName), std::wstring::npos) << text;
    TakeTemporaryNames(false);
    Capture(L"once a name is free");
    SaveHistory();
    EXPECT_EQ(ReadBytes(File()), Memory());
    EXPECT_EQ(told.Count(), 1);
  }
  EndHistoryWrites();
  const std::vector<std::wstring> kept = HistoryElements();
  LoadHistory();
  EXPECT_EQ(HistoryElements(), kept);
}

// With the temporary names still taken at the orderly end, the change that waits is not lost
// without a word: a box names the taken names; Retry saves it once a name is free, Cancel ends
// without it and adds the records captured since to the file (when all since were captures).
TEST_F(BesideFiles, AtTheEndAChangeWaitingForATemporaryNameIsAskedAbout) {
  const struct {
    const char* name;
    int answer;
    bool freed;        // a name is free again before the end
    bool editedSince;  // a change after the delete that is not a capture either
  } cases[] = {
      {"Cancel: the captures since are added", IDCANCEL, false, false},
      {"Cancel after another edit: the file stays", IDCANCEL, false, true},
      {"Retry once a name is free: everything saved", IDRETRY, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EndHistoryWrites();
    ForgetLeftAloneForTesting();
    WriteBytes(File(), HistoryBytes({"one", "two", "three"}));
    LoadHistory();
    TakeTemporaryNames(true);
    const std::string saved = ReadBytes(File());
    {
      BoxAnswerer told(IDOK);
      History.Remove(1);
      SaveHistory();
      ASSERT_TRUE(told.WaitForBox());
    }
    Capture(L"after the delete");
    SaveHistory();
    if (c.editedSince) {
      History.Remove(1);
      SaveHistory();
    }
    Capture(L"the last one");
    SaveHistory();
    ASSERT_EQ(ReadBytes(File()), saved) << "nothing written meanwhile";
    if (c.freed) TakeTemporaryNames(false);
    const std::string memory = Memory();
    {
      BoxAnswerer asked(c.answer);
      EndHistoryWrites();
      ASSERT_EQ(asked.Count(), 1);
      const std::wstring text = asked.LastText();
      EXPECT_NE(text.find(L"\r\n" + File() + L"\r\n"), std::wstring::npos) << text;
      EXPECT_NE(text.find(TemporaryName(File(), 1)), std::wstring::npos) << text;
      EXPECT_NE(text.find(L".new9"), std::wstring::npos) << text;
    }
    if (c.answer == IDRETRY) {
      EXPECT_EQ(ReadBytes(File()), memory);
    } else if (c.editedSince) {
      EXPECT_EQ(ReadBytes(File()), saved);
    } else {
      // The file as saved before, and the two captures after it.
      EXPECT_EQ(ReadBytes(File()), saved + memory.substr(HistoryBytes({"two", "three"}).size()));
    }
    EXPECT_FALSE(Exists(File() + L".append")) << "the append's record goes with the end";
    if (!c.freed) TakeTemporaryNames(false);
  }
}

// The old form of a history converted to UTF-8 goes under the next free name when a link (one
// that leads nowhere too), a folder or another file holds the first: the conversion is made,
// nothing is written through the link, and the box names what was passed over.
TEST_F(BesideFiles, TheConversionPassesOverANameThatIsTaken) {
  ASSERT_EQ(GetACP(), 1252u);
  const struct {
    const char* name;
    bool (*make)(const TempDir&, const std::wstring&);
    const wchar_t* why;  // nothing for a plain file, which is passed over without a word
  } cases[] = {
      {"a link that leads nowhere",
       [](const TempDir& d, const std::wstring& n) {
         WriteBytes(d.File(L"gone.txt"), "soon gone");
         const bool made = MakeSymbolicLink(d, n, L"gone.txt");
         DeleteFileW(d.File(L"gone.txt").c_str());
         return made;
       },
       L"a link to a file that is not there"},
      {"a link to a document", MakeSoftLink, L"a link to another file"},
      {"a folder",
       [](const TempDir& d, const std::wstring& n) {
         return CreateDirectoryW(d.File(n).c_str(), nullptr) != 0;
       },
       L"it is a folder"},
      {"a file kept before",
       [](const TempDir& d, const std::wstring& n) {
         WriteBytes(d.File(n), "an older form");
         return true;
       },
       nullptr},
  };
  const std::string cp1252 = HistoryBytes({"caf\xE9"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EndHistoryWrites();
    ForgetLeftAloneForTesting();
    TempDir folder;
    SetText(Settings.HistoryFile, folder.File(L"history.txt"));
    WriteBytes(folder.File(L"document.txt"), Document);
    WriteBytes(File(), cp1252);
    ASSERT_TRUE(c.make(folder, L"history.txt.cp1252"));
    SetTextCodePage(Utf8CodePage);
    std::vector<std::wstring> texts;
    {
      BoxAnswerer told(IDOK);
      LoadHistory();
      EndHistoryWrites();
      texts = told.Texts();
    }
    SetTextCodePage(0);
    EXPECT_EQ(ReadBytes(File()), HistoryBytes({"caf\xC3\xA9"})) << "converted";
    EXPECT_EQ(ReadBytes(File() + L".cp1252.2"), cp1252) << "the old form, under the next name";
    EXPECT_EQ(ReadBytes(folder.File(L"document.txt")), Document);
    ASSERT_EQ(texts.size(), c.why ? 2u : 1u);
    EXPECT_NE(texts.front().find(L"\r\n" + File() + L".cp1252.2"), std::wstring::npos)
        << texts.front();
    if (c.why) {
      EXPECT_TRUE(Names(texts.back(), File() + L".cp1252")) << texts.back();
      EXPECT_NE(texts.back().find(c.why), std::wstring::npos) << texts.back();
    }
  }
}

}  // namespace
