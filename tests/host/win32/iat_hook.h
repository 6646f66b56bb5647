#pragma once

#include <windows.h>

// Points one import of `module` (by DLL and function name) at `replacement`;
// returns the previous address, or null when the import is not there. Lets
// a test see the calls the host makes to a system DLL.
void* ReplaceImport(HMODULE module, const char* dll_name, const char* function_name, void* replacement);
