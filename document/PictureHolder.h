// The working picture: the one full-size picture a document is shown and scanned from,
// shared with the history's steps while it is unchanged, with one spare buffer kept for
// the next full-size copy.
#pragma once

#include <memory>

#include "imaging/Image.h"

namespace vq {

class PictureHolder {
  public:
    PictureHolder() = default;
    PictureHolder(const PictureHolder&) = delete;
    PictureHolder& operator=(const PictureHolder&) = delete;

    // The picture. Every writer of it calls Changed() once done.
    Image working;
    void Changed() { ++version_; }
    // Goes up with every change: a cache of something made from the picture is valid while
    // the version it was made at is the version now.
    unsigned long long Version() const { return version_; }

    // A picture equal to the working one for a history step: the one shared before while
    // the working picture has not changed since; otherwise a copy (into the spare buffer),
    // or with release the working picture itself, which the caller then replaces.
    std::shared_ptr<const Image> Share(bool release);
    // p is the picture shared, and the working picture has not changed since.
    bool IsShared(const std::shared_ptr<const Image>& p) const;
    // A copy of picture in the spare buffer (or a new one), made before anything changes so
    // a failure to find the memory leaves everything as it was.
    Image CopyOf(const Image& picture);
    // The working picture becomes picture; its old buffer becomes the spare.
    void Replace(Image&& picture);
    // The working picture now equals p (a step restored): from now on it is shared as p.
    void Restored(const std::shared_ptr<const Image>& p);
    // No spare buffer (a new picture: the last one's size is no guide).
    void DropSpare();

  private:
    // Hands a picture to the history; once no step holds it, its buffer becomes the spare.
    std::shared_ptr<const Image> Hold(std::unique_ptr<Image> picture);
    Image TakeSpare();
    void KeepSpare(Image&& picture);

    unsigned long long version_ = 1;
    // The picture a history step holds that equals the working one, while the working
    // picture is still at this version.
    std::weak_ptr<const Image> shared_;
    unsigned long long sharedVersion_ = 0;
    // The buffer of one picture that the history let go: a full-size copy into memory
    // already touched costs a fraction of a fresh buffer's page faults.
    std::shared_ptr<Image> spare_ = std::make_shared<Image>();
};

}  // namespace vq
