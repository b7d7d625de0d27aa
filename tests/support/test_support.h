// Helpers for the tests that run the program's code under Wine.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win.h"

namespace testsupport {

// The deadline of the tests' waits: far longer than anything takes on a machine that is busy with
// other work too, so that only a fault reaches it. A wait ends as soon as its condition holds.
inline constexpr DWORD PatientMs = 30000;

// Gives the running test a longer limit than the watchdog's usual one (90 s from its
// start), for a test that does much work by design.
void AllowTestTime(DWORD seconds);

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
  // The boxes answered so far. A box that a command showed and waited for is counted by the time
  // the command returns.
  int Count() const { return count_; }
  std::wstring LastText() const;
  std::wstring LastCaption() const;
  // The texts of every box answered, in order.
  std::vector<std::wstring> Texts() const;
  // The box's outer rectangle on the screen when it was found.
  RECT LastRect() const;
  // Waits until a box has been answered, up to a time limit.
  bool WaitForBox(DWORD milliseconds = PatientMs) const;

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
  // Whether the action ran. Its last step may close the dialog, and so end the command that
  // opened it, before the driver has marked it done: an action begun is waited for.
  bool Done() const;

 private:
  ExpectingBoxes expecting_;
  std::wstring title_;
  std::function<void(HWND)> action_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> begun_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The text of a window (a control of another thread's dialog too).
std::wstring WindowText(HWND window);
RECT ScreenRect(HWND window);
// The size of a window's client area.
SIZE Client(HWND window);
// The width of the history list's column i.
int Column(int i);
// Sets the state bits of the history list's row (counted from 1) by message.
void SetRowState(int row, UINT state, UINT mask);

// The pixels of a window, its frame and scroll bars included, as the screen shows them, but for
// those where `other` (may be null) lies over it or under it.
std::vector<std::uint32_t> WindowPixels(HWND window, HWND other);

// Processes this thread's waiting messages, until none is left.
void Pump();
// Processes messages until the condition holds or the time runs out; returns the condition.
bool PumpUntil(const std::function<bool()>& condition, DWORD milliseconds = PatientMs);
// Waits, without processing messages (on a thread of a test's own), until the condition holds or
// the time runs out; returns the condition.
bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds = PatientMs);

// Lets the window finish what it has been given: waits for the clipboard's reader, processes
// this thread's messages and waits for the history writer, until none has anything left. A
// clipboard change made by this thread has then been handled (its notification is posted before the
// change returns), so a test can assert afterwards that something did not happen, without waiting
// for a quiet moment.
void Settle();

// From another thread: returns once the window's thread has taken every message posted to it
// before the call (a marker posted after them has come through its message loop), or false when
// the time runs out. The window's dialog is then past its initialisation and in its loop.
bool WaitForPostedMessages(HWND window, DWORD milliseconds = PatientMs);

// Opens the clipboard for this thread, trying again while another program holds it, up to the
// time limit; false when it stayed held.
bool OpenClipboardPatiently(HWND owner = nullptr, DWORD milliseconds = PatientMs);

// Puts a text on the clipboard as another program would, with the registered format `mark`
// beside it when given; fails the test when the clipboard cannot be opened.
void SetClipboardTextAsOther(const std::wstring& text, const wchar_t* mark = nullptr);

// The folder of the running test executable, with its trailing backslash.
std::wstring TestExeFolder();

// Another program holding the clipboard open, from a window of its own on a thread of its own.
// Hold and Release return once the clipboard is held or free again.
class ClipboardHolder {
 public:
  ClipboardHolder();
  ~ClipboardHolder();
  ClipboardHolder(const ClipboardHolder&) = delete;
  ClipboardHolder& operator=(const ClipboardHolder&) = delete;
  // False when the clipboard could not be taken in time (someone else kept it).
  bool Hold();
  void Release();
  bool Holding() const { return holding_; }

 private:
  bool Ask(bool hold);
  std::atomic<bool> holding_{false};
  HANDLE request_ = nullptr;
  HANDLE answered_ = nullptr;
  std::atomic<int> wanted_{0};  // 1 hold, 2 release, 3 end
  std::thread thread_;
};

// The executable's import address slot of a function of a system DLL, or null; the program's
// code in a test executable calls the platform through these slots.
void** ImportSlot(const char* dll, const char* function);
// Writes a slot that ImportSlot found.
void WriteSlot(void** slot, void* value);

// While it lives, the attempts of a thread to open the clipboard are watched: the program's
// code in the test process calls OpenClipboard through the executable's import, which is
// redirected here. After an attempt failed, the callback runs before the failure is returned, so
// that a holder can let go exactly when the program has found the clipboard held.
class OpenClipboardWatch {
 public:
  // Watches the given thread's attempts, this one's unless another is named.
  explicit OpenClipboardWatch(std::function<void()> afterFailure, DWORD thread = 0);
  ~OpenClipboardWatch();
  OpenClipboardWatch(const OpenClipboardWatch&) = delete;
  OpenClipboardWatch& operator=(const OpenClipboardWatch&) = delete;
  // Whether the import was found and redirected.
  bool Active() const { return slot_ != nullptr; }
  int Failures() const { return failures_; }

 private:
  static BOOL WINAPI Watched(HWND owner);
  inline static std::atomic<OpenClipboardWatch*> current_{nullptr};
  inline static std::atomic<void*> original_{nullptr};
  void** slot_ = nullptr;
  DWORD thread_ = 0;
  std::function<void()> afterFailure_;
  std::atomic<int> failures_{0};
};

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
// The store on its own, with nothing loaded: the exe's folder is dir, the settings are the
// defaults but for the history file (dir's history.txt) and the backup count.
void UseEmptyStoreIn(const TempDir& dir, int backupCount);
std::vector<std::wstring> HistoryElements();
void SetHistory(const std::vector<std::wstring>& elements);
// Appends a record's text to the history in memory.
void AppendRecord(const std::wstring& record);

// A history file's bytes for the given record contents, with a fixed stamp.
std::string HistoryBytes(const std::vector<std::string>& contents,
                         const std::string& stamp = "03-07-2024  14:05:09");

}  // namespace testsupport
