/*
 * Plays back queued editor runs and answers, taking one from the front at each call and noting
 * what was asked of it.
 */
#include "scripted_editor_host.h"

namespace timelog::testing {

int ScriptedEditorHost::runEditor(const std::string& command, const std::string& file) {
  commands.push_back(command);
  copyName = file;
  if (editorRuns.empty()) return -1;
  EditorRun run = editorRuns.front();
  editorRuns.pop_front();
  const std::vector<std::uint8_t>& bytes = disk_.bytes(file);
  // Saved straight into the file object, so the disk logs no operation or change for it.
  if (auto saved = run.edit(std::string(bytes.begin(), bytes.end()))) disk_.file(file)->bytes = bytesOf(*saved);
  return run.status;
}

std::optional<std::string> ScriptedEditorHost::ask(const std::string& question) {
  questions.push_back(question);
  interrupted_ = false;
  if (answers.empty()) return std::nullopt;
  std::optional<std::string> answer = answers.front();
  answers.pop_front();
  // Only a queued empty answer counts as an interruption; running out of answers does not.
  interrupted_ = !answer.has_value();
  return answer;
}

std::optional<std::string> ScriptedEditorHost::variable(const std::string& name) {
  auto found = environment.find(name);
  if (found == environment.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

}  // namespace timelog::testing
