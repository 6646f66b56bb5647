/*
 * Walks a loaded PE module's import table to one named function and overwrites its address slot,
 * so that calls through that slot go to the replacement until the returned address is put back.
 */
#include "iat_hook.h"

#include <cstring>

void* ReplaceImport(HMODULE module, const char* dll_name, const char* function_name, void* replacement) {
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return nullptr;

  for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name != 0;
       ++desc) {
    if (_stricmp(reinterpret_cast<const char*>(base + desc->Name), dll_name) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
    // Both arrays advance together because the position of a name is also the position of its
    // address.
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An ordinal import has no name entry, so its value must not be followed as an offset.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function_name) != 0) continue;
      // Import slots can be read-only once the module is loaded, and a write would then fault.
      DWORD old_protect = 0;
      ::VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &old_protect);
      void* previous = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      ::VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), old_protect, &old_protect);
      return previous;
    }
  }
  return nullptr;
}
