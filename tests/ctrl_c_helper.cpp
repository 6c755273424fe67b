// Presses Ctrl+C on the console of the process whose id is the only
// argument, as a user at that console would: attaches to the console and
// has the event go to every process on it, this one excepted. Status 0 when
// the event went out, else the system's error code.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) return ERROR_BAD_ARGUMENTS;
  auto process = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  ::FreeConsole();
  if (!::AttachConsole(process)) return static_cast<int>(::GetLastError());
  ::SetConsoleCtrlHandler(nullptr, TRUE);  // the event is not for this helper
  if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) return static_cast<int>(::GetLastError());
  return 0;
}
