// The Windows host: prepares the console and COM, hands the arguments to the
// application through the engine, and runs the message loop of the main window.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <io.h>
#include <iostream>
#include <memory>

#include "host_window.h"
#include "utils.h"
#include "zelvo/engine/project.h"
#include "zelvo/engine/view_controller.h"

namespace {

// A console of our own for a GUI program run under a debugger.
void OpenDebugConsole() {
  if (::AllocConsole() == 0) return;

  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
  zelvo::engine::resyncOutputStreams();
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE /*instance*/, HINSTANCE /*prev*/, wchar_t* /*command_line*/, int /*show_command*/) {
  // Started from a console, standard output goes there; otherwise there is
  // none unless a debugger is attached.
  if (::AttachConsole(ATTACH_PARENT_PROCESS) == 0 && ::IsDebuggerPresent()) OpenDebugConsole();

  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  zelvo::engine::ProjectDescription project("data");
  project.setEntrypointArguments(CommandLineArgumentsUtf8());

  auto window = std::make_unique<HostWindow>(project);
  if (!window->CreateNativeWindow(L"zelvo", Win32Window::Point{10, 10}, Win32Window::Size{1280, 720})) {
    window.reset();
    return 1;
  }
  window->SetQuitWhenClosed(true);

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }

  ::CoUninitialize();
  window.reset();
  return 0;
}
