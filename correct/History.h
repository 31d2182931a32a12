// The undo history: the states before the commands that changed the picture, the scan
// region or the points, and the states that undo stepped back from, for redo.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "document/Document.h"
#include "imaging/Image.h"

namespace vq {

// One state of the document: the document's value, the picture it was shown from, and the
// split track bar's range. Steps that leave the picture alone share it with the step before
// them instead of copying it, so the picture is held by a shared pointer.
struct Snapshot {
    std::shared_ptr<const Image> picture;
    Document document;
    // The track bar's range (the region's columns) and a split kept from the settings file
    // for the first region that holds it.
    int splitMin = 0, splitMax = 0;
    std::optional<int> pendingSplit;
};

class History {
public:
  // The depth and its limits are the settings table's (UndoSteps).
  static int DefaultSteps();
  static int MinSteps();
  static int MaxSteps();
  static constexpr std::size_t kDefaultPictureBytes = std::size_t{1} << 30;

  History();

  // At most this many steps, undo and redo together (held within MinSteps()..MaxSteps()),
  // and at most this many bytes of pictures, each picture counted once however many
  // steps share it. The oldest steps go first; a lowered limit applies at once.
  void SetStepLimit(int steps);
  void SetPictureByteLimit(std::size_t bytes);
  int StepLimit() const { return stepLimit_; }
  std::size_t PictureByteLimit() const { return byteLimit_; }

  // A command is about to change the document: before is the state it changes.
  // The redo steps are dropped. The step just recorded is kept even where its picture
  // alone passes the byte limit, since the command reads its input from it.
  void Record(Snapshot before);

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  int UndoSteps() const { return static_cast<int>(undo_.size()); }
  int RedoSteps() const { return static_cast<int>(redo_.size()); }
  // The newest undo step: right after Record, the state before the command. Only when
  // CanUndo().
  const Snapshot& Newest() const { return undo_.back(); }
  // The step a redo goes forward to. Only when CanRedo().
  const Snapshot& NextRedo() const { return redo_.back(); }

  // Steps back: gives the state to restore and keeps current for redo. Only when
  // CanUndo(); the limits may then drop the oldest undo steps, or else the farthest
  // redo steps, but never the step just kept.
  Snapshot Undo(Snapshot current);
  // Steps forward again: gives the state to restore and keeps current for undo. Only
  // when CanRedo().
  Snapshot Redo(Snapshot current);

  void Clear();

  // The bytes of the distinct pictures held by both stacks. Allocates nothing, so
  // trimming cannot fail.
  std::size_t PictureBytes() const;

private:
    // Drops steps until both limits hold; the newest step on the side named is kept.
    void Trim(bool keepNewestUndo);

    int stepLimit_;
    std::size_t byteLimit_ = kDefaultPictureBytes;
    // Oldest first on both: undo_.back() is the state before the current one,
    // redo_.back() the state after it.
    std::deque<Snapshot> undo_, redo_;
};

}  // namespace vq
