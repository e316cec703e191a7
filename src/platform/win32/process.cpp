// Child processes on Windows: CreateProcessW with a command line quoted so
// that CommandLineToArgvW (and the C runtime, which splits the same way)
// gives the child exactly our arguments, and without a console window. Only
// inheritable copies of our standard handles are passed on, through a handle
// list, so no file or pipe of ours stays open in a player or a curl. A given
// standard input goes through an anonymous pipe whose read end is the one
// handle of it the child inherits. Players and downloads
// that must not outlive the program run in a job that ends them when its last
// handle, ours, is closed: at exit, on a crash or when Veld is killed.
#include "platform/process.h"

#include "platform/win32/wide.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace veld::platform {
namespace {

// 0 is no handle; negative values are pseudo handles, -1 being ourselves.
bool valid_handle(ProcessHandle process) { return process.id > 0; }

HANDLE handle_of(ProcessHandle process) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(process.id));
}

// One argument as CommandLineToArgvW reads it back: quoted when it is empty
// or holds white space or a quote; inside quotes a run of backslashes is
// doubled only before a quote, the closing one included, and a quote escaped.
void append_argument(std::wstring& line, std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// The program name is read by other rules: up to the closing quote, with no
// escapes. It is always quoted, so a path with spaces is never split into
// candidate names; it cannot hold a quote, which no file name can. Absent
// when an argument holds a NUL, which would end the line early.
std::optional<std::wstring> command_line(const std::wstring& program,
                                         const std::vector<std::string>& args) {
  std::wstring line = L"\"" + program + L"\"";
  for (const auto& arg : args) {
    const std::wstring wide = widen(arg);
    if (wide.find(L'\0') != std::wstring::npos) return std::nullopt;
    line += L' ';
    append_argument(line, wide);
  }
  return line;
}

bool is_unset(std::wstring_view entry, const std::vector<std::wstring>& names) {
  // Entries such as "=C:=C:\folder" keep per-drive folders; their name
  // starts with the "=".
  const std::size_t equals = entry.find(L'=', 1);
  const std::wstring_view name = entry.substr(0, equals);
  for (const auto& unset : names) {
    // Names compare without case, as the system compares them.
    if (::CompareStringOrdinal(name.data(), static_cast<int>(name.size()), unset.data(),
                               static_cast<int>(unset.size()), TRUE) == CSTR_EQUAL) {
      return true;
    }
  }
  return false;
}

// Our environment block without the named variables. Empty only when the
// environment cannot be read; a block always ends with an empty entry.
std::wstring environment_without(const std::vector<std::string>& unset) {
  std::vector<std::wstring> names;
  for (const auto& name : unset) names.push_back(widen(name));

  wchar_t* const strings = ::GetEnvironmentStringsW();
  if (strings == nullptr) return {};
  std::wstring block;
  for (const wchar_t* entry = strings; *entry != L'\0';) {
    const std::wstring_view text(entry);
    if (!is_unset(text, names)) {
      block += text;
      block += L'\0';
    }
    entry += text.size() + 1;
  }
  ::FreeEnvironmentStringsW(strings);
  // With no entry left the block is two NULs.
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

// The handles of one spawn's standard streams: inheritable copies of ours,
// closed with it, or for the input the given pipe end, which stays its
// owner's. Duplicates are listed once: the handle list refuses repeated
// entries, and standard output and error are often the same handle.
class StandardHandles {
public:
  explicit StandardHandles(HANDLE input) {
    const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    const HANDLE self = ::GetCurrentProcess();
    HANDLE originals[3] = {};
    if (input != nullptr) {
      child_[0] = input;
      listed_.push_back(input);
    }
    for (int i = input != nullptr ? 1 : 0; i < 3; ++i) {
      originals[i] = ::GetStdHandle(kinds[i]);
      if (originals[i] == nullptr || originals[i] == INVALID_HANDLE_VALUE) continue;
      for (int j = 0; j < i; ++j) {
        if (originals[j] == originals[i]) child_[i] = child_[j];
      }
      if (child_[i] != nullptr) continue;
      HANDLE copy = nullptr;
      if (::DuplicateHandle(self, originals[i], self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        child_[i] = copy;
        copies_.push_back(copy);
        listed_.push_back(copy);
      }
    }
  }
  ~StandardHandles() {
    for (const HANDLE copy : copies_) ::CloseHandle(copy);
  }
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;

  bool any() const { return !listed_.empty(); }
  HANDLE input() const { return child_[0]; }
  HANDLE output() const { return child_[1]; }
  HANDLE error() const { return child_[2]; }
  std::vector<HANDLE>& list() { return listed_; }

private:
  HANDLE child_[3] = {};
  std::vector<HANDLE> copies_;
  std::vector<HANDLE> listed_;
};

// A process-thread attribute list naming the only handles a child inherits.
// It points into `handles`, which must outlive it.
class HandleList {
public:
  explicit HandleList(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0) {
      error_ = ::GetLastError();
      return;
    }
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      error_ = ::GetLastError();
      return;
    }
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                     handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      error_ = ::GetLastError();
      ::DeleteProcThreadAttributeList(list);
      return;
    }
    list_ = list;
  }
  ~HandleList() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }
  // Why get() is null.
  DWORD error() const { return error_ != ERROR_SUCCESS ? error_ : ERROR_NOT_ENOUGH_MEMORY; }

private:
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  DWORD error_ = ERROR_SUCCESS;
};

// The anonymous pipe of a child's standard input. Its read end is
// inheritable, and reaches only the child whose handle list names it; ours,
// the write end, is not.
class InputPipe {
public:
  ~InputPipe() {
    close_read();
    close_write();
  }
  InputPipe() = default;
  InputPipe(const InputPipe&) = delete;
  InputPipe& operator=(const InputPipe&) = delete;

  // A buffer that holds all of `size` when the system grants it, so the
  // write does not wait for the child. False with the system error set.
  bool open(std::size_t size) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const DWORD buffer = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
    if (!::CreatePipe(&read_, &write_, &inheritable, buffer)) {
      read_ = write_ = nullptr;
      return false;
    }
    return ::SetHandleInformation(write_, HANDLE_FLAG_INHERIT, 0) != 0;
  }
  HANDLE read_end() const { return read_; }
  // Our copy of the child's end goes once the child has its own, so that a
  // child that ended makes the write fail instead of wait.
  void close_read() {
    if (read_ != nullptr) ::CloseHandle(read_);
    read_ = nullptr;
  }
  // The system error that stopped the write, 0 when all went. The child
  // sees end of file once this is closed.
  DWORD write(std::string_view bytes) {
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
      DWORD written = 0;
      if (!::WriteFile(write_, bytes.data(), chunk, &written, nullptr)) return ::GetLastError();
      if (written == 0) return ERROR_WRITE_FAULT;
      bytes.remove_prefix(written);
    }
    return 0;
  }
  void close_write() {
    if (write_ != nullptr) ::CloseHandle(write_);
    write_ = nullptr;
  }

private:
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
};

// The job of the tied children, made once. Its handle is never closed: the system
// closes it when the program ends, however it ends, and the kill limit then
// ends every process in it. Null when the system gives no such job.
HANDLE kill_on_close_job() {
  static const HANDLE job = [] {
    const HANDLE created = ::CreateJobObjectW(nullptr, nullptr);
    if (created == nullptr) return HANDLE{nullptr};
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
      ::CloseHandle(created);
      return HANDLE{nullptr};
    }
    return created;
  }();
  return job;
}

// Runs CreateProcessW with our standard handles as the only inherited ones;
// with `input`, that pipe end is the child's standard input instead of ours.
BOOL create_process(std::wstring& line, DWORD flags, std::wstring* environment, HANDLE input,
                    PROCESS_INFORMATION& created) {
  StandardHandles handles(input);
  HandleList list(handles.list());
  const bool inherit = handles.any() && list.get() != nullptr;
  // A child that was given its input never starts without it.
  if (input != nullptr && !inherit) {
    ::SetLastError(list.error());
    return FALSE;
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = inherit ? sizeof(STARTUPINFOEXW) : sizeof(STARTUPINFOW);
  if (inherit) {
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles.input();
    startup.StartupInfo.hStdOutput = handles.output();
    startup.StartupInfo.hStdError = handles.error();
    startup.lpAttributeList = list.get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  void* const block = environment != nullptr ? environment->data() : nullptr;
  if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit ? TRUE : FALSE, flags,
                       block, nullptr, &startup.StartupInfo, &created)) {
    return TRUE;
  }
  if (!inherit || ::GetLastError() != ERROR_INVALID_PARAMETER) return FALSE;
  // A handle the list cannot carry (the console pseudo handles of older
  // systems) fails the whole call. The child then starts without our
  // streams: better than not at all, or than with every inheritable handle
  // of ours. Its given input, a pipe of ours, it still gets.
  if (input != nullptr) {
    std::vector<HANDLE> only_input{input};
    HandleList input_list(only_input);
    if (input_list.get() == nullptr) {
      ::SetLastError(input_list.error());
      return FALSE;
    }
    STARTUPINFOEXW with_input{};
    with_input.StartupInfo.cb = sizeof with_input;
    with_input.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    with_input.StartupInfo.hStdInput = input;
    with_input.lpAttributeList = input_list.get();
    return ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, block, nullptr,
                            &with_input.StartupInfo, &created);
  }
  STARTUPINFOW plain{};
  plain.cb = sizeof plain;
  return ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                          flags & ~EXTENDED_STARTUPINFO_PRESENT, block, nullptr, &plain, &created);
}

std::optional<int> exit_code(HANDLE process) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return std::nullopt;
  return static_cast<int>(code);
}

}  // namespace

SpawnResult SystemProcesses::spawn(const ProcessOptions& options) {
  const std::wstring program = widen(options.program);
  if (program.empty()) return SpawnError{ERROR_FILE_NOT_FOUND};
  if (program.find_first_of(std::wstring_view(L"\"\0", 2)) != std::wstring::npos) {
    return SpawnError{ERROR_INVALID_NAME};
  }
  auto line = command_line(program, options.args);
  if (!line) return SpawnError{ERROR_INVALID_PARAMETER};
  // Without variables to remove the child inherits our environment as it is.
  std::optional<std::wstring> environment;
  if (!options.unset_environment.empty()) {
    environment = environment_without(options.unset_environment);
    if (environment->empty()) return SpawnError{ERROR_NOT_ENOUGH_MEMORY};
  }

  DWORD flags = CREATE_NO_WINDOW;
  if (environment) flags |= CREATE_UNICODE_ENVIRONMENT;
  // Suspended until it is in the job, so nothing it starts escapes the job.
  if (options.kill_with_parent) flags |= CREATE_SUSPENDED;

  InputPipe input;
  if (options.standard_input && !input.open(options.standard_input->size())) {
    return SpawnError{static_cast<int>(::GetLastError())};
  }
  PROCESS_INFORMATION created{};
  if (!create_process(*line, flags, environment ? &*environment : nullptr, input.read_end(),
                      created)) {
    return SpawnError{static_cast<int>(::GetLastError())};
  }
  input.close_read();
  if (options.kill_with_parent) {
    // Without a job the player still runs; it only may outlive a crash.
    if (const HANDLE job = kill_on_close_job()) ::AssignProcessToJobObject(job, created.hProcess);
    if (::ResumeThread(created.hThread) == static_cast<DWORD>(-1)) {
      const DWORD error = ::GetLastError();
      ::TerminateProcess(created.hProcess, 1);
      ::CloseHandle(created.hThread);
      ::CloseHandle(created.hProcess);
      return SpawnError{static_cast<int>(error)};
    }
  }
  ::CloseHandle(created.hThread);
  if (options.standard_input) {
    const DWORD error = input.write(*options.standard_input);
    input.close_write();  // end of file for the child
    // A closing or broken pipe: the child stopped reading or ended, which its
    // exit code tells. Anything else left it with part of its input, which
    // it must not act on.
    if (error != 0 && error != ERROR_NO_DATA && error != ERROR_BROKEN_PIPE) {
      ::TerminateProcess(created.hProcess, 1);
      ::CloseHandle(created.hProcess);
      return SpawnError{static_cast<int>(error)};
    }
  }
  return ProcessHandle{reinterpret_cast<std::intptr_t>(created.hProcess)};
}

std::optional<int> SystemProcesses::try_wait(ProcessHandle process) {
  const ExitQuery query = query_exit(process);
  if (const auto* code = std::get_if<std::optional<int>>(&query)) return *code;
  // With no way to report the failure the process counts as ended for its
  // watcher, as on Linux. The handle is left alone: one of ours does not
  // fail this query, so the value most likely names nothing of ours now.
  return -1;
}

ExitQuery SystemProcesses::query_exit(ProcessHandle process) {
  // Not a handle at all: no process of ours, ended for its watcher as on Linux.
  if (!valid_handle(process)) return std::optional<int>{-1};
  const HANDLE handle = handle_of(process);
  switch (::WaitForSingleObject(handle, 0)) {
    case WAIT_TIMEOUT:
      return std::optional<int>{};
    case WAIT_OBJECT_0:
      if (const auto code = exit_code(handle)) {
        ::CloseHandle(handle);
        return std::optional<int>{*code};
      }
      break;
    default:
      break;
  }
  return QueryError{static_cast<int>(::GetLastError())};
}

int SystemProcesses::wait(ProcessHandle process) {
  if (!valid_handle(process)) return -1;
  const HANDLE handle = handle_of(process);
  if (::WaitForSingleObject(handle, INFINITE) != WAIT_OBJECT_0) return -1;
  const auto code = exit_code(handle);
  ::CloseHandle(handle);
  return code.value_or(-1);
}

std::optional<int> SystemProcesses::wait_for(ProcessHandle process, std::chrono::milliseconds limit) {
  if (!valid_handle(process)) return -1;
  const HANDLE handle = handle_of(process);
  const auto count = std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INFINITE - 1);
  switch (::WaitForSingleObject(handle, static_cast<DWORD>(count))) {
    case WAIT_TIMEOUT:
      return std::nullopt;
    case WAIT_OBJECT_0: {
      const auto code = exit_code(handle);
      ::CloseHandle(handle);
      return code.value_or(-1);
    }
    default:
      // As wait: the handle is left alone, and the process counts as ended.
      return -1;
  }
}

void SystemProcesses::terminate(ProcessHandle process) {
  if (!valid_handle(process)) return;
  const HANDLE handle = handle_of(process);
  // Fails with access denied when the process has already ended: nothing is
  // left to kill then. The system keeps no zombie, and nothing waits here.
  ::TerminateProcess(handle, 1);
  ::CloseHandle(handle);
}

void SystemProcesses::end_tied_children() {
  // Every tied child is in the job; their handles stay their owners'.
  if (const HANDLE job = kill_on_close_job()) ::TerminateJobObject(job, 1);
}

}  // namespace veld::platform
