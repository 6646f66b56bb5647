#include "utils.h"

#include <windows.h>
#include <shellapi.h>

namespace {

// The longest argument Windows can hand a process anyway.
constexpr int kMaxInputUnits = 0x7FFF;

}  // namespace

std::vector<std::string> CommandLineArgumentsUtf8() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr) return {};

  std::vector<std::string> args;
  // argv[0] is the program itself; the application never sees it.
  for (int i = 1; i < argc; ++i) args.push_back(Utf16ToUtf8(argv[i]));
  ::LocalFree(argv);
  return args;
}

std::string Utf16ToUtf8(const wchar_t* utf16_string) {
  if (utf16_string == nullptr) return {};

  int input_length = 0;
  while (input_length < kMaxInputUnits && utf16_string[input_length] != L'\0') ++input_length;

  // Strict conversion: a lone surrogate yields nothing rather than U+FFFD.
  const int target_length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16_string, input_length,
                                                  nullptr, 0, nullptr, nullptr);
  if (target_length == 0) return {};

  std::string utf8_string(static_cast<size_t>(target_length), '\0');
  const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16_string, input_length,
                                              utf8_string.data(), target_length, nullptr, nullptr);
  if (converted == 0) return {};
  return utf8_string;
}
