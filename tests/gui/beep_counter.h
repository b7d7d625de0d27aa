// Counts the program's default beeps: the test executable's import of MessageBeep is pointed at
// a counter for the counter's lifetime.
#pragma once

#include <cstring>

#include "platform/win.h"

namespace testsupport {

// Finds, in the running executable's import table, the slot that holds MessageBeep's address,
// saves that address and writes CountBeep's over it; the destructor puts the saved one back. Calls
// through the slot are then tallied and make no sound. The tally and the last type are static
// because the system's function signature leaves no room for an object, so instances share them.
class BeepCounter {
 public:
  BeepCounter() {
    slot_ = FindImportSlot("user32.dll", "MessageBeep");
    if (!slot_) return;
    original_ = *slot_;
    Write(reinterpret_cast<ULONG_PTR>(&CountBeep));
    // The last type is not reset here: LastType() keeps its value from an earlier counter.
    Beeps() = 0;
  }
  ~BeepCounter() {
    if (slot_) Write(original_);
  }
  BeepCounter(const BeepCounter&) = delete;
  BeepCounter& operator=(const BeepCounter&) = delete;
  bool Installed() const { return slot_ != nullptr; }
  int Count() const { return Beeps(); }
  // The type of the last beep asked for (0 is the default beep).
  static UINT LastType() { return LastTypeSlot(); }

 private:
  static int& Beeps() {
    static int n = 0;
    return n;
  }
  static UINT& LastTypeSlot() {
    static UINT t = 0xFFFFFFFF;
    return t;
  }
  static BOOL WINAPI CountBeep(UINT type) {
    ++Beeps();
    LastTypeSlot() = type;
    return TRUE;
  }

  void Write(ULONG_PTR value) {
    DWORD old = 0;
    // The page holding the slot may be read-only once the program is loaded, so it is made
    // writable for the store and then given back its former protection.
    VirtualProtect(slot_, sizeof(*slot_), PAGE_READWRITE, &old);
    *slot_ = value;
    VirtualProtect(slot_, sizeof(*slot_), old, &old);
  }

  static ULONG_PTR* FindImportSlot(const char* dll, const char* function) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return nullptr;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name;
         ++d) {
      if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
      // The loader overwrites the FirstThunk table with addresses while this one keeps the names;
      // stepping both together pairs a name with its slot.
      auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
      for (; names->u1.AddressOfData; ++names, ++slots) {
        // An import by ordinal has no name to compare.
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
          return reinterpret_cast<ULONG_PTR*>(&slots->u1.Function);
      }
    }
    return nullptr;
  }

  ULONG_PTR* slot_ = nullptr;
  ULONG_PTR original_ = 0;
};

}  // namespace testsupport
