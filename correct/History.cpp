#include "correct/History.h"

#include <algorithm>
#include <utility>

#include "common/Settings.h"

namespace vq {

int History::DefaultSteps() { return static_cast<int>(Setting(SettingId::UndoSteps).fallback); }
int History::MinSteps() { return Setting(SettingId::UndoSteps).min; }
int History::MaxSteps() { return Setting(SettingId::UndoSteps).max; }

History::History() : stepLimit_(DefaultSteps()) {}

void History::SetStepLimit(int steps) {
    stepLimit_ = std::clamp(steps, MinSteps(), MaxSteps());
    Trim(true);
}

void History::SetPictureByteLimit(std::size_t bytes) {
    byteLimit_ = bytes;
    Trim(true);
}

void History::Record(Snapshot before) {
    redo_.clear();
    undo_.push_back(std::move(before));
    Trim(true);
}

// The state kept goes in first: if that fails, both stacks are as they were.
Snapshot History::Undo(Snapshot current) {
    redo_.push_back(std::move(current));
    Snapshot back = std::move(undo_.back());
    undo_.pop_back();
    Trim(false);
    return back;
}

Snapshot History::Redo(Snapshot current) {
    undo_.push_back(std::move(current));
    Snapshot forward = std::move(redo_.back());
    redo_.pop_back();
    Trim(true);
    return forward;
}

void History::Clear() {
    undo_.clear();
    redo_.clear();
}

std::size_t History::PictureBytes() const {
    // A picture counts where it is met first. At most MaxSteps() steps are held, so
    // looking back over the steps before each one costs little.
    auto at = [this](std::size_t i) -> const Image* {
        return (i < undo_.size() ? undo_[i] : redo_[i - undo_.size()]).picture.get();
    };
    const std::size_t n = undo_.size() + redo_.size();
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Image* p = at(i);
        if (!p) continue;
        bool seen = false;
        for (std::size_t j = 0; j < i && !seen; ++j) seen = at(j) == p;
        if (!seen) bytes += p->byteSize();
    }
    return bytes;
}

void History::Trim(bool keepNewestUndo) {
    // At most MaxSteps() steps, so counting the pictures afresh each time stays cheap.
    const std::size_t keepUndo = keepNewestUndo ? 1 : 0;
    const std::size_t keepRedo = keepNewestUndo ? 0 : 1;
    auto over = [this] {
        return undo_.size() + redo_.size() > static_cast<std::size_t>(stepLimit_) ||
               PictureBytes() > byteLimit_;
    };
    while (over()) {
        if (undo_.size() > keepUndo)
            undo_.pop_front();
        else if (redo_.size() > keepRedo)
            redo_.pop_front();
        else
            break;
    }
}

}  // namespace vq
