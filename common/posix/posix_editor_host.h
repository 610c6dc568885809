// The real machine's side of a correction: the editor run through /bin/sh,
// the question asked on the terminal, the login name and the local time.
#pragma once

#include <signal.h>

#include "editor_host.h"

namespace timelog {

class PosixEditorHost : public EditorHost {
 public:
  int runEditor(const std::string& command, const std::string& file) override;
  bool commandExists(const std::string& name) override;
  bool askable() override;
  std::optional<std::string> ask(const std::string& question) override;
  bool interrupted() override { return interrupted_; }
  std::optional<std::string> variable(const std::string& name) override;
  std::string userName() override;
  std::string localTime() override;
  std::string uniqueToken() override;

 private:
  bool interrupted_ = false;
  unsigned tokens_ = 0;
};

}  // namespace timelog
