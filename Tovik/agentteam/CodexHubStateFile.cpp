// The hub's side of the state file: restoring the previous run at creation
// and saving every published change.

#include "CodexHub.h"

void CodexHub::restore(const std::string& project) {
  if (!metadataURL_) return;
  // Used whole or not at all: a file that is damaged, cut short, of another
  // project or of no project restores nothing, and is left as it is until
  // the first publication replaces it.
  std::optional<Metadata> metadata = CodexStateFile(*metadataURL_).load();
  if (!metadata || metadata->project != project) return;

  // History of the previous run: nothing of it is live any more.
  state_.roots = std::move(metadata->roots);
  for (auto& root : state_.roots) root.phase = CodexRootPhase::disconnected;
  for (const auto& id : metadata->manualReviewRoots.value_or(std::vector<std::string>{})) {
    if (findRoot(id) != nullptr) manualReviews_.enabledRoots.insert(id);
  }
  state_.workers = std::move(metadata->workers);
  for (auto& worker : state_.workers) {
    worker.phase = CodexWorkerPhase::disconnected;
    worker.progress = std::string(previousWorkerProgress);
  }
}

void CodexHub::writeStateFile() {
  try {
    CodexStateFile(*metadataURL_).save(Metadata::of(state_, manualReviews_.enabledRoots));
    stateFileFailure_.reset();
  } catch (const CodexStateFile::Failure& failure) {
    // The publication goes on; the next change tries again.
    stateFileFailure_ = failure.message();
  } catch (const std::exception& e) {
    // Publishing never fails, whatever went wrong with the file.
    stateFileFailure_ = e.what();
  }
}
