// The machine's side of a correction, scripted: the editor is a function
// that changes the copy on the fake disk, the answers to questions come
// from a list, the person and the time are fixed.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "editor_host.h"
#include "fake_disk.h"

namespace timelog::testing {

class ScriptedEditorHost : public EditorHost {
 public:
  explicit ScriptedEditorHost(FakeDisk& disk) : disk_(disk) {}

  // Each run of the editor takes the next of these: it gets the copy's text
  // and returns the text it saves (or nothing to leave the file), and the
  // status it ends with.
  struct EditorRun {
    std::function<std::optional<std::string>(const std::string& text)> edit;
    int status = 0;
  };
  std::deque<EditorRun> editorRuns;
  // The answers to the questions in order; nothing for Ctrl-C.
  std::deque<std::optional<std::string>> answers;
  bool terminal = false;
  std::map<std::string, std::string> environment;
  std::vector<std::string> commands;   // the editor commands run
  std::vector<std::string> questions;  // the questions asked
  std::string copyName;                // the file the editor was given

  int runEditor(const std::string& command, const std::string& file) override;
  bool commandExists(const std::string& name) override { return name == "editor" && editorOnPath; }
  bool askable() override { return terminal; }
  std::optional<std::string> ask(const std::string& question) override;
  bool interrupted() override { return interrupted_; }
  std::optional<std::string> variable(const std::string& name) override;
  std::string userName() override { return "js"; }
  std::string localTime() override { return "2027-01-04 10:12:03 +0100"; }
  std::string uniqueToken() override { return std::to_string(++tokens_); }

  bool editorOnPath = false;

 private:
  FakeDisk& disk_;
  bool interrupted_ = false;
  int tokens_ = 0;
};

}  // namespace timelog::testing
