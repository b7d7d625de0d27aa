// Helpers for the tests that run the program's code under Wine.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win.h"

namespace testsupport {

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  // Under the temporary folder, or under the given folder (with its trailing backslash).
  explicit TempDir(const std::wstring& base = L"");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The folder with its trailing backslash.
  const std::wstring& Path() const { return path_; }
  std::wstring File(const std::wstring& name) const { return path_ + name; }

 private:
  std::wstring path_;
};

std::string ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);
bool Exists(const std::wstring& path);

// The path a name finally leads to through its symbolic links, with its "\\?\" prefix; empty
// when it leads nowhere.
std::wstring FinalPath(const std::wstring& path);
bool SamePath(const std::wstring& a, const std::wstring& b);
// Makes a symbolic link named link in folder to target (relative to folder, with slashes); true
// only when the name then leads elsewhere.
bool MakeSymbolicLink(const TempDir& folder, const std::wstring& link, const std::wstring& target);

// While one lives, the test answers this process's boxes itself: the watch for boxes that nobody
// answers leaves them alone.
class ExpectingBoxes {
 public:
  ExpectingBoxes();
  ~ExpectingBoxes();
  ExpectingBoxes(const ExpectingBoxes&) = delete;
  ExpectingBoxes& operator=(const ExpectingBoxes&) = delete;
  static bool Any();
};

// Watches on a thread of its own for a message box of this process that stays on screen for the
// given time while no test expects boxes; closes it (No, else OK, else Cancel) and fails the
// running test with its caption and text, instead of letting the test wait without end.
class UnansweredBoxWatch {
 public:
  explicit UnansweredBoxWatch(DWORD milliseconds);
  ~UnansweredBoxWatch();
  UnansweredBoxWatch(const UnansweredBoxWatch&) = delete;
  UnansweredBoxWatch& operator=(const UnansweredBoxWatch&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Watches for a message box of a process (this one by default) on a thread of its own, notes
// its caption and text, and answers it with a button.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(int button, DWORD processId = GetCurrentProcessId());
  ~BoxAnswerer();
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;
  int Count() const { return count_; }
  std::wstring LastText() const;
  std::wstring LastCaption() const;
  // The texts of every box answered, in order.
  std::vector<std::wstring> Texts() const;
  // The box's outer rectangle on the screen when it was found.
  RECT LastRect() const;
  // Waits until a box has been answered, up to a time limit.
  bool WaitForBox(DWORD milliseconds = 10000) const;

 private:
  void Run();
  ExpectingBoxes expecting_;
  int button_;
  DWORD processId_;
  std::atomic<bool> stop_{false};
  std::atomic<int> count_{0};
  mutable CRITICAL_SECTION lock_;
  std::wstring text_, caption_;
  std::vector<std::wstring> texts_;
  RECT rect_{};
  std::thread thread_;
};

// Watches on a thread of its own for a visible dialog window (#32770) of this process whose
// title is the given one, and runs the action on it once, from that thread.
class DialogDriver {
 public:
  DialogDriver(const std::wstring& title, std::function<void(HWND)> action);
  ~DialogDriver();
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;
  bool Done() const { return done_; }

 private:
  ExpectingBoxes expecting_;
  std::wstring title_;
  std::function<void(HWND)> action_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The text of a window (a control of another thread's dialog too).
std::wstring WindowText(HWND window);
RECT ScreenRect(HWND window);

// Processes this thread's waiting messages.
void Pump();
// Processes messages until the condition holds or the time runs out; returns the condition.
bool PumpUntil(const std::function<bool()>& condition, DWORD milliseconds = 5000);

// Puts a text on the clipboard as another program would.
void SetClipboardTextAsOther(const std::wstring& text);

// The folder of the running test executable, with its trailing backslash.
std::wstring TestExeFolder();

}  // namespace testsupport

namespace testsupport {

// The real main window in the test process, with its files in a fresh folder standing in for
// the executable's. The settings file is written from the given lines before the window starts;
// AutoCapture is off unless the lines say otherwise, so the test's clipboard stays out.
class MainWindowFixture {
 public:
  explicit MainWindowFixture(const std::string& iniLines = "", const std::string& history = "",
                             bool start = true);
  ~MainWindowFixture();
  MainWindowFixture(const MainWindowFixture&) = delete;
  MainWindowFixture& operator=(const MainWindowFixture&) = delete;

  void Start();
  // Destroys the window as the close box does (settings written), and pumps.
  void Close();
  const TempDir& Dir() const { return dir_; }
  std::wstring HistoryFile() const { return dir_.File(L"history.txt"); }
  std::wstring IniFile() const { return dir_.File(L"scrapkeep.ini"); }
  // Sends a command as the menus, keys and buttons do.
  void Command(int id);
  // Row texts of the list, one "item|content|lines|stamp" string a row.
  std::vector<std::wstring> Rows() const;
  std::wstring Status() const;

 private:
  TempDir dir_;
  bool open_ = false;
};

// The history in memory, one UTF-16 text an element (the preamble first), and a history put in
// memory from such texts, as the program holds them: in the ANSI code page.
std::vector<std::wstring> HistoryElements();
void SetHistory(const std::vector<std::wstring>& elements);
// Appends a record's text to the history in memory.
void AppendRecord(const std::wstring& record);

// A history file's bytes for the given record contents, with a fixed stamp.
std::string HistoryBytes(const std::vector<std::string>& contents,
                         const std::string& stamp = "03-07-2024  14:05:09");

}  // namespace testsupport
