#include "posix_editor_host.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <ctime>

namespace timelog {

namespace {

volatile sig_atomic_t interruptTyped = 0;

void onInterrupt(int) { interruptTyped = 1; }

// Sets a signal's action for as long as it lives, then puts the old one back.
class SignalAction {
 public:
  SignalAction(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, &previous_);  // no SA_RESTART: a read ends
  }
  ~SignalAction() { ::sigaction(signal_, &previous_, nullptr); }
  SignalAction(const SignalAction&) = delete;
  SignalAction& operator=(const SignalAction&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
};

// A command of plain words, the first no assignment: the shell can give its
// place to the editor (exec), so that a Ctrl-C the editor takes is not the
// death of a shell between them.
bool plainWords(const std::string& command) {
  const std::string first = command.substr(0, command.find(' '));
  if (first.empty() || first.find('=') != std::string::npos) return false;
  return std::all_of(command.begin(), command.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr(" _./:,+=@%-", c) != nullptr;
  });
}

}  // namespace

// As git runs an editor: the command line through the shell, the file's name
// as "$1", so that VISUAL='sed -i 3d' works. While it runs, Ctrl-C is the
// editor's: this program waits for it.
int PosixEditorHost::runEditor(const std::string& command, const std::string& file) {
  SignalAction quietInterrupt(SIGINT, SIG_IGN);
  SignalAction quietQuit(SIGQUIT, SIG_IGN);
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    const std::string script = (plainWords(command) ? "exec " : "") + command + " \"$@\"";
    ::execl("/bin/sh", "sh", "-c", script.c_str(), command.c_str(), file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

bool PosixEditorHost::commandExists(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= directories.size()) {
    std::size_t colon = directories.find(':', start);
    if (colon == std::string::npos) colon = directories.size();
    std::string directory = directories.substr(start, colon - start);
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    start = colon + 1;
  }
  return false;
}

bool PosixEditorHost::askable() { return ::isatty(STDIN_FILENO) != 0; }

std::optional<std::string> PosixEditorHost::ask(const std::string& question) {
  SignalAction catchInterrupt(SIGINT, onInterrupt);
  interruptTyped = 0;
  ssize_t ignored = ::write(STDERR_FILENO, question.data(), question.size());
  (void)ignored;
  std::string line;
  char c = 0;
  while (true) {
    const ssize_t got = ::read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR && interruptTyped == 0) continue;
    if (got <= 0) break;
    if (c == '\n') return line;
    line += c;
  }
  interrupted_ = interruptTyped != 0;
  ignored = ::write(STDERR_FILENO, "\n", 1);
  return std::nullopt;
}

std::optional<std::string> PosixEditorHost::variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The name the person logged in with, else the name of the user the run is.
std::string PosixEditorHost::userName() {
  if (const char* login = ::getlogin(); login != nullptr && *login != '\0') return login;
  for (const char* name : {"LOGNAME", "USER"}) {
    if (auto value = variable(name)) return *value;
  }
  if (const passwd* entry = ::getpwuid(::geteuid())) return entry->pw_name;
  return "uid " + std::to_string(::geteuid());
}

std::string PosixEditorHost::localTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
  return text;
}

std::string PosixEditorHost::uniqueToken() {
  return std::to_string(::getpid()) + "-" + std::to_string(++tokens_) + "-" + std::to_string(std::time(nullptr) % 100000);
}

}  // namespace timelog
