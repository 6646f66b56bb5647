#pragma once

#include <string>
#include <vector>

// The process's command-line arguments after the program name, as UTF-8.
// An argument that cannot be converted stays as an empty string, so the ones
// after it keep their positions.
std::vector<std::string> CommandLineArgumentsUtf8();

// UTF-16 (zero-terminated, may be null) to UTF-8; empty on any failure,
// including an unpaired surrogate. Only the first 32,767 units are converted.
std::string Utf16ToUtf8(const wchar_t* utf16_string);
