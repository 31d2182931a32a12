#include "document/PictureHolder.h"

#include <utility>

namespace vq {

std::shared_ptr<const Image> PictureHolder::Share(bool release) {
    std::shared_ptr<const Image> shared = shared_.lock();
    if (shared && sharedVersion_ == version_) return shared;
    if (release) return Hold(std::make_unique<Image>(std::move(working)));
    auto copy = std::make_unique<Image>(TakeSpare());
    *copy = working;
    std::shared_ptr<const Image> held = Hold(std::move(copy));
    shared_ = held;
    sharedVersion_ = version_;
    return held;
}

bool PictureHolder::IsShared(const std::shared_ptr<const Image>& p) const {
    return p == shared_.lock() && sharedVersion_ == version_;
}

Image PictureHolder::CopyOf(const Image& picture) {
    Image copy = TakeSpare();
    copy = picture;
    return copy;
}

void PictureHolder::Replace(Image&& picture) {
    std::swap(working, picture);
    KeepSpare(std::move(picture));
}

void PictureHolder::Restored(const std::shared_ptr<const Image>& p) {
    if (!IsShared(p)) Changed();
    shared_ = p;
    sharedVersion_ = version_;
}

void PictureHolder::DropSpare() { *spare_ = Image(); }

std::shared_ptr<const Image> PictureHolder::Hold(std::unique_ptr<Image> picture) {
    // The spare is reached weakly: a picture let go after the holder has gone is freed.
    const std::weak_ptr<Image> spare = spare_;
    return std::shared_ptr<const Image>(picture.release(), [spare](const Image* p) {
        // Created as a modifiable picture; the steps only ever saw it as const.
        Image* gone = const_cast<Image*>(p);
        if (const std::shared_ptr<Image> keep = spare.lock(); keep && keep->empty())
            *keep = std::move(*gone);
        delete gone;
    });
}

Image PictureHolder::TakeSpare() { return std::move(*spare_); }

void PictureHolder::KeepSpare(Image&& picture) {
    // One spare at most: more would hold memory beyond the history's own limit.
    if (spare_->empty()) *spare_ = std::move(picture);
}

}  // namespace vq
