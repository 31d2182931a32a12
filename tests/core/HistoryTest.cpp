// The undo history: its limits by steps and by picture bytes, and undo and redo.
#include "correct/History.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using vq::History;
using vq::Snapshot;

using Picture = std::shared_ptr<const vq::Image>;

// A picture of w x 1 pixels: 3 w bytes.
Picture MakePicture(int w) { return std::make_shared<const vq::Image>(w, 1); }

// A step told apart by its region's left corner.
Snapshot Step(int id, Picture picture) {
    Snapshot s;
    s.picture = std::move(picture);
    s.document.region.left = id;
    s.document.curve().points.assign(1, vq::CurvePoint{0, 0, static_cast<double>(id), 0});
    return s;
}

// The ids of the undo steps from the newest back, by undoing all of them; the history
// ends with them all on the redo side.
std::vector<int> UndoAll(History& h, int currentId) {
    std::vector<int> ids;
    Snapshot current = Step(currentId, nullptr);
    while (h.CanUndo()) {
        current = h.Undo(current);
        ids.push_back(current.document.region.left);
    }
    return ids;
}

TEST(History, KeepsTheNewestStepsUpToTheStepLimit) {
    struct Case {
        const char* name;
        int limit;  // as set; held within 1..100
        int recorded;
        std::vector<int> kept;  // newest first
    };
    const Case cases[] = {
        {"default depth", History::DefaultSteps(), 21, {21, 20, 19, 18, 17, 16, 15, 14, 13, 12,
                                                        11, 10, 9,  8,  7,  6,  5,  4,  3,  2}},
        {"fewer than the limit", 5, 3, {3, 2, 1}},
        {"one step", 1, 4, {4}},
        {"below the least", 0, 3, {3}},
        {"above the most", 1000, 3, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        History h;
        h.SetStepLimit(c.limit);
        const Picture shared = MakePicture(2);
        for (int id = 1; id <= c.recorded; ++id) h.Record(Step(id, shared));
        EXPECT_EQ(h.UndoSteps(), static_cast<int>(c.kept.size()));
        EXPECT_EQ(UndoAll(h, 99), c.kept);
        EXPECT_EQ(h.RedoSteps(), static_cast<int>(c.kept.size()));
    }
    History capped;
    capped.SetStepLimit(1000);
    EXPECT_EQ(capped.StepLimit(), History::MaxSteps());
}

TEST(History, LoweringTheStepLimitDropsTheOldestAtOnce) {
    History h;
    for (int id = 1; id <= 10; ++id) h.Record(Step(id, MakePicture(1)));
    h.SetStepLimit(3);
    EXPECT_EQ(UndoAll(h, 99), (std::vector<int>{10, 9, 8}));
}

TEST(History, CountsEachSharedPictureOnceAgainstTheByteLimit) {
    History h;
    // Room for three pictures of 30 bytes.
    h.SetPictureByteLimit(90);
    const Picture a = MakePicture(10), b = MakePicture(10), c = MakePicture(10);
    const Picture d = MakePicture(10);
    // Steps that changed only the region or the points share the picture before them.
    h.Record(Step(1, a));
    h.Record(Step(2, a));
    h.Record(Step(3, b));
    h.Record(Step(4, b));
    h.Record(Step(5, c));
    EXPECT_EQ(h.PictureBytes(), 90u);
    EXPECT_EQ(h.UndoSteps(), 5);
    // A fourth picture: both steps holding the oldest go, not just the first.
    h.Record(Step(6, d));
    EXPECT_EQ(h.PictureBytes(), 90u);
    EXPECT_EQ(UndoAll(h, 99), (std::vector<int>{6, 5, 4, 3}));
    // The pictures that remain are the ones the steps held, not copies.
    History g;
    g.Record(Step(1, a));
    EXPECT_EQ(g.Newest().picture.get(), a.get());
}

TEST(History, KeepsTheStepJustRecordedWhenItsPictureAlonePassesTheLimit) {
    History h;
    h.SetPictureByteLimit(20);
    h.Record(Step(1, MakePicture(10)));  // 30 bytes
    EXPECT_EQ(h.UndoSteps(), 1);
    h.Record(Step(2, MakePicture(10)));
    EXPECT_EQ(h.UndoSteps(), 1);
    EXPECT_EQ(h.Newest().document.region.left, 2);
    // Steps without a picture cost nothing.
    History none;
    none.SetPictureByteLimit(0);
    none.Record(Step(1, nullptr));
    none.Record(Step(2, nullptr));
    EXPECT_EQ(none.UndoSteps(), 2);
}

TEST(History, UndoAndRedoRoundTripAndANewStepClearsRedo) {
    History h;
    const Picture p0 = MakePicture(1), p1 = MakePicture(2), p2 = MakePicture(3);
    // Two commands: state 0 -> 1 -> 2.
    h.Record(Step(0, p0));
    h.Record(Step(1, p1));
    Snapshot now = h.Undo(Step(2, p2));
    EXPECT_EQ(now.document.region.left, 1);
    EXPECT_EQ(now.picture, p1);
    EXPECT_EQ(now.document.curve().points.at(0).x, 1);
    now = h.Undo(now);
    EXPECT_EQ(now.document.region.left, 0);
    EXPECT_FALSE(h.CanUndo());
    EXPECT_EQ(h.RedoSteps(), 2);
    now = h.Redo(now);
    EXPECT_EQ(now.document.region.left, 1);
    now = h.Redo(now);
    EXPECT_EQ(now.document.region.left, 2);
    EXPECT_EQ(now.picture, p2);
    EXPECT_FALSE(h.CanRedo());
    EXPECT_EQ(h.UndoSteps(), 2);
    // Back one, then a new command: what was undone can no longer be redone.
    now = h.Undo(now);
    EXPECT_TRUE(h.CanRedo());
    h.Record(Step(7, now.picture));
    EXPECT_FALSE(h.CanRedo());
    EXPECT_EQ(UndoAll(h, 8), (std::vector<int>{7, 0}));
    h.Clear();
    EXPECT_FALSE(h.CanUndo());
    EXPECT_FALSE(h.CanRedo());
    EXPECT_EQ(h.PictureBytes(), 0u);
}

TEST(History, UndoOverTheByteLimitDropsOldestUndoStepsButKeepsTheRedoStep) {
    History h;
    h.SetPictureByteLimit(60);  // two pictures of 30 bytes
    const Picture a = MakePicture(10), b = MakePicture(10), c = MakePicture(10);
    h.Record(Step(1, a));
    h.Record(Step(2, b));
    h.Record(Step(3, b));  // a region step on picture b
    // Undoing from a fresh picture c: the redo side now holds c besides a and b.
    Snapshot now = h.Undo(Step(4, c));
    EXPECT_EQ(now.document.region.left, 3);
    EXPECT_EQ(h.PictureBytes(), 60u);
    EXPECT_EQ(h.RedoSteps(), 1);
    EXPECT_EQ(h.UndoSteps(), 1);
    now = h.Undo(now);
    EXPECT_EQ(now.document.region.left, 2);
    EXPECT_FALSE(h.CanUndo());
    // Forward again through both.
    now = h.Redo(now);
    EXPECT_EQ(now.document.region.left, 3);
    now = h.Redo(now);
    EXPECT_EQ(now.document.region.left, 4);
    EXPECT_EQ(now.picture, c);

    // With no undo step left to drop, the farthest redo steps go.
    History r;
    r.Record(Step(1, a));
    r.Record(Step(2, b));
    now = r.Undo(Step(3, c));
    now = r.Undo(now);  // redo: 3 (c), 2 (b)
    r.SetPictureByteLimit(30);
    EXPECT_EQ(r.RedoSteps(), 1);
    EXPECT_EQ(r.Redo(now).document.region.left, 2);
}

}  // namespace
