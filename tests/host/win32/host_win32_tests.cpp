// Tests of the Windows host, run under Wine against the stand-in engine.
// In-process cases drive Win32Window and HostWindow directly; the program
// cases start the built zelvo.exe with a crafted command line and read the
// report that the stand-in engine writes.
#include <windows.h>

#include <dwmapi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/desktop/win32_window_placement.h"
#include "host_window.h"
#include "iat_hook.h"
#include "plugin_registrant.h"
#include "resource.h"
#include "stand_in_engine.h"
#include "test_framework.h"
#include "utils.h"
#include "win32_window.h"
#include "window_class_name.h"
#include "window_manager/host_top_level_window.h"
#include "zelvo/engine/view_controller.h"

namespace si = zelvo::stand_in;
using zelvo::engine::ProjectDescription;

namespace {

// ---- helpers ----------------------------------------------------------------

struct PumpResult {
  // quitCode carries meaning only while quit is true. A queue without WM_QUIT leaves both at their
  // defaults, and since 0 is also the code the tests expect, they check quit first.
  bool quit = false;
  WPARAM quitCode = 0;
};

// Dispatches every message already queued; reports a WM_QUIT among them.
PumpResult pumpPending() {
  PumpResult result;
  MSG message;
  // The null window takes messages for every window of this thread, and also those posted to the
  // thread itself, such as WM_QUIT.
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // PeekMessageW returns nonzero for WM_QUIT as well, unlike GetMessageW, so the loop has to
    // recognise it. It belongs to no window and is not dispatched, and the loop goes on until the
    // queue is empty.
    if (message.message == WM_QUIT) {
      result.quit = true;
      result.quitCode = message.wParam;
      continue;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return result;
}

// Runs the message loop until `done` holds; false when it never did within
// the (generous) bound, which only guards against a hang.
bool pumpUntil(const std::function<bool()>& done) {
  const ULONGLONG deadline = ::GetTickCount64() + 10000;
  while (!done()) {
    if (::GetTickCount64() > deadline) return false;
    // The result is dropped here, so a WM_QUIT that arrives during this wait is consumed and a
    // later pumpPending will not report it. Tests that expect a quit therefore destroy the window
    // after their waiting is over.
    pumpPending();
    // Checked again before waiting, so a condition met by the messages just dispatched returns at
    // once. The wait below ends on new input or after 50 ms, which also catches a condition that
    // changes without a message.
    if (done()) break;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return true;
}

// Maps both corners from screen to the parent's client coordinates, so the result can be compared
// directly with clientRect(parent). GetWindowRect includes the child's own frame: a framed child
// can match here and still have a smaller client area.
RECT rectInParent(HWND child) {
  RECT r{};
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Left and top are 0 by definition, so right and bottom are the width and height. Some tests below
// use them directly as a size.
RECT clientRect(HWND window) {
  RECT r{};
  ::GetClientRect(window, &r);
  return r;
}

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Prints the origin and the size instead of the right and bottom edges: {12, 12, 1612, 912}
// becomes "(12,12 1600x900)".
std::string describe(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
         "x" + std::to_string(r.bottom - r.top) + ")";
}

// Looks the class up by name for this module, so it sees only what this test process registered,
// not the class of a zelvo.exe started by a program case. The lookup fails when the name is not
// registered.
bool classRegistered() {
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  return ::GetClassInfoExW(::GetModuleHandleW(nullptr), kMainWindowClassName, &info) != 0;
}

HWND view() { return static_cast<HWND>(si::lastViewWindow()); }

// Unscaled values: at 96 DPI they are used as they are, and at 144 DPI the tests expect 15,15 and
// 1920x1080.
constexpr Win32Window::Point kOrigin{10, 10};
constexpr Win32Window::Size kSize{1280, 720};

// A host window created the way the program creates it, frames flowing.
struct CreatedHost {
  HostWindow window{ProjectDescription("data")};
  // A failed creation is only recorded here, so the failure cases can still inspect the object.
  // Other cases require it to be true before they touch the handle.
  bool created = false;
  explicit CreatedHost(const wchar_t* title = L"zelvo test") {
    created = window.CreateNativeWindow(title, kOrigin, kSize);
  }
  // Read from the window object at each call and not cached, because the tests rely on it turning
  // null once the native window is destroyed.
  HWND handle() const { return window.GetHandle(); }
  // The handle is tested first, since there may be no window. In that case the wait runs to its
  // bound and returns false.
  bool waitShown() {
    return pumpUntil([this] { return handle() && ::IsWindowVisible(handle()); });
  }
};

// The plug-ins in their registration order, with their entry points.
const std::vector<std::pair<std::string, std::string>> kPluginOrder = {
    {"FileDialogsPlugin", "FileDialogsPluginRegisterWithRegistrar"},
    {"FirebaseCorePlugin", "FirebaseCorePluginRegisterWithRegistrar"},
    {"SecureStoragePlugin", "SecureStoragePluginRegisterWithRegistrar"},
    {"WebRtcPlugin", "WebRtcPluginRegisterWithRegistrar"},
    {"AudioPlayerPlugin", "AudioPlayerPluginRegisterWithRegistrar"},
    {"AudioRecorderPlugin", "AudioRecorderPluginRegisterWithRegistrar"},
    {"ScreenInfoPlugin", "ScreenInfoPluginRegisterWithRegistrar"},
    {"TrayPlugin", "TrayPluginRegisterWithRegistrar"},
    {"UrlLauncherPlugin", "UrlLauncherPluginRegisterWithRegistrar"},
    {"WindowManagerPlugin", "WindowManagerPluginRegisterWithRegistrar"},
    {"SingleInstancePlugin", "SingleInstancePluginRegisterWithRegistrar"},
};

std::vector<std::string> expectedRegistrarNames() {
  std::vector<std::string> names;
  for (const auto& p : kPluginOrder) names.push_back(p.first);
  return names;
}

// The fields are the other way round from kPluginOrder: there the registrar name comes first, here
// the entry point does.
std::vector<si::PluginEntry> expectedPluginEntries() {
  std::vector<si::PluginEntry> entries;
  for (const auto& p : kPluginOrder) entries.push_back({p.second, p.first});
  return entries;
}

// ---- running the program ----------------------------------------------------

std::wstring programDirectory() {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  // Cuts the file name off this test executable's own path, so zelvo.exe has to lie in the same
  // directory as the tests.
  return dir.substr(0, dir.find_last_of(L"\\/"));
}

// finished and reported are separate because a program can end without writing a report, or write
// one and then hang. Both should be required before the other fields are used.
struct ProgramRun {
  bool finished = false;
  DWORD exitCode = 0;
  // A key may occur on several lines. Its values are kept in file order, which is what lets the
  // plug-in and argument lists be compared as sequences.
  std::map<std::string, std::vector<std::string>> report;
  bool reported = false;

  // Gives the first value, and an empty string both for a missing key and for an empty value. A
  // test that compares two values must therefore check that one is not empty, or two missing keys
  // would match.
  std::string value(const std::string& key) const {
    auto it = report.find(key);
    return it == report.end() || it->second.empty() ? std::string() : it->second.front();
  }
  std::vector<std::string> values(const std::string& key) const {
    auto it = report.find(key);
    return it == report.end() ? std::vector<std::string>() : it->second;
  }
};

// Turns each two digits into one byte, so "6162" gives "ab"; an odd last digit is ignored. With
// arguments in hex, a line break or any other byte inside one cannot disturb the line format of
// the report.
std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Starts zelvo.exe with `arguments` after the program name and the given
// stand-in switches; waits for it to end.
ProgramRun runProgram(const std::wstring& arguments, std::vector<std::wstring> environment,
                      WORD showCommand = SW_SHOWNORMAL) {
  ProgramRun run;
  const std::wstring dir = programDirectory();

  wchar_t tempDir[MAX_PATH];
  ::GetTempPathW(MAX_PATH, tempDir);
  // With the number 0, GetTempFileNameW creates an empty file to reserve the name. It is deleted
  // at once, so a file found at this path after the run was written by the run, and reported can
  // be trusted to mean that.
  wchar_t reportPath[MAX_PATH];
  ::GetTempFileNameW(tempDir, L"zvr", 0, reportPath);
  ::DeleteFileW(reportPath);
  environment.push_back(std::wstring(L"ZELVO_STAND_IN_REPORT=") + reportPath);

  // Our environment without stand-in switches, then this run's switches.
  std::vector<wchar_t> block;
  wchar_t* inherited = ::GetEnvironmentStringsW();
  // The block is a row of NUL-terminated strings closed by an empty one, which ends the loop. The
  // prefix is 15 characters long, and each kept string is copied with its terminator. Dropping
  // inherited switches keeps one run from being steered by the shell that started the tests.
  for (const wchar_t* p = inherited; *p; p += std::wcslen(p) + 1) {
    if (std::wcsncmp(p, L"ZELVO_STAND_IN_", 15) == 0) continue;
    block.insert(block.end(), p, p + std::wcslen(p) + 1);
  }
  ::FreeEnvironmentStringsW(inherited);
  for (const auto& e : environment) block.insert(block.end(), e.c_str(), e.c_str() + e.size() + 1);
  // The extra NUL is the empty string that closes the block; without it CreateProcessW would read
  // past the end.
  block.push_back(L'\0');

  // The path is quoted because the directory may contain spaces. The arguments are appended
  // exactly as given, so each test decides on its own quoting and escaping.
  std::wstring commandLine = L"\"" + dir + L"\\zelvo.exe\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  // CreateProcessW may write into its command line, so it gets a modifiable, terminated copy
  // instead of the string's own buffer.
  std::vector<wchar_t> commandBuffer(commandLine.begin(), commandLine.end());
  commandBuffer.push_back(L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // Without this flag wShowWindow is ignored and the show command would never reach the program.
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = showCommand;
  PROCESS_INFORMATION process{};
  // The program name comes from the command line, as the first argument is null. The child starts
  // in its own directory, so relative paths such as "data" resolve there. If it cannot start, the
  // run is returned with finished false.
  if (!::CreateProcessW(nullptr, commandBuffer.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        block.data(), dir.c_str(), &startup, &process)) {
    return run;
  }
  // A program that is still running after 60 seconds is killed. exitCode then stays 0, which looks
  // like success, so finished must be checked before it.
  if (::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    run.finished = true;
    ::GetExitCodeProcess(process.hProcess, &run.exitCode);
  } else {
    ::TerminateProcess(process.hProcess, 99);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);

  if (FILE* f = _wfopen(reportPath, L"rb")) {
    run.reported = true;
    // A report line has to fit in this buffer with its ending, or fgets would hand it over in
    // pieces.
    char line[70000];
    while (std::fgets(line, sizeof(line), f)) {
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      // Splits at the first '=', so a value may contain further ones: "argc=2" gives key "argc"
      // and value "2". Lines without '=' are skipped.
      const size_t eq = text.find('=');
      if (eq == std::string::npos) continue;
      run.report[text.substr(0, eq)].push_back(text.substr(eq + 1));
    }
    std::fclose(f);
  }
  ::DeleteFileW(reportPath);
  return run;
}

std::vector<std::string> reportedArguments(const ProgramRun& run) {
  std::vector<std::string> args;
  for (const auto& hex : run.values("arg")) args.push_back(fromHex(hex));
  return args;
}

std::vector<std::string> reportedPlugins(const ProgramRun& run) { return run.values("plugin"); }

// Builds lines in the report's form, entry point first:
// "TrayPluginRegisterWithRegistrar|TrayPlugin".
std::vector<std::string> expectedReportedPlugins() {
  std::vector<std::string> lines;
  for (const auto& p : kPluginOrder) lines.push_back(p.second + "|" + p.first);
  return lines;
}

// ---- the title-bar theme ----------------------------------------------------

struct DwmCall {
  HWND window;
  DWORD attribute;
  BOOL value;
  DWORD size;
};
// Global because the replacement function below is called through a plain function pointer and has
// no place for a context. Tests clear it before the part they measure.
std::vector<DwmCall> g_dwmCalls;

// Stands in for the imported function, so its signature and calling convention must match exactly.
// It does not pass the call on: the real title bar stays as it is and the caller sees success.
HRESULT WINAPI recordDwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  // The value is read only when the caller passed enough bytes for a BOOL. Otherwise -1 is stored,
  // which equals neither TRUE nor FALSE and so fails the value checks.
  g_dwmCalls.push_back({window, attribute, size >= sizeof(BOOL) ? *static_cast<const BOOL*>(value) : -1, size});
  return S_OK;
}

constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightTheme[] = L"AppsUseLightTheme";

enum class ThemeValue { Missing, Dark, Light, NotADword };

// The value is deleted first, so Missing needs no more work and the other cases start without an
// older value or type.
void setThemeValue(ThemeValue value) {
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, kLightTheme);
  switch (value) {
    case ThemeValue::Missing:
      break;
    case ThemeValue::Dark:
    case ThemeValue::Light: {
      const DWORD data = value == ThemeValue::Light ? 1 : 0;
      ::RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, kLightTheme, REG_DWORD, &data, sizeof(data));
      break;
    }
    case ThemeValue::NotADword: {
      // As UTF-16 with its terminator this text takes 4 bytes, the same size as a DWORD. Only the
      // registry type tells the two apart, so code that checks just the size would be caught by
      // this case.
      const wchar_t data[] = L"0";
      ::RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, kLightTheme, REG_SZ, data, sizeof(data));
      break;
    }
  }
}

// Keeps the user's own setting of this Wine prefix as it was.
struct SavedThemeValue {
  // Type and raw bytes are kept together, so a value of any type can be written back unchanged.
  DWORD type = 0;
  std::vector<BYTE> data;
  bool present = false;
  SavedThemeValue() {
    DWORD size = 0;
    // The first call passes no buffer and only asks for the size; the second fetches the bytes.
    // present becomes true only when both succeed, so a half-read value is never written back.
    if (::RegGetValueW(HKEY_CURRENT_USER, kPersonalize, kLightTheme, RRF_RT_ANY, &type, nullptr, &size) ==
        ERROR_SUCCESS) {
      data.resize(size);
      present = ::RegGetValueW(HKEY_CURRENT_USER, kPersonalize, kLightTheme, RRF_RT_ANY, &type, data.data(),
                               &size) == ERROR_SUCCESS;
    }
  }
  // Deletes before restoring, so a value that did not exist when the object was made does not
  // exist afterwards either.
  ~SavedThemeValue() {
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, kLightTheme);
    if (present) {
      ::RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, kLightTheme, type, data.data(), DWORD(data.size()));
    }
  }
};

// Watches DwmSetWindowAttribute for the lifetime of the object.
struct DwmRecorder {
  void* original = nullptr;
  DwmRecorder() {
    g_dwmCalls.clear();
    // Swaps the entry in this executable's own import table and keeps the pointer that was there.
    // Only calls made through that entry are recorded, so a zelvo.exe started as a separate
    // process is not affected.
    original = ReplaceImport(::GetModuleHandleW(nullptr), "dwmapi.dll", "DwmSetWindowAttribute",
                             reinterpret_cast<void*>(&recordDwmSetWindowAttribute));
  }
  ~DwmRecorder() {
    // Restored only if something was replaced; a null original means there is nothing to put back.
    if (original) ReplaceImport(::GetModuleHandleW(nullptr), "dwmapi.dll", "DwmSetWindowAttribute", original);
  }
};

}  // namespace

// ---- UTF-16 to UTF-8 --------------------------------------------------------

TEST_CASE("Utf16ToUtf8 converts, rejects lone surrogates and cuts at 32,767 units") {
  struct Row {
    const char* name;
    std::wstring input;
    std::string expected;
  };
  const std::wstring pair = L"\U0001F600";  // two UTF-16 units
  // The limit is applied before the conversion. 32,765 units plus a pair make exactly 32,767 and
  // survive; 32,766 plus a pair make 32,768, so the cut leaves a lone high surrogate and the whole
  // result is empty. Some literals are split after a hex escape because \x takes in every hex
  // digit that follows, and 'b' or 'cd' would become part of it.
  const std::vector<Row> rows = {
      {"empty", L"", ""},
      {"ascii", L"hello", "hello"},
      {"cyrillic", L"Привет", "Привет"},
      {"emoji", L"a\U0001F600b", "a\xF0\x9F\x98\x80"
                                 "b"},
      {"lone high surrogate", L"ab\xD800"
                              L"cd",
       ""},
      {"lone low surrogate", L"\xDC00", ""},
      {"swapped pair", L"\xDE00\xD83D", ""},
      {"exactly 32767 units", std::wstring(32767, L'x'), std::string(32767, 'x')},
      {"longer text is cut to 32767 units", std::wstring(40000, L'x'), std::string(32767, 'x')},
      {"cut keeps a pair that fits", std::wstring(32765, L'x') + pair + L"yyy",
       std::string(32765, 'x') + "\xF0\x9F\x98\x80"},
      {"cut splitting a pair gives empty", std::wstring(32766, L'x') + pair, ""},
      {"cut counts units, not bytes", std::wstring(40000, L'Ж'), [] {
         // Each of these letters is one UTF-16 unit but two UTF-8 bytes, so the expected text has
         // 65,534 bytes. A limit counted in bytes would give about half of that.
         std::string s;
         for (int i = 0; i < 32767; ++i) s += "Ж";
         return s;
       }()},
  };
  for (const auto& row : rows) {
    const std::string actual = Utf16ToUtf8(row.input.c_str());
    CHECK_MSG(actual == row.expected, std::string(row.name) + ": got " + std::to_string(actual.size()) +
                                          " bytes, expected " + std::to_string(row.expected.size()));
  }
  // A null pointer is accepted and gives an empty string, as empty input does.
  CHECK(Utf16ToUtf8(nullptr).empty());
}

// ---- command-line arguments (through the program) ---------------------------

TEST_CASE("the application gets the arguments after the program name, as UTF-8") {
  struct Row {
    const char* name;
    std::wstring commandLineTail;
    std::vector<std::string> expected;
  };
  // The second quoting row reaches the program as a\"b "c d\\" e\f. A backslash before a quote
  // makes the quote literal, two before a closing quote give one backslash, and one before any
  // other character stays. In the last row the bad arguments keep their places, so argc is still 4
  // and "last" does not move up.
  const std::vector<Row> rows = {
      {"no arguments", L"", {}},
      {"quotes with spaces", L"\"hello world\" plain \"  padded  \"", {"hello world", "plain", "  padded  "}},
      {"escaped quotes and backslashes", L"a\\\"b \"c d\\\\\" e\\f", {"a\"b", "c d\\", "e\\f"}},
      {"cyrillic", L"Привет \"мир тесен\"", {"Привет", "мир тесен"}},
      {"emoji", L"\U0001F600 \"a \U0001F389 b\"", {"\xF0\x9F\x98\x80", "a \xF0\x9F\x8E\x89 b"}},
      {"unpaired surrogates become empty in place",
       L"first \xD800 \"x\xDC00y\" last",
       {"first", "", "", "last"}},
  };
  for (const auto& row : rows) {
    // The switch makes each run end by itself after the first frame; without it the program would
    // stay in its message loop until the timeout.
    const ProgramRun run = runProgram(row.commandLineTail, {L"ZELVO_STAND_IN_CLOSE_AFTER_FIRST_FRAME=1"});
    REQUIRE_MSG(run.finished && run.reported, row.name);
    CHECK_MSG(run.exitCode == 0, row.name);
    CHECK_MSG(run.value("argc") == std::to_string(row.expected.size()), row.name);
    CHECK_MSG(reportedArguments(run) == row.expected, row.name);
  }
}

// ---- the program's life -------------------------------------------------------

TEST_CASE("the program shows its window on the first frame and ends with 0 when it is destroyed") {
  // Started "maximised": the host ignores the show command and stays hidden.
  const ProgramRun run = runProgram(L"", {L"ZELVO_STAND_IN_CLOSE_AFTER_FIRST_FRAME=1"}, SW_SHOWMAXIMIZED);
  REQUIRE_MSG(run.finished && run.reported, "");
  CHECK(run.exitCode == 0);
  CHECK(run.value("first_frame") == "1");
  CHECK(run.value("visible_before_first_frame") == "0");
  CHECK(run.value("visible_after_first_frame") == "1");
  CHECK(run.value("top_level_class") == "ZELVO_WIN32_WINDOW");
  CHECK(run.value("top_level_title") == "zelvo");
  CHECK(run.value("class_icon") == "1");
  CHECK(run.values("registrar") == expectedRegistrarNames());
  CHECK(reportedPlugins(run) == expectedReportedPlugins());
  CHECK(run.value("project") == "data|data\\assets|data\\icudtl.dat|data\\app.so");
  // The application code is asked to start: nothing else would load app.so.
  CHECK(run.value("app_starts") == "1");
  // The view starts at the client size in physical pixels.
  CHECK(!run.value("view_controller_size").empty());
  CHECK(run.value("view_controller_size") == run.value("client_size"));
}

TEST_CASE("the program scales its 1280x720 window at (10,10) by the monitor's DPI") {
  struct Row {
    const wchar_t* dpi;
    const char* expectedRect;
  };
  // The report gives width and height, not the right and bottom edges. At 120 DPI the factor is
  // 1.25, so 10 becomes 12.5 and is cut to 12, while 1280x720 becomes 1600x900.
  const std::vector<Row> rows = {
      {L"96", "10,10,1280,720"}, {L"120", "12,12,1600,900"}, {L"144", "15,15,1920,1080"}};
  for (const auto& row : rows) {
    const ProgramRun run = runProgram(
        L"", {L"ZELVO_STAND_IN_CLOSE_AFTER_FIRST_FRAME=1", std::wstring(L"ZELVO_STAND_IN_DPI=") + row.dpi});
    REQUIRE_MSG(run.finished && run.reported, row.expectedRect);
    CHECK_MSG(run.exitCode == 0, row.expectedRect);
    CHECK_MSG(run.value("window_rect") == row.expectedRect, "got " + run.value("window_rect"));
  }
}

TEST_CASE("the program returns 1 before any loop when the engine or its view is missing") {
  for (const wchar_t* failure : {L"engine", L"view"}) {
    const std::string label = failure[0] == L'e' ? "no engine" : "no view";
    // No first frame can close it: a message loop would never end.
    const ProgramRun run = runProgram(L"some arg", {std::wstring(L"ZELVO_STAND_IN_FAIL=") + failure});
    REQUIRE_MSG(run.finished, label);
    CHECK_MSG(run.exitCode == 1, label + ", exit code " + std::to_string(run.exitCode));
    REQUIRE_MSG(run.reported, label);
    // Empty lists show that the program gave up before it registered any plug-in, not merely
    // before the first frame.
    CHECK_MSG(run.values("registrar").empty(), label);
    CHECK_MSG(run.values("plugin").empty(), label);
    CHECK_MSG(run.value("first_frame") == "0", label);
  }
}

// ---- the window -----------------------------------------------------------------

TEST_CASE("the window stays hidden until the first frame, then shows with the view focused") {
  si::reset();
  // Must come after reset and before the window is created, so that no frame can slip through
  // before the hidden state is checked.
  si::holdFrames(true);
  CreatedHost host;
  REQUIRE_MSG(host.created, "");
  CHECK(!::IsWindowVisible(host.handle()));
  // Nothing else of its life shows it: sizing, activation, messages queued so far.
  ::SetWindowPos(host.handle(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::SendMessageW(host.handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  pumpPending();
  CHECK(!::IsWindowVisible(host.handle()));
  CHECK(si::framesRendered() == 0);

  si::holdFrames(false);
  CHECK(host.waitShown());
  CHECK(si::framesRendered() == 1);
  // The pair holds the window's visibility just before and just after the first frame, so this
  // proves that the frame itself caused the change.
  CHECK(si::firstFrameVisibility() == std::make_pair(false, true));
  CHECK(::GetParent(view()) == host.handle());
  CHECK(::GetFocus() == view());
}

TEST_CASE("the application is started once, after the plug-ins, with its view inside the window") {
  si::reset();
  CreatedHost host;
  REQUIRE_MSG(host.created, "");
  CHECK(si::appStartsScheduled() == 1);
  CHECK(si::firstAppStart().pluginsRegistered == 11);
  // The parent was noted at the moment of the start, so this fails if the view is put into the
  // window only afterwards.
  CHECK(si::firstAppStart().viewParent == host.handle());
}

TEST_CASE("the window is created at the origin and size scaled by the monitor's DPI") {
  struct Row {
    int dpi;
    RECT expected;  // left, top, right, bottom
  };
  // Origin and size are scaled separately and then added. At 168 DPI the factor is 1.75: the
  // origin becomes 17, the size 2240x1260, and the right edge 17 + 2240 = 2257.
  const std::vector<Row> rows = {
      {96, {10, 10, 1290, 730}},
      {120, {12, 12, 1612, 912}},
      {144, {15, 15, 1935, 1095}},
      {168, {17, 17, 2257, 1277}},  // 17.5 truncated towards zero
  };
  for (const auto& row : rows) {
    si::reset();
    // Set after reset and before the host is constructed, because the DPI is used while the window
    // is being created.
    si::setMonitorDpi(row.dpi);
    CreatedHost host;
    const std::string label = std::to_string(row.dpi) + " dpi";
    REQUIRE_MSG(host.created, label);
    RECT actual{};
    ::GetWindowRect(host.handle(), &actual);
    CHECK_MSG(sameRect(actual, row.expected), label + ": got " + describe(actual));
    // The monitor is looked up with the unscaled origin, since the scale is not known until the
    // monitor is.
    CHECK_MSG(si::lastMonitorAsked() == ::MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST), label);
    // The view controller is made at the client size that results.
    const RECT client = clientRect(host.handle());
    CHECK_MSG(si::lastViewControllerSize() == std::make_pair(int(client.right), int(client.bottom)), label);
  }
}

TEST_CASE("resizing keeps the view exactly over the client area") {
  si::reset();
  CreatedHost host;
  REQUIRE_MSG(host.created, "");
  CHECK(sameRect(rectInParent(view()), clientRect(host.handle())));
  for (const SIZE size : {SIZE{900, 700}, SIZE{400, 300}, SIZE{1500, 1000}}) {
    ::SetWindowPos(host.handle(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CHECK_MSG(sameRect(rectInParent(view()), clientRect(host.handle())),
              "view " + describe(rectInParent(view())) + ", client " + describe(clientRect(host.handle())));
  }
  // A view moved away is put back by the next WM_SIZE.
  ::MoveWindow(view(), 5, 5, 50, 50, TRUE);
  ::SendMessageW(host.handle(), WM_SIZE, SIZE_RESTORED, 0);
  CHECK(sameRect(rectInParent(view()), clientRect(host.handle())));
}

TEST_CASE("a view made as a top-level window becomes a plain child that fills the client area") {
  si::reset();
  CreatedHost host;
  REQUIRE_MSG(host.created, "");
  // As the engine's Qt window comes: a top-level window with a frame of its own.
  HWND own = ::CreateWindowExW(WS_EX_APPWINDOW, L"STATIC", L"view", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300,
                               200, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  REQUIRE_MSG(own != nullptr, "");
  host.window.AttachChildView(own);
  const LONG_PTR style = ::GetWindowLongPtrW(own, GWL_STYLE);
  CHECK(style & WS_CHILD);
  CHECK(!(style & (WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU)));
  CHECK(!(::GetWindowLongPtrW(own, GWL_EXSTYLE) & WS_EX_APPWINDOW));
  CHECK(::GetParent(own) == host.handle());
  CHECK(::GetAncestor(own, GA_ROOT) == host.handle());
  CHECK(sameRect(rectInParent(own), clientRect(host.handle())));
  // The window rectangle alone would match even if the view had kept a border. Its client area
  // equals the host's only when no frame is left inside.
  RECT client{};
  ::GetClientRect(own, &client);
  CHECK_MSG(sameRect(client, clientRect(host.handle())), "no frame inside: " + describe(client));
}

TEST_CASE("activating the window gives the view the keyboard focus, whatever the activation state") {
  si::reset();
  CreatedHost host;
  REQUIRE_MSG(host.created && host.waitShown(), "");
  for (const WPARAM state : {WPARAM(WA_ACTIVE), WPARAM(WA_CLICKACTIVE), WPARAM(WA_INACTIVE)}) {
    ::SetFocus(host.handle());
    // Makes sure that the focus really left the view; otherwise the check after WM_ACTIVATE would
    // pass without the host doing anything.
    REQUIRE_MSG(::GetFocus() != view(), "focus could not be moved away");
    CHECK_MSG(::SendMessageW(host.handle(), WM_ACTIVATE, state, 0) == 0, std::to_string(state));
    CHECK_MSG(::GetFocus() == view(), "activation state " + std::to_string(state));
  }
}

TEST_CASE("a DPI change moves the window to the suggested rectangle") {
  si::reset();
  CreatedHost host;
  REQUIRE_MSG(host.created, "");
  // A 1000x800 rectangle that is already in physical pixels. The window must take it as it is,
  // without scaling it again for 144 DPI. SendMessageW returns after handling, so passing a
  // local's address is enough.
  RECT suggested{100, 50, 1100, 850};
  CHECK(::SendMessageW(host.handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)) ==
        0);
  RECT actual{};
  ::GetWindowRect(host.handle(), &actual);
  CHECK_MSG(sameRect(actual, suggested), describe(actual));
  CHECK(sameRect(rectInParent(view()), clientRect(host.handle())));
}

TEST_CASE("destroying the window with the quit flag set ends the loop with code 0") {
  si::reset();
  CreatedHost host;
  REQUIRE_MSG(host.created, "");
  host.window.SetQuitWhenClosed(true);
  // Empties the queue first, so the quit found below can only come from the destruction.
  pumpPending();
  ::DestroyWindow(host.handle());
  CHECK(host.handle() == nullptr);
  CHECK(si::liveViewControllers() == 0);  // the engine view went with the window
  const PumpResult pumped = pumpPending();
  CHECK(pumped.quit);
  CHECK(pumped.quitCode == 0);
}

TEST_CASE("the application drives this window through the engine's view: title, close to tray, quit with 0") {
  si::reset();
  // The title differs from the later "Zelvo" only in its first letter, and that is enough for
  // findMainWindow to return 0 until setTitle has run.
  CreatedHost host(L"zelvo");
  REQUIRE_MSG(host.created && host.waitShown(), "");
  host.window.SetQuitWhenClosed(true);
  const auto handleOf = [](HWND w) { return reinterpret_cast<std::uintptr_t>(w); };
  // Not found by its class and title until the application has titled it.
  CHECK(zelvo::desktop::win32::findMainWindow(handleOf(view())) == 0);
  auto top = zelvo::window_manager::hostTopLevelWindow(handleOf(view()));
  REQUIRE_MSG(top != nullptr, "the view has no host window around it");
  CHECK(top->handle() == handleOf(host.handle()));
  top->setTitle(u"Zelvo");
  CHECK(zelvo::desktop::win32::findMainWindow(handleOf(view())) == handleOf(host.handle()));

  int closes = 0;
  // Captures the local counter by reference, so the callback must not run after this test case has
  // ended.
  top->onCloseRequested = [&] { ++closes; };
  top->setPreventClose(true);
  ::SendMessageW(host.handle(), WM_CLOSE, 0, 0);
  // The close request reached the application once and went no further: the window still exists
  // and is still visible.
  CHECK(closes == 1);
  CHECK(host.handle() != nullptr && ::IsWindowVisible(host.handle()));
  top->hide();
  CHECK(!::IsWindowVisible(host.handle()));
  top->show();
  CHECK(::IsWindowVisible(host.handle()));
  // The host still fits its view into what the application sizes.
  top->setSize(1000, 800);
  CHECK(sameRect(rectInParent(view()), clientRect(host.handle())));
  CHECK(si::liveViewControllers() == 1);

  // Quitting: the close button allowed again, then the window destroyed.
  top->setPreventClose(false);
  top->destroy();
  CHECK(host.handle() == nullptr);
  CHECK(top->handle() == 0);
  CHECK(si::liveViewControllers() == 0);
  const PumpResult pumped = pumpPending();
  CHECK(pumped.quit);
  CHECK(pumped.quitCode == 0);
}

TEST_CASE("destroying the window without the quit flag posts no WM_QUIT") {
  si::reset();
  CreatedHost host;
  REQUIRE_MSG(host.created, "");
  pumpPending();
  ::DestroyWindow(host.handle());
  CHECK(host.handle() == nullptr);
  CHECK(si::liveViewControllers() == 0);
  CHECK(!pumpPending().quit);
}

TEST_CASE("creating the window again destroys the first one before the second is made") {
  si::reset();
  CreatedHost host;
  REQUIRE_MSG(host.created, "");
  const HWND first = host.handle();
  // Saved now because view() will name the second view after the next creation.
  const HWND firstView = view();
  REQUIRE_MSG(host.window.CreateNativeWindow(L"again", kOrigin, kSize), "");
  const HWND second = host.handle();
  CHECK(!::IsWindow(first));
  CHECK(!::IsWindow(firstView));
  CHECK(::IsWindow(second));
  CHECK(second != first);
  CHECK(si::viewControllersCreated() == 2);
  CHECK(si::liveViewControllers() == 1);
  CHECK(::GetParent(view()) == second);
  // Replacing the window destroys the first one, but the quit flag was not set, so the message
  // loop must not be told to end.
  CHECK(!pumpPending().quit);
}

TEST_CASE("without an engine or a view, creation fails and nothing is registered or shown") {
  for (const si::Failure failure : {si::Failure::NoEngine, si::Failure::NoView}) {
    const std::string label = failure == si::Failure::NoEngine ? "no engine" : "no view";
    si::reset();
    si::setFailure(failure);
    {
      CreatedHost host;
      CHECK_MSG(!host.created, label);
      CHECK_MSG(si::registrarRequests().empty(), label);
      CHECK_MSG(si::pluginEntries().empty(), label);
      pumpPending();
      // Either outcome of a failed creation is accepted here: no native window at all, or one that
      // stays hidden.
      CHECK_MSG(host.handle() == nullptr || !::IsWindowVisible(host.handle()), label);
      CHECK_MSG(si::framesRendered() == 0, label);
    }
    // Checked after the inner scope, when the host object is gone, so a view controller left over
    // from a half-finished creation would show up.
    CHECK_MSG(si::liveViewControllers() == 0, label);
  }
}

TEST_CASE("RegisterAllPlugins registers the eleven plug-ins in their order") {
  si::reset();
  {
    zelvo::engine::ViewController controller(100, 100, ProjectDescription("data"));
    RegisterAllPlugins(controller.engine());
    // The inner scope uses a bare engine without any window, which tests the function on its own.
    // The controller is destroyed before the reset that follows, so its entries do not mix with
    // those of the real window.
    CHECK(controller.engine()->registeredPlugins() == expectedRegistrarNames());
    CHECK(si::pluginEntries() == expectedPluginEntries());
  }
  // The window registers them once, with its own engine.
  si::reset();
  CreatedHost host;
  REQUIRE_MSG(host.created, "");
  CHECK(si::registrarRequests() == expectedRegistrarNames());
  CHECK(si::pluginEntries() == expectedPluginEntries());
}

TEST_CASE("the engine sees the window's messages first and may answer them") {
  si::reset();
  CreatedHost host;
  REQUIRE_MSG(host.created, "");
  si::claimMessage(WM_APP + 7, 42);
  CHECK(::SendMessageW(host.handle(), WM_APP + 7, 0, 0) == 42);
  CHECK(::SendMessageW(host.handle(), WM_APP + 8, 0, 0) == 0);
  const auto offered = si::offeredMessages();
  CHECK(std::find(offered.begin(), offered.end(), WM_APP + 7) != offered.end());
  CHECK(std::find(offered.begin(), offered.end(), WM_APP + 8) != offered.end());

  // An answered WM_SIZE skips the host's own handling: the view stays put.
  si::claimMessage(WM_SIZE, 0);
  // Taken while the view still fits the client area. If the host handled the claimed WM_SIZE
  // anyway, the view would shrink with the window and no longer match.
  const RECT before = rectInParent(view());
  ::SetWindowPos(host.handle(), nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CHECK(sameRect(rectInParent(view()), before));
}

TEST_CASE("a font change makes the engine reload the system fonts") {
  si::reset();
  CreatedHost host;
  REQUIRE_MSG(host.created, "");
  CHECK(::SendMessageW(host.handle(), WM_FONTCHANGE, 0, 0) == 0);
  CHECK(si::fontReloads() == 1);
}

TEST_CASE("the window class is registered once, found by name, and goes with the last window object") {
  si::reset();
  // Also depends on the earlier cases: a window object that one of them left alive would keep the
  // class registered.
  CHECK(!classRegistered());
  {
    CreatedHost first(L"first window");
    REQUIRE_MSG(first.created, "");
    CHECK(::FindWindowW(kMainWindowClassName, L"first window") == first.handle());

    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    REQUIRE_MSG(::GetClassInfoExW(::GetModuleHandleW(nullptr), kMainWindowClassName, &info), "");
    CHECK(info.style == (CS_HREDRAW | CS_VREDRAW));
    CHECK(info.cbClsExtra == 0 && info.cbWndExtra == 0);
    CHECK(info.hIcon != nullptr);
    CHECK(info.hCursor == ::LoadCursorW(nullptr, IDC_ARROW));
    // With no background brush the system does not paint the client area, which the view covers.
    CHECK(info.hbrBackground == nullptr);
    CHECK(info.lpszMenuName == nullptr);

    {
      CreatedHost second(L"second window");
      REQUIRE_MSG(second.created, "");
    }
    CHECK(classRegistered());  // one window object still lives

    // A window destroyed from outside keeps the class while its object lives.
    ::DestroyWindow(first.handle());
    CHECK(classRegistered());
    // Takes leftover messages out of the queue before the object goes out of scope.
    pumpPending();
  }
  CHECK(!classRegistered());
  // And it comes back for the next window.
  CreatedHost again;
  CHECK(again.created);
}

TEST_CASE("the title bar follows the app theme setting, and is re-applied on a colour change") {
  struct Row {
    const char* name;
    ThemeValue value;
    // Tells whether any call is expected at all; dark is compared only for recorded calls, so it
    // has no effect in the rows where this is false.
    bool applied;
    BOOL dark;
  };
  const std::vector<Row> rows = {
      {"missing value: left to the system", ThemeValue::Missing, false, FALSE},
      {"not a DWORD: left to the system", ThemeValue::NotADword, false, FALSE},
      {"0: dark title bar", ThemeValue::Dark, true, TRUE},
      {"1: light title bar", ThemeValue::Light, true, FALSE},
  };
  // Constructed before the first change to the setting. Locals are destroyed in reverse order, so
  // the import is put back first and the user's value last.
  SavedThemeValue saved;
  DwmRecorder recorder;
  REQUIRE_MSG(recorder.original != nullptr, "DwmSetWindowAttribute is not imported");
  for (const auto& row : rows) {
    si::reset();
    // Has to be set before the window is created, because the first of the two expected calls is
    // made during creation.
    setThemeValue(row.value);
    g_dwmCalls.clear();
    Win32Window window;
    REQUIRE_MSG(window.CreateNativeWindow(L"theme", kOrigin, kSize), row.name);
    ::SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    const size_t expectedCalls = row.applied ? 2 : 0;  // at creation and on the change
    CHECK_MSG(g_dwmCalls.size() == expectedCalls, row.name);
    for (const auto& call : g_dwmCalls) {
      CHECK_MSG(call.window == window.GetHandle(), row.name);
      CHECK_MSG(call.attribute == 20 && call.size == sizeof(BOOL), row.name);
      CHECK_MSG(call.value == row.dark, row.name);
    }
  }

  // The user switches to dark while the program runs.
  si::reset();
  setThemeValue(ThemeValue::Light);
  g_dwmCalls.clear();
  Win32Window window;
  REQUIRE_MSG(window.CreateNativeWindow(L"theme", kOrigin, kSize), "");
  setThemeValue(ThemeValue::Dark);
  ::SendMessageW(window.GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
  REQUIRE_MSG(g_dwmCalls.size() == 2, "");
  // The first call comes from creation under the light setting, the second from the colour change
  // after the switch. This shows that the setting is read again and not remembered.
  CHECK(g_dwmCalls[0].value == FALSE);
  CHECK(g_dwmCalls[1].value == TRUE);
}

// ---- program resources ------------------------------------------------------------

TEST_CASE("the program carries its version block") {
  const std::wstring exe = programDirectory() + L"\\zelvo.exe";
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(exe.c_str(), &handle);
  REQUIRE_MSG(size > 0, "no version resource");
  std::vector<BYTE> block(size);
  REQUIRE_MSG(::GetFileVersionInfoW(exe.c_str(), 0, size, block.data()), "");

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  REQUIRE_MSG(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length), "");
  // MAKELONG takes the low word first, so the pairs are major 2, minor 0, then build 0, revision
  // 2000: version 2.0.0.2000.
  CHECK(fixed->dwFileVersionMS == MAKELONG(0, 2) && fixed->dwFileVersionLS == MAKELONG(2000, 0));
  CHECK(fixed->dwProductVersionMS == MAKELONG(0, 2) && fixed->dwProductVersionLS == MAKELONG(2000, 0));

  WORD* translation = nullptr;
  REQUIRE_MSG(::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length),
              "");
  // Four bytes are one language and code page pair. 1252 is 0x04E4 in hex, so the string table
  // queried below is named 040904e4.
  CHECK(length == 4 && translation[0] == 0x0409 && translation[1] == 1252);

  const std::vector<std::pair<std::wstring, std::wstring>> strings = {
      {L"FileVersion", L"2.0.0+2000"},    {L"ProductVersion", L"2.0.0+2000"}, {L"FileDescription", L"zelvo"},
      {L"InternalName", L"zelvo"},        {L"ProductName", L"zelvo"},
      {L"OriginalFilename", L"zelvo.exe"},
  };
  for (const auto& [key, expected] : strings) {
    wchar_t* value = nullptr;
    const std::wstring path = L"\\StringFileInfo\\040904e4\\" + key;
    // The returned pointer refers into block, which must therefore outlive its use; nothing has to
    // be freed.
    const bool found = ::VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length);
    CHECK_MSG(found && value && expected == value, Utf16ToUtf8(key.c_str()));
  }
}

TEST_CASE("the program carries one 256x256 32-bit icon as group 101, and its manifest") {
  const std::wstring exe = programDirectory() + L"\\zelvo.exe";
  // Opened as data only, so no code of the program runs and its imports are not resolved. The
  // resource calls still accept the handle.
  HMODULE image = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  REQUIRE_MSG(image != nullptr, "");

#pragma pack(push, 2)
  // The packing must match the stored layout. Default alignment would pad an entry from 14 to 16
  // bytes and move the first one from offset 6 to 8, so every field after the header would be read
  // from the wrong place.
  struct GroupEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
  };
  struct GroupHeader {
    WORD reserved, type, count;
    GroupEntry entries[1];
  };
#pragma pack(pop)
  HRSRC group = ::FindResourceW(image, MAKEINTRESOURCEW(IDI_APP_ICON), RT_GROUP_ICON);
  CHECK(group != nullptr);
  if (group) {
    const auto* header = static_cast<const GroupHeader*>(::LockResource(::LoadResource(image, group)));
    CHECK(header->type == 1 && header->count == 1);
    const GroupEntry& entry = header->entries[0];
    CHECK(entry.width == 0 && entry.height == 0);  // 0 stands for 256
    CHECK(entry.bitCount == 32);
    // The group only describes the image; the pixels are a separate resource, found through the id
    // in the entry.
    HRSRC icon = ::FindResourceW(image, MAKEINTRESOURCEW(entry.id), RT_ICON);
    CHECK(icon != nullptr);
    if (icon) {
      // Stored as PNG: IHDR says 256x256, 8 bits per channel, RGBA.
      const auto* png = static_cast<const BYTE*>(::LockResource(::LoadResource(image, icon)));
      // 33 bytes cover the 8-byte signature and the complete 25-byte IHDR chunk, which holds the
      // offsets read below.
      CHECK(::SizeofResource(image, icon) > 33 && std::memcmp(png, "\x89PNG", 4) == 0);
      // PNG stores its numbers with the highest byte first. Width and height start at offset 16,
      // after the signature, the chunk length and the chunk type.
      auto be32 = [](const BYTE* p) { return (DWORD(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; };
      CHECK(be32(png + 16) == 256 && be32(png + 20) == 256);
      CHECK(png[24] == 8 && png[25] == 6);
    }
  }

  HRSRC manifest = ::FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST);
  CHECK(manifest != nullptr);
  if (manifest) {
    const char* text = static_cast<const char*>(::LockResource(::LoadResource(image, manifest)));
    // Resource data has no guaranteed terminator, so the length is passed explicitly.
    const std::string xml(text, ::SizeofResource(image, manifest));
    CHECK(xml.find("level=\"asInvoker\"") != std::string::npos);
    CHECK(xml.find("uiAccess=\"false\"") != std::string::npos);
    CHECK(xml.find(">PerMonitorV2<") != std::string::npos);
    CHECK(xml.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
  }
  ::FreeLibrary(image);
}

// The result of the test run becomes the exit code of the process.
int main() { return win32_test::runAll(); }
